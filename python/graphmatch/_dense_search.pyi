from typing import Literal, Optional, Sequence, overload

import numpy as np
import numpy.typing as npt

@overload
def mode_sweep(edges: npt.ArrayLike, start_points: Sequence[npt.ArrayLike], node_count: float, *,
               candidate_lists: Optional[Sequence[npt.ArrayLike]] = ..., max_added: Optional[float] = ...,
               weight_floor: float = ..., replicator_tol: float = ..., outer_tol: float = ...,
               gain_floor: float = ..., verbose: bool = ..., history: Literal[False] = ...
               ) -> tuple[list[npt.NDArray[np.float64]], list[npt.NDArray[np.intp]], npt.NDArray[np.float64]]: ...
@overload
def mode_sweep(edges: npt.ArrayLike, start_points: Sequence[npt.ArrayLike], node_count: float, *,
               candidate_lists: Optional[Sequence[npt.ArrayLike]] = ..., max_added: Optional[float] = ...,
               weight_floor: float = ..., replicator_tol: float = ..., outer_tol: float = ...,
               gain_floor: float = ..., verbose: bool = ..., history: Literal[True]
               ) -> tuple[list[npt.NDArray[np.float64]], list[npt.NDArray[np.intp]], npt.NDArray[np.float64],
                          npt.NDArray[np.int64]]: ...

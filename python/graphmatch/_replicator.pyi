from typing import Literal, overload

import numpy as np
import numpy.typing as npt

@overload
def fitness_dynamics(edges: npt.ArrayLike, node_count: float, tolerance: float, *, verbose: bool = ...,
                     history: Literal[False] = ...) -> tuple[npt.NDArray[np.float64], float]: ...
@overload
def fitness_dynamics(edges: npt.ArrayLike, node_count: float, tolerance: float, *, verbose: bool = ...,
                     history: Literal[True]) -> tuple[npt.NDArray[np.float64], float, npt.NDArray[np.float64]]: ...

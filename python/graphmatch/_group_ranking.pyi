from typing import Sequence

import numpy as np
import numpy.typing as npt

def neighbour_rank(edges: npt.ArrayLike, groups: Sequence[npt.ArrayLike], node_count: float,
                   k: float) -> npt.NDArray[np.intp]: ...

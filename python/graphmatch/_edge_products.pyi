from typing import Optional, Tuple

import numpy as np
import numpy.typing as npt

# A 0/1 matrix by the 0-based (row, column) positions of its ones and its shape; None: identity.
Coded = Optional[Tuple[npt.ArrayLike, Tuple[int, int]]]

def edge_product(g: Coded, x: npt.ArrayLike, h: Coded) -> npt.NDArray[np.float64]: ...
def edge_product_masked(g: npt.ArrayLike, x: npt.ArrayLike, h: npt.ArrayLike, s: Coded
                        ) -> npt.NDArray[np.float64]: ...
def edge_product_masked_weighted(g: npt.ArrayLike, x: npt.ArrayLike, h: npt.ArrayLike, s: Coded,
                                 q: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
def edge_product_masked_trace(g: npt.ArrayLike, x: npt.ArrayLike, h: npt.ArrayLike, s: Coded,
                              q: npt.ArrayLike) -> float: ...

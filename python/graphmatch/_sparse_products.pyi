from typing import Any, Optional

import numpy as np
import numpy.typing as npt

def lowerhalf_product(x: npt.ArrayLike, w: Any, workers: int | None = None) -> npt.NDArray[np.float64]: ...
def diag_sandwich(a: Any, d1: Optional[npt.ArrayLike] = None, d2: Optional[npt.ArrayLike] = None) -> Any: ...

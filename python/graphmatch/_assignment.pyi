import numpy as np
import numpy.typing as npt

def hungarian_assign(costs: npt.ArrayLike) -> tuple[npt.NDArray[np.intp], float]: ...

import numpy as np
import numpy.typing as npt

def palette_to_rgb(x: npt.ArrayLike, cmap: npt.ArrayLike) -> npt.NDArray[np.uint8]: ...

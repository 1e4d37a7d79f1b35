from typing import Optional

import numpy as np
import numpy.typing as npt

def particle_match(affinity: npt.ArrayLike, groups1: npt.ArrayLike, groups2: npt.ArrayLike, window: npt.ArrayLike,
                   n_particles: int, temperature: float, *, seed: Optional[int] = ...,
                   verbose: bool = ...) -> tuple[npt.NDArray[np.float64], list[npt.NDArray[np.intp]]]: ...

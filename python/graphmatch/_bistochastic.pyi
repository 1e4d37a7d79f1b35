import numpy as np
import numpy.typing as npt

def sinkhorn_balance(a: npt.ArrayLike, tol: float = 1e-9, max_iter: float = 1000, workers: int | None = None,
                     exact: bool = True) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def balance_with_slack(x: npt.ArrayLike, idx1: npt.ArrayLike, id1: npt.ArrayLike, idx2: npt.ArrayLike,
                       id2: npt.ArrayLike, tol: float = 1e-9, slack_mode: float = 0.0,
                       slack_factor: float = 1.0, max_iter: int = 1000) -> npt.NDArray[np.float64]: ...

from dataclasses import dataclass
from typing import Any, Literal, Optional

import numpy as np
import numpy.typing as npt

@dataclass(frozen=True)
class MatchResult:
    matches: npt.NDArray[np.int64]
    confidence: npt.NDArray[np.float64]
    objective: float
    info: dict[str, Any]
    affinity: Optional[Any] = ...

def match_point_sets(P: npt.ArrayLike, Q: npt.ArrayLike, *, sigma: Optional[float] = ..., scale: Optional[float] = ...,
                     method: Literal["auto", "replicator", "dense", "particles", "spectral"] = ..., seed: int = ...,
                     max_candidates: float = ..., starts: int = ..., max_added: int = ..., particles: int = ...,
                     window: int = ..., temperature: float = ..., tolerance: float = ..., progress: bool = ...,
                     affinity: bool = ..., descriptors_p: Optional[npt.ArrayLike] = ...,
                     descriptors_q: Optional[npt.ArrayLike] = ...) -> MatchResult: ...

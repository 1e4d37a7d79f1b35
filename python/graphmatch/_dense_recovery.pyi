from typing import Sequence

import numpy as np
import numpy.typing as npt

def clique_harvest(edges: npt.ArrayLike, cluster_nodes: Sequence[npt.ArrayLike],
                   cluster_weights: Sequence[npt.ArrayLike], node_count: float) -> list[npt.NDArray[np.intp]]: ...

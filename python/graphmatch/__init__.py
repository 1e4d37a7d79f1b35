"""graphmatch: the toolbox's kernels for Python.

numpy arrays in, numpy arrays out; 0-based indices everywhere; every call
releases the GIL while its kernel runs and is safe to call from several
threads at once.  Failures raise ValueError or TypeError whose message starts
with the reason word of the matching plug-in identifier (for example
"nanCost: ..."), and MemoryError ("outOfMemory: ...") when working memory
cannot be had.
"""
from ._assignment import hungarian_assign
from ._dense_recovery import clique_harvest
from ._dense_search import mode_sweep
from ._group_ranking import neighbour_rank
from ._particle_match import particle_match
from ._replicator import fitness_dynamics

__version__ = "0.1.0"

__all__ = [
    "hungarian_assign",
    "fitness_dynamics",
    "mode_sweep",
    "clique_harvest",
    "neighbour_rank",
    "particle_match",
]

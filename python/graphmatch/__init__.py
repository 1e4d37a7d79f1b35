"""graphmatch: the toolbox's kernels for Python.

numpy arrays in, numpy arrays out; 0-based indices everywhere (-1 for
"none"); arrays of any memory order and real dtype are accepted and copied
only when a kernel needs another layout.  Every call releases the GIL while
its kernel runs and is safe to call from several threads at once
(map_problems runs many calls on a thread pool).  Failures raise ValueError
or TypeError whose message starts with the reason word of the matching
plug-in identifier (for example "nanCost: ..."), and MemoryError
("outOfMemory: ...") when working memory cannot be had: every call counts
its large working memory (copies, tables, histories, outputs) before it
allocates.  The functions take keyword options with the defaults that
help() shows; linear_sum_assignment is scipy's function of that name.
"""
import ast as _ast
import sys as _sys

from . import (_assignment, _bistochastic, _dense_recovery, _dense_search, _edge_products, _group_ranking,
               _pair_affinity, _particle_match, _replicator, _sparse_products, _utilities)
from ._batch import map_problems
from ._matching import MatchResult, match_point_sets


def _exported(impl):
    """The module-level function of graphmatch that calls the binding impl.

    Its parameters, with their names, kinds and defaults, are those of the
    first line of impl's docstring, the reference, so help(),
    inspect.signature and editors show them and a wrong call gets Python's
    own TypeError ("missing 1 required positional argument: 'sigma'").  It
    is a plain Python function named graphmatch.<name>: functions of a
    compiled module cannot be pickled, these can (by name), so they travel
    to the worker processes of a Dask cluster."""
    header = impl.__doc__.split("\n", 1)[0]
    name, params = header[:header.index("(")], header[header.index("(") + 1:header.rindex(")")]
    args = _ast.parse("def f(%s): pass" % params).body[0].args
    passed = [a.arg for a in args.args] + ["%s=%s" % (a.arg, a.arg) for a in args.kwonlyargs]
    source = "def %s(%s):\n    return _impl(%s)\n" % (name, params, ", ".join(passed))
    scope = {"_impl": impl}
    exec(compile(source, "<graphmatch.%s>" % name, "exec"), scope)
    call = scope[name]
    call.__doc__ = impl.__doc__
    call.__module__ = __name__
    call._impl = impl
    return call


def _admitted_bytes(func, *args, **kwargs):
    """The bytes of working memory that the call func(*args, **kwargs) counted
    before allocating (the sum of its admissions); the call runs."""
    impl = getattr(func, "_impl", func)
    return _sys.modules[impl.__module__]._admitted_bytes(impl, *args, **kwargs)


hungarian_assign = _exported(_assignment.hungarian_assign)
linear_sum_assignment = _exported(_assignment.linear_sum_assignment)
mode_sweep = _exported(_dense_search.mode_sweep)
fitness_dynamics = _exported(_replicator.fitness_dynamics)
clique_harvest = _exported(_dense_recovery.clique_harvest)
neighbour_rank = _exported(_group_ranking.neighbour_rank)
particle_match = _exported(_particle_match.particle_match)
sinkhorn_balance = _exported(_bistochastic.sinkhorn_balance)
balance_with_slack = _exported(_bistochastic.balance_with_slack)
pair_score = _exported(_pair_affinity.pair_score)
stretch_pair_list = _exported(_pair_affinity.stretch_pair_list)
edge_product = _exported(_edge_products.edge_product)
edge_product_masked = _exported(_edge_products.edge_product_masked)
edge_product_masked_weighted = _exported(_edge_products.edge_product_masked_weighted)
edge_product_masked_trace = _exported(_edge_products.edge_product_masked_trace)
lowerhalf_product = _exported(_sparse_products.lowerhalf_product)
diag_sandwich = _exported(_sparse_products.diag_sandwich)
palette_to_rgb = _exported(_utilities.palette_to_rgb)

__version__ = "0.2.0"

__all__ = [
    "hungarian_assign",
    "linear_sum_assignment",
    "fitness_dynamics",
    "mode_sweep",
    "clique_harvest",
    "neighbour_rank",
    "particle_match",
    "sinkhorn_balance",
    "balance_with_slack",
    "pair_score",
    "stretch_pair_list",
    "edge_product",
    "edge_product_masked",
    "edge_product_masked_weighted",
    "edge_product_masked_trace",
    "lowerhalf_product",
    "diag_sandwich",
    "palette_to_rgb",
    "map_problems",
    "match_point_sets",
]

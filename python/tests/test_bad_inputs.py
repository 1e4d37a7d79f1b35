"""Bad inputs of every function: a TypeError, ValueError or MemoryError whose
message starts with a reason word, never a crash, never a change to the
input; and any memory layout of a good input gives the same answer."""
import re

import numpy as np
import pytest

import graphmatch

sparse = pytest.importorskip("scipy.sparse")

EDGES = np.array([[0, 1, 1], [1, 2, 1], [0, 2, 1], [2, 3, 0.1]])
AFFINITY = np.array([[0, 0, 0, 5], [0, 0, 1, 0], [0, 1, 0, 0], [5, 0, 0, 0]], float)
ROWS = np.array([[1, 0], [1, 0], [0, 1], [0, 1]], np.int32)
COLS = np.array([[1, 0], [0, 1], [1, 0], [0, 1]], np.int32)
WINDOW = np.array([[3, 2, 1, 0]], np.int32)
X2 = np.array([[1.0, 2.0], [3.0, 4.0]])
Q2 = np.array([[0.5, 2.0], [3.0, 1.0]])
LOWER = sparse.csc_matrix(np.tril([[2.0, 1.0, 0.0], [1.0, 3.0, 4.0], [0.0, 4.0, 5.0]]))
POINTS = np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 2.0]])

# name: (function, good positional arguments, keyword arguments, the position
# of the dense array that the dtype, shape and layout cases replace)
CALLS = {
    "hungarian_assign": (graphmatch.hungarian_assign, [np.array([[4.0, 1, 3], [2, 0, 5], [3, 2, 2]])], {}, 0),
    "linear_sum_assignment": (graphmatch.linear_sum_assignment, [np.array([[4.0, -1, 3], [2, 0, 5], [3, 2, 2]])],
                              {}, 0),
    "fitness_dynamics": (graphmatch.fitness_dynamics, [EDGES, 4, 1e-6], {}, 0),
    "mode_sweep": (graphmatch.mode_sweep, [EDGES, [[[0, 1]], [[3, 1]]], 4], {}, 0),
    "clique_harvest": (graphmatch.clique_harvest, [EDGES, [[3, 0, 1, 2]], [[0.1, 0.3, 0.3, 0.3]], 4], {}, 0),
    "neighbour_rank": (graphmatch.neighbour_rank, [EDGES, [[0], [1, 2]], 4, 3], {}, 0),
    "particle_match": (graphmatch.particle_match, [AFFINITY, ROWS, COLS, WINDOW, 20, 10.0], {"seed": 1}, 0),
    "sinkhorn_balance": (graphmatch.sinkhorn_balance, [np.array([[1.0, 3.0], [2.0, 2.0], [1.0, 5.0]])], {}, 0),
    "balance_with_slack": (graphmatch.balance_with_slack, [np.array([1.0, 2.0, 3.0, 2.0]), [0, 2, 1, 3],
                                                           [0, 0, 1, 1], [0, 1, 2, 3], [0, 0, 1, 1]], {}, 0),
    "pair_score": (graphmatch.pair_score, [POINTS, POINTS[:2], 0.5], {}, 0),
    "stretch_pair_list": (graphmatch.stretch_pair_list, [POINTS, POINTS[:2], 0.5, 1.5], {}, 0),
    "edge_product": (graphmatch.edge_product, [None, np.arange(6.0).reshape(2, 3), None], {}, 1),
    "edge_product_masked": (graphmatch.edge_product_masked, [[1, 0], X2, [1, -1], None], {}, 1),
    "edge_product_masked_weighted": (graphmatch.edge_product_masked_weighted, [[0, 1], X2, [0, 1], None, Q2], {}, 1),
    "edge_product_masked_trace": (graphmatch.edge_product_masked_trace, [[0, 1], X2, [0, 1], None, Q2], {}, 1),
    "lowerhalf_product": (graphmatch.lowerhalf_product, [np.array([1.0, 2.0, 3.0]), LOWER], {}, 0),
    "diag_sandwich": (graphmatch.diag_sandwich, [sparse.csc_matrix(X2), np.array([10.0, 100.0])], {}, 1),
    "palette_to_rgb": (graphmatch.palette_to_rgb, [np.array([[0.0, 1.0], [1.0, 0.0]]),
                                                   np.array([[0.0, 0.0, 0.0], [1.0, 0.5, 0.0]])], {}, 0),
}

REASON = re.compile(r"^[a-z][A-Za-z0-9]*: \S")


def snapshot(values):
    """Copies of the arrays among values (None for views too large to copy)."""
    return [v.copy() if isinstance(v, np.ndarray) and v.size < 1e6 else None for v in values]


def unchanged(before, after):
    return all(b is None or (b.dtype == a.dtype and b.shape == a.shape and
                             np.array_equal(b, a, equal_nan=b.dtype.kind in "fc"))
               for b, a in zip(before, after))


def replaced(name, value):
    func, args, kwargs, at = CALLS[name]
    args = list(args)
    args[at] = value(np.asarray(args[at]))
    return func, args, kwargs


def huge(a):
    """A view of a's first element standing for 2^36 elements (no memory behind it)."""
    shape = (1 << 18, 1 << 18) if a.ndim == 2 else (1 << 36,)
    return np.lib.stride_tricks.as_strided(a.ravel()[:1], shape=shape, strides=(0,) * len(shape))


# What replaces the dense array: (case, builder, the exceptions allowed).
ARRAY_CASES = [
    ("object dtype", lambda a: a.astype(object), TypeError),
    ("complex dtype", lambda a: a + 1j, TypeError),
    ("strings", lambda a: a.astype(str), TypeError),
    ("0-d", lambda a: np.array(a.ravel()[0]), (TypeError, ValueError)),
    ("3-d", lambda a: a[..., None, None] if a.ndim == 2 else a[:, None, None], (TypeError, ValueError)),
    ("wrong orientation", lambda a: a.T[:, :, None][:, :, 0].T.reshape(-1, 1) if a.ndim == 2 else a[:, None],
     (TypeError, ValueError)),
    ("huge", huge, (ValueError, MemoryError)),
]


@pytest.mark.parametrize("case, build, errors", ARRAY_CASES, ids=[c[0] for c in ARRAY_CASES])
@pytest.mark.parametrize("name", CALLS)
def test_bad_array(name, case, build, errors):
    func, args, kwargs = replaced(name, build)
    before = snapshot(args)
    try:
        func(*args, **kwargs)
    except errors as e:
        assert REASON.match(str(e)), str(e)
    else:
        # a vector taken in any shape (its elements in order), or an extra column that is ignored
        assert case in ("0-d", "3-d", "wrong orientation"), "accepted"
    assert unchanged(before, args)


# Options given the wrong type or an impossible value: (name, keyword or
# position, value, exception).
OPTION_CASES = [
    ("sinkhorn_balance", "max_iter", "10", TypeError), ("sinkhorn_balance", "tol", None, TypeError),
    ("sinkhorn_balance", "tol", True, TypeError), ("sinkhorn_balance", "workers", 2.0, TypeError),
    ("sinkhorn_balance", "workers", True, TypeError), ("sinkhorn_balance", "workers", -1, ValueError),
    ("sinkhorn_balance", "workers", 2 ** 64, ValueError), ("sinkhorn_balance", "exact", "yes", TypeError),
    ("lowerhalf_product", "workers", "4", TypeError), ("lowerhalf_product", "workers", 0, ValueError),
    ("balance_with_slack", "max_iter", 2.5, ValueError), ("balance_with_slack", "tol", "1e-9", TypeError),
    ("fitness_dynamics", 1, "4", TypeError), ("fitness_dynamics", 1, -4, ValueError),
    ("fitness_dynamics", 2, None, TypeError), ("fitness_dynamics", 1, 2 ** 40, ValueError),
    ("mode_sweep", 2, None, TypeError), ("mode_sweep", "max_added", -1, ValueError),
    ("mode_sweep", "weight_floor", "0", TypeError),
    ("clique_harvest", 3, -1, ValueError), ("clique_harvest", 3, True, TypeError),
    ("neighbour_rank", 3, -2, ValueError), ("neighbour_rank", 2, 0, ValueError), ("neighbour_rank", 3, "3", TypeError),
    ("particle_match", 4, 0, ValueError), ("particle_match", 4, -5, ValueError), ("particle_match", 4, "5", TypeError),
    ("particle_match", 4, 2 ** 64, ValueError), ("particle_match", 5, None, TypeError),
    ("particle_match", "seed", -1, ValueError), ("particle_match", "seed", "1", TypeError),
    ("pair_score", 2, -0.5, ValueError), ("pair_score", 2, 0.0, ValueError), ("pair_score", 2, "0.5", TypeError),
    ("pair_score", 2, None, TypeError), ("stretch_pair_list", 3, "1", TypeError),
    ("stretch_pair_list", 2, -1.0, ValueError),
    ("fitness_dynamics", "verbose", "yes", TypeError), ("mode_sweep", "history", 1, TypeError),
    ("particle_match", "verbose", None, TypeError), ("linear_sum_assignment", 0, None, ValueError),
]


@pytest.mark.parametrize("name, option, value, error", OPTION_CASES)
def test_bad_option(name, option, value, error):
    func, args, kwargs, _ = CALLS[name]
    args, kwargs = list(args), dict(kwargs)
    if isinstance(option, int):
        args[option] = value
    else:
        kwargs[option] = value
    before = snapshot(args)
    with pytest.raises(error) as info:
        func(*args, **kwargs)
    assert REASON.match(str(info.value)), str(info.value)
    assert unchanged(before, args)


def same(a, b):
    if isinstance(a, (tuple, list)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if sparse.issparse(a):
        return (a != b).nnz == 0
    return np.array_equal(np.asarray(a), np.asarray(b), equal_nan=True)


# Good inputs in another memory layout or dtype: the same answer.
LAYOUTS = [
    ("Fortran order", np.asfortranarray),
    ("non-contiguous", lambda a: np.repeat(a, 2, axis=0)[::2]),
    ("negative strides", lambda a: a[::-1].copy()[::-1]),
    ("float32", lambda a: a.astype(np.float32) if np.array_equal(a, a.astype(np.float32)) else a),
    ("int64", lambda a: a.astype(np.int64) if np.array_equal(a, np.round(a)) else a),
    ("bool", lambda a: a.astype(bool) if np.isin(a, [0, 1]).all() else a),
]


@pytest.mark.parametrize("layout, build", LAYOUTS, ids=[c[0] for c in LAYOUTS])
@pytest.mark.parametrize("name", CALLS)
def test_any_layout_gives_the_same_answer(name, layout, build):
    func, args, kwargs, at = CALLS[name]
    if func is graphmatch.particle_match and layout in ("float32", "bool"):
        pytest.skip("the affinity stays float64 here")
    expected = func(*args, **kwargs)
    _, changed, _ = replaced(name, build)
    before = snapshot(changed)
    assert same(func(*changed, **kwargs), expected)
    assert unchanged(before, changed)

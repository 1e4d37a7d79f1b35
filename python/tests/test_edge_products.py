import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, same_bits


def coded(a):
    """An index-coded array of the plug-ins (1-based positions, then the size) in Python's form."""
    if a.shape[1] == 0:
        return None
    t = np.trunc(a).astype(np.int64)
    return (t[:2, :-1].T - 1, (int(t[0, -1]), int(t[1, -1])))


def assignment(v):
    return np.maximum(np.trunc(v.ravel()).astype(np.int64) - 1, -1)


@pytest.mark.parametrize("case", fixture_params("edge_products"))
def test_same_answers_as_the_plugins(case):
    ins, gw = case["inputs"], case["gateway"]
    if gw == "edgeProduct":
        args = (coded(ins[0]), ins[1], coded(ins[2]))
        func = graphmatch.edge_product
    else:
        args = (assignment(ins[0]), ins[1], assignment(ins[2]), coded(ins[3])) + tuple(ins[4:])
        func = {"edgeProductMasked": graphmatch.edge_product_masked,
                "edgeProductMaskedWeighted": graphmatch.edge_product_masked_weighted,
                "edgeProductMaskedTrace": graphmatch.edge_product_masked_trace}[gw]
    if case["failed"]:
        assert case["message"].endswith("incorrect dimension")
        with pytest.raises(ValueError, match="^incorrectDimension: incorrect dimension"):
            func(*args)
        return
    out = func(*args)
    assert same_bits(np.asarray(out).reshape(case["outputs"][0].shape), case["outputs"][0])


def dense(ones, shape):
    m = np.zeros(shape)
    for r, c in ones:
        m[r, c] += 1
    return m


def test_products_match_dense_numpy():
    rng = np.random.default_rng(4)
    x = rng.integers(-9, 9, (6, 7)).astype(float)  # integers: every order of the sums is exact
    g_ones, h_ones = rng.integers(0, 6, (20, 2)) % [5, 6], rng.integers(0, 7, (15, 2)) % [7, 4]
    G, H = dense(g_ones, (5, 6)), dense(h_ones, (7, 4))
    assert np.array_equal(graphmatch.edge_product((g_ones, (5, 6)), x, (h_ones, (7, 4))), G @ x @ H)
    assert np.array_equal(graphmatch.edge_product(None, x, None), x)

    g, h = np.array([2, -1, 0, 5]), np.array([6, 0, -1, 3, 3])
    Gm, Hm = dense([(i, c) for i, c in enumerate(g) if c >= 0], (4, 6)), dense([(r, j) for j, r in enumerate(h) if r >= 0], (7, 5))
    s_ones = np.array([(i, j) for i in range(4) for j in range(5) if (i + j) % 2 == 0] + [(0, 0)])
    S = dense(s_ones, (4, 5))
    q = rng.integers(-3, 4, (4, 5)).astype(float)
    full = Gm @ x @ Hm
    assert np.array_equal(graphmatch.edge_product_masked(g, x, h, (s_ones, (4, 5))), full * S)
    assert np.array_equal(graphmatch.edge_product_masked_weighted(g, x, h, (s_ones, (4, 5)), q), full * S * q)
    assert graphmatch.edge_product_masked_trace(g, x, h, (s_ones, (4, 5)), q) == (full * S * q).sum()


def test_memory_orders_and_dtypes():
    rng = np.random.default_rng(2)
    x = rng.random((5, 6))
    g = (np.array([[0, 1], [2, 4], [1, 1]]), (3, 5))
    expected = graphmatch.edge_product(g, x, None)
    for v in [np.asfortranarray(x), np.ascontiguousarray(x), np.repeat(x, 3, axis=0)[::3]]:
        assert same_bits(graphmatch.edge_product(g, v, None), expected)
    for ones in [g[0].astype(np.int16), g[0].astype(np.uint64), np.asfortranarray(g[0]), g[0].tolist()]:
        assert same_bits(graphmatch.edge_product((ones, (3, 5)), x, None), expected)


X = np.ones((3, 4))


@pytest.mark.parametrize("call, error, reason", [
    (lambda: graphmatch.edge_product(([[0, 0]], (2, 2)), X, None), ValueError, "incorrectDimension"),
    (lambda: graphmatch.edge_product(None, X, ([[0, 0]], (3, 1))), ValueError, "incorrectDimension"),
    (lambda: graphmatch.edge_product(([[2, 0]], (2, 3)), X, None), ValueError, "positionOutOfRange"),
    (lambda: graphmatch.edge_product(([[0, -1]], (2, 3)), X, None), ValueError, "positionOutOfRange"),
    (lambda: graphmatch.edge_product(([[0, 0, 0]], (2, 3)), X, None), ValueError, "badShape"),
    (lambda: graphmatch.edge_product([[0, 0]], X, None), ValueError, "badShape"),
    (lambda: graphmatch.edge_product("G", X, None), TypeError, "badShape"),
    (lambda: graphmatch.edge_product(([[0.5, 0]], (2, 3)), X, None), TypeError, "notInteger"),
    (lambda: graphmatch.edge_product(([[0, 0]], (2.5, 3)), X, None), ValueError, "badSize"),
    (lambda: graphmatch.edge_product(([[0, 0]], (-1, 3)), X, None), ValueError, "badSize"),
    (lambda: graphmatch.edge_product(None, X.astype(complex), None), TypeError, "notDouble"),
    (lambda: graphmatch.edge_product(([], (100000, 3)), X, ([], (4, 100000))), ValueError, "tooLarge"),
    (lambda: graphmatch.edge_product_masked([0, 3], X, [0], ([], (2, 1))), ValueError, "assignmentOutOfRange"),
    (lambda: graphmatch.edge_product_masked([0], X, [4], ([], (1, 1))), ValueError, "assignmentOutOfRange"),
    (lambda: graphmatch.edge_product_masked([0.0], X, [0], ([], (1, 1))), TypeError, "notInteger"),
    (lambda: graphmatch.edge_product_masked([[0]], X, [0], ([], (1, 1))), ValueError, "badShape"),
    (lambda: graphmatch.edge_product_masked([0, 1], X, [0], ([], (1, 1))), ValueError, "incorrectDimension"),
    (lambda: graphmatch.edge_product_masked([0, 1], X, [0, 1], None), ValueError, "incorrectDimension"),
    (lambda: graphmatch.edge_product_masked_weighted([0], X, [0], None, np.ones((2, 2))), ValueError,
     "incorrectDimension"),
    (lambda: graphmatch.edge_product_masked_weighted([0], X, [0], ([], (1, 1)), np.ones((2, 1))), ValueError,
     "weightSize"),
    (lambda: graphmatch.edge_product_masked_trace([0], X, [0], ([], (1, 1)), [["q"]]), TypeError, "notDouble"),
])
def test_bad_inputs(call, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        call()

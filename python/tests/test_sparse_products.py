import numpy as np
import pytest
import scipy.sparse as sp

import graphmatch
from conftest import fixture_params, same_bits


@pytest.mark.parametrize("case", fixture_params("sparse_products"))
def test_same_answers_as_the_plugins(case):
    ins, outs = case["inputs"], case["outputs"]
    if case["gateway"] == "lowerhalf_product":
        y = graphmatch.lowerhalf_product(ins[0], ins[1])
        assert same_bits(y, outs[0].ravel())
        return
    if case["failed"]:
        reason = "rowMismatch" if "Row" in case["message"] else "columnMismatch"
        with pytest.raises(ValueError, match="^" + reason + ": " + case["message"].split(": ", 1)[1]):
            graphmatch.diag_sandwich(*ins)
        return
    y = graphmatch.diag_sandwich(*ins)
    assert y.format == "csc"
    assert same_bits(y.toarray(), outs[0].toarray())
    # The structure is a's, stored zeros included.
    assert same_bits(y.indptr, ins[0].indptr) and same_bits(y.indices, ins[0].indices)


def random_symmetric(n, density, seed):
    s = sp.random(n, n, density, format="csc", random_state=seed)
    return (s + s.T + sp.identity(n)).tocsc()


@pytest.mark.parametrize("n, density", [(1, 1.0), (50, 0.1), (400, 0.02)])
def test_lowerhalf_product_matches_scipy(n, density):
    s = random_symmetric(n, density, n)
    x = np.random.default_rng(n).random(n)
    expected = s @ x
    for w in [sp.tril(s, format="csc"), sp.triu(s, format="csc"), sp.tril(s, format="csr"),
              sp.tril(s, format="coo")]:
        assert np.allclose(graphmatch.lowerhalf_product(x, w), expected, rtol=1e-13, atol=1e-13)
    # both triangles stored: every off-diagonal value counts twice
    d = sp.diags(s.diagonal())
    assert np.allclose(graphmatch.lowerhalf_product(x, s), 2 * (s - d) @ x + d @ x, rtol=1e-13, atol=1e-13)


def test_index_widths_give_the_same_bits():
    w = sp.tril(random_symmetric(60, 0.1, 3), format="csc")
    x = np.random.default_rng(3).random(60)
    wide = w.copy()  # scipy picks int32 indices where they fit; set int64 ones by hand
    wide.indices, wide.indptr = w.indices.astype(np.int64), w.indptr.astype(np.int64)
    assert wide.indices.dtype == np.int64
    assert same_bits(graphmatch.lowerhalf_product(x, w), graphmatch.lowerhalf_product(x, wide))
    y = graphmatch.diag_sandwich(wide, np.arange(60.0), None)
    assert same_bits(y.toarray(), graphmatch.diag_sandwich(w, np.arange(60.0)).toarray())


def test_threaded_product_gives_the_one_thread_bits():
    # Large enough to be split across threads; random values, so a change
    # in the order of the additions would show in the bits.
    rng = np.random.default_rng(17)
    n, k = 60000, 400000
    s = sp.coo_matrix((rng.standard_normal(k), (rng.integers(0, n, k), rng.integers(0, n, k))), shape=(n, n))
    s = (s + s.T + sp.identity(n)).tocsc()
    x = rng.standard_normal(n)
    for w in [sp.tril(s, format="csc"), s]:
        assert w.nnz >= 2 ** 18
        one = graphmatch.lowerhalf_product(x, w, workers=1)
        for workers in [None, 2, 5, 16]:
            assert same_bits(graphmatch.lowerhalf_product(x, w, workers=workers), one), workers
    assert np.allclose(one, 2 * (s - sp.diags(s.diagonal())) @ x + s.diagonal() * x, rtol=1e-12, atol=1e-12)
    # index arrays that reach outside are refused on the threaded path too
    lower = sp.tril(s, format="csc")
    for spoil in ["row", "start"]:
        bad = lower.copy()
        if spoil == "row":
            bad.indices[len(bad.indices) // 2] = n
        else:
            bad.indptr[n // 2] = bad.indptr[n // 2 + 1] + 1
        with pytest.raises(ValueError, match="^badMatrix:"):
            graphmatch.lowerhalf_product(x, bad)
    for workers, error in [(0, ValueError), (1.5, TypeError), (True, TypeError)]:
        with pytest.raises(error, match="^badScalar:"):
            graphmatch.lowerhalf_product(x, lower, workers=workers)


@pytest.mark.parametrize("fmt", ["csc", "csr", "coo"])
def test_diag_sandwich_matches_scipy(fmt):
    rng = np.random.default_rng(9)
    a = sp.random(30, 20, 0.2, format=fmt, random_state=9)
    d1, d2 = rng.random(30), rng.random(20)
    expected = (sp.diags(d1) @ a @ sp.diags(d2)).toarray()
    assert np.array_equal(graphmatch.diag_sandwich(a, d1, d2).toarray(), expected)
    assert np.array_equal(graphmatch.diag_sandwich(a, d1).toarray(), (sp.diags(d1) @ a).toarray())
    assert np.array_equal(graphmatch.diag_sandwich(a, None, d2).toarray(), (a @ sp.diags(d2)).toarray())
    assert np.array_equal(graphmatch.diag_sandwich(a, [], []).toarray(), a.toarray())


def test_diag_sandwich_complex_and_array_family():
    a = sp.csc_matrix(np.array([[1 + 2j, 0], [3, 4 - 1j]]))
    y = graphmatch.diag_sandwich(a, [2.0, 3.0], [1.0, 10.0])
    assert y.dtype == np.complex128
    assert np.array_equal(y.toarray(), np.diag([2.0, 3.0]) @ a.toarray() @ np.diag([1.0, 10.0]))
    if hasattr(sp, "csc_array"):
        assert isinstance(graphmatch.diag_sandwich(sp.csc_array(a.real), [1, 2]), sp.csc_array)


def bogus_csc(indices, indptr, n=3):
    m = sp.csc_matrix((3, 3))
    m.data, m.indices, m.indptr = np.ones(len(indices)), np.array(indices, np.int32), np.array(indptr, np.int32)
    return m


@pytest.mark.parametrize("args, error, reason", [
    ((np.ones(3), np.eye(3)), TypeError, "badMatrix"),
    ((np.ones(3), sp.csc_matrix(np.eye(3) * 1j)), TypeError, "badMatrix"),
    ((np.ones(3), sp.csc_matrix(np.ones((3, 2)))), ValueError, "notSquare"),
    ((np.ones(2), sp.identity(3, format="csc")), ValueError, "shortVector"),
    ((np.ones(4), sp.identity(3, format="csc")), ValueError, "badVector"),
    ((np.ones(3, dtype=complex), sp.identity(3, format="csc")), TypeError, "badVector"),
    ((np.ones(3), bogus_csc([0, 5, 1], [0, 1, 2, 3])), ValueError, "badMatrix"),
    ((np.ones(3), bogus_csc([0, -1, 1], [0, 1, 2, 3])), ValueError, "badMatrix"),
    ((np.ones(3), bogus_csc([0, 1, 1], [0, 2, 1, 3])), ValueError, "badMatrix"),
    ((np.ones(3), bogus_csc([0, 1, 1], [0, 1, 2, 9])), ValueError, "badMatrix"),
])
def test_lowerhalf_bad_inputs(args, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.lowerhalf_product(*args)


@pytest.mark.parametrize("args, error, reason", [
    ((np.eye(2), [1, 2], [1, 2]), TypeError, "notSparse"),
    ((sp.identity(2, format="csc"), [1, 2, 3], None), ValueError, "rowMismatch"),
    ((sp.identity(2, format="csc"), None, [1]), ValueError, "columnMismatch"),
    ((sp.identity(2, format="csc"), ["a", "b"], None), TypeError, "factorNotDouble"),
    ((sp.identity(2, format="csc"), None, [1j, 2]), TypeError, "factorNotDouble"),
    ((bogus_csc([0, 7, 1], [0, 1, 2, 3]), [1, 2, 3], None), ValueError, "notSparse"),
])
def test_diag_sandwich_bad_inputs(args, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.diag_sandwich(*args)

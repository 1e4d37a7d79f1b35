import numpy as np
import ot
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits


@pytest.mark.parametrize("case", fixture_params("bistochastic"))
def test_same_answers_as_the_plugins(case):
    ins, outs = case["inputs"], case["outputs"]
    assert not case["failed"], case["message"]
    if case["gateway"] == "sinkhorn_balance":
        balanced, history = graphmatch.sinkhorn_balance(ins[0], ins[1].item(), ins[2].item())
        assert same_bits(balanced, outs[0])
        assert same_bits(history, outs[1].ravel())
    else:
        x, lists, scalars = ins[0].ravel(), [v.ravel() for v in ins[1:5]], [v.item() for v in ins[5:]]
        balanced = graphmatch.balance_with_slack(x, *lists, *scalars)
        assert same_bits(balanced, outs[0].ravel())


@pytest.mark.parametrize("n", [4, 30])
def test_sinkhorn_plan_matches_pot_with_unit_marginals(n):
    rng = np.random.default_rng(n)
    a = rng.random((n, n)) + 0.05
    balanced, history = graphmatch.sinkhorn_balance(a, 1e-13, 10000)
    # POT balances K = exp(-M / reg); with M = -log(a) and reg = 1, K is a itself.
    plan = ot.sinkhorn(np.ones(n), np.ones(n), -np.log(a), 1.0, stopThr=1e-14, numItermax=100000)
    assert np.allclose(balanced, plan, rtol=0, atol=1e-10)
    assert history[-1] < 1e-13 <= history[-2]


def test_any_memory_order_and_dtype_and_the_input_stays():
    rng = np.random.default_rng(1)
    a = rng.integers(1, 9, (5, 7)).astype(np.float64)
    expected = graphmatch.sinkhorn_balance(a, 1e-9, 100)
    for variant in [np.ascontiguousarray(a), np.asfortranarray(a), np.repeat(a, 2, axis=1)[:, ::2],
                    a.astype(np.int32), a.astype(np.uint8), a.tolist()]:
        kept = np.array(variant, copy=True)
        balanced, history = graphmatch.sinkhorn_balance(variant, 1e-9, 100)
        assert same_bits(balanced, expected[0]) and same_bits(history, expected[1])
        assert np.array_equal(np.asarray(variant), kept)


def sinkhorn_matrix(rng, shape, kind):
    m, n = shape
    if kind == "positive":
        return rng.random(shape) + 0.01
    if kind == "zero rows":
        a = rng.random(shape)
        a[::5] = 0.0
        return a
    if kind == "NaN row":
        a = rng.random(shape)
        a[m // 2:m // 2 + 1] = np.nan
        return a
    return np.ldexp(rng.random(shape), rng.integers(-60, 60, shape))  # wide range


@pytest.mark.parametrize("shape", [(0, 0), (0, 700), (700, 0), (1, 300000), (300000, 1), (3, 100000),
                                   (100000, 3), (600, 500), (2000, 140)])
def test_threaded_balancing_gives_the_serial_bits(shape):
    rng = np.random.default_rng(shape[0] * 7 + shape[1])
    for kind in ["positive", "zero rows", "NaN row", "wide range"]:
        a = sinkhorn_matrix(rng, shape, kind)
        serial = graphmatch.sinkhorn_balance(a, 0.0, 15, workers=1)
        for workers in [None, 2, 3, 8]:
            balanced, history = graphmatch.sinkhorn_balance(a, 0.0, 15, workers=workers)
            assert same_bits(balanced, serial[0]) and same_bits(history, serial[1]), (kind, workers)
        # a tolerance that stops the loop early stops both alike
        stop = serial[1][min(6, len(serial[1]) - 1)] if len(serial[1]) else 0.0
        early = graphmatch.sinkhorn_balance(a, stop * 1.0000001, 15, workers=1)
        threaded = graphmatch.sinkhorn_balance(a, stop * 1.0000001, 15, workers=4)
        assert same_bits(threaded[0], early[0]) and same_bits(threaded[1], early[1]), kind


def close_to_exact(a, tol, max_iter, **fast):
    """The scaling vectors' result next to the exact one: the same iterations,
    entries and changes within rounding."""
    exact = graphmatch.sinkhorn_balance(a, tol, max_iter)
    balanced, history = graphmatch.sinkhorn_balance(a, tol, max_iter, exact=False, **fast)
    assert history.shape == exact[1].shape
    assert np.allclose(history, exact[1], rtol=1e-11, atol=1e-15 * (1 + exact[1][0]))
    assert np.allclose(balanced, exact[0], rtol=1e-12, atol=1e-300)
    assert np.array_equal(balanced == 0, exact[0] == 0)
    return balanced, history


@pytest.mark.parametrize("shape", [(1, 1), (3, 5), (600, 500), (130, 2000), (2000, 130)])
def test_scaling_vectors_agree_with_the_exact_way(shape):
    rng = np.random.default_rng(sum(shape))
    for kind in ["positive", "zero rows", "wide range"]:
        a = sinkhorn_matrix(rng, shape, kind)
        a[:, ::7] *= 0.0 if kind == "zero rows" else 1.0  # zero columns too
        for tol in [0.0, 1e-9]:
            for order in "CF":
                close_to_exact(np.asarray(a, order=order), tol, 60)


def test_scaling_vectors_give_the_same_bits_for_every_worker_count_and_keep_the_order():
    rng = np.random.default_rng(8)
    for order in "CF":
        a = np.asarray(rng.random((700, 900)) + 0.01, order=order)
        kept = a.copy()
        one = graphmatch.sinkhorn_balance(a, 1e-10, 200, workers=1, exact=False)
        assert one[0].flags[order + "_CONTIGUOUS"] and one[1][-1] < 1e-10
        for workers in [None, 2, 5, 16]:
            many = graphmatch.sinkhorn_balance(a, 1e-10, 200, workers=workers, exact=False)
            assert same_bits(many[0], one[0]) and same_bits(many[1], one[1]), (order, workers)
        assert np.array_equal(a, kept)
    # other layouts and dtypes are read as a C-ordered float64 copy
    b = rng.integers(1, 9, (50, 40))
    c = graphmatch.sinkhorn_balance(b.astype(float), 0.0, 30, exact=False)
    for variant in [b, b.astype(np.float32), np.repeat(b, 2, axis=1)[:, ::2], b.tolist()]:
        v = graphmatch.sinkhorn_balance(variant, 0.0, 30, exact=False)
        assert same_bits(v[0], c[0]) and same_bits(v[1], c[1])


def test_scaling_vectors_match_pot():
    rng = np.random.default_rng(12)
    for n in [5, 300]:
        a = rng.random((n, n)) + 0.05
        balanced, history = graphmatch.sinkhorn_balance(a, 1e-13, 10000, exact=False)
        plan = ot.sinkhorn(np.ones(n), np.ones(n), -np.log(a), 1.0, stopThr=1e-14, numItermax=100000)
        assert np.allclose(balanced, plan, rtol=0, atol=1e-10)
        assert history[-1] < 1e-13 <= history[-2]


@pytest.mark.parametrize("what", ["negative", "NaN", "infinite", "sums overflow", "no finite reciprocal"])
def test_matrices_the_vectors_cannot_hold_get_the_exact_result(what):
    rng = np.random.default_rng(4)
    a = rng.random((40, 30)) + 0.1
    if what == "negative":
        a[3, 4] = -0.2
    elif what == "NaN":
        a[3, 4] = np.nan
    elif what == "infinite":
        a[3, 4] = np.inf
    elif what == "sums overflow":
        a *= 1e307
    else:
        a[5] = 1e-320
    for order in "CF":
        exact = graphmatch.sinkhorn_balance(np.asarray(a, order=order), 1e-9, 50)
        fast = graphmatch.sinkhorn_balance(np.asarray(a, order=order), 1e-9, 50, exact=False)
        assert same_bits(fast[0], exact[0]) and same_bits(fast[1], exact[1]), (what, order)


def test_scaling_vectors_on_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(6)
    inputs = [(rng.random((300, 200 + 5 * k)) + 0.01, 1e-12, 300, None, False) for k in range(32)]
    serial = [graphmatch.sinkhorn_balance(*args) for args in inputs]
    threaded = run_threaded(graphmatch.sinkhorn_balance, inputs, workers=16)
    assert all(same_bits(a[0], b[0]) and same_bits(a[1], b[1]) for a, b in zip(serial, threaded))


def test_scaling_vectors_without_iterations_or_elements():
    a = np.arange(6.0).reshape(2, 3)
    for cap in [0, -1, np.nan]:
        b, h = graphmatch.sinkhorn_balance(a, 1e-9, cap, exact=False)
        assert same_bits(b, a) and h.shape == (0,)
    for shape in [(0, 0), (0, 4), (4, 0)]:
        exact = graphmatch.sinkhorn_balance(np.zeros(shape), 0.0, 3)
        fast = graphmatch.sinkhorn_balance(np.zeros(shape), 0.0, 3, exact=False)
        assert same_bits(fast[0], exact[0]) and same_bits(fast[1], exact[1])


def test_slack_list_agrees_with_the_matrix_balancing():
    # The entries of a matrix in storage order, rows as domain 1 and columns as domain 2.
    rng = np.random.default_rng(5)
    m, n = 4, 6
    a = rng.random((m, n)) + 0.1
    x = a.ravel(order="F")
    rows, cols = np.indices((m, n))
    by_row = np.argsort(rows.ravel(order="F"), kind="stable")
    b = graphmatch.balance_with_slack(x, by_row, rows.ravel(order="F")[by_row], np.arange(m * n),
                                      cols.ravel(order="F"), 0.0, 0, 1.0, 50)
    s, _ = graphmatch.sinkhorn_balance(a, 0.0, 50)
    assert np.allclose(b.reshape((m, n), order="F"), s, rtol=1e-13, atol=0)


SK_BAD = [
    ((np.array([[1 + 2j]]),), TypeError, "badInput"),
    ((np.array([["x"]]),), TypeError, "badInput"),
    ((np.ones(3),), ValueError, "badInput"),
    ((np.ones((2, 2, 2)),), ValueError, "badInput"),
    ((np.ones((2, 2)), "tol"), TypeError, "badScalar"),
    ((np.ones((2, 2)), [1e-9, 1e-8]), ValueError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, None), TypeError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, 10, 0), ValueError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, 10, 2.0), TypeError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, 10, True), TypeError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, 10, None, 1), TypeError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, 10, None, "no"), TypeError, "badScalar"),
    ((np.ones(3), 1e-9, 10, None, False), ValueError, "badInput"),
    ((np.array([["x"]]), 1e-9, 10, None, False), TypeError, "badInput"),
    ((np.ones((2, 2)), "tol", 10, None, False), TypeError, "badScalar"),
    ((np.ones((2, 2)), 1e-9, 10, 0, False), ValueError, "badScalar"),
]


@pytest.mark.parametrize("args, error, reason", SK_BAD)
def test_sinkhorn_bad_inputs(args, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.sinkhorn_balance(*args)


def slack_args(**change):
    args = dict(x=[1.0, 2.0, 3.0], idx1=[0, 1, 2], id1=[0, 0, 1], idx2=[2, 1, 0], id2=[0, 1, 1],
                tol=1e-9, slack_mode=0, slack_factor=1.0, max_iter=10)
    args.update(change)
    return args


@pytest.mark.parametrize("change, error, reason", [
    (dict(x=[[1.0, 2.0, 3.0]]), ValueError, "badClass"),
    (dict(x=["a", "b", "c"]), TypeError, "badClass"),
    (dict(idx1=[0.0, 1.0, 2.0]), TypeError, "badClass"),
    (dict(id2=np.array([0, 1, 2**40])), ValueError, "badClass"),
    (dict(id1=[0, 0]), ValueError, "shortList"),
    (dict(idx2=[0, 1, 2, 0]), ValueError, "shortList"),
    (dict(idx1=[0, 1, 3]), ValueError, "badPosition"),
    (dict(idx2=[0, -1, 2]), ValueError, "badPosition"),
    (dict(id2=[0, 1, 4], slack_mode=1), ValueError, "badSlackCount"),
    (dict(id1=[0, 0, 9], slack_mode=2), ValueError, "badSlackCount"),
    (dict(max_iter=2.5), ValueError, "badScalar"),
    (dict(tol=[1.0, 2.0]), ValueError, "badScalar"),
])
def test_slack_bad_inputs(change, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.balance_with_slack(**slack_args(**change))


def test_slack_count_beyond_the_list_is_fine_when_its_mode_is_off():
    b = graphmatch.balance_with_slack(**slack_args(id2=[0, 1, 4], slack_mode=2))
    assert b.shape == (3,) and np.isfinite(b).all()


def test_empty_list():
    e = np.zeros(0, dtype=np.int32)
    assert graphmatch.balance_with_slack(np.zeros(0), e, e, e, e).shape == (0,)

import numpy as np
import ot
import pytest

import graphmatch
from conftest import fixture_params, same_bits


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

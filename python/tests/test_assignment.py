import zlib

import numpy as np
import pytest
from scipy.optimize import linear_sum_assignment

import graphmatch
from conftest import fixture_params, run_threaded, same_bits


@pytest.mark.parametrize("case", fixture_params("assignment"))
def test_same_answers_as_the_plugin(case):
    costs = case["inputs"][0]
    if case["failed"]:
        with pytest.raises(ValueError):
            graphmatch.hungarian_assign(costs)
        return
    assignment, total = graphmatch.hungarian_assign(costs)
    expected, expected_total = case["outputs"]
    assert same_bits(assignment, expected.ravel().astype(np.intp) - 1)
    assert total == expected_total.item()


def scipy_total(costs):
    rows, cols = linear_sum_assignment(costs)
    return costs[rows, cols].sum(), dict(zip(rows, cols))


def check_optimal(costs, assignment, total):
    placed = assignment >= 0
    assert placed.sum() == min(costs.shape)
    assert len(set(assignment[placed])) == placed.sum()
    assert total == pytest.approx(costs[np.flatnonzero(placed), assignment[placed]].sum(), rel=1e-12)
    peer_total, _ = scipy_total(costs)
    assert total == pytest.approx(peer_total, rel=1e-9, abs=1e-9)


@pytest.mark.parametrize("shape", [(30, 30), (20, 45), (45, 20), (1, 7), (7, 1)])
@pytest.mark.parametrize("family", ["uniform", "integers 0..3", "rank one", "geometric"])
def test_optimal_total_as_scipy(shape, family):
    rng = np.random.default_rng(zlib.crc32(repr((shape, family)).encode()))
    if family == "uniform":
        costs = rng.random(shape)
    elif family == "integers 0..3":
        costs = rng.integers(0, 4, shape).astype(float)
    elif family == "rank one":  # every assignment costs the same up to the order of the terms
        costs = np.outer(rng.random(shape[0]) + 1, rng.random(shape[1]) + 1)
    else:
        p, q = rng.random((shape[0], 2)), rng.random((shape[1], 2))
        costs = np.hypot(p[:, None, 0] - q[None, :, 0], p[:, None, 1] - q[None, :, 1])
    assignment, total = graphmatch.hungarian_assign(costs)
    check_optimal(costs, assignment, total)


def test_same_assignment_as_scipy_where_the_optimum_is_unique():
    rng = np.random.default_rng(7)
    for _ in range(20):
        costs = rng.random((25, 25))  # continuous costs: ties have probability zero
        assignment, _ = graphmatch.hungarian_assign(costs)
        _, peer = scipy_total(costs)
        assert [peer[r] for r in range(25)] == assignment.tolist()


def test_any_memory_order_and_real_dtype():
    rng = np.random.default_rng(3)
    base = rng.integers(0, 50, (12, 9)).astype(np.float64)
    expected = graphmatch.hungarian_assign(base)
    wide = np.zeros((12, 18))
    wide[:, ::2] = base
    for costs in [np.ascontiguousarray(base), np.asfortranarray(base), wide[:, ::2], base.astype(np.int32),
                  base.astype(np.float32), base.astype(">f8"), base.tolist()]:
        assignment, total = graphmatch.hungarian_assign(costs)
        assert same_bits(assignment, expected[0]) and total == expected[1]
    # The transpose is a different problem: its rows are base's columns.
    assignment, total = graphmatch.hungarian_assign(base.T)
    assert same_bits(assignment, graphmatch.hungarian_assign(np.ascontiguousarray(base.T))[0])


@pytest.mark.parametrize("shape", [(40, 40), (25, 60), (60, 25)])
@pytest.mark.parametrize("family", ["uniform", "integers 0..3 with forbidden pairs"])
def test_c_order_is_solved_in_place_with_the_same_answer(shape, family):
    # A C-order float64 matrix reaches the solver without a copy, stored row
    # by row; ties (the exact-order solver) and unique optima alike give the
    # answer of its Fortran-order copy.
    rng = np.random.default_rng(zlib.crc32(repr((shape, family)).encode()))
    if family == "uniform":
        costs = rng.random(shape)
    else:
        costs = rng.integers(0, 4, shape).astype(float)
        costs[rng.random(shape) < 0.1] = np.inf
    expected = graphmatch.hungarian_assign(np.asfortranarray(costs))
    assignment, total = graphmatch.hungarian_assign(np.ascontiguousarray(costs))
    assert same_bits(assignment, expected[0]) and total == expected[1]


def test_edge_results():
    assignment, total = graphmatch.hungarian_assign(np.zeros((0, 4)))
    assert assignment.shape == (0,) and total == 0.0
    assignment, total = graphmatch.hungarian_assign(np.full((2, 3), np.inf))
    assert assignment.tolist() == [-1, -1] and total == 0.0
    # a row that can only go to a forbidden entry is unassigned and costs nothing
    assignment, total = graphmatch.hungarian_assign([[np.inf, np.inf], [1, 2], [3, 1]])
    assert assignment.tolist() == [-1, 0, 1] and total == 2.0


@pytest.mark.parametrize("costs, error, reason", [
    ([[1, -2], [3, 4]], ValueError, "negativeCost"),
    ([[1, np.nan], [3, 4]], ValueError, "nanCost"),
    ([[1e308, np.inf], [3, 4]], ValueError, "costRange"),
    ([1, 2, 3], ValueError, "badCosts"),
    (np.zeros((2, 2, 2)), ValueError, "badCosts"),
    (np.array([[1 + 1j]]), TypeError, "badCosts"),
    (np.array([["a"]]), TypeError, "badCosts"),
    (np.array([[None]], dtype=object), TypeError, "badCosts"),
])
def test_bad_inputs(costs, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.hungarian_assign(costs)


def test_huge_size_refused_before_any_allocation():
    huge = np.lib.stride_tricks.as_strided(np.zeros(1), shape=(70000, 70000), strides=(0, 0))
    with pytest.raises(ValueError, match="^tooLarge:"):
        graphmatch.hungarian_assign(huge)


def test_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(11)
    problems = [(rng.integers(0, 20, (60, 60 + k)).astype(float),) for k in range(32)]
    serial = [graphmatch.hungarian_assign(*p) for p in problems]
    threaded = run_threaded(graphmatch.hungarian_assign, problems)
    for (a, t), (b, u) in zip(serial, threaded):
        assert same_bits(a, b) and t == u

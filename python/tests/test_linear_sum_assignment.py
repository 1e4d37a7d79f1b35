"""linear_sum_assignment answers as scipy.optimize.linear_sum_assignment does.

The case table is scipy's own (its test_linear_sum_assignment and the
shared cases of its csgraph matching tests); random inputs compare the
optimum totals with scipy's."""
from itertools import product

import numpy as np
import pytest

import graphmatch

scipy_optimize = pytest.importorskip("scipy.optimize")
INF = float("inf")

# (costs, the costs of the assigned pairs in row order), each solved for
# sign 1 (minimize) and sign -1 (maximize the negated costs).
SCIPY_CASES = list(product([-1, 1], [
    ([[400, 150, 400], [400, 450, 600], [300, 225, 300]], [150, 400, 300]),
    ([[400, 150, 400, 1], [400, 450, 600, 2], [300, 225, 300, 3]], [150, 2, 300]),
    ([[10, 10, 8], [9, 8, 1], [9, 7, 4]], [10, 1, 7]),
    ([[10, 10, 8, 11], [9, 8, 1, 1], [9, 7, 4, 10]], [10, 1, 4]),
    ([[10, INF, INF], [INF, INF, 1], [INF, 7, INF]], [10, 1, 7]),
]))


@pytest.mark.parametrize("sign, case", SCIPY_CASES)
def test_scipy_cases(sign, case):
    cost, expected = sign * np.array(case[0]), sign * np.array(case[1])
    for c, want in [(cost, expected), (cost.T, np.sort(expected))]:
        rows, cols = graphmatch.linear_sum_assignment(c, maximize=sign == -1)
        assert rows.dtype == np.int64 and cols.dtype == np.int64
        assert np.array_equal(rows, np.sort(rows))
        got = c[rows, cols]
        assert np.array_equal(got if c is cost else np.sort(got), want)


def test_input_forms_as_scipy():
    c = [[1, 2, 3], [4, 5, 6]]
    expected = graphmatch.linear_sum_assignment(np.asarray(c))
    for form in [c, np.asarray(c, np.float32), np.asfortranarray(c), np.asarray(c)[:, ::-1][:, ::-1]]:
        assert all(np.array_equal(a, b) for a, b in zip(graphmatch.linear_sum_assignment(form), expected))
    identity = np.identity(3)
    assert np.array_equal(graphmatch.linear_sum_assignment(identity.astype(bool))[1],
                          graphmatch.linear_sum_assignment(identity)[1])
    rows, cols = graphmatch.linear_sum_assignment(np.ones((8, 8)))
    assert np.array_equal(rows, np.arange(8)) and np.array_equal(cols, np.arange(8))
    for shape in [(0, 0), (2, 0), (0, 3)]:
        rows, cols = graphmatch.linear_sum_assignment(np.empty(shape))
        assert len(rows) == 0 and len(cols) == 0


@pytest.mark.parametrize("cost, maximize, error, text", [
    ([1, 2, 3], False, ValueError, "expected a matrix"),
    (np.identity(3).astype(str), False, TypeError, "Cannot cast array data"),
    (np.identity(3, dtype=complex), False, TypeError, "Cannot cast array data"),
    (np.diag([np.nan, 1, 1]), False, ValueError, "contains invalid numeric entries"),
    (np.diag([1, -np.inf, 1]), False, ValueError, "contains invalid numeric entries"),
    (np.diag([1, np.inf, 1]), True, ValueError, "contains invalid numeric entries"),
    (np.where(np.arange(3) == 0, np.inf, np.identity(3)), False, ValueError, "cost matrix is infeasible"),
    (np.where(np.arange(3) == 0, -np.inf, np.identity(3)), True, ValueError, "cost matrix is infeasible"),
    (np.full((2, 3), np.inf), False, ValueError, "cost matrix is infeasible"),
])
def test_errors_as_scipy(cost, maximize, error, text):
    with pytest.raises(error, match=text):
        graphmatch.linear_sum_assignment(cost, maximize=maximize)
    with pytest.raises(error, match=text):
        scipy_optimize.linear_sum_assignment(cost, maximize=maximize)


def random_costs(rng, rows, cols, kind):
    if kind == "integers":
        return rng.integers(-20, 20, (rows, cols)).astype(float)
    if kind == "forbidden":
        c = rng.normal(size=(rows, cols))
        c[rng.random((rows, cols)) < 0.3] = np.inf
        return c
    return rng.normal(scale=1e3, size=(rows, cols)) - 500


@pytest.mark.parametrize("kind", ["integers", "reals", "forbidden"])
@pytest.mark.parametrize("maximize", [False, True])
def test_same_optimum_as_scipy_on_random_costs(kind, maximize):
    rng = np.random.default_rng(7)
    for trial in range(60):
        rows, cols = rng.integers(1, 30, 2)
        c = random_costs(rng, rows, cols, kind)
        if maximize and kind == "forbidden":
            c = -c
        try:
            expected_rows, expected_cols = scipy_optimize.linear_sum_assignment(c, maximize=maximize)
        except ValueError as e:
            with pytest.raises(ValueError, match=str(e)):
                graphmatch.linear_sum_assignment(c, maximize=maximize)
            continue
        got_rows, got_cols = graphmatch.linear_sum_assignment(c, maximize=maximize)
        assert len(set(got_cols)) == len(got_cols) == min(rows, cols)
        assert np.array_equal(got_rows, np.sort(got_rows))
        expected, got = c[expected_rows, expected_cols].sum(), c[got_rows, got_cols].sum()
        if kind == "integers":
            assert got == expected
        else:
            assert got == pytest.approx(expected, rel=1e-12, abs=1e-9)


def test_costs_are_not_changed_and_extremes_are_handled():
    c = np.array([[-1e308, 1e308], [1e308, -1e308]])
    kept = c.copy()
    assert graphmatch.linear_sum_assignment(c)[1].tolist() == [0, 1]
    assert graphmatch.linear_sum_assignment(c, maximize=True)[1].tolist() == [1, 0]
    assert np.array_equal(c, kept)

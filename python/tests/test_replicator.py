import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits


def shifted(edges):
    """An exported edge matrix with its node columns made 0-based."""
    edges = np.array(edges, dtype=float)
    if edges.size:
        edges[:, :2] -= 1
    return edges


@pytest.mark.parametrize("case", fixture_params("replicator"))
def test_same_answers_as_the_plugin(case):
    edges, params = case["inputs"]
    args = (shifted(edges), params.flat[0], params.flat[1])
    if case["failed"]:
        with pytest.raises(ValueError, match="^" + case["error"].split(":")[1] + ":"):
            graphmatch.fitness_dynamics(*args)
        return
    weights, total = graphmatch.fitness_dynamics(*args)
    expected_weights, expected_total = case["outputs"]
    assert same_bits(weights, expected_weights.ravel())
    assert same_bits(total, expected_total.item())


def test_history_and_verbose_lines_describe_the_same_steps(capsys):
    rng = np.random.default_rng(5)
    edges = np.column_stack([rng.integers(0, 20, (60, 2)), rng.random(60)])
    weights, total = graphmatch.fitness_dynamics(edges, 20, 1e-6)
    assert capsys.readouterr().out == ""
    again, total_again, history = graphmatch.fitness_dynamics(edges, 20, 1e-6, verbose=True, history=True)
    lines = capsys.readouterr().out.splitlines()
    assert same_bits(again, weights) and total_again == total
    assert history.shape == (len(lines), 3) and len(lines) > 3
    assert history[0, 0] == 0 and history[0, 2] == np.inf
    assert same_bits(history[1:, 0], history[:-1, 1])  # each step's previous total is the step before's
    assert history[-1, 1] == total and history[-1, 2] < 1e-6 and (history[:-1, 2] >= 1e-6).all()
    for line, (previous, step_total, ratio) in zip(lines, history):
        assert line == "PreValue:%f,CurValue:%f,Ratio:%f" % (previous, step_total, ratio)


def test_any_memory_order_and_real_dtype():
    rng = np.random.default_rng(8)
    base = np.column_stack([rng.integers(0, 15, (40, 2)), rng.integers(1, 5, 40)]).astype(float)
    expected = graphmatch.fitness_dynamics(base, 15, 1e-8)
    wide = np.zeros((40, 8))
    wide[:, ::2][:, :3] = base
    for edges in [np.asfortranarray(base), np.ascontiguousarray(base), wide[:, ::2], base.astype(np.int32),
                  base.astype(np.float32), base.astype(np.uint8), base.tolist(), np.column_stack([base, base])]:
        weights, total = graphmatch.fitness_dynamics(edges, 15, 1e-8)
        assert same_bits(weights, expected[0]) and total == expected[1]
    # node count and tolerance as 0-d and 1-element arrays
    weights, total = graphmatch.fitness_dynamics(base, np.array([15.7]), np.float32(1e-8))
    assert same_bits(weights, expected[0])


def test_empty_graph_ends_with_weights_not_a_number():
    weights, total, history = graphmatch.fitness_dynamics(np.zeros((0, 3)), 3, 1e-6, history=True)
    assert np.isnan(weights).all() and len(history) == 1
    weights, total = graphmatch.fitness_dynamics([], 0, 1e-6)
    assert weights.shape == (0,)


@pytest.mark.parametrize("args, error, reason", [
    (([[0, 1]], 3, 0.1), ValueError, "badEdges"),
    (([0, 1, 1], 3, 0.1), ValueError, "badEdges"),
    ((np.zeros((2, 3, 1)), 3, 0.1), ValueError, "badEdges"),
    ((np.array([[0, 1, 1j]]), 3, 0.1), TypeError, "badEdges"),
    ((np.array([["0", "1", "1"]]), 3, 0.1), TypeError, "badEdges"),
    (([[0, 3, 1]], 3, 0.1), ValueError, "badNode"),
    (([[np.nan, 1, 1]], 3, 0.1), ValueError, "badNode"),
    (([[-1, 1, 1]], 3, 0.1), ValueError, "badNode"),
    (([[0, 1e10, 1]], 3, 0.1), ValueError, "badNode"),
    (([[0, 1, 1]], -1, 0.1), ValueError, "badNodeCount"),
    (([[0, 1, 1]], np.nan, 0.1), ValueError, "badNodeCount"),
    (([[0, 1, 1]], 2 ** 31, 0.1), ValueError, "badNodeCount"),
    (([[0, 1, 1]], "3", 0.1), TypeError, "badNodeCount"),
    (([[0, 1, 1]], [2, 3], 0.1), ValueError, "badNodeCount"),
    (([[0, 1, 1]], 3, [0.1, 0.2]), ValueError, "badParams"),
    (([[0, 1, 1]], 3, None), TypeError, "badParams"),
])
def test_bad_inputs(args, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.fitness_dynamics(*args)


def test_rows_with_the_larger_node_first_are_dropped_unchecked():
    # as in the plug-in: (5, 1) is dropped before its nodes are looked at
    weights, total = graphmatch.fitness_dynamics([[0, 1, 1], [1, 2, 1], [5, 1, 9], [2, 2, 9]], 3, 0.01)
    assert weights.tolist() == [0.25, 0.5, 0.25] and total == 0.5


def test_node_count_beyond_memory_is_refused():
    with pytest.raises(MemoryError, match="^outOfMemory:"):
        graphmatch.fitness_dynamics([[0, 1, 1]], 2 ** 31 - 1, 0.1)


def test_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(13)
    problems = []
    for k in range(32):
        n = 50 + k
        problems.append((np.column_stack([rng.integers(0, n, (4 * n, 2)), rng.random(4 * n)]), n, 1e-9))
    serial = [graphmatch.fitness_dynamics(*p) for p in problems]
    threaded = run_threaded(graphmatch.fitness_dynamics, problems)
    for (a, t), (b, u) in zip(serial, threaded):
        assert same_bits(a, b) and t == u


def test_progress_lines_from_sixteen_threads(capsys):
    rng = np.random.default_rng(31)
    problems = [(np.column_stack([rng.integers(0, 30, (90, 2)), rng.random(90)]), 30, 1e-9) for _ in range(16)]
    steps = sum(len(graphmatch.fitness_dynamics(*p, history=True)[2]) for p in problems)
    run_threaded(lambda *p: graphmatch.fitness_dynamics(*p, verbose=True), problems)
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == steps and all(line.startswith("PreValue:") for line in lines)

import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits
from test_replicator import shifted

PARAMS = ["max_added", "weight_floor", "replicator_tol", "outer_tol", "gain_floor"]


def call_args(case):
    """A ModeSweep fixture's inputs as mode_sweep arguments: nodes 0-based,
    the parameters that the plug-in reads (the rows of params) as keywords."""
    edges, lists, starts, params = case["inputs"]
    points = []
    for s in starts:
        s = np.array(s, dtype=float).reshape(-1, 2) if np.size(s) else np.zeros((0, 2))
        s[:, 0] -= 1
        points.append(s)
    given = params.shape[0]
    kwargs = {name: params[k + 1, 0] for k, name in enumerate(PARAMS) if given >= k + 2}
    if len(lists):
        kwargs["candidate_lists"] = [np.asarray(c, dtype=float).ravel() - 1 for c in lists]
    return (shifted(edges), points, params[0, 0]), kwargs


@pytest.mark.parametrize("case", fixture_params("dense_search"))
def test_same_answers_as_the_plugin(case):
    args, kwargs = call_args(case)
    if case["failed"]:
        with pytest.raises(ValueError, match="^" + case["error"].split(":")[1] + ":"):
            graphmatch.mode_sweep(*args, **kwargs)
        return
    weights, nodes, values = graphmatch.mode_sweep(*args, **kwargs)
    expected_weights, expected_nodes, expected_values = case["outputs"]
    assert len(weights) == len(nodes) == len(expected_weights) == len(values)
    for w, v, ew, ev in zip(weights, nodes, expected_weights, expected_nodes):
        assert same_bits(w, np.asarray(ew, dtype=float).ravel())
        assert v.dtype == np.intp and same_bits(v, np.asarray(ev).ravel().astype(np.intp) - 1)
    assert same_bits(values, expected_values.ravel())


def random_sweep(rng, n, starts):
    edges = np.column_stack([rng.integers(0, n, (5 * n, 2)), rng.random(5 * n)])
    points = []
    for s in range(starts):
        k = 1 + s % 4
        w = rng.random(k)
        points.append(np.column_stack([rng.permutation(n)[:k], w / w.sum()]))
    return edges, points, n


def test_outputs_feed_clique_harvest_and_history_counts_the_steps(capsys):
    edges, points, n = random_sweep(np.random.default_rng(3), 40, 8)
    weights, nodes, values = graphmatch.mode_sweep(edges, points, n, max_added=5)
    assert capsys.readouterr().out == ""
    again = graphmatch.mode_sweep(edges, points, n, max_added=5, verbose=True, history=True)
    assert capsys.readouterr().out == "".join("Evolve from the %d start points\n" % i for i in range(8))
    assert all(same_bits(a, b) for a, b in zip(again[0] + again[1], weights + nodes))
    ran = again[3]
    assert ran.shape == (8, 2) and ran.dtype == np.int64
    assert ((ran[:, 0] == 0) == (ran[:, 1] == 0)).all() and (ran[:, 1] >= ran[:, 0]).all() and ran[:, 0].any()
    sets = graphmatch.clique_harvest(edges, nodes, weights, n)
    assert len(sets) == 8 and all(set(s) <= set(v) for s, v in zip(sets, nodes))


def test_any_memory_order_and_list_form():
    edges, points, n = random_sweep(np.random.default_rng(4), 30, 5)
    expected = graphmatch.mode_sweep(edges, points, n, max_added=3)
    wide = np.zeros((150, 6))
    wide[:, ::2] = edges
    lists = [[] for _ in range(n)]
    for a, b, _ in edges.astype(int):  # the graph neighbours, in edge order: the lists built when none are given
        if a < b:
            lists[a].append(b)
            lists[b].append(a)
    for e, p, extra in [(np.asfortranarray(edges), [np.asfortranarray(s) for s in points], {}),
                        (wide[:, ::2], [s.tolist() for s in points], {"candidate_lists": lists}),
                        (edges.tolist(), tuple(s.astype(">f8") for s in points),
                         {"candidate_lists": [np.array(c, np.int16) for c in lists]})]:
        got = graphmatch.mode_sweep(e, p, np.float64(n), max_added=np.array([3]), **extra)
        assert all(same_bits(a, b) for a, b in zip(got[0] + got[1], expected[0] + expected[1]))
        assert same_bits(got[2], expected[2])
    empty = graphmatch.mode_sweep(edges, [], n)
    assert empty[0] == [] and empty[1] == [] and empty[2].shape == (0,)


@pytest.mark.parametrize("args, kwargs, error, reason", [
    (([[0, 1]], [[[0, 1]]], 3), {}, ValueError, "badEdges"),
    ((np.array([[0, 1, 1j]]), [[[0, 1]]], 3), {}, TypeError, "badEdges"),
    (([[0, 5, 1]], [[[0, 1]]], 3), {}, ValueError, "badEdgeNode"),
    (([[0, 1, 1]], np.zeros((1, 2)), 3), {}, TypeError, "badStartPoints"),
    (([[0, 1, 1]], [[0, 1]], 3), {}, ValueError, "badStartPoint"),
    (([[0, 1, 1]], [np.zeros((0, 2))], 3), {}, ValueError, "badStartPoint"),
    (([[0, 1, 1]], [[[0, 1, 2]]], 3), {}, ValueError, "badStartPoint"),
    (([[0, 1, 1]], [[["a", "b"]]], 3), {}, TypeError, "badStartPoint"),
    (([[0, 1, 1]], [[[3, 1]]], 3), {}, ValueError, "badStartNode"),
    (([[0, 1, 1]], [[[np.nan, 1]]], 3), {}, ValueError, "badStartNode"),
    (([[0, 1, 1]], [[[0, 0.5], [0, 0.5]]], 3), {}, ValueError, "repeatedStartNode"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"candidate_lists": [[1], [0]]}, ValueError, "badCandidateCount"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"candidate_lists": [[1], [0], [7]]}, ValueError, "badCandidateNode"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"candidate_lists": [[1], [0], [np.nan]]}, ValueError, "badCandidateNode"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"candidate_lists": np.zeros(3)}, TypeError, "badCandidateLists"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"candidate_lists": [[1], [0], [1j]]}, TypeError, "badCandidateLists"),
    (([[0, 1, 1]], [[[0, 1]]], -1), {}, ValueError, "badNodeCount"),
    (([[0, 1, 1]], [[[0, 1]]], np.nan), {}, ValueError, "badNodeCount"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"max_added": -1}, ValueError, "badParams"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"weight_floor": [0.1, 0.2]}, ValueError, "badParams"),
    (([[0, 1, 1]], [[[0, 1]]], 3), {"outer_tol": None}, TypeError, "badParams"),
])
def test_bad_inputs(args, kwargs, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.mode_sweep(*args, **kwargs)


def test_large_node_counts():
    # Candidates from the edges: the sweep works on the nodes in use, as the plug-in does.
    weights, nodes, values = graphmatch.mode_sweep([[0, 2 ** 24, 1]], [[[2 ** 24, 1]]], 2 ** 24 + 1)
    assert nodes[0].tolist() == [2 ** 24, 0] and values[0] == 0.5
    with pytest.raises(MemoryError, match="^outOfMemory:"):
        graphmatch.mode_sweep([[0, 1, 1]], [[[0, 1]]], 2 ** 31 - 1, candidate_lists=[[1], [0]])


def test_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(29)
    problems = [random_sweep(rng, 60 + k, 10) for k in range(32)]
    serial = [graphmatch.mode_sweep(*p) for p in problems]
    threaded = run_threaded(graphmatch.mode_sweep, problems)
    for a, b in zip(serial, threaded):
        assert all(same_bits(x, y) for x, y in zip(a[0] + a[1], b[0] + b[1])) and same_bits(a[2], b[2])

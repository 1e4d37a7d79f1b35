import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits
from test_replicator import shifted


@pytest.mark.parametrize("case", fixture_params("dense_recovery"))
def test_same_answers_as_the_plugin(case):
    edges, nodes, weights, n = case["inputs"]
    args = (shifted(edges), [np.asarray(c, dtype=float).ravel() - 1 for c in nodes],
            [np.asarray(w, dtype=float).ravel() for w in weights], n.flat[0])
    if case["failed"]:
        with pytest.raises(ValueError, match="^" + case["error"].split(":")[1] + ":"):
            graphmatch.clique_harvest(*args)
        return
    sets = graphmatch.clique_harvest(*args)
    expected = case["outputs"][0]
    assert len(sets) == len(expected)
    for got, want in zip(sets, expected):
        assert got.dtype == np.intp and same_bits(got, np.asarray(want).ravel().astype(np.intp) - 1)


def test_any_memory_order_and_list_form():
    rng = np.random.default_rng(6)
    base = np.column_stack([rng.integers(0, 25, (80, 2)), rng.random(80)])
    nodes = [rng.permutation(25)[:6] for _ in range(4)]
    weights = [rng.random(6) for _ in range(4)]
    expected = graphmatch.clique_harvest(base, nodes, weights, 25)
    wide = np.zeros((80, 6))
    wide[:, ::2] = base
    for edges in [np.asfortranarray(base), wide[:, ::2], base.tolist()]:
        for ns, ws in [(nodes, weights), (tuple(n.tolist() for n in nodes), [w.astype(">f8") for w in weights]),
                       ([n.reshape(-1, 1).astype(np.int8) for n in nodes], [np.append(w, 9.0) for w in weights] + [[]])]:
            got = graphmatch.clique_harvest(edges, ns, ws, 25)
            assert len(got) == 4 and all(same_bits(a, b) for a, b in zip(got, expected))
    assert graphmatch.clique_harvest(base, [], [], 25) == []
    assert graphmatch.clique_harvest(base, [[]], [[]], 25)[0].shape == (0,)


@pytest.mark.parametrize("args, error, reason", [
    (([[0, 1]], [[0]], [[1]], 3), ValueError, "badEdges"),
    ((np.array([[0, 1, 1j]]), [[0]], [[1]], 3), TypeError, "badEdges"),
    (([[0, 5, 1]], [[0]], [[1]], 3), ValueError, "badNode"),
    (([[0, 1, 1]], np.array([0, 1]), [[1]], 3), TypeError, "badClusters"),
    (([[0, 1, 1]], [[0]], 1.0, 3), TypeError, "badWeights"),
    (([[0, 1, 1]], [[0], [1]], [[1]], 3), ValueError, "badWeights"),
    (([[0, 1, 1]], [["a"]], [[1]], 3), TypeError, "badClusterCell"),
    (([[0, 1, 1]], [[0]], [[1j]], 3), TypeError, "badWeightCell"),
    (([[0, 1, 1]], [[0, 1]], [[1]], 3), ValueError, "shortWeights"),
    (([[0, 1, 1]], [[0, 3]], [[1, 1]], 3), ValueError, "badClusterNode"),
    (([[0, 1, 1]], [[np.nan]], [[1]], 3), ValueError, "badClusterNode"),
    (([[0, 1, 1]], [[1, 0, 1]], [[1, 1, 1]], 3), ValueError, "repeatedNode"),
    (([[0, 1, 1]], [[0]], [[1]], -2), ValueError, "badNodeCount"),
    (([[0, 1, 1]], [[0]], [[1]], np.nan), ValueError, "badNodeCount"),
])
def test_bad_inputs(args, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.clique_harvest(*args)


def test_node_count_beyond_memory_is_refused():
    with pytest.raises(MemoryError, match="^outOfMemory:"):
        graphmatch.clique_harvest([[0, 1, 1]], [[0]], [[1]], 2 ** 31 - 1)


def test_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(19)
    problems = []
    for k in range(32):
        n = 100 + k
        edges = np.column_stack([rng.integers(0, n, (6 * n, 2)), rng.random(6 * n)])
        nodes = [rng.permutation(n)[:12] for _ in range(10)]
        problems.append((edges, nodes, [rng.random(12) for _ in nodes], n))
    serial = [graphmatch.clique_harvest(*p) for p in problems]
    threaded = run_threaded(graphmatch.clique_harvest, problems)
    for a, b in zip(serial, threaded):
        assert all(same_bits(x, y) for x, y in zip(a, b))

import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits
from test_replicator import shifted


@pytest.mark.parametrize("case", fixture_params("group_ranking"))
def test_same_answers_as_the_plugin(case):
    edges, groups, params = case["inputs"]
    args = (shifted(edges), [np.asarray(g, dtype=float).ravel() - 1 for g in groups], params.flat[0], params.flat[1])
    if case["failed"]:
        with pytest.raises(ValueError, match="^" + case["error"].split(":")[1] + ":"):
            graphmatch.neighbour_rank(*args)
        return
    neighbours = graphmatch.neighbour_rank(*args)
    expected = case["outputs"][0].astype(np.intp) - 1
    assert same_bits(neighbours, expected.reshape(neighbours.shape))
    assert neighbours.shape == (int(params.flat[1]), len(groups))


def literal_ranking(edges, members, n, k):
    """Scores in edge order and the plug-in's first-entry-pivot quicksort,
    written out as it reads."""
    score = [0.0] * n
    mark = set(members)
    for a, b, w in edges:
        a, b = int(a), int(b)
        if a < b:
            if a in mark:
                score[b] += w
            if b in mark:
                score[a] += w
    entries = [(u, score[u]) for u in range(n)]

    def sort(lo, hi):
        if lo >= hi:
            return
        pivot = entries[lo]
        i, j = lo, hi
        while i < j:
            while pivot[1] > entries[j][1] and i < j:
                j -= 1
            if i != j:
                entries[i] = entries[j]
                i += 1
            while entries[i][1] >= pivot[1] and i < j:
                i += 1
            if i != j:
                entries[j] = entries[i]
                j -= 1
        entries[i] = pivot
        sort(lo, i - 1)
        sort(i + 1, hi)

    sort(0, n - 1)
    return [u for u, _ in entries[:k]]


def test_random_graphs_agree_with_the_literal_ranking():
    rng = np.random.default_rng(21)
    for trial in range(20):
        n = int(rng.integers(2, 40))
        edges = np.column_stack([rng.integers(0, n, (3 * n, 2)), rng.integers(-2, 4, 3 * n) / 2])
        groups = [rng.integers(0, n, int(rng.integers(0, 4))) for _ in range(3)]
        k = int(rng.integers(0, n + 1))
        got = graphmatch.neighbour_rank(edges, groups, n, k)
        for g, members in enumerate(groups):
            assert got[:, g].tolist() == literal_ranking(edges.tolist(), members.tolist(), n, k)


def test_any_memory_order_and_group_form():
    rng = np.random.default_rng(2)
    base = np.column_stack([rng.integers(0, 30, (90, 2)), rng.random(90)])
    groups = [np.array([1, 4]), np.array([7])]
    expected = graphmatch.neighbour_rank(base, groups, 30, 6)
    wide = np.zeros((90, 6))
    wide[:, ::2] = base
    for edges in [np.asfortranarray(base), wide[:, ::2], base.tolist()]:
        for g in [groups, [[1, 4], [7]], ([1.0, 4.0], 7), [np.array([[1], [4]], np.int16), np.array([7], np.uint64)]]:
            assert same_bits(graphmatch.neighbour_rank(edges, g, 30, 6), expected)
    assert graphmatch.neighbour_rank(base, [], 30, 6).shape == (6, 0)


@pytest.mark.parametrize("args, error, reason", [
    (([[0, 1]], [[0]], 3, 1), ValueError, "badEdges"),
    ((np.array([[0, 1, 1j]]), [[0]], 3, 1), TypeError, "badEdges"),
    (([[0, 3, 1]], [[0]], 3, 1), ValueError, "badNode"),
    (([[0, 1, 1]], np.array([0, 1]), 3, 1), TypeError, "badGroups"),
    (([[0, 1, 1]], "01", 3, 1), TypeError, "badGroups"),
    (([[0, 1, 1]], 5, 3, 1), TypeError, "badGroups"),
    (([[0, 1, 1]], [["a"]], 3, 1), TypeError, "badGroup"),
    (([[0, 1, 1]], [[0], [3]], 3, 1), ValueError, "badMember"),
    (([[0, 1, 1]], [[np.nan]], 3, 1), ValueError, "badMember"),
    (([[0, 1, 1]], [[-1]], 3, 1), ValueError, "badMember"),
    (([[0, 1, 1]], [[0]], 0, 0), ValueError, "badNodeCount"),
    (([[0, 1, 1]], [[0]], np.inf, 1), ValueError, "badNodeCount"),
    (([[0, 1, 1]], [[0]], 3, 4), ValueError, "badCount"),
    (([[0, 1, 1]], [[0]], 3, -1), ValueError, "badCount"),
    (([[0, 1, 1]], [[0]], 3, np.nan), ValueError, "badCount"),
])
def test_bad_inputs(args, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.neighbour_rank(*args)


def test_sizes_beyond_memory_are_refused():
    with pytest.raises(MemoryError, match="^outOfMemory:"):
        graphmatch.neighbour_rank([[0, 1, 1]], [[0]], 2 ** 31 - 1, 1)
    with pytest.raises(MemoryError, match="^outOfMemory:"):
        graphmatch.neighbour_rank([[0, 1, 1]], [[0]] * 2 ** 20, 2 ** 30, 2 ** 30)


def test_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(17)
    problems = []
    for k in range(32):
        n = 200 + k
        edges = np.column_stack([rng.integers(0, n, (5 * n, 2)), rng.random(5 * n)])
        problems.append((edges, [rng.integers(0, n, 3) for _ in range(8)], n, 20))
    serial = [graphmatch.neighbour_rank(*p) for p in problems]
    threaded = run_threaded(graphmatch.neighbour_rank, problems)
    assert all(same_bits(a, b) for a, b in zip(serial, threaded))

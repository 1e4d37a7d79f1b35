import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits


def point_problem(n1, n2, window, rng):
    """Candidates (p, q) of n1 x n2 points, a = p * n2 + q; affinities
    symmetric, zero between candidates that share a point."""
    n = n1 * n2
    p, q = np.divmod(np.arange(n), n2)
    m = rng.random((n, n)) * 2
    m = (m + m.T) / 2
    m[(p[:, None] == p[None, :]) | (q[:, None] == q[None, :])] = 0
    groups1 = (p[:, None] == np.arange(n1)).astype(np.int32)
    groups2 = (q[:, None] == np.arange(n2)).astype(np.int32)
    order = np.argsort(-m, axis=0, kind="stable")[:window]
    return m, groups1, groups2, order


def listed(sizes, members):
    """The plug-in's solution lists as a list of 0-based arrays."""
    bounds = np.cumsum(np.asarray(sizes, dtype=np.intp).ravel())
    return np.split(np.asarray(members).ravel().astype(np.intp), bounds[:-1]) if len(bounds) else []


@pytest.mark.parametrize("case", fixture_params("particle_match"))
def test_same_answers_as_the_plugin_with_the_same_seed(case):
    m, g1, g2, window, particles, temperature, seed = case["inputs"]
    args = (m, g1, g2, window, particles.item(), temperature.item())
    if case["failed"]:
        with pytest.raises(ValueError, match="^" + case["error"].split(":")[1] + ":"):
            graphmatch.particle_match(*args, seed=int(seed.item()))
        return
    best, solutions = graphmatch.particle_match(*args, seed=int(seed.item()))
    expected_best, sizes, members = case["outputs"]
    assert same_bits(best, expected_best.ravel())
    expected = listed(sizes, members)
    assert len(solutions) == len(expected) > 0
    assert all(same_bits(a, b) for a, b in zip(solutions, expected))


def test_a_seed_replays_and_runs_differ_without_one():
    rng = np.random.default_rng(4)
    problem = point_problem(5, 5, 6, rng)
    first = graphmatch.particle_match(*problem, 300, 0.5, seed=2 ** 32 - 1)
    again = graphmatch.particle_match(*problem, 300, 0.5, seed=2 ** 32 - 1)
    assert same_bits(first[0], again[0])
    assert len(first[1]) == len(again[1]) and all(same_bits(a, b) for a, b in zip(first[1], again[1]))
    runs = {tuple(np.concatenate(graphmatch.particle_match(*problem, 300, 0.5)[1])) for _ in range(5)}
    assert len(runs) > 1


def test_solutions_are_compatible_and_the_best_scores_highest():
    rng = np.random.default_rng(9)
    m, g1, g2, window = point_problem(6, 5, 8, rng)
    best, solutions = graphmatch.particle_match(m, g1, g2, window, 500, 0.3, seed=11)
    p, q = np.divmod(np.arange(30), 5)
    for s in solutions:
        assert (np.diff(s) > 0).all()
        assert len(set(p[s])) == len(s) and len(set(q[s])) == len(s)
    score = lambda s: m[np.ix_(s, s)].sum() / 2
    members = np.flatnonzero(best)
    assert any(same_bits(s, members) for s in solutions)
    assert score(members) == pytest.approx(max(score(s) for s in solutions))


def test_any_memory_order_and_dtype():
    rng = np.random.default_rng(5)
    m, g1, g2, window = point_problem(4, 4, 5, rng)
    expected = graphmatch.particle_match(m, g1, g2, window, 100, 1.0, seed=8)
    big = np.zeros((32, 32))
    big[::2, ::2] = m
    for args in [(np.asfortranarray(m), g1.astype(bool), g2.astype(np.float64), window.astype(np.int64)),
                 (big[::2, ::2], np.asfortranarray(g1), g2.tolist(), window.astype(np.uint16)),
                 (m.tolist(), g1.astype(np.uint8), g2, np.asfortranarray(window).astype(float))]:
        best, solutions = graphmatch.particle_match(*args, np.int32(100), np.float32(1.0), seed=np.uint8(8))
        assert same_bits(best, expected[0])
        assert all(same_bits(a, b) for a, b in zip(solutions, expected[1]))


def test_an_empty_window_makes_uniform_proposals():
    rng = np.random.default_rng(6)
    m, g1, g2, window = point_problem(3, 3, 2, rng)
    expected = graphmatch.particle_match(m, g1, g2, np.zeros((0, 9), np.int32), 80, 1.0, seed=5)
    for empty in ([], np.zeros((0, 4)), np.zeros(0, np.int32)):
        best, solutions = graphmatch.particle_match(m, g1, g2, empty, 80, 1.0, seed=5)
        assert same_bits(best, expected[0]) and all(same_bits(a, b) for a, b in zip(solutions, expected[1]))


def test_lists_cut_at_10000_solutions_with_a_warning():
    # Pairs of candidates, proposals uniform (no window, high temperature): tens of thousands finish.
    m, g1, g2, _ = point_problem(2, 150, 1, np.random.default_rng(1))
    with pytest.warns(RuntimeWarning, match="^solutionsTruncated:") as caught:
        best, solutions = graphmatch.particle_match(m, g1, g2, [], 60000, 1e6, seed=1)
    assert caught[0].filename == __file__
    assert len(solutions) == 10000 and all(len(s) == 2 for s in solutions) and best.sum() == 2
    with pytest.warns(RuntimeWarning):
        again = graphmatch.particle_match(m, g1, g2, [], 60000, 1e6, seed=1)
    assert all(same_bits(a, b) for a, b in zip(solutions, again[1]))
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^solutionsTruncated:"):
            graphmatch.particle_match(m, g1, g2, [], 60000, 1e6, seed=1)


def test_progress_lines_only_when_verbose(capsys):
    rng = np.random.default_rng(3)
    m, g1, g2, window = point_problem(4, 4, 4, rng)
    tiny = (-40 * m, g1, g2, window, 60, 0.01)
    graphmatch.particle_match(*tiny, seed=4)
    assert capsys.readouterr().out == ""
    graphmatch.particle_match(*tiny, seed=4, verbose=True)
    assert "numerical problem2 in Kestrel-new\n" in capsys.readouterr().out


def bad_cases():
    m, g1, g2, window = point_problem(2, 2, 2, np.random.default_rng(1))
    good = dict(affinity=m, groups1=g1, groups2=g2, window=window, n_particles=10, temperature=1.0)
    cases = [
        (dict(affinity=m[:, :3]), ValueError, "badAffinity"),
        (dict(affinity=m.ravel()), ValueError, "badAffinity"),
        (dict(affinity=m + 1j), TypeError, "badAffinity"),
        (dict(affinity=np.where(np.eye(4) > 0, np.nan, m)), ValueError, "badAffinity"),
        (dict(affinity=np.where(np.eye(4) > 0, np.inf, m)), ValueError, "badAffinity"),
        (dict(affinity=np.zeros((0, 0))), ValueError, "noCandidates"),
        (dict(groups1=g1[:3]), ValueError, "badGroups"),
        (dict(groups1=g1 * 2), ValueError, "badGroups"),
        (dict(groups2=np.where(g2 > 0, np.nan, 0)), ValueError, "badGroups"),
        (dict(groups2=g2.astype(str)), TypeError, "badGroups"),
        (dict(groups1=np.zeros((4, 2))), ValueError, "noGroup"),
        (dict(groups2=np.zeros((4, 0))), ValueError, "noGroup"),
        (dict(window=window[:, :3]), ValueError, "badWindow"),
        (dict(window=window + 4), ValueError, "badWindow"),
        (dict(window=window - 1.0), ValueError, "badWindow"),
        (dict(window=window + 0.5), ValueError, "badWindow"),
        (dict(window=window.ravel()), ValueError, "badWindow"),
        (dict(n_particles=0), ValueError, "badParticleCount"),
        (dict(n_particles=2.5), ValueError, "badParticleCount"),
        (dict(n_particles=2 ** 31), ValueError, "badParticleCount"),
        (dict(n_particles=[1, 2]), ValueError, "badParticleCount"),
        (dict(temperature=0.0), ValueError, "badTemperature"),
        (dict(temperature=np.nan), ValueError, "badTemperature"),
        (dict(temperature="1"), TypeError, "badTemperature"),
        (dict(seed=-1), ValueError, "badSeed"),
        (dict(seed=2 ** 32), ValueError, "badSeed"),
        (dict(seed=1.5), ValueError, "badSeed"),
        (dict(seed="1"), TypeError, "badSeed"),
    ]
    return [pytest.param({**good, **change}, error, reason, id=reason + "-" + str(k))
            for k, (change, error, reason) in enumerate(cases)]


@pytest.mark.parametrize("kwargs, error, reason", bad_cases())
def test_bad_inputs(kwargs, error, reason):
    seed = kwargs.pop("seed", 1)
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.particle_match(**kwargs, seed=seed)


def test_huge_sizes_are_refused_before_any_allocation():
    huge = np.lib.stride_tricks.as_strided(np.zeros(1), shape=(50000, 50000), strides=(0, 0))
    with pytest.raises(ValueError, match="^tooLarge:"):
        graphmatch.particle_match(huge, huge, huge, huge, 10, 1.0)
    m, g1, g2, window = point_problem(2, 2, 2, np.random.default_rng(1))
    with pytest.raises(MemoryError, match="^outOfMemory:"):
        graphmatch.particle_match(m, g1, g2, window, 2 ** 31 - 1, 1.0)


def test_sixteen_threads_give_the_serial_results():
    rng = np.random.default_rng(23)
    problems = [point_problem(5, 4 + k % 3, 6, rng) + (200, 0.5, k) for k in range(32)]
    call = lambda m, g1, g2, w, particles, temperature, seed: graphmatch.particle_match(
        m, g1, g2, w, particles, temperature, seed=seed)
    serial = [call(*p) for p in problems]
    threaded = run_threaded(call, problems)
    for (a, s), (b, t) in zip(serial, threaded):
        assert same_bits(a, b) and len(s) == len(t) and all(same_bits(x, y) for x, y in zip(s, t))

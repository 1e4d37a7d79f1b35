"""graphmatch.match_point_sets: the Octave function's answers, exactly, on the
exported fixtures and on 1000 random problems; threads, batches, failures."""
import dataclasses
import os
import shutil
import subprocess

import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, run_threaded, same_bits

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURE_DIR = os.path.join(ROOT, "python", "tests", "fixtures")
# Octave's option names as Python keywords.
KEYWORDS = {"sigma": "sigma", "scale": "scale", "method": "method", "seed": "seed", "maxCandidates": "max_candidates",
            "starts": "starts", "maxAdded": "max_added", "particles": "particles", "window": "window",
            "temperature": "temperature", "tolerance": "tolerance", "descriptorsP": "descriptors_p",
            "descriptorsQ": "descriptors_q"}


def call(P, Q, *options):
    kwargs = {KEYWORDS[options[k]]: options[k + 1] for k in range(0, len(options), 2)}
    for k, v in kwargs.items():
        if isinstance(v, np.ndarray) and not k.startswith("descriptors"):
            kwargs[k] = v.item()
    return graphmatch.match_point_sets(P, Q, **kwargs)


@pytest.mark.parametrize("case", fixture_params("point_matching"))
def test_same_answers_as_the_octave_function(case):
    inputs = case["inputs"]
    if case["failed"]:
        reason = case["error"].split(":")[1]
        with pytest.raises(ValueError, match="^" + reason + ":"):
            call(*inputs)
        return
    result = call(*inputs)
    matches, confidence, objective = case["outputs"]
    assert same_bits(result.matches, np.asarray(matches, dtype=np.int64).reshape(-1, 2) - 1)
    assert same_bits(result.confidence, np.asarray(confidence).reshape(-1))
    assert same_bits(result.objective, objective.item())


def read_cross_check(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    count = int(lines[0])
    problems = []
    for k in range(count):
        head, p, q, out = lines[1 + 4 * k: 5 + 4 * k]
        n1, n2, scale, sigma, method = head.split()
        P = np.array(p.split(), float).reshape(2, int(n1)).T
        Q = np.array(q.split(), float).reshape(2, int(n2)).T
        options = {"method": method}
        if scale != "NaN":
            options["scale"] = float(scale)
        if sigma != "NaN":
            options["sigma"] = float(sigma)
        fields = out.split()
        K = int(fields[0])
        answer = None
        if K >= 0:
            m = np.array(fields[1:1 + 2 * K], np.int64).reshape(2, K).T - 1
            v = float(fields[1 + 2 * K])
            c = np.array(fields[2 + 2 * K:], float)
            answer = (m, v, c)
        problems.append((P, Q, options, answer))
    return problems


def test_a_thousand_random_problems_match_octave(tmp_path):
    octave = shutil.which("octave-cli")
    plugins = os.path.join(ROOT, os.environ.get("DEV_BUILD_DIR") or "build", "octave")
    if not octave or not os.path.exists(os.path.join(plugins, "point_match_engine.mex")):
        pytest.skip("needs octave-cli and the plug-ins of ./dev build")
    out = str(tmp_path / "cross.txt")
    script = ("addpath('%s'); addpath('%s'); addpath('%s'); cross_check_point_matching('%s', 1000)"
              % (plugins, os.path.join(ROOT, "toolbox"), FIXTURE_DIR, out))
    subprocess.run([octave, "-q", "-H", "--no-window-system", "--eval", script], check=True, timeout=300,
                   capture_output=True)
    problems = read_cross_check(out)
    assert len(problems) == 1000
    matched = 0
    for P, Q, options, answer in problems:
        result = graphmatch.match_point_sets(P, Q, **options)
        m, v, c = answer
        assert same_bits(result.matches, m), options
        assert result.objective == v and same_bits(result.confidence, c), options
        matched += len(m) > 0
    # 'auto' refuses most problems of 4-6 inliers among outliers: so few
    # matches are as close as chance pairings of unrelated sets would be.
    assert matched > 800


def rotated_problem(seed, n=20, outliers=5, scale=1.5):
    rng = np.random.default_rng(seed)
    P = rng.random((n + outliers, 2))
    t = 0.7
    R = np.array([[np.cos(t), np.sin(t)], [-np.sin(t), np.cos(t)]])
    Q = np.vstack([scale * P[:n] @ R + 0.005 * rng.standard_normal((n, 2)), scale * rng.random((outliers, 2))])
    return P, Q


def test_result_and_info():
    P, Q = rotated_problem(1)
    r = graphmatch.match_point_sets(P, Q)
    assert isinstance(r, graphmatch.MatchResult)
    assert r.matches.dtype == np.int64 and r.matches.shape[1] == 2
    assert (r.matches[:, 0] == r.matches[:, 1]).sum() >= 19
    assert abs(r.info["scale"] - 1.5) < 0.01 and r.info["scale_searched"]
    assert r.info["method"] == "auto" and r.info["candidates"] == 625
    assert all(isinstance(route, str) for route, _ in r.info["tried"])
    assert ((0 < r.confidence) & (r.confidence <= 1)).all()
    with pytest.raises(dataclasses.FrozenInstanceError):
        r.objective = 0
    pytest.importorskip("scipy")
    a = graphmatch.match_point_sets(P, Q, affinity=True).affinity
    assert a.shape == (625, 625) and (a != a.T).nnz == 0 and a.nnz == 2 * r.info["pairs"]


def test_model_and_transform_in_the_plane_and_in_space():
    # A reversed copy under a known similarity: model and map (input units);
    # the same in space with a 4 x 4 map; unrelated sets: no model, NaN map.
    P, Q = rotated_problem(1)
    r = graphmatch.match_point_sets(P, Q)
    T = r.info["transform"]
    assert r.info["model"] == "similarity" and T.shape == (3, 3)
    y = np.c_[P[r.matches[:, 0]], np.ones(len(r.matches))] @ T.T
    assert np.abs(y[:, :2] / y[:, 2:] - Q[r.matches[:, 1]]).max() < 0.05
    rng = np.random.default_rng(5)
    X = rng.random((20, 3))
    U = np.linalg.qr(rng.standard_normal((3, 3)))[0]
    s = graphmatch.match_point_sets(X, 1.5 * X[::-1] @ U + [1, 2, 3])
    assert (s.matches[:, 1] == 19 - s.matches[:, 0]).all() and len(s.matches) == 20
    assert s.info["model"] == "similarity" and s.info["transform"].shape == (4, 4)
    assert np.allclose(s.info["transform"][:3, :3], 1.5 * U.T) and np.allclose(s.info["transform"][:3, 3], [1, 2, 3])
    u = graphmatch.match_point_sets(rng.random((25, 2)), rng.random((25, 2)))
    assert len(u.matches) == 0 and u.info["model"] == "none" and np.isnan(u.info["transform"]).all()


def test_descriptors_pick_among_symmetric_matchings():
    # A square grid and its copy turned by 90 degrees fit each other under
    # every symmetry of the square; the descriptors pick the true one.
    gx, gy = np.meshgrid(np.arange(5.0), np.arange(5.0))
    P = np.c_[gx.ravel(), gy.ravel()]
    rng = np.random.default_rng(3)
    perm = rng.permutation(25)
    Q = P[perm] @ np.array([[0.0, 1.0], [-1.0, 0.0]])
    F = rng.standard_normal((25, 8))
    G = F[perm] + 0.05 * rng.standard_normal((25, 8))
    r = graphmatch.match_point_sets(P, Q, descriptors_p=F, descriptors_q=G)
    truth = np.empty(25, np.int64)
    truth[perm] = np.arange(25)
    assert len(r.matches) == 25 and (r.matches[:, 1] == truth[r.matches[:, 0]]).all()


def test_any_layout_and_units():
    P, Q = rotated_problem(2)
    base = graphmatch.match_point_sets(P, Q)
    for Pk, Qk in [(np.asfortranarray(P), Q[:, :]), (P.astype(np.float32).astype(float), Q),
                   (1e-150 * P, 1e-150 * Q), (1e150 * P, 1e150 * Q)]:
        r = graphmatch.match_point_sets(Pk, Qk)
        if Pk.dtype == P.dtype and np.array_equal(Pk, P):
            assert same_bits(r.matches, base.matches) and r.objective == base.objective
        else:
            assert len(r.matches) >= 19


def test_progress_prints_one_line_per_stage(capsys):
    P, Q = rotated_problem(3)
    graphmatch.match_point_sets(P, Q)
    assert capsys.readouterr().out == ""
    graphmatch.match_point_sets(P, Q, progress=True)
    out = capsys.readouterr().out
    assert "match_point_sets:" in out and "scale search" in out and "acceptance" in out


@pytest.mark.parametrize("args, kwargs, error, reason", [
    ((np.ones((3, 2)), np.random.default_rng(0).random((3, 2))), {}, ValueError, "badScale"),
    ((np.zeros((4, 4)), np.zeros((4, 4))), {}, ValueError, "badDimension"),
    ((np.array([[0.0, 1.0], [np.nan, 2.0]]), np.ones((2, 2))), {}, ValueError, "badPoints"),
    ((np.ones((3, 2)), np.ones((3, 3))), {}, ValueError, "badPoints"),
    ((np.array([["a", "b"]]), np.ones((1, 2))), {}, TypeError, "badPoints"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"method": "hungarian"}, ValueError, "badOption"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"sigma": -1}, ValueError, "badOption"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"seed": 1.5}, ValueError, "badOption"),
    ((np.random.default_rng(1).random((60, 2)), np.random.default_rng(2).random((60, 2))), {"method": "particles"},
     ValueError, "tooLarge"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"descriptors_p": np.ones((3, 4))}, ValueError, "badDescriptors"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"descriptors_p": np.ones((3, 4)), "descriptors_q": np.ones((3, 2))},
     ValueError, "badDescriptors"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"descriptors_p": np.ones((2, 4)), "descriptors_q": np.ones((3, 4))},
     ValueError, "badDescriptors"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"descriptors_p": np.full((3, 1), np.inf), "descriptors_q": np.ones((3, 1))},
     ValueError, "badDescriptors"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2]), {"descriptors_p": np.array([["a"]] * 3), "descriptors_q": np.ones((3, 1))},
     TypeError, "badDescriptors"),
])
def test_failures_carry_the_reason_word(args, kwargs, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.match_point_sets(*args, **kwargs)


def test_sets_beyond_memory_are_refused_before_the_call_allocates():
    # 60000 points a side: the distance tables alone take some 800 GB.
    with open("/proc/meminfo") as f:
        available = next(int(line.split()[1]) * 1024 for line in f if line.startswith("MemAvailable:"))
    if available > 8e11:
        pytest.skip("this machine could hold the call")
    rng = np.random.default_rng(3)
    with pytest.raises(MemoryError, match="^outOfMemory: the matching of these points needs"):
        graphmatch.match_point_sets(rng.random((60000, 2)), rng.random((60000, 2)))


def test_threads_and_map_problems_give_the_serial_results():
    problems = [rotated_problem(k, n=12 + k % 5) for k in range(24)]
    serial = [graphmatch.match_point_sets(P, Q) for P, Q in problems]
    same = lambda a, b: same_bits(a.matches, b.matches) and a.objective == b.objective
    threaded = run_threaded(graphmatch.match_point_sets, problems, workers=8)
    assert all(same(a, b) for a, b in zip(serial, threaded))
    mapped = graphmatch.map_problems(graphmatch.match_point_sets, [dict(P=P, Q=Q) for P, Q in problems], workers=4)
    assert all(same(a, b) for a, b in zip(serial, mapped))


def test_on_a_dask_cluster_of_processes():
    distributed = pytest.importorskip("distributed")
    problems = [rotated_problem(k) for k in range(6)]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster) as client:
        results = client.gather(client.map(graphmatch.match_point_sets, *zip(*problems)))
    for (P, Q), r in zip(problems, results):
        local = graphmatch.match_point_sets(P, Q)
        assert same_bits(r.matches, local.matches) and r.objective == local.objective


def test_two_pictures_of_a_solid_follow_the_epipolar_model():
    # Points in a ball seen by two pinhole cameras, the second turned by
    # 0.5 rad: no map of the plane holds, the epipolar one does.  Its
    # fundamental matrix, in the input's units (Q in other units and
    # place), puts the true matches on their lines.
    rng = np.random.default_rng(1)
    W = rng.uniform(-1, 1, (90, 3))
    W = W[(W ** 2).sum(1) <= 1][:30]
    pictures = []
    for a in (0.0, 0.5):
        x = np.cos(a) * W[:, 0] - np.sin(a) * W[:, 1]
        depth = 4 + np.sin(a) * W[:, 0] + np.cos(a) * W[:, 1]
        pictures.append(np.c_[x / depth, W[:, 2] / depth])
    P = pictures[0]
    Q = 100 * (pictures[1] + rng.normal(0, 0.002, pictures[1].shape)) + [50, -20]
    r = graphmatch.match_point_sets(P, Q)
    right = r.matches[:, 0] == r.matches[:, 1]
    assert r.info["model"] == "epipolar" and right.sum() >= 18 and right.mean() >= 0.8
    F = r.info["transform"]
    assert F.shape == (3, 3) and np.isclose(np.linalg.norm(F), 1) and abs(np.linalg.det(F)) < 1e-9
    lines = np.c_[P, np.ones(30)] @ F.T
    off = np.abs((lines * np.c_[Q, np.ones(30)]).sum(1)) / np.hypot(lines[:, 0], lines[:, 1])
    assert np.median(off) < 0.01 * Q.std(0).mean()
    wrong = np.abs((lines * np.c_[Q[::-1], np.ones(30)]).sum(1)) / np.hypot(lines[:, 0], lines[:, 1])
    assert np.median(wrong) > 10 * np.median(off)

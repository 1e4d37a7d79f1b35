import os
import subprocess
import sys

import numpy as np

import graphmatch.demo as demo

SMALL = ["--inliers", "8", "--outliers", "2", "--noise", "0", "--starts", "10", "--particles", "200",
         "--window", "6"]


def test_module_run_writes_the_picture_and_the_table(tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, "-m", "graphmatch.demo"] + SMALL, cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    picture = tmp_path / "build" / "demo" / "matches_python.png"
    with open(picture, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"
    rows = [line for line in done.stdout.splitlines() if line.startswith(("rotated ", "rotated+scaled "))]
    assert len(rows) == 8 and "picture: " + os.path.join("build", "demo", "matches_python.png") in done.stdout


def test_noise_free_problems_are_matched_and_titled(tmp_path, monkeypatch):
    titles = []
    import matplotlib.axes
    original = matplotlib.axes.Axes.set_title
    monkeypatch.setattr(matplotlib.axes.Axes, "set_title",
                        lambda self, text, *a, **k: titles.append(text) or original(self, text, *a, **k))
    problems = demo.run(inliers=8, outliers=2, noise=0.0, starts=10, particles=200, window=6, quiet=True,
                        png=str(tmp_path / "m.png"))
    assert (tmp_path / "m.png").stat().st_size > 0
    assert [p.name for p in problems] == ["rotated", "rotated+scaled"]
    assert problems[1].scale_used == problems[1].true_scale or abs(problems[1].scale_used / 1.5 - 1) < 0.02
    for p in problems:
        assert [r.name.split()[0] for r in p.routes] == ["replicator", "dense", "particles", "auto"]
        assert max(r.accuracy for r in p.routes) == 1.0
        for r in p.routes:
            assert r.matches.shape[1] == 2 and len(set(r.matches[:, 1])) == len(r.matches)
            assert r.correct == np.sum(p.truth[r.matches[:, 0]] == r.matches[:, 1])
    assert len(titles) == 8
    assert all(("accuracy %.1f%%" % (100 * r.accuracy)) in t
               for t, r in zip(titles, [r for p in problems for r in p.routes]))


def test_same_matches_as_the_octave_demo_on_its_problems():
    # The Octave demo's point sets, width and scale, and the matches of its two
    # deterministic routes; the Python routes must find the very same.
    from conftest import load_fixtures
    out = load_fixtures("demo")[0]["outputs"]
    options = demo.Options()
    for k in range(2):
        P, Q, sigma, scale, replicator, dense = out[6 * k:6 * k + 6]
        n = len(P) * len(Q)
        edges, A, _, _ = demo.matching_inputs(P, Q, sigma.item(), scale.item())
        for route, expected in [(lambda: demo.route_replicator(edges, n, options), replicator),
                                (lambda: demo.route_dense_sets(edges, A, n, options), dense)]:
            matches = demo.to_assignment(route(), len(P), len(Q))
            assert matches.tolist() == (np.asarray(expected, dtype=np.intp).reshape(-1, 2) - 1).tolist()

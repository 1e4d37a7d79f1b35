import io
import numpy as np
import pytest
import scipy.sparse as sp

import graphmatch
from conftest import run_threaded, same_bits


def problems(name, count):
    """count different inputs for function `name`."""
    out = []
    for k in range(count):
        rng = np.random.default_rng(k)
        if name == "hungarian_assign":
            out.append((rng.integers(0, 9, (40, 40 + k)).astype(float),))
        elif name == "sinkhorn_balance":
            out.append((rng.random((30, 20 + k)), 1e-12, 200))
        elif name == "balance_with_slack":
            n = 8 + k
            out.append((rng.random(2 * n) + 0.1, np.arange(2 * n), np.repeat(np.arange(n), 2),
                        rng.permutation(2 * n), np.zeros(2 * n, int), 1e-12, 1, 0.5, 100))
        elif name in ("pair_score", "stretch_pair_list"):
            out.append((rng.random((6, 2)), rng.random((5 + k % 3, 2)), 0.1))
        elif name == "edge_product":
            out.append(((rng.integers(0, 7, (30, 2)) % [5, 7], (5, 7)), rng.random((7, 8)), None))
        elif name.startswith("edge_product_masked"):
            g, h = rng.integers(-1, 7, 5), rng.integers(-1, 8, 6)
            s = (np.stack([rng.integers(0, 5, 20), rng.integers(0, 6, 20)], axis=1), (5, 6))
            out.append((g, rng.random((7, 8)), h, s) + (() if name == "edge_product_masked" else (rng.random((5, 6)),)))
        elif name == "lowerhalf_product":
            w = sp.tril(sp.random(300, 300, 0.05, format="csc", random_state=k), format="csc")
            out.append((rng.random(300), w))
        elif name == "diag_sandwich":
            out.append((sp.random(200, 100, 0.05, format="csc", random_state=k), rng.random(200), rng.random(100)))
        elif name == "palette_to_rgb":
            out.append((rng.random((20, 30)) * 5, rng.random((5, 3))))
    return out


def same_result(a, b):
    if isinstance(a, tuple):
        return all(same_result(x, y) for x, y in zip(a, b))
    if sp.issparse(a):
        return same_bits(a.toarray(), b.toarray())
    return same_bits(a, b)


KERNELS = ["hungarian_assign", "sinkhorn_balance", "balance_with_slack", "pair_score", "stretch_pair_list",
           "edge_product", "edge_product_masked", "edge_product_masked_weighted", "edge_product_masked_trace",
           "lowerhalf_product", "diag_sandwich", "palette_to_rgb"]


@pytest.mark.parametrize("name", KERNELS)
def test_sixteen_threads_give_the_serial_results(name):
    func = getattr(graphmatch, name)
    inputs = problems(name, 32)
    assert len(inputs) == 32
    serial = [func(*args) for args in inputs]
    threaded = run_threaded(func, inputs, workers=16)
    assert all(same_result(a, b) for a, b in zip(serial, threaded))


def test_map_problems_keeps_the_order_and_passes_arguments():
    inputs = problems("hungarian_assign", 20)
    serial = [graphmatch.hungarian_assign(*p) for p in inputs]
    for workers in (None, 1, 3):
        assert all(same_result(a, b) for a, b in
                   zip(serial, graphmatch.map_problems(graphmatch.hungarian_assign, inputs, workers=workers)))
    single = graphmatch.map_problems(graphmatch.hungarian_assign, [p[0] for p in inputs])  # one argument each
    assert all(same_result(a, b) for a, b in zip(serial, single))
    keywords = graphmatch.map_problems(graphmatch.sinkhorn_balance, [dict(a=np.eye(2) + 1, tol=0.0, max_iter=3)])
    assert keywords[0][1].shape == (3,)
    assert graphmatch.map_problems(graphmatch.hungarian_assign, []) == []


def test_map_problems_raises_the_first_failure():
    inputs = [np.ones((2, 2)), np.array([[1.0, -1.0]]), np.ones((3, 3))]
    with pytest.raises(ValueError, match="^negativeCost:"):
        graphmatch.map_problems(graphmatch.hungarian_assign, inputs, workers=2)


def test_the_dask_recipe_on_a_local_cluster_of_processes():
    distributed = pytest.importorskip("distributed")
    inputs = [p[0] for p in problems("hungarian_assign", 8)]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster) as client:
        results = client.gather(client.map(graphmatch.hungarian_assign, inputs))
        pids = set(client.run(lambda: __import__("os").getpid()).values())
    assert all(same_result(graphmatch.hungarian_assign(c), r) for c, r in zip(inputs, results))
    assert len(pids) == 2 and __import__("os").getpid() not in pids


class Terminal(io.StringIO):
    def __init__(self, tty):
        super().__init__()
        self.tty = tty

    def isatty(self):
        return self.tty


@pytest.mark.parametrize("show, tty, seconds, shown", [
    (None, False, 5.0, False),   # not a terminal (a test, a log): never by default
    (None, True, 0.2, False),    # a short batch on a terminal: not worth a bar
    (None, True, 5.0, True),     # a long one: shown once its length is known
    (True, False, 0.0, True),
    (False, True, 5.0, False),
])
def test_progress_shows_when_asked_or_worth_it(monkeypatch, show, tty, seconds, shown):
    import graphmatch._progress as progress
    clock = [0.0]
    monkeypatch.setattr(progress.time, "monotonic", lambda: clock[0])
    stream = Terminal(tty)
    report = progress.Progress(10, show, stream)
    for done in range(1, 11):
        clock[0] = seconds * done / 10
        report.update(done)
    report.close()
    assert ("10/10" in stream.getvalue() or "10 of 10" in stream.getvalue()) == shown, stream.getvalue()


def test_map_problems_progress_keyword(capsys):
    costs = [np.eye(3)] * 4
    assert graphmatch.map_problems(graphmatch.hungarian_assign, costs, workers=2, progress=False)[0][1] == 0.0
    assert capsys.readouterr().err == ""
    graphmatch.map_problems(graphmatch.hungarian_assign, costs, workers=1, progress=True)
    assert "4" in capsys.readouterr().err

"""The graphmatch Python package side by side with what a Python user would
write instead, in one run.  Run by ./dev bench with build/venv/bin/python;
prints BENCH|case|ours|peer|peer seconds|bar lines (bar 0: shown for reference).
"""
import os
import sys
import warnings

import numpy as np
import ot
import scipy.sparse as sp
from scipy.optimize import linear_sum_assignment

import graphmatch
from graphmatch import _assignment

# The assignment benchmark's cost families and timing, so both benchmarks time the same matrices.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from assignment_bench import best_of, cost_families  # noqa: E402

try:
    from threadpoolctl import threadpool_limits
except ImportError:
    threadpool_limits = None


def report(name, ours, peer, peer_seconds, bar):
    print("BENCH|python %s|%.6g|%s|%.6g|%.4g" % (name, ours, peer, peer_seconds, bar), flush=True)


def assignment_rows(rng):
    """The cost families of the assignment benchmarks, through the Python binding."""
    cases = cost_families(rng)
    for name, make, repeats in cases:
        costs = make()

        def peer():
            r, c = linear_sum_assignment(costs)
            return costs[r, c].sum()
        peer_seconds = best_of(repeats, peer)
        ours = best_of(repeats, lambda: graphmatch.hungarian_assign(costs))
        total = graphmatch.hungarian_assign(costs)[1]
        print("hungarian_assign %s: total %.12g, scipy %.12g" % (name, total, peer()))
        report("hungarian_assign " + name, ours, "scipy linear_sum_assignment", peer_seconds, 1.0)


def stream_floor(a, iters):
    """Seconds for `iters` sweeps that read and rewrite every element of a
    matrix the size of a once (an in-place scaling on one thread): the least
    a one-thread kernel that rewrites the matrix every iteration can take."""
    b = a.copy()

    def run():
        for _ in range(iters):
            np.multiply(b, 1.0000001, out=b)
    return best_of(3, run)


def sinkhorn_rows(rng):
    cores = os.cpu_count() or 1
    for n, iters in [(2000, 50), (5000, 20)]:
        a = rng.random((n, n)) + 0.01
        m = -np.log(a)  # POT balances exp(-M / reg): with reg 1 that is a itself
        ones = np.ones(n)
        # Both sides run exactly `iters` iterations: tol 0 never stops ours,
        # stopThr 0 never stops POT's loop.
        pot = lambda: ot.sinkhorn(ones, ones, m, 1.0, numItermax=iters, stopThr=0.0)  # noqa: E731
        peer = best_of(3, pot)
        fast = best_of(3, lambda: graphmatch.sinkhorn_balance(a, 0.0, iters, exact=False))
        exact = best_of(2, lambda: graphmatch.sinkhorn_balance(a, 0.0, iters))
        threaded = best_of(2, lambda: graphmatch.sinkhorn_balance(a, 0.0, iters, workers=cores))
        floor = stream_floor(a, iters)
        b, h = graphmatch.sinkhorn_balance(a, 0.0, iters, exact=False)
        e, he = graphmatch.sinkhorn_balance(a, 0.0, iters)
        plan = pot()
        print("sinkhorn %d x %d, %d iterations: largest difference of the scaling vectors' plan from POT's %.3g, "
              "from the exact way's %.3g; of the changes %.3g (first change %.4g)" %
              (n, n, iters, np.abs(b - plan).max(), np.abs(b - e).max(), np.abs(h - he).max(), he[0]))
        name = "sinkhorn_balance %d x %d, %d iterations" % (n, n, iters)
        peer_name = "POT ot.sinkhorn (unit marginals)"
        report(name + ", exact=False", fast, peer_name, peer, 0.5)
        report(name + ", exact=True", exact, peer_name, peer, 0)
        report(name + ", exact=True, workers=%d" % cores, threaded, peer_name, peer, 0)
        report(name + ", floor: one rewrite per iteration", floor, peer_name, peer, 0)
        if threadpool_limits is not None:  # POT's products run on every core through BLAS
            with threadpool_limits(1):
                single = best_of(2, pot)
            report(name + ", exact=False", fast, "POT, BLAS on one thread", single, 0)


def numpy_pair_score(p, q, sigma):
    dp = np.sqrt((p[:, None, 0] - p[None, :, 0]) ** 2 + (p[:, None, 1] - p[None, :, 1]) ** 2)
    dq = np.sqrt((q[:, None, 0] - q[None, :, 0]) ** 2 + (q[:, None, 1] - q[None, :, 1]) ** 2)
    n = len(p) * len(q)
    d = np.abs(dp[:, None, :, None] - dq[None, :, None, :]).reshape(n, n)
    s = np.where(d < sigma * 3.0, 4.5 - ((d * d * 0.5) / (sigma * sigma)), 0.0)
    np.fill_diagonal(s, 0.0)
    return s


def pair_score_rows(rng):
    for n1 in (40, 80):
        p, q = rng.random((n1, 2)), rng.random((n1, 2))
        ours = best_of(5, lambda: graphmatch.pair_score(p, q, 0.03))
        peer = best_of(5, lambda: numpy_pair_score(p, q, 0.03))
        assert np.array_equal(graphmatch.pair_score(p, q, 0.03), numpy_pair_score(p, q, 0.03))
        report("pair_score %d x %d points" % (n1, n1), ours, "vectorised numpy", peer, 0.5)


def sparse_rows(rng):
    n = 1_000_000
    k = 8 * n
    s = sp.coo_matrix((rng.random(k), (rng.integers(0, n, k), rng.integers(0, n, k))), shape=(n, n)).tocsr()
    s = (s + s.T + sp.identity(n)).tocsr()
    lower = sp.tril(s, format="csc")
    x = rng.random(n)
    ours = best_of(5, lambda: graphmatch.lowerhalf_product(x, lower))
    peer = best_of(5, lambda: s @ x)
    print("lowerhalf_product n = %d, %d stored below the diagonal: largest difference %.3g" %
          (n, lower.nnz, np.abs(graphmatch.lowerhalf_product(x, lower) - s @ x).max()))
    report("lowerhalf_product n = 1e6, tril(S) vs S", ours, "scipy CSR S @ x", peer, 1.0)
    one = best_of(5, lambda: graphmatch.lowerhalf_product(x, lower, workers=1))
    report("lowerhalf_product n = 1e6, workers=1", one, "scipy CSR S @ x", peer, 0)
    d1, d2 = rng.random(n), rng.random(n)
    ours = best_of(5, lambda: graphmatch.diag_sandwich(lower, d1, d2))
    dd1, dd2 = sp.diags(d1), sp.diags(d2)
    peer = best_of(5, lambda: dd1 @ lower @ dd2)
    report("diag_sandwich n = 1e6", ours, "scipy diags(d1) @ A @ diags(d2)", peer, 0)


def overhead_row(rng):
    costs = rng.random((10, 10))
    calls = 20000
    kernel = _assignment._time_kernel(costs, calls, 5)
    call = best_of(5, lambda: [graphmatch.hungarian_assign(costs) for _ in range(calls)]) / calls
    print("hungarian_assign 10 x 10: %.3f us per Python call, %.3f us in the kernel" % (call * 1e6, kernel * 1e6))
    report("binding overhead, hungarian_assign 10 x 10", call - kernel, "a budget of 5 us", 5e-6, 1.0)


def match_overhead_row(rng):
    """The Python call of match_point_sets over its engine, call by call: the
    wall time of each call less the engine's own time (info["seconds"]), the
    median of many calls, so that the load of a shared machine, which moves
    both alike, cancels out."""
    import time
    P = rng.random((10, 2))
    Q = P[::-1] @ np.array([[0.6, 0.8], [-0.8, 0.6]])
    over, engine = [], []
    for _ in range(2000):
        t0 = time.perf_counter()
        r = graphmatch.match_point_sets(P, Q, scale=1.0)
        over.append(time.perf_counter() - t0 - r.info["seconds"])
        engine.append(r.info["seconds"])
    overhead = float(np.median(over))
    print("match_point_sets 10 x 10 points: %.3f us in the engine, %.3f us more per Python call (medians)"
          % (np.median(engine) * 1e6, overhead * 1e6))
    report("binding overhead, match_point_sets 10 points", overhead, "a budget of 50 us", 50e-6, 1.0)


def map_problems_row(rng):
    cores = os.cpu_count() or 1
    from graphmatch import demo
    options = demo.Options()
    problems = []
    for k in range(64):  # the demo's problems: 40 x 40 points, its affinity width
        pr = demo.make_problem(options, index=k + 1)
        problems.append((pr.P, pr.Q, options.width() * demo.spread_of(pr.P)))
    # best of 5: on a shared machine the speed-up is what the least disturbed runs show
    one = best_of(5, lambda: graphmatch.map_problems(graphmatch.stretch_pair_list, problems, workers=1))
    every = best_of(5, lambda: graphmatch.map_problems(graphmatch.stretch_pair_list, problems, workers=cores))
    print("map_problems, 64 stretch_pair_list calls on the demo's 40 x 40 point problems: 1 worker %.3f s, %d workers %.3f s,"
          " speed-up %.2f (bar %.1f)" % (one, cores, every, one / every, 0.6 * cores))
    report("map_problems 64 demo problems, %d workers vs 1" % cores, every, "map_problems, 1 worker", one,
           1.0 / (0.6 * cores))


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def main():
    warnings.filterwarnings("ignore", message="Sinkhorn did not converge")  # fixed iteration counts
    # The machine may be shared: the load beside the figures says how far to trust them.
    print("python bench: load average %s at the start" % load_average(), flush=True)
    rng = np.random.default_rng(2026)
    overhead_row(rng)
    match_overhead_row(rng)
    pair_score_rows(rng)
    map_problems_row(rng)
    sparse_rows(rng)
    sinkhorn_rows(rng)
    assignment_rows(rng)
    print("python bench: load average %s at the end" % load_average(), flush=True)


if __name__ == "__main__":
    main()

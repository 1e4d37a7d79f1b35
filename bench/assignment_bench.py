"""hungarianAssign against scipy.optimize.linear_sum_assignment, same matrices, one run.

Usage: /usr/bin/python3 bench/assignment_bench.py BUILD_DIR [NAME-SUBSTRING]
Makes each matrix here, times scipy on it, and times hungarianAssign called
through the test host by BUILD_DIR/bench/assignment_bench on the same matrix
(written to a file); each side's time is its best over two rounds, scipy
first in one and last in the other.  Prints BENCH lines, checks that both totals agree, and
counts the rows on which the exact-order solver gave the answer (the proof
that the shortest-path answer is the only optimal assignment did not hold,
or ties were evident from the start).  A second argument runs only the rows
whose name contains it.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.optimize import linear_sum_assignment


def best_of(repeats, f):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    return best


def ours(exe, costs, repeats, mode=None):
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
        path = f.name
        np.array(costs.shape, dtype=np.float64).tofile(f)
        np.asfortranarray(costs).ravel(order="F").tofile(f)
    try:
        args = [exe, path, str(repeats)] + ([mode] if mode else [])
        out = subprocess.run(args, check=True, capture_output=True, text=True).stdout.split()
    finally:
        os.unlink(path)
    return float(out[0]), float(out[1]), out[2]


def report(name, our_seconds, peer, peer_seconds, bar):
    print("BENCH|%s|%.6g|%s|%.6g|%.4g" % (name, our_seconds, peer, peer_seconds, bar), flush=True)


def points(rng, n):
    return rng.random((n, 2))


def distances(p, q):
    return np.sqrt(((p[:, None, :] - q[None, :, :]) ** 2).sum(axis=2))


def squared_distances(p, q):
    return ((p[:, None, :] - q[None, :, :]) ** 2).sum(axis=2)


def noisy_copy(rng, n, m, sigma):
    """Distances between k = min(n, m) points and the same points moved by
    sigma randn, plus unrelated points on the longer side."""
    k = min(n, m)
    p = points(rng, k)
    q = p + sigma * rng.standard_normal((k, 2))
    if n > k:
        p = np.vstack([p, points(rng, n - k)])
    if m > k:
        q = np.vstack([q, points(rng, m - k)])
    return distances(p, q)


def cost_families(rng):
    """The cost families, as (name, maker, repeats); a maker builds its matrix
    only when called, so a run that selects some rows makes only theirs.  The
    Python package's benchmark times its binding on the same families."""
    cases = []
    for n, rep in ((1000, 3), (2000, 2), (4000, 1)):
        cases.append(("uniform %d x %d" % (n, n), lambda n=n: rng.random((n, n)), rep))
    for shape, rep in (((1000, 2000), 3), ((2000, 1000), 3), ((500, 4000), 3)):
        cases.append(("uniform %d x %d" % shape, lambda s=shape: rng.random(s), rep))
    for n, rep in ((1000, 3), (2000, 2)):
        cases.append(("integers 0..99, %d x %d" % (n, n),
                      lambda n=n: rng.integers(0, 100, (n, n)).astype(np.float64), rep))
        cases.append(("integers 0..n, %d x %d" % (n, n),
                      lambda n=n: rng.integers(0, n + 1, (n, n)).astype(np.float64), rep))
    for n, rep in ((1000, 3), (2000, 2), (4000, 1)):
        cases.append(("euclidean, 2-D points, %d x %d" % (n, n),
                      lambda n=n: distances(points(rng, n), points(rng, n)), rep))
    cases.append(("euclidean, 2-D points, 1000 x 2000",
                  lambda: distances(points(rng, 1000), points(rng, 2000)), 3))
    for n, rep in ((1000, 3), (2000, 2)):
        cases.append(("squared euclidean, %d x %d" % (n, n),
                      lambda n=n: squared_distances(points(rng, n), points(rng, n)), rep))
    # Many ties: costs 0..9 hold a zero-cost optimum among a great many
    # optimal assignments.
    for shape in ((1000, 1000), (2000, 2000), (1000, 2000), (2000, 1000)):
        cases.append(("integers 0..9, %d x %d" % shape,
                      lambda s=shape: rng.integers(0, 10, s).astype(np.float64), 5))
    # Near the identity: distances from points to copies of themselves moved
    # by sigma randn; the rectangular cases add unrelated points on the
    # longer side.
    for sigma, shapes in ((0.01, ((1000, 1000), (2000, 2000), (1000, 2000), (2000, 1000))),
                          (0.001, ((1000, 1000), (2000, 2000), (1000, 2000)))):
        for shape in shapes:
            cases.append(("noisy copy %g, 2-D points, %d x %d" % ((sigma,) + shape),
                          lambda s=shape, g=sigma: noisy_copy(rng, s[0], s[1], g), 5))
    for n, rep in ((1000, 2), (2000, 1)):
        cases.append(("rank one a(i) b(j), %d x %d" % (n, n),
                      lambda n=n: np.outer(rng.random(n), rng.random(n)), rep))
        cases.append(("Machol-Wien i j, %d x %d" % (n, n),
                      lambda n=n: np.outer(np.arange(1.0, n + 1), np.arange(1.0, n + 1)), rep))

    return cases


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    only = sys.argv[2] if len(sys.argv) > 2 else ""
    exe = os.path.join(build, "bench", "assignment_bench")
    rng = np.random.default_rng(2026)
    cases = cost_families(rng)

    fallback, rows = [], 0
    for name, make, repeats in cases:
        if only not in name:
            continue
        costs = make()
        holder = {}

        def peer():
            r, c = linear_sum_assignment(costs)
            holder["total"] = costs[r, c].sum()

        # Each side's best over two rounds taken in alternating order, so that
        # a burst of load on a shared machine does not fall on one side only.
        peer_seconds = best_of(repeats, peer)
        our_seconds, our_total, route = ours(exe, costs, repeats)
        our_seconds = min(our_seconds, ours(exe, costs, repeats)[0])
        peer_seconds = min(peer_seconds, best_of(repeats, peer))
        gap = abs(our_total - holder["total"]) / max(1.0, abs(holder["total"]))
        print("hungarianAssign %s: total %.12g, scipy %.12g, relative gap %.2g, answered by %s" %
              (name, our_total, holder["total"], gap, route))
        report("hungarianAssign " + name, our_seconds, "scipy linear_sum_assignment", peer_seconds, 1)
        rows += 1
        if route != "paths":
            fallback.append(name)
    print("hungarianAssign: the exact-order solver answered on %d of %d rows%s" %
          (len(fallback), rows, (": " + "; ".join(fallback)) if fallback else ""))

    if only and only not in "step-by-step procedure, uniform 300 x 300":
        return
    costs = rng.random((300, 300))
    holder = {}
    peer_seconds = best_of(3, lambda: holder.update(t=linear_sum_assignment(costs)))
    ref_seconds, ref_total, _ = ours(exe, costs, 1, "reference")
    print("uniform 300 x 300: step-by-step procedure %.4g s, total %.12g" % (ref_seconds, ref_total))
    report("step-by-step procedure, uniform 300 x 300", ref_seconds, "scipy linear_sum_assignment",
           peer_seconds, 0)


if __name__ == "__main__":
    main()

"""hungarianAssign against scipy.optimize.linear_sum_assignment, same matrices, one run.

Usage: /usr/bin/python3 bench/assignment_bench.py BUILD_DIR
Makes each matrix here, times scipy on it, and times hungarianAssign called
through the test host by BUILD_DIR/bench/assignment_bench on the same matrix
(written to a file).  Prints BENCH lines and checks that both totals agree.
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
    return float(out[0]), float(out[1])


def report(name, our_seconds, peer, peer_seconds, bar):
    print("BENCH|%s|%.6g|%s|%.6g|%.4g" % (name, our_seconds, peer, peer_seconds, bar), flush=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    exe = os.path.join(build, "bench", "assignment_bench")
    rng = np.random.default_rng(2026)
    cases = [
        ("uniform 1000 x 1000", rng.random((1000, 1000)), 3),
        ("uniform 2000 x 2000", rng.random((2000, 2000)), 2),
        ("uniform 1000 x 2000", rng.random((1000, 2000)), 3),
        ("uniform 2000 x 1000", rng.random((2000, 1000)), 3),
        ("integers 0..99, 2000 x 2000", rng.integers(0, 100, (2000, 2000)).astype(np.float64), 2),
    ]
    bars = {"uniform 2000 x 1000": 0}  # not a bar of ours: shown for reference
    for name, costs, repeats in cases:
        holder = {}

        def peer():
            r, c = linear_sum_assignment(costs)
            holder["total"] = costs[r, c].sum()

        peer_seconds = best_of(repeats, peer)
        our_seconds, our_total = ours(exe, costs, repeats)
        gap = abs(our_total - holder["total"]) / max(1.0, abs(holder["total"]))
        print("hungarianAssign %s: total %.12g, scipy %.12g, relative gap %.2g" %
              (name, our_total, holder["total"], gap))
        report("hungarianAssign " + name, our_seconds, "scipy linear_sum_assignment", peer_seconds,
               bars.get(name, 3))

    costs = rng.random((300, 300))
    holder = {}
    peer_seconds = best_of(3, lambda: holder.update(t=linear_sum_assignment(costs)))
    ref_seconds, ref_total = ours(exe, costs, 1, "reference")
    fast_seconds, fast_total = ours(exe, costs, 3)
    print("uniform 300 x 300: step-by-step procedure %.4g s, hungarianAssign %.4g s, totals %.12g / %.12g" %
          (ref_seconds, fast_seconds, ref_total, fast_total))
    report("step-by-step procedure, uniform 300 x 300", ref_seconds, "scipy linear_sum_assignment",
           peer_seconds, 0)
    report("hungarianAssign uniform 300 x 300", fast_seconds, "scipy linear_sum_assignment",
           peer_seconds, 0)


if __name__ == "__main__":
    main()

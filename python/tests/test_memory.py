"""What a call counts before it allocates is what it really takes.

Each call runs in a fresh interpreter without any address-space limit (a
limit would turn every failed allocation into MemoryError and so hide a
wrong count): the bytes its admissions counted (graphmatch._admitted_bytes)
are compared with the growth of the process's peak resident memory
(VmHWM, reset through /proc/self/clear_refs) during the call.  The shapes
are lopsided on purpose: one point facing many, long histories, tall costs.
"""
import os
import subprocess
import sys
import textwrap

import pytest

MB = 1 << 20

# name: the statement that builds (func, args, kwargs).
CALLS = {
    "pair_score, N2 = 1": "g.pair_score, (rng.random((1500, 2)), np.zeros((1, 2)), 0.1), {}",
    "pair_score, square": "g.pair_score, (rng.random((40, 2)), rng.random((40, 2)), 0.1), {}",
    "stretch_pair_list, N2 = 1": "g.stretch_pair_list, (rng.random((3000, 2)), np.zeros((1, 2)), 1e-9), {}",
    "stretch_pair_list, N1 = 1": "g.stretch_pair_list, (np.zeros((1, 2)), rng.random((2000, 2)), 1e-9), {}",
    "sinkhorn_balance, long history": "g.sinkhorn_balance, (np.ones((1, 1)),), dict(tol=0, max_iter=2**22 + 1)",
    "sinkhorn_balance, long history, scaled":
        "g.sinkhorn_balance, (np.ones((1, 1)),), dict(tol=0, max_iter=2**22 + 1, exact=False)",
    "sinkhorn_balance, wide": "g.sinkhorn_balance, (rng.random((4, 2000000)),), dict(max_iter=3)",
    "hungarian_assign, tall": "g.hungarian_assign, (rng.random((40000, 100)),), {}",
    "linear_sum_assignment, ties": "g.linear_sum_assignment, (-rng.integers(0, 3, (2000, 2000)),), {}",
    "linear_sum_assignment, tall, maximize":
        "g.linear_sum_assignment, (rng.random((40000, 100)),), dict(maximize=True)",
    "edge_product": "g.edge_product, (None, rng.random((3000, 3000)), None), {}",
    "palette_to_rgb": "g.palette_to_rgb, (np.zeros((3000, 3000)), [[0.0, 0.0, 0.0]]), {}",
    "fitness_dynamics, many edges":
        "g.fitness_dynamics, (np.column_stack([np.arange(2e6), np.arange(2e6) + 1, np.ones(2000000)]), 2000001, 1e-3), {}",
    "clique_harvest, many nodes": "g.clique_harvest, ([[0, 1, 1.0]], [[0, 1]], [[0.5, 0.5]], 4000000), {}",
    "clique_harvest, many edges": "g.clique_harvest, (np.column_stack([np.arange(2e6), np.arange(2e6) + 1, "
                                  "np.ones(2000000)]), [[0, 1]], [[0.5, 0.5]], 2000001), {}",
    "neighbour_rank, many edges": "g.neighbour_rank, (np.column_stack([np.arange(2e6), np.arange(2e6) + 1, "
                                  "np.ones(2000000)]), [[0], [5]], 2000001, 100), {}",
    "mode_sweep, many edges": "g.mode_sweep, (np.column_stack([np.arange(2e6), np.arange(2e6) + 1, "
                              "np.ones(2000000)]), [[[0, 0.5], [1, 0.5]]], 2000001), {}",
    "mode_sweep, many nodes": "g.mode_sweep, ([[0, 1, 1.0]], [[[0, 0.5], [1, 0.5]]], 4000000), {}",
    "edge_product_masked, long mask":
        "g.edge_product_masked, (np.arange(3000) % 100, rng.random((100, 100)), np.arange(3000) % 100, "
        "(np.array([np.arange(3000000) % 3000, np.arange(3000000) // 1000]).T, (3000, 3000))), {}",
    "neighbour_rank, many groups": "g.neighbour_rank, ([[0, 1, 1.0]], [[0]] * 200000, 100, 50), {}",
    "balance_with_slack, long":
        "g.balance_with_slack, (np.ones(2000000), np.arange(2000000), np.zeros(2000000, int), "
        "np.arange(2000000), np.zeros(2000000, int)), dict(max_iter=3)",
    "particle_match, many particles":
        "g.particle_match, (rng.random((1000, 1000)), (np.arange(1000)[:, None] % 10 == np.arange(10)).astype(np.int32), "
        "(np.arange(1000)[:, None] // 100 == np.arange(10)).astype(np.int32), np.zeros((0, 1000), np.int32), 20000, "
        "10.0), dict(seed=1)",
    "lowerhalf_product": "g.lowerhalf_product, (np.ones(3000000), scipy.sparse.eye(3000000, format='csc')), {}",
    "diag_sandwich":
        "g.diag_sandwich, (scipy.sparse.eye(3000000, format='csc'), np.ones(3000000), np.ones(3000000)), {}",
}

MEASURE = textwrap.dedent("""
    import sys
    import numpy as np, scipy.sparse
    import graphmatch as g

    def status(key):
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) * 1024

    rng = np.random.default_rng(0)
    func, args, kwargs = {call}
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak starts again from the present size
    base = status("VmRSS")
    counted = g._admitted_bytes(func, *args, **kwargs)
    print(counted, status("VmHWM") - base)
""")


# How far above the peak a count may be: the particle run asks for its
# particle records as they could be at their largest, which a run does not
# always reach.
ABOVE = {"particle_match, many particles": 2.0}


def measure(call):
    run = subprocess.run([sys.executable, "-W", "ignore", "-c", MEASURE.replace("{call}", call)], capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    counted, peak = map(int, run.stdout.split())
    return counted, peak


@pytest.mark.skipif(not os.path.exists("/proc/self/clear_refs"), reason="needs Linux's peak-memory reset")
@pytest.mark.parametrize("name", CALLS)
def test_counted_memory_is_the_peak(name):
    counted, peak = measure(CALLS[name])
    # Never less than the call takes (a few MB of allocator and page slack
    # aside), and not much more: an estimate far above the peak refuses
    # calls that would fit.
    assert peak <= 1.1 * counted + 4 * MB, (counted / MB, peak / MB)
    assert counted <= peak * ABOVE.get(name, 1 / 0.6) + 4 * MB, (counted / MB, peak / MB)


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


REFUSED = textwrap.dedent("""
    import sys, time
    import numpy as np
    import graphmatch as g
    calls = {
        # 46340 points facing one: a 17 GB output, and the distance table of
        # the 46340 with its ranked rows (52 GB) that once went uncounted
        "pair_score": lambda: g.pair_score(np.random.rand(46340, 2), np.zeros((1, 2)), 0.1),
        # a history of 2^31-1 changes (a 1 x 1 matrix never meets tol=0): 34 GB
        "sinkhorn_balance": lambda: g.sinkhorn_balance(np.ones((1, 1)), tol=0, max_iter=2**31 - 1),
    }
    t0 = time.monotonic()
    try:
        calls[sys.argv[1]]()
    except MemoryError as e:
        print("MemoryError", e, "after", round(time.monotonic() - t0, 2), "s")
""")


@pytest.mark.parametrize("name, needed", [("pair_score", 69e9), ("sinkhorn_balance", 34e9)])
def test_too_large_a_call_is_refused_before_it_allocates(name, needed):
    if available_bytes() > needed:
        pytest.skip("this machine could hold the call")
    run = subprocess.run([sys.executable, "-c", REFUSED, name], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("MemoryError outOfMemory: "), run.stdout + run.stderr
    assert float(run.stdout.split()[-2]) < 1.0, run.stdout

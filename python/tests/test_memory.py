"""Calls whose memory the system cannot give end with MemoryError, never a crash."""
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import graphmatch
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
    huge = np.lib.stride_tricks.as_strided(np.zeros(1), shape=(30000, 30000), strides=(0, 0))
    calls = {
        "pair_score": lambda: graphmatch.pair_score(np.random.rand(200, 2), np.random.rand(200, 2), 1.0),
        "stretch_pair_list": lambda: graphmatch.stretch_pair_list(np.random.rand(200, 2), np.random.rand(200, 2),
                                                                  np.inf),
        "edge_product": lambda: graphmatch.edge_product(([], (40000, 1)), np.ones((1, 1)), ([], (1, 40000))),
        # views that hold one element but stand for 7.2 GB: their converted copies are refused
        "sinkhorn_balance": lambda: graphmatch.sinkhorn_balance(huge),
        "palette_to_rgb": lambda: graphmatch.palette_to_rgb(huge[:20000, :20000], [[0.0, 0.0, 0.0]]),
    }
    try:
        calls[sys.argv[1]]()
    except MemoryError as e:
        print("MemoryError", e)
""")


@pytest.mark.parametrize("name", ["pair_score", "stretch_pair_list", "edge_product", "sinkhorn_balance",
                                  "palette_to_rgb"])
def test_refused_memory_is_a_memory_error(name):
    run = subprocess.run([sys.executable, "-c", SCRIPT, name], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("MemoryError outOfMemory: "), run.stdout + run.stderr

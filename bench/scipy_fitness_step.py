"""scipy.sparse's CSR replicator step on an edge file written by replicator_bench.m.

Usage: scipy_fitness_step.py FILE STEPS; prints the best seconds per step of 3 runs.
"""
import sys
import time

import numpy as np
import scipy.sparse as sp

data = np.fromfile(sys.argv[1])
n, m = int(data[0]), int(data[1])
e = data[2:].reshape(3, m)
A = sp.coo_matrix((e[2], (e[0] - 1, e[1] - 1)), shape=(n, n)).tocsr()
A = (A + A.T).tocsr()
steps = int(sys.argv[2])
best = float("inf")
for _ in range(3):
    x = np.full(n, 1.0 / n)
    t0 = time.perf_counter()
    for _ in range(steps):
        s = A @ x
        x = x * s
        t = x.sum()
        x = x / t
    best = min(best, time.perf_counter() - t0)
print(best / steps)

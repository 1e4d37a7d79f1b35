"""Ctrl-C ends long graph and particle calls with KeyboardInterrupt."""
import time

import numpy as np
import pytest

import graphmatch
from graphmatch.demo import Options, make_problem, matching_inputs
from test_interrupts import interrupt_after


def random_graph(n, m):
    rng = np.random.default_rng(n)
    return np.column_stack([rng.integers(0, n, (m, 2)), rng.random(m)])


def long_fitness_dynamics():
    edges = random_graph(20000, 200000)
    return lambda: graphmatch.fitness_dynamics(edges, 20000, -np.inf)


def long_neighbour_rank():
    edges = random_graph(200000, 2000000)
    groups = [np.arange(k, k + 5) for k in range(5000)]
    return lambda: graphmatch.neighbour_rank(edges, groups, 200000, 10)


def long_clique_harvest():
    # Clusters holding most of the graph, with unequal weights: 500 small
    # clusters of equal weights took under the interrupt's 0.3 s, and a
    # call must outlast the bound below (about 4.7 s here) to show that it
    # polls.
    edges = random_graph(200000, 2000000)
    rng = np.random.default_rng(0)
    clusters = [np.arange(190000) + k for k in range(300)]
    weights = [rng.random(190000) for _ in range(300)]
    return lambda: graphmatch.clique_harvest(edges, clusters, weights, 200000)


def long_mode_sweep():
    edges = random_graph(50000, 500000)
    starts = [np.array([[k, 1.0]]) for k in range(50000)] * 4
    return lambda: graphmatch.mode_sweep(edges, starts, 50000)


def long_particle_match():
    problem = make_problem(Options(inliers=30, outliers=10))
    edges, affinity, groups1, groups2 = matching_inputs(problem.P, problem.Q, 0.03)
    window = np.argsort(-affinity, axis=0, kind="stable")[:20]
    return lambda: graphmatch.particle_match(affinity, groups1, groups2, window, 100000, 1.0, seed=1)


# Each builds the inputs of a call that runs for many seconds without an interrupt.
LONG_CALLS = {f.__name__[5:]: f for f in [long_fitness_dynamics, long_mode_sweep, long_neighbour_rank,
                                          long_clique_harvest, long_particle_match]}


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_ctrl_c_ends_a_long_call_with_keyboard_interrupt(name):
    call = LONG_CALLS[name]()
    timer = interrupt_after(0.3)
    start = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        timer.cancel()
    assert time.monotonic() - start < 2.5
    assert graphmatch.fitness_dynamics([[0, 1, 1], [1, 2, 1]], 3, 0.01)[1] == 0.5

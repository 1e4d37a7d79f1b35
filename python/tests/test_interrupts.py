"""Ctrl-C reaches long calls through the kernels' interrupt poll."""
import os
import signal
import threading

import numpy as np
import pytest

import graphmatch


def interrupt_after(seconds):
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


# Calls that would run for many seconds without an interrupt: (function, its inputs).
LONG_CALLS = {
    "sinkhorn_balance": lambda: (graphmatch.sinkhorn_balance, (np.random.default_rng(0).random((1500, 1500)), 0.0,
                                                               10**6)),
    "sinkhorn_balance, scaling vectors": lambda: (lambda *args: graphmatch.sinkhorn_balance(*args, exact=False), (
        np.random.default_rng(0).random((1500, 1500)), 0.0, 10**6)),
    "balance_with_slack": lambda: (graphmatch.balance_with_slack, (
        np.random.default_rng(0).random(10**6) + 0.1, np.arange(10**6), np.repeat(np.arange(1000), 1000),
        np.arange(10**6), np.arange(10**6) // 1000, 0.0, 0, 1.0, 2**31 - 1)),
    "stretch_pair_list": lambda: (graphmatch.stretch_pair_list, (np.random.default_rng(0).random((400, 2)),
                                                                 np.random.default_rng(1).random((400, 2)), 1e-9)),
    # the exact-order solver takes minutes on Machol-Wien costs of this size
    "hungarian_assign": lambda: (graphmatch.hungarian_assign, (np.outer(np.arange(1.0, 5001), np.arange(1.0, 5001)),)),
}


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_ctrl_c_ends_a_long_call_with_keyboard_interrupt(name):
    func, args = LONG_CALLS[name]()
    timer = interrupt_after(0.3)
    try:
        with pytest.raises(KeyboardInterrupt):
            func(*args)
    finally:
        timer.cancel()
    # The module works normally afterwards.
    assert graphmatch.sinkhorn_balance(np.ones((2, 2)), 1e-9, 5)[0].tolist() == [[0.5, 0.5], [0.5, 0.5]]


def test_ctrl_c_ends_the_calls_of_map_problems():
    rng = np.random.default_rng(3)
    problems = [(rng.random((1200, 1200)), 0.0, 10**6) for _ in range(4)]
    timer = interrupt_after(0.3)
    try:
        with pytest.raises(KeyboardInterrupt):
            graphmatch.map_problems(graphmatch.sinkhorn_balance, problems, workers=4)
    finally:
        timer.cancel()
    assert graphmatch.map_problems(graphmatch.hungarian_assign, [np.eye(2)], workers=2)[0][1] == 0.0


def test_a_signal_handler_exception_is_what_the_call_raises():
    class Stop(Exception):
        pass

    def handler(signum, frame):
        raise Stop()

    func, args = LONG_CALLS["sinkhorn_balance"]()
    previous = signal.signal(signal.SIGINT, handler)
    timer = interrupt_after(0.3)
    try:
        with pytest.raises(Stop):
            func(*args)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, previous)

"""Shared pieces of the graphmatch tests: the Octave fixtures and a thread runner."""
import json
import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")

_DTYPES = {"double": np.float64, "single": np.float32, "logical": np.bool_, "int32": np.int32,
           "uint32": np.uint32, "uint8": np.uint8, "uint16": np.uint16, "int8": np.int8,
           "int16": np.int16, "int64": np.int64, "uint64": np.uint64}


def decode(value):
    """One value written by fixture_json.m, as numpy / scipy.sparse / list."""
    cls = value["class"]
    if cls == "cell":
        return [decode(v) for v in value["data"]]
    if cls == "char":
        return value["data"]
    size = tuple(int(s) for s in value["size"])
    if cls == "sparse":
        import scipy.sparse
        rows = np.asarray(value["row"], dtype=np.int64) - 1
        cols = np.asarray(value["col"], dtype=np.int64) - 1
        return scipy.sparse.csc_matrix((np.asarray(value["data"], dtype=np.float64), (rows, cols)), shape=size)
    data = np.asarray(value["data"], dtype=np.float64)
    if "imag" in value:
        data = data + 1j * np.asarray(value["imag"], dtype=np.float64)
    else:
        data = data.astype(_DTYPES[cls])
    return data.reshape(size, order="F")


def load_fixtures(room):
    """The cases exported from Octave for a room: dicts with name, gateway,
    inputs (list), outputs (list), failed (bool), error (the plug-in's
    identifier, "" when it has none) and message."""
    with open(os.path.join(FIXTURES, room + ".json"), encoding="utf-8") as f:
        cases = json.load(f)
    for case in cases:
        case["inputs"] = decode(case["inputs"])
        case["outputs"] = decode(case["outputs"])
    return cases


def fixture_params(room):
    """pytest parameters, one per exported case, named by the case."""
    return [pytest.param(c, id=c["name"]) for c in load_fixtures(room)]


def same_bits(a, b):
    """Equal arrays, NaN equal to NaN, signed zeros alike."""
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and np.array_equal(a, b, equal_nan=a.dtype.kind in "fc")


def run_threaded(func, inputs, workers=16):
    """func(*args) for every args in inputs, on a pool of `workers` threads that
    all start together, in input order."""
    import threading
    barrier = threading.Barrier(workers)

    def call(args):
        try:
            barrier.wait(timeout=30)
        except threading.BrokenBarrierError:
            pass
        return func(*args)

    with ThreadPoolExecutor(workers) as pool:
        return list(pool.map(call, inputs))

"""Every public function shows its real parameters and fails a wrong call in Python's own words."""
import ast
import inspect
import os
import pickle

import numpy as np
import pytest

import graphmatch

PACKAGE = os.path.dirname(graphmatch.__file__)


def stub_parameters():
    """name -> [(parameter, keyword-only, has a default)] from the .pyi stubs."""
    found = {}
    for file in os.listdir(PACKAGE):
        if file.endswith(".pyi") and file != "__init__.pyi":
            with open(os.path.join(PACKAGE, file), encoding="utf-8") as f:
                for node in ast.parse(f.read()).body:
                    if isinstance(node, ast.FunctionDef) and node.name not in found:  # the first overload
                        a = node.args
                        plain = [(p.arg, False, i >= len(a.args) - len(a.defaults)) for i, p in enumerate(a.args)]
                        kw = [(p.arg, True, d is not None) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
                        found[node.name] = plain + kw
    return found


STUBS = stub_parameters()


@pytest.mark.parametrize("name", graphmatch.__all__)
def test_signature_is_real_and_matches_the_stub(name):
    func = getattr(graphmatch, name)
    params = inspect.signature(func).parameters.values()
    assert all(p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD) for p in params), name
    shown = [(p.name, p.kind == p.KEYWORD_ONLY, p.default is not p.empty) for p in params]
    assert shown == STUBS[name]
    # picklable by name, for the worker processes of a Dask cluster
    assert pickle.loads(pickle.dumps(func)) is func
    assert func.__module__.startswith("graphmatch")


def test_defaults_are_the_documented_ones():
    sig = inspect.signature(graphmatch.sinkhorn_balance)
    assert [sig.parameters[k].default for k in ("tol", "max_iter", "workers", "exact")] == [1e-9, 1000, None, True]
    assert inspect.signature(graphmatch.linear_sum_assignment).parameters["maximize"].default is False
    assert "mode_sweep(edges, start_points, node_count, *, candidate_lists=None" in \
        "mode_sweep" + str(inspect.signature(graphmatch.mode_sweep))


@pytest.mark.parametrize("call, names", [
    (lambda: graphmatch.pair_score(np.ones((3, 2))), "'q' and 'sigma'"),
    (lambda: graphmatch.hungarian_assign(), "'costs'"),
    (lambda: graphmatch.hungarian_assign(costs=np.ones((2, 2)), maximize=True), "'maximize'"),
    (lambda: graphmatch.sinkhorn_balance(np.ones((2, 2)), 1e-9, 10, None, True, 5), "6 were given"),
    (lambda: graphmatch.mode_sweep([[0, 1, 1]], [[[0, 1]]], 2, None), "3 positional arguments"),
    (lambda: graphmatch.lowerhalf_product(x=np.ones(2), W=None), "'W'"),
])
def test_a_wrong_call_is_a_plain_type_error(call, names):
    with pytest.raises(TypeError) as info:
        call()
    text = str(info.value)
    assert names in text and "incompatible function arguments" not in text and "array(" not in text


@pytest.mark.parametrize("workers", [2 ** 64, -(2 ** 64), 0, -3])
def test_integer_options_out_of_range_are_value_errors(workers):
    with pytest.raises(ValueError, match="^badScalar: workers must be from 1"):
        graphmatch.sinkhorn_balance(np.ones((2, 2)), workers=workers)
    with pytest.raises(ValueError, match="^badScalar: workers must be from 1"):
        graphmatch.lowerhalf_product(np.ones(2), scipy_sparse().eye(2, format="csc"), workers=workers)


def scipy_sparse():
    return pytest.importorskip("scipy.sparse")


def test_help_shows_the_parameters():
    assert "pair_score(p, q, sigma)" in pydoc_text(graphmatch.pair_score)
    assert "linear_sum_assignment(cost_matrix, maximize=False)" in pydoc_text(graphmatch.linear_sum_assignment)


def pydoc_text(func):
    import pydoc
    return pydoc.plain(pydoc.render_doc(func))

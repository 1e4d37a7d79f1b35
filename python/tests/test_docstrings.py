import doctest

import pytest

import graphmatch


@pytest.mark.parametrize("name", graphmatch.__all__)
def test_docstring_example_runs(name):
    func = getattr(graphmatch, name)
    assert ">>>" in (func.__doc__ or ""), name + " has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    for test in doctest.DocTestFinder().find(func, name, globs={}):
        runner.run(test)
    assert runner.failures == 0

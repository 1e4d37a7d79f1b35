"""The type stubs name every public function with the parameters it takes."""
import ast
import os
import re

import pytest

import graphmatch

PACKAGE = os.path.dirname(graphmatch.__file__)


def stub_functions():
    found = {}
    for name in os.listdir(PACKAGE):
        if name.endswith(".pyi"):
            with open(os.path.join(PACKAGE, name), encoding="utf-8") as f:
                tree = ast.parse(f.read())
            for node in tree.body:
                if isinstance(node, ast.FunctionDef):
                    args = node.args
                    found[node.name] = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]
    return found


STUBS = stub_functions()


@pytest.mark.parametrize("name", graphmatch.__all__)
def test_stub_matches_the_signature_line(name):
    assert name in STUBS, name + " has no stub"
    first = graphmatch.__dict__[name].__doc__.strip().splitlines()[0]
    match = re.match(r"%s\((.*)\)" % name, first)
    assert match, first
    params = [p.split("=")[0].strip() for p in match.group(1).split(",") if p.strip() not in ("", "*")]
    assert STUBS[name] == params

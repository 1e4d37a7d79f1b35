"""The installed package describes itself: readme, authors, links, classifiers, keywords."""
from importlib import metadata

import graphmatch


def test_metadata_is_complete():
    meta = metadata.metadata("graphmatch")
    assert meta["Name"] == "graphmatch" and meta["Version"] == graphmatch.__version__
    assert meta["Description-Content-Type"] == "text/markdown"
    assert "graphmatch" in (meta.get_payload() or meta["Description"] or "")
    assert meta["Author-email"] and meta["License"] == "BSD-3-Clause"
    urls = dict(u.split(", ", 1) for u in meta.get_all("Project-URL"))
    assert {"Homepage", "Documentation", "Source", "Issues"} <= set(urls)
    classifiers = meta.get_all("Classifier")
    assert "License :: OSI Approved :: BSD License" in classifiers and "Typing :: Typed" in classifiers
    assert "linear sum assignment" in meta["Keywords"]

import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, same_bits


@pytest.mark.parametrize("case", fixture_params("pair_affinity"))
def test_same_answers_as_the_plugins(case):
    ins, out = case["inputs"], case["outputs"][0]
    assert not case["failed"], case["message"]
    # The plug-ins read the first two columns of wider point matrices; the
    # functions take (N, 2) arrays only.
    p, q = (np.asarray(a)[:, :2] if np.ndim(a) == 2 else a for a in ins[:2])
    sigma = ins[2].ravel()[0]
    if not sigma > 0:  # the plug-ins take any width; the functions refuse one not above 0
        with pytest.raises(ValueError, match="sigma must be above 0"):
            graphmatch.pair_score(p, q, sigma)
        return
    if case["gateway"] == "PairScore":
        assert same_bits(graphmatch.pair_score(p, q, ins[2].item()), out)
    else:
        prm = ins[2].ravel()
        t = graphmatch.stretch_pair_list(p, q, prm[0], prm[1])
        assert same_bits(t, out - [1, 1, 0])


def numpy_pair_score(p, q, sigma):
    """The affinity built with whole-array numpy operations, in the kernel's order of operations."""
    dp = np.sqrt((p[:, None, 0] - p[None, :, 0]) ** 2 + (p[:, None, 1] - p[None, :, 1]) ** 2)
    dq = np.sqrt((q[:, None, 0] - q[None, :, 0]) ** 2 + (q[:, None, 1] - q[None, :, 1]) ** 2)
    n1, n2 = len(p), len(q)
    d = np.abs(dp[:, None, :, None] - dq[None, :, None, :]).reshape(n1 * n2, n1 * n2)
    s = np.where(d < sigma * 3.0, 4.5 - ((d * d * 0.5) / (sigma * sigma)), 0.0)
    np.fill_diagonal(s, 0.0)
    return s


def test_pair_score_matches_numpy_and_stretch_pair_list():
    rng = np.random.default_rng(8)
    # 30 x 30 points: an output of 6.5 MB, made in huge-page mapped memory, of which most stays unwritten
    big_p, big_q = rng.random((30, 2)), rng.random((30, 2))
    for _ in range(3):
        assert same_bits(graphmatch.pair_score(big_p, big_q, 0.01), numpy_pair_score(big_p, big_q, 0.01))
    p, q = rng.random((7, 2)), rng.random((6, 2))
    s = graphmatch.pair_score(p, q, 0.1)
    assert same_bits(s, numpy_pair_score(p, q, 0.1))
    t = graphmatch.stretch_pair_list(p, q, 0.1)
    a, b = np.triu_indices(42, 1)
    scored = s[a, b] != 0
    assert same_bits(t[:, 0], a[scored].astype(float)) and same_bits(t[:, 1], b[scored].astype(float))
    assert same_bits(t[:, 2], s[a, b][scored])


def test_points_in_any_layout():
    rng = np.random.default_rng(1)
    p, q = rng.random((5, 2)), rng.random((4, 2))
    expected = graphmatch.pair_score(p, q, 0.2)
    for pv in [np.asfortranarray(p), np.hstack([p, rng.random((5, 2))])[:, :2], np.repeat(p, 2, axis=0)[::2],
               p.tolist()]:
        assert same_bits(graphmatch.pair_score(pv, q, 0.2), expected)
    assert graphmatch.pair_score(np.zeros((0, 2)), q, 1.0).shape == (0, 0)
    assert graphmatch.stretch_pair_list(np.zeros((0, 2)), q, 1.0).shape == (0, 3)


@pytest.mark.parametrize("call, error, reason", [
    (lambda: graphmatch.pair_score(np.ones((3, 1)), np.ones((2, 2)), 1.0), ValueError, "badPoints"),
    (lambda: graphmatch.pair_score(np.ones(3), np.ones((2, 2)), 1.0), ValueError, "badPoints"),
    (lambda: graphmatch.pair_score(np.ones((3, 2), complex), np.ones((2, 2)), 1.0), TypeError, "badPoints"),
    # points as the columns of a 2 x N array, or with a third coordinate, are not read on the wrong axis
    (lambda: graphmatch.pair_score(np.ones((2, 5)), np.ones((2, 2)), 1.0), ValueError, "badPoints"),
    (lambda: graphmatch.pair_score(np.ones((4, 2)), np.ones((4, 3)), 1.0), ValueError, "badPoints"),
    (lambda: graphmatch.stretch_pair_list(np.ones((2, 7)), np.ones((3, 2)), 1.0), ValueError, "badPoints"),
    (lambda: graphmatch.pair_score(np.ones((3, 2)), np.ones((2, 2)), 0.0), ValueError, "badSigma"),
    (lambda: graphmatch.pair_score(np.ones((3, 2)), np.ones((2, 2)), -1.0), ValueError, "badSigma"),
    (lambda: graphmatch.pair_score(np.ones((3, 2)), np.ones((2, 2)), np.nan), ValueError, "badSigma"),
    (lambda: graphmatch.stretch_pair_list(np.ones((3, 2)), np.ones((2, 2)), 0.0), ValueError, "badParams"),
    (lambda: graphmatch.pair_score(np.ones((3, 2)), np.ones((2, 2)), [1.0, 2.0]), ValueError, "badSigma"),
    (lambda: graphmatch.pair_score(np.ones((3, 2)), np.ones((2, 2)), "s"), TypeError, "badSigma"),
    (lambda: graphmatch.pair_score(np.ones((300, 2)), np.ones((200, 2)), 1.0), ValueError, "tooLarge"),
    (lambda: graphmatch.stretch_pair_list(np.ones((50000, 2)), np.ones((2, 2)), 1.0), ValueError, "tooLarge"),
    (lambda: graphmatch.stretch_pair_list(np.ones((3, 2)), np.ones((2, 2)), 1.0, None), TypeError, "badParams"),
])
def test_bad_inputs(call, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        call()

import numpy as np
import pytest

import graphmatch
from conftest import fixture_params, same_bits

MAP = np.array([[0, 0, 0], [1, 0.5, 0.25], [1.2, -0.1, np.nan], [0.2, 0.4, 0.6]])


@pytest.mark.parametrize("case", fixture_params("utilities"))
def test_same_answers_as_the_plugin(case):
    x, cmap = case["inputs"]
    if x.dtype == np.float64:
        x = x - 1  # 1-based in the plug-in, 0-based here
    assert same_bits(graphmatch.palette_to_rgb(x, cmap), case["outputs"][0])


def numpy_palette(x, cmap):
    table = np.where(np.isnan(cmap) | (cmap < 0), 0, np.where(cmap > 1, 255, np.trunc(cmap * 255 + 0.5)))
    if x.dtype.kind == "f":
        k = np.where(np.isnan(x) | (x < 0), 0, np.where(x > len(cmap) - 1, len(cmap) - 1, np.floor(x + 0.5)))
    else:
        k = np.minimum(x, len(cmap) - 1)
    return table[k.astype(int)].astype(np.uint8)


def test_matches_numpy_in_every_dtype_and_order():
    rng = np.random.default_rng(6)
    x = rng.random((5, 7)) * 6 - 1
    x[0, 0] = np.nan
    for v in [x, np.asfortranarray(x), x[:, ::-1], np.repeat(x, 2, axis=0)[::2]]:
        rgb = graphmatch.palette_to_rgb(v, MAP)
        assert rgb.shape == (5, 7, 3) and rgb.dtype == np.uint8
        assert same_bits(rgb, numpy_palette(np.asarray(v), MAP))
    for dtype in [np.uint8, np.uint16, np.int32, np.int64, np.bool_]:
        v = rng.integers(0, 2 if dtype == np.bool_ else 9, (4, 6)).astype(dtype)
        assert same_bits(graphmatch.palette_to_rgb(v, MAP), numpy_palette(v.astype(np.int64), MAP)), dtype
        assert same_bits(graphmatch.palette_to_rgb(np.asfortranarray(v), MAP), numpy_palette(v.astype(np.int64), MAP))


@pytest.mark.parametrize("x, cmap, error, reason", [
    (np.ones((2, 2), complex), MAP, TypeError, "invalidInputType"),
    (np.array([["a"]]), MAP, TypeError, "invalidInputType"),
    (np.ones(4), MAP, ValueError, "inputNot2D"),
    (np.ones((2, 2, 2)), MAP, ValueError, "inputNot2D"),
    (np.ones((2, 2)), MAP[:, :2], ValueError, "invalidMapSize"),
    (np.ones((2, 2)), MAP.ravel(), ValueError, "invalidMapSize"),
    (np.ones((2, 2)), MAP.astype(complex), TypeError, "invalidMapType"),
    (np.ones((2, 2)), np.zeros((0, 3)), ValueError, "emptyMap"),
])
def test_bad_inputs(x, cmap, error, reason):
    with pytest.raises(error, match="^" + reason + ":"):
        graphmatch.palette_to_rgb(x, cmap)

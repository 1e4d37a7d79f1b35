// graphmatch._utilities: palette_to_rgb over the palette kernels.
#include "binding_util.h"

#include "utilities/palette_image.h"

#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// In the example, 0.5 becomes 128 because 0.5 * 255 + 0.5 is exactly 128.
const char *const kPaletteDoc = R"doc(palette_to_rgb(x, cmap)

An indexed image and a colour map to an 8-bit RGB image.  Indices are
0-based (0 selects the first row of cmap) for every dtype: uint8 and
uint16 indices of P or more select the last colour; other indices (float,
signed or wider integers) are rounded half up, with NaN and values below 0
selecting the first colour and values above P - 1 the last.  An intensity v
becomes 0 when it is NaN or below 0, 255 above 1, else int(v * 255 + 0.5).

Parameters
----------
x : array_like, shape (M, N), real numeric (bool counts as uint8)
cmap : array_like, shape (P, 3), real numeric, P >= 1: red, green, blue

Returns
-------
rgb : ndarray of uint8, shape (M, N, 3)
    In the memory order of x when x is C- or F-contiguous.

Raises
------
TypeError
    invalidInputType (x not real numeric), invalidMapType (cmap not real
    numeric).
ValueError
    inputNot2D, invalidMapSize (cmap not P x 3), emptyMap, tooLarge.

Example
-------
>>> import numpy as np, graphmatch
>>> cmap = [[0.0, 0.0, 0.0], [1.0, 0.5, 0.0]]
>>> graphmatch.palette_to_rgb(np.array([[0, 1]], dtype=np.uint8), cmap)[0].tolist()
[[0, 0, 0], [255, 128, 0]]
)doc";

// Colour numbers (0-based) of real pixels: NaN or below 0 selects colour 0,
// above P - 1 the last, otherwise floor(x + 0.5).  Comparisons with NaN are
// false, so NaN keeps 0; x + 0.5 is at least 0.5 where it is truncated, so
// truncation is floor.
void colourIndices(const double *x, int32_t count, int32_t P, int32_t *colour) {
  const double top = P - 1;
  for (int32_t p = 0; p < count; ++p) {
    int32_t k = 0;
    // The test against top comes before the cast, so huge or infinite values are not converted to
    // an int32_t that cannot hold them. With P = 3, 1.5 gives 2, 1.49 gives int(1.99) = 1, and 2.2
    // is above top and gives 2.
    if (x[p] >= 0.0) k = x[p] > top ? P - 1 : static_cast<int32_t>(x[p] + 0.5);
    colour[p] = k;
  }
}

// Checks both arguments, brings x to one of three pixel types (uint8, uint16 or double) in a
// contiguous order, then fills three colour planes in that same order. Since pixels and planes
// share one order, the kernels can take the image as a flat run of count pixels, whatever its
// shape.
py::array_t<uint8_t> paletteToRgb(py::handle xIn, py::handle mapIn) {
  py::array x = python_binding::asArray(xIn);
  if (!python_binding::isRealNumeric(x))
    python_binding::typeError("invalidInputType", "x must be of a real numeric dtype, not " + std::string(py::str(x.dtype())));
  if (x.ndim() != 2) python_binding::valueError("inputNot2D", "x must be two-dimensional, not of shape " + python_binding::shapeText(x));
  py::array cmapArray = python_binding::asArray(mapIn);
  if (!python_binding::isRealNumeric(cmapArray))
    python_binding::typeError("invalidMapType", "cmap must be of a real numeric dtype, not " +
                                         std::string(py::str(cmapArray.dtype())));
  // shape(1) is read only once ndim is known to be 2, as pybind11 throws an index error for an
  // axis that does not exist.
  if (cmapArray.ndim() != 2 || cmapArray.shape(1) != 3)
    python_binding::valueError("invalidMapSize", "cmap must be a P x 3 matrix, not of shape " + python_binding::shapeText(cmapArray));
  // At least one row is needed because P - 1 serves as the index of the last colour.
  if (cmapArray.shape(0) == 0) python_binding::valueError("emptyMap", "cmap must have at least one row");
  const python_binding::Matrix cmap = python_binding::getMatrix(cmapArray, "cmap", "invalidMapType");
  const py::ssize_t M = x.shape(0), N = x.shape(1);
  // The factor 3 accounts for the three output planes; the same bound lets M * N fit the int32_t
  // cast below.
  if (!productFitsInt32(M * N, 3)) python_binding::valueError("tooLarge", "x must have fewer than 2^31/3 pixels");
  const int32_t count = static_cast<int32_t>(M * N), P = cmap.rows;

  // The planes follow x's own order, so a C-ordered x is read in place too;
  // anything else is read as a Fortran-ordered copy.
  const char kind = x.dtype().kind();
  const int size = static_cast<int>(x.dtype().itemsize());
  const bool small = kind == 'b' || (kind == 'u' && size <= 2);
  // An array that is both C- and F-contiguous, such as a single row, counts as Fortran-ordered
  // here.
  const bool cOrder = (x.flags() & py::array::c_style) && !(x.flags() & py::array::f_style);
  const int cOrderFlag = cOrder ? py::array::c_style : py::array::f_style;
  // The type and order given here have to match those of the conversion below, or the memory
  // admitted would not be that of the copy made.
  if (small)
    python_binding::admitMemory(WorkingSet().add(python_binding::conversionBytes(x, 'u', size == 2 ? 2 : 1, cOrderFlag)),
                                "the converted copy of x");
  else
    python_binding::admitMemory(WorkingSet().add(python_binding::conversionBytes(x, 'f', 8, cOrderFlag)),
                                "the converted copy of x");
  py::array pixels;
  if (kind == 'b' || (kind == 'u' && size == 1))
    pixels = cOrder ? py::array(py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(x))
                    : py::array(py::array_t<uint8_t, py::array::f_style | py::array::forcecast>::ensure(x));
  else if (kind == 'u' && size == 2)
    pixels = cOrder ? py::array(py::array_t<uint16_t, py::array::c_style | py::array::forcecast>::ensure(x))
                    : py::array(py::array_t<uint16_t, py::array::f_style | py::array::forcecast>::ensure(x));
  else
    pixels = cOrder ? py::array(py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(x))
                    : py::array(py::array_t<double, py::array::f_style | py::array::forcecast>::ensure(x));
  if (!pixels) throw py::error_already_set();

  py::array_t<uint8_t> rgb = python_binding::zeros<uint8_t>({M, N, 3});
  if (cOrder) {  // element (i, j, c) at c * M * N + i * N + j
    // Views the same buffer with byte strides for C order; passing the old rgb as base keeps the
    // buffer alive once the variable is reassigned. For M = 2 and N = 3 the strides are {3, 1, 6},
    // so element (1, 2, 1) lies at 3 + 2 + 6 = 11.
    rgb = py::array_t<uint8_t>({M, N, py::ssize_t(3)}, {N, py::ssize_t(1), M * N}, rgb.mutable_data(), rgb);
  }
  uint8_t *planes = rgb.mutable_data();
  const double *map = cmap.data;
  const void *in = pixels.data();
  // The lambda works on raw pointers and integers taken beforehand; rgb, pixels and cmap stay in
  // scope until the call returns.
  python_binding::runKernel("not enough memory for the channel tables", [&](InterruptPoll &) {
    std::vector<uint8_t> tables(3 * static_cast<size_t>(P));
    // The map is column-major, so the P values of channel c start at c * P, and its table takes
    // the same position in tables.
    for (int c = 0; c < 3; ++c) buildChannelTable(map + static_cast<size_t>(c) * P, P, tables.data() + c * P);
    const PaletteTables t{tables.data(), tables.data() + P, tables.data() + 2 * P, P};
    const RgbPlanes out{planes, planes + count, planes + 2 * static_cast<size_t>(count)};
    if (!small) {
      // Other indices are rounded to colour numbers in blocks that stay in cache.
      const double *v = static_cast<const double *>(in);
      constexpr int32_t kBlock = 2048;
      int32_t colour[kBlock];
      for (int32_t start = 0; start < count; start += kBlock) {
        // With count = 5000 the blocks hold 2048, 2048 and 904 pixels. Input and planes both
        // advance by start, so each block lands on its own pixels.
        const int32_t n = count - start < kBlock ? count - start : kBlock;
        colourIndices(v + start, n, P, colour);
        paletteInt32ToRgb(colour, n, t, {out.red + start, out.green + start, out.blue + start});
      }
    } else if (size == 1) {
      paletteUint8ToRgb(static_cast<const uint8_t *>(in), count, t, out);
    } else {
      paletteUint16ToRgb(static_cast<const uint16_t *>(in), count, t, out);
    }
  });
  return rgb;
}

}  // namespace

PYBIND11_MODULE(_utilities, m) {
  py::options options;
  // pybind11 would otherwise put a generated signature above the one that opens kPaletteDoc.
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("palette_to_rgb", &paletteToRgb, py::arg("x"), py::arg("cmap"), kPaletteDoc);
}

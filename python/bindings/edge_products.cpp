// graphmatch._edge_products: edge_product and its masked, weighted and trace
// forms over codedProduct and maskedProduct.
//
// A 0/1 factor is passed index-coded, Python's way: a pair (ones, shape),
// where ones is a (K, 2) integer array of the 0-based (row, column) positions
// of its ones (a position listed twice counts twice) and shape is
// (rows, cols); None stands for the identity of the size the product needs.
// The assignment vectors of the masked forms hold 0-based positions, -1 (any
// negative value) for an empty row or column.
#include "binding_util.h"

#include "edge_products/edge_product.h"
#include "edge_products/index_coded.h"

#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// Multiplies dense matrices by 0/1 factors given as positions, in one plain and three masked
// forms. Coded holds such a factor, or a mask pattern, as position pairs with its own size.
// edgeProduct decodes two of them and calls codedProduct; masked instead reads two assignment
// vectors and one pattern and calls maskedProduct, with the form choosing plain, weighted or
// trace. In both, x is converted first because its size settles identities and limits; then
// dimensions are matched, the output array, if there is one, is allocated, and only then does the
// kernel run on raw pointers.
struct Coded {
  std::vector<IndexPair> pairs;
  int32_t rows = 0, cols = 0;
};

int32_t getCount(py::handle obj, const char *what) {
  const double v = python_binding::getScalar(obj, what, "badShape");
  // The negated range test also refuses NaN, and it has to come first because casting a double
  // outside int32 is undefined. A fraction is refused rather than truncated: 2.5 becomes 2, which
  // differs.
  if (!(v >= 0 && v <= 2147483647.0) || v != static_cast<double>(static_cast<int32_t>(v)))
    python_binding::valueError("badSize", std::string(what) + " must be a whole number from 0 to 2^31-1");
  return static_cast<int32_t>(v);
}

// A coded factor: None gives the identity of identitySize.
Coded getCoded(py::handle obj, const char *name, int32_t identitySize) {
  Coded c;
  if (obj.is_none()) {
    // Size 3 gives the pairs (0, 0), (1, 1), (2, 2): the identity is spelled out, so the kernels
    // need no special case for it.
    c.rows = c.cols = identitySize;
    c.pairs.resize(static_cast<size_t>(identitySize));
    for (int32_t k = 0; k < identitySize; ++k) c.pairs[k] = {k, k};
    return c;
  }
  const std::string n(name);
  // Only a tuple or list is taken as the pair, so a bare position array passed without its shape
  // is a TypeError here and is never split into two rows.
  if (!py::isinstance<py::tuple>(obj) && !py::isinstance<py::list>(obj))
    python_binding::typeError("badShape", n + " must be None or a pair (ones, (rows, cols))");
  py::sequence pair = py::reinterpret_borrow<py::sequence>(obj);
  if (pair.size() != 2) python_binding::valueError("badShape", n + " must be a pair (ones, (rows, cols))");
  py::object shapeIn = pair[1];
  if (!py::isinstance<py::sequence>(shapeIn) || py::len(shapeIn) != 2)
    python_binding::valueError("badShape", n + "'s shape must be (rows, cols)");
  c.rows = getCount(shapeIn[py::int_(0)], (n + " rows").c_str());
  c.cols = getCount(shapeIn[py::int_(1)], (n + " cols").c_str());
  py::array ones = python_binding::asArray(pair[0]);
  // Tested before the shape check, because a plain [] has one dimension and would fail it. c
  // already carries rows and cols, so the empty factor keeps its size.
  if (ones.size() == 0) return c;  // the all-zero matrix
  if (ones.ndim() != 2 || ones.shape(1) != 2)
    python_binding::valueError("badShape", n + "'s ones must be a (K, 2) array of (row, column) positions, not of shape " +
                                    python_binding::shapeText(ones));
  const python_binding::IntVector v = python_binding::getInt32Vector(ones, (n + "'s ones").c_str(), "notInteger", "positionOutOfRange");
  // The positions arrive as one flat row-by-row vector, so [[0, 1], [1, 0]] is 0, 1, 1, 0 and K is
  // 2. The second dimension is 2, so the division is exact.
  const int32_t K = v.count / 2;
  c.pairs.resize(static_cast<size_t>(K));
  for (int32_t k = 0; k < K; ++k) {
    const int32_t r = v.data[2 * k], col = v.data[2 * k + 1];
    // Out-of-range positions have to be stopped here: codedProduct is given x's row count but not
    // its column count. A negative position is an error too, unlike in the assignment vectors.
    if (r < 0 || r >= c.rows || col < 0 || col >= c.cols)
      python_binding::valueError("positionOutOfRange", n + "'s ones[" + std::to_string(k) + "] = (" + std::to_string(r) + ", " +
                                                std::to_string(col) + ") lies outside its " + std::to_string(c.rows) +
                                                " x " + std::to_string(c.cols) + " shape");
    c.pairs[k] = {r, col};
  }
  return c;
}

[[noreturn]] void incorrectDimension(const std::string &detail) {
  python_binding::valueError("incorrectDimension", "incorrect dimension: " + detail);
}

py::array_t<double> denseOutput(int32_t rows, int32_t cols) {
  // Tested before allocating: 40000 x 40000 is 1.6e9 elements and passes, 50000 x 50000 is 2.5e9
  // and exceeds 2147483647.
  if (!productFitsInt32(rows, cols))
    python_binding::valueError("tooLarge", "the " + std::to_string(rows) + " x " + std::to_string(cols) +
                                    " output has more than 2^31-1 elements");
  return python_binding::zeros<double>({rows, cols});  // admitted there
}

// In the example G's row 0 has its one in column 1 and so copies x's row 1, giving 3, 4, 5; row 1
// has two ones and adds x's rows: 0+3, 1+4, 2+5.
const char *const kProductDoc = R"doc(edge_product(g, x, h)

Y = G @ X @ H for a dense X and 0/1 matrices G and H given by the
positions of their ones, without forming them: the cost is the number of
ones of G times the number of ones of H.

Parameters
----------
g : (ones, (rows, cols)) or None
    G, rows x M where X is M x N: ones is a (K, 2) integer array of 0-based
    (row, column) positions (a position listed twice counts twice); None is
    the M x M identity.
x : array_like, shape (M, N), real numeric
h : (ones, (rows, cols)) or None
    H, N x cols; None is the N x N identity.

Returns
-------
Y : ndarray of float64, shape (G rows, H cols), Fortran order

Raises
------
ValueError
    incorrectDimension (G's columns differ from M or H's rows from N),
    positionOutOfRange, badShape, badSize, tooLarge.
TypeError
    notDouble (x not real numeric), notInteger (positions not integers).

Example
-------
>>> import numpy as np, graphmatch
>>> x = np.arange(6.0).reshape(2, 3)
>>> g = ([[0, 1], [1, 0], [1, 1]], (2, 2))       # G = [[0, 1], [1, 1]]
>>> graphmatch.edge_product(g, x, None).tolist()  # H None: the identity
[[3.0, 4.0, 5.0], [3.0, 5.0, 7.0]]
)doc";

py::array_t<double> edgeProduct(py::handle gIn, py::handle xIn, py::handle hIn) {
  const python_binding::Matrix x = python_binding::getMatrix(xIn, "x", "notDouble");
  // None stands for size x.rows in g and x.cols in h, so x must be converted first. With those
  // sizes an identity passes the two dimension checks that follow.
  const Coded g = getCoded(gIn, "g", x.rows), h = getCoded(hIn, "h", x.cols);
  if (g.cols != x.rows)
    incorrectDimension("g has " + std::to_string(g.cols) + " columns, x has " + std::to_string(x.rows) + " rows");
  if (h.rows != x.cols)
    incorrectDimension("h has " + std::to_string(h.rows) + " rows, x has " + std::to_string(x.cols) + " columns");
  py::array_t<double> y = denseOutput(g.rows, h.cols);
  double *out = y.mutable_data();
  python_binding::runKernel("not enough memory for the position lists",
                 [&](InterruptPoll &poll) { codedProduct(g.pairs, g.rows, x.data, x.rows, h.pairs, h.cols, out, poll); });
  return y;
}

// An assignment vector: per entry the 0-based X position or -1 (negative
// values: empty); positions at `limit` or beyond are refused.
std::vector<int32_t> getAssignment(py::handle obj, const char *name, int32_t limit, const char *limitName) {
  const python_binding::IntVector v = python_binding::getInt32Vector(obj, name, "notInteger", "assignmentOutOfRange");
  if (python_binding::asArray(obj).ndim() != 1) python_binding::valueError("badShape", std::string(name) + " must be 1-D");
  // Copied because the loop rewrites negative entries: with limit 3, the entries 2, -5, 0 become
  // 2, -1, 0, while an entry of 3 is refused.
  std::vector<int32_t> out(v.data, v.data + v.count);
  for (int32_t k = 0; k < v.count; ++k) {
    if (out[k] >= limit)
      python_binding::valueError("assignmentOutOfRange", std::string(name) + "[" + std::to_string(k) + "] = " +
                                                  std::to_string(out[k]) + " is not below the " + std::to_string(limit) +
                                                  " " + limitName + " of x");
    if (out[k] < 0) out[k] = -1;
  }
  return out;
}

// One body for the three masked forms: they share the reading of g, x, h and s, and differ in
// whether q is read and in whether the result is a matrix or a number.
py::object masked(MaskedForm form, py::handle gIn, py::handle xIn, py::handle hIn, py::handle sIn, py::handle qIn) {
  const python_binding::Matrix x = python_binding::getMatrix(xIn, "x", "notDouble");
  const std::vector<int32_t> rowOfX = getAssignment(gIn, "g", x.rows, "rows");
  const std::vector<int32_t> colOfX = getAssignment(hIn, "h", x.cols, "columns");
  const int32_t m = static_cast<int32_t>(rowOfX.size()), n = static_cast<int32_t>(colOfX.size());
  // With s None the pattern is N x N for N columns of x, so the next check passes only if g and h
  // both have N entries: a 2 x 3 x needs lengths 3 and 3.
  const Coded s = getCoded(sIn, "s", x.cols);
  if (s.rows != m || s.cols != n)
    incorrectDimension("s is " + std::to_string(s.rows) + " x " + std::to_string(s.cols) + ", g and h give " +
                       std::to_string(m) + " x " + std::to_string(n));
  python_binding::Matrix q;
  // The plain form is called with None for q, so q must not be converted there; it stays
  // default-made.
  if (form != MaskedForm::masked) {
    q = python_binding::getMatrix(qIn, "q", "notDouble");
    if (q.rows != m || q.cols != n)
      python_binding::valueError("weightSize", "q must be " + std::to_string(m) + " x " + std::to_string(n) +
                                        ", the size of the masked product");
  }
  // in holds bare pointers into x, rowOfX, colOfX, s and q, so these locals must live until the
  // kernel step returns.
  MaskedOperands in;
  in.x = x.data;
  in.xRows = x.rows;
  in.rowOfX = rowOfX.data();
  in.colOfX = colOfX.data();
  in.pattern = s.pairs.data();
  in.patternCount = static_cast<int32_t>(s.pairs.size());
  in.q = q.data;
  // No separate row count is passed for q, so q has to be exactly m x n, as checked above.
  in.outRows = m;
  // The trace writes a single double, so no m x n array is made and the output size limit does not
  // apply.
  if (form == MaskedForm::trace) {
    double total = 0;
    python_binding::runKernel("not enough memory", [&](InterruptPoll &poll) { maskedProduct(form, in, &total, poll); });
    return py::float_(total);
  }
  py::array_t<double> y = denseOutput(m, n);
  double *out = y.mutable_data();
  python_binding::runKernel("not enough memory", [&](InterruptPoll &poll) { maskedProduct(form, in, out, poll); });
  // The function returns py::object, so the move hands the array's reference over instead of
  // adding one.
  return std::move(y);
}

// In the example position (0, 0) gives x[1, 1] = 4, while (1, 1) and (0, 1) both meet h[1] = -1
// and give 0.
const char *const kMaskedDoc = R"doc(edge_product_masked(g, x, h, s)

(G @ X @ H) at the positions of a pattern S only, for 0/1 matrices G and H
with at most one one per row of G and per column of H, given as vectors:
g[i] is the 0-based column of the one in row i of G (-1: none), h[j] the
0-based row of the one in column j of H (-1: none).  So the value at a
listed position (i, j) of S is x[g[i], h[j]] (0 when g[i] or h[j] is -1),
added once per listing; unlisted positions are 0.

Parameters
----------
g : array_like of int, shape (m,); entries below x's row count
x : array_like, shape (M, N), real numeric
h : array_like of int, shape (n,); entries below x's column count
s : (ones, (m, n)) or None
    The pattern, coded like the factors of edge_product; None is the N x N
    identity (then m and n must both be N).

Returns
-------
Y : ndarray of float64, shape (m, n), Fortran order

Raises
------
ValueError
    incorrectDimension (s is not m x n), assignmentOutOfRange,
    positionOutOfRange, badShape, tooLarge.
TypeError
    notDouble, notInteger.

Example
-------
>>> import numpy as np, graphmatch
>>> x = np.array([[1.0, 2.0], [3.0, 4.0]])
>>> s = ([[0, 0], [1, 1], [0, 1]], (2, 2))
>>> graphmatch.edge_product_masked([1, 0], x, [1, -1], s).tolist()
[[4.0, 0.0], [0.0, 0.0]]
)doc";

const char *const kWeightedDoc = R"doc(edge_product_masked_weighted(g, x, h, s, q)

edge_product_masked(g, x, h, s) multiplied entrywise by the weights q: at
each listed position (i, j), x[g[i], h[j]] * q[i, j] is added.

Parameters
----------
g, x, h, s : as for edge_product_masked
q : array_like, shape (m, n), real numeric

Returns
-------
Y : ndarray of float64, shape (m, n), Fortran order

Raises
------
As edge_product_masked, and ValueError weightSize when q is not m x n.

Example
-------
>>> import numpy as np, graphmatch
>>> x = np.array([[1.0, 2.0], [3.0, 4.0]])
>>> q = np.array([[0.5, 2.0], [3.0, 1.0]])
>>> graphmatch.edge_product_masked_weighted([0, 1], x, [0, 1], None, q).tolist()
[[0.5, 0.0], [0.0, 4.0]]
)doc";

const char *const kTraceDoc = R"doc(edge_product_masked_trace(g, x, h, s, q)

The sum of edge_product_masked_weighted(g, x, h, s, q): the sum over the
listed positions (i, j) of q[i, j] * x[g[i], h[j]], in list order.

Parameters
----------
g, x, h, s, q : as for edge_product_masked_weighted

Returns
-------
float

Example
-------
>>> import numpy as np, graphmatch
>>> x = np.array([[1.0, 2.0], [3.0, 4.0]])
>>> q = np.array([[0.5, 2.0], [3.0, 1.0]])
>>> graphmatch.edge_product_masked_trace([0, 1], x, [0, 1], None, q)
4.5
)doc";

}  // namespace

PYBIND11_MODULE(_edge_products, m) {
  py::options options;
  // Each docstring brings its own signature line, so the generated ones are switched off for the
  // four definitions below.
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("edge_product", &edgeProduct, py::arg("g"), py::arg("x"), py::arg("h"), kProductDoc);
  m.def(
      "edge_product_masked",
      [](py::handle g, py::handle x, py::handle h, py::handle s) {
        // None fills the q slot, which the masked form does not read.
        return masked(MaskedForm::masked, g, x, h, s, py::none());
      },
      py::arg("g"), py::arg("x"), py::arg("h"), py::arg("s"), kMaskedDoc);
  m.def(
      "edge_product_masked_weighted",
      [](py::handle g, py::handle x, py::handle h, py::handle s, py::handle q) {
        return masked(MaskedForm::weighted, g, x, h, s, q);
      },
      py::arg("g"), py::arg("x"), py::arg("h"), py::arg("s"), py::arg("q"), kWeightedDoc);
  m.def(
      "edge_product_masked_trace",
      [](py::handle g, py::handle x, py::handle h, py::handle s, py::handle q) {
        return masked(MaskedForm::trace, g, x, h, s, q);
      },
      py::arg("g"), py::arg("x"), py::arg("h"), py::arg("s"), py::arg("q"), kTraceDoc);
}

// graphmatch._sparse_products: lowerhalf_product over
// CSRsymm_VecMult_CAB_double_tril and diag_sandwich over scaleByDiagonals,
// on scipy.sparse matrices.  A CSC matrix is read in place (its own index
// arrays, int32 or int64); other formats are converted to CSC first.
#include "binding_util.h"

#include <pybind11/complex.h>

#include "sparse_products/diagonal_scaling.h"
#include "sparse_products/compressed_columns.h"
#include "sparse_products/symmetric_product_threaded.h"
#include "sparse_products/symmetric_product.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace py = pybind11;

// The compressed-column arrays of a scipy.sparse matrix.
struct Csc {
  py::object matrix;  // the CSC matrix the arrays belong to
  // After getCsc these are C-contiguous. data holds complex128 or float64 according to complex,
  // and both index arrays share the one width told by wide. The pointer casts further down rely on
  // exactly this.
  py::array data, indices, indptr;
  int32_t rows = 0, cols = 0;
  bool wide = false;  // int64 indices (else int32)
  bool complex = false;
};

// Reads `obj` as a CSC matrix of float64 (or complex128 when allowComplex)
// values.  Refuses what is not a scipy.sparse matrix (TypeError `reason`)
// and sizes beyond 32 bits ("tooLarge").
Csc getCsc(py::handle obj, const char *name, const char *reason, bool allowComplex) {
  // The test looks for the attributes used below instead of a particular class, so both the matrix
  // and the array family of scipy.sparse pass.
  if (!py::hasattr(obj, "format") || !py::hasattr(obj, "tocsc") || !py::hasattr(obj, "shape"))
    python_binding::typeError(reason, std::string(name) + " must be a scipy.sparse matrix");
  Csc c;
  c.matrix = py::reinterpret_borrow<py::object>(obj);
  // A matrix that is already CSC is kept as it is; otherwise c.matrix becomes the converted one
  // and keeps its arrays alive.
  if (py::cast<std::string>(c.matrix.attr("format")) != "csc") c.matrix = c.matrix.attr("tocsc")();
  py::array values = c.matrix.attr("data");
  const char kind = values.dtype().kind();
  c.complex = kind == 'c';
  if (c.complex && !allowComplex) python_binding::typeError(reason, std::string(name) + " must be real");
  // NumPy's kind letters allowed here are boolean, signed, unsigned and floating. Object and
  // string arrays are refused before ensure could try to convert them.
  if (!c.complex && kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
    python_binding::typeError(reason, std::string(name) + " must hold real numbers, not dtype " +
                               std::string(py::str(values.dtype())));
  const py::tuple shape = c.matrix.attr("shape");
  const int64_t m = py::cast<int64_t>(shape[0]), n = py::cast<int64_t>(shape[1]);
  // The shape is read in 64 bits and checked before the narrowing casts below, which would
  // otherwise lose the high bits unnoticed.
  if (!fitsInt32(m) || !fitsInt32(n))
    python_binding::valueError("tooLarge", std::string(name) + " must have fewer than 2^31 rows and columns");
  c.rows = static_cast<int32_t>(m);
  c.cols = static_cast<int32_t>(n);
  if (c.complex)
    c.data = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>::ensure(values);
  else
    c.data = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  py::array indices = c.matrix.attr("indices"), indptr = c.matrix.attr("indptr");
  // One 8-byte array is enough to make both wide. With int32 indices and int64 indptr, the indices
  // are converted to int64, so later code needs only two cases instead of four.
  c.wide = indices.dtype().itemsize() == 8 || indptr.dtype().itemsize() == 8;
  if (c.wide) {
    c.indices = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(indices);
    c.indptr = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(indptr);
  } else {
    c.indices = py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(indices);
    c.indptr = py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(indptr);
  }
  if (!c.data || !c.indices || !c.indptr) throw py::error_already_set();
  // A matrix with 5 columns needs 6 column starts. Later code reads indptr up to element cols
  // without checking the length again, so this test must come before any such read.
  if (c.indptr.size() != static_cast<py::ssize_t>(n) + 1)
    python_binding::valueError(reason, std::string(name) + ".indptr must have " + std::to_string(n + 1) + " elements");
  return c;
}

// Shared by checkIndexArrays and lowerhalfProduct, so both report broken index arrays in the same
// words.
[[noreturn]] void badIndexArrays(const char *name, const char *reason) {
  python_binding::valueError(reason, std::string(name) +
                              "'s index arrays are inconsistent (column starts not rising from 0, or a row index "
                              "outside the matrix)");
}

// True when the column starts rise from 0 to at most the stored entries and
// every row index of a stored entry lies in 0..rows-1, so that nothing
// outside the arrays is read; the entry count goes to nnz.
template <class Index>
bool indexArraysSound(const Csc &c, const Index *jc, const Index *ir, int64_t &nnz) {
  // The two arrays may differ in length and may be longer than the entries in use. With 10 indices
  // and 8 values, only 8 entries can be read in both.
  const int64_t stored = std::min<int64_t>(c.indices.size(), c.data.size());
  // This has to come first: the entry count below is taken from the column starts and then bounds
  // the scan of the row indices.
  if (!columnStartsSound(jc, c.cols, stored)) return false;
  // The last column start is the entry count: starts 0, 2, 3 for two columns mean 3 entries. nnz
  // is left unset when the starts are refused.
  nnz = static_cast<int64_t>(jc[c.cols]);
  return rowsInRange(ir, 0, nnz, c.rows);
}

// Scans the index arrays without the GIL, as that reads only plain memory held by c, and raises
// after the inner scope has taken the GIL back. On return nnz is set and fits in 32 bits.
void checkIndexArrays(const Csc &c, const char *name, const char *reason, int64_t &nnz) {
  bool sound;
  {
    py::gil_scoped_release release;
    sound = c.wide ? indexArraysSound(c, static_cast<const int64_t *>(c.indptr.data()),
                                      static_cast<const int64_t *>(c.indices.data()), nnz)
                   : indexArraysSound(c, static_cast<const int32_t *>(c.indptr.data()),
                                      static_cast<const int32_t *>(c.indices.data()), nnz);
  }
  if (!sound) badIndexArrays(name, reason);
  if (!fitsInt32(nnz)) python_binding::valueError("tooLarge", std::string(name) + " has 2^31 or more stored entries");
}

// The example stores the lower triangle only, and the mirrored entries come from the product. The
// middle element is 1 * 1 + 3 * 2 + 4 * 3 = 19, where the 4 is the stored entry of row 2, column
// 1, used at its mirrored place.
const char *const kLowerDoc = R"doc(lowerhalf_product(x, w, workers=None)

y = S x for the symmetric matrix S of which the sparse n x n matrix w stores
one triangle (normally the lower one with the diagonal).  Every stored
off-diagonal entry counts at both mirrored positions, a diagonal entry
once; the matrix is never expanded.  Storing both triangles counts every
off-diagonal value twice.  y is the plug-in's, bit for bit, whatever the
number of workers: each y[r] adds its terms in the plug-in's order.

Parameters
----------
x : array_like, n elements (any shape, read in C order), real numeric
w : scipy.sparse matrix, shape (n, n), real
    Read in place when it is CSC with float64 values; other formats and
    dtypes are converted first.
workers : int or None
    Threads for the product: None (the default) uses every core, 1 the
    plug-in's one-thread loop.  Matrices with fewer than 2**18 stored
    entries always run on one thread.  The threads need a buffer of 12
    bytes per stored entry (the serial loop runs when it cannot be had).

Returns
-------
y : ndarray of float64, shape (n,)

Raises
------
TypeError
    badMatrix (w is not a real scipy.sparse matrix), badVector (x is not
    real numeric), badScalar (workers is not an integer or None).
ValueError
    notSquare, shortVector (x has fewer than n elements), badVector (more
    than n), badMatrix (inconsistent index arrays), badScalar (workers
    below 1), tooLarge.

Example
-------
>>> import numpy as np, scipy.sparse, graphmatch
>>> s = np.array([[2.0, 1.0, 0.0], [1.0, 3.0, 4.0], [0.0, 4.0, 5.0]])
>>> w = scipy.sparse.csc_matrix(np.tril(s))
>>> graphmatch.lowerhalf_product([1.0, 2.0, 3.0], w).tolist(), (s @ [1.0, 2.0, 3.0]).tolist()
([4.0, 19.0, 23.0], [4.0, 19.0, 23.0])
)doc";

// Checks shapes and lengths here but leaves the contents of the index arrays to the product, which
// reports them through its bool result. It therefore doesn't call checkIndexArrays as diagSandwich
// does.
py::array_t<double> lowerhalfProduct(py::handle xIn, py::handle wIn, py::handle workersIn) {
  const Csc w = getCsc(wIn, "w", "badMatrix", false);
  if (w.rows != w.cols) python_binding::valueError("notSquare", "w must be square");
  const int32_t n = w.rows;
  const python_binding::Vector x = python_binding::getVector(xIn, "x", "badVector");
  // Too short and too long have different reason words, so the two tests can't be merged into one.
  if (x.count < n) python_binding::valueError("shortVector", "x must have as many elements as w has rows");
  if (x.count > n) python_binding::valueError("badVector", "x has more elements than w has rows");
  const int workers = python_binding::workerCount(workersIn);
  // A worker count of 0 stands for every core; any other number is passed on as it is.
  const int threads = workers == 0 ? python_binding::everyCore() : workers;
  // The product checks the index arrays as it reads them (one pass fewer
  // over a large matrix); only the entry count is read here.
  const int64_t stored = std::min<int64_t>(w.indices.size(), w.data.size());
  // Element n exists because getCsc has checked the length of indptr. The value itself is still
  // unchecked at this point.
  const int64_t nnz = w.wide ? static_cast<const int64_t *>(w.indptr.data())[n]
                             : static_cast<const int32_t *>(w.indptr.data())[n];
  // Only a plausible count is judged for size here. A negative one, or one beyond the stored
  // entries, passes on to the product, which reports it as inconsistent index arrays instead of
  // tooLarge.
  if (nnz >= 0 && nnz <= stored && !fitsInt32(nnz))
    python_binding::valueError("tooLarge", "w has 2^31 or more stored entries");
  py::array_t<double> y = python_binding::uninitialized<double>({n});  // the kernel writes every element
  double *out = y.mutable_data();
  const double *values = static_cast<const double *>(w.data.data());
  const bool sound = python_binding::runKernel("not enough memory for the product", [&](InterruptPoll &poll) {
    // The pointer type picks the overload, so both calls are the same except for the index width.
    // stored goes along as the bound for the product's own checks.
    if (w.wide)
      return symmetricProductParallel(n, values, static_cast<const long *>(w.indices.data()),
                                      static_cast<const long *>(w.indptr.data()), stored, x.data, out, threads, poll);
    return symmetricProductParallel(n, values, static_cast<const int *>(w.indices.data()),
                                    static_cast<const int *>(w.indptr.data()), stored, x.data, out, threads, poll);
  });
  // y may be only partly written at this point; raising drops it, so the caller never sees it.
  if (!sound) badIndexArrays("w", "badMatrix");
  return y;
}

// In the example the entry 3 in row 1, column 1 becomes 3 * 100 * 2 = 600. The zero in row 0,
// column 1 isn't stored and so stays absent.
const char *const kSandwichDoc = R"doc(diag_sandwich(a, d1=None, d2=None)

Y = diag(d1) @ a @ diag(d2) for a sparse matrix a, without forming the
diagonal matrices: every stored entry a[i, j] becomes a[i, j] * d1[i] *
d2[j] (multiplied in that order).  Y has exactly the structure of a: a
stored entry that becomes zero stays stored.  None or an empty vector
means no scaling on that side (both: a copy).

Parameters
----------
a : scipy.sparse matrix, shape (m, n), real or complex
    Read in place when it is CSC; other formats are converted first.
d1 : array_like of m real numbers, or None
d2 : array_like of n real numbers, or None

Returns
-------
Y : scipy.sparse CSC matrix (of a's family, matrix or array), float64 or
    complex128 like a.

Raises
------
TypeError
    notSparse (a is not a scipy.sparse matrix or holds no numbers),
    factorNotDouble (a factor not real numeric).
ValueError
    rowMismatch ("Row multiplication dimension mismatch."),
    columnMismatch ("Column multiplication dimension mismatch."),
    notSparse (inconsistent index arrays), tooLarge.

Example
-------
>>> import numpy as np, scipy.sparse, graphmatch
>>> a = scipy.sparse.csc_matrix(np.array([[1.0, 0.0], [2.0, 3.0]]))
>>> graphmatch.diag_sandwich(a, [10.0, 100.0], [1.0, 2.0]).toarray().tolist()
[[10.0, 0.0], [200.0, 600.0]]
)doc";

// A factor vector, or null when it is None or empty; its length must be `need`.
const double *getFactor(py::handle obj, python_binding::Vector &keep, int32_t need, const char *reason, const char *message,
                        const char *name) {
  // Null stands for no scaling on this side and is passed to the kernel as such.
  if (obj.is_none()) return nullptr;
  keep = python_binding::getVector(obj, name, "factorNotDouble");
  // An empty vector is accepted before the length is compared, so it means no scaling even when
  // need is above 0.
  if (keep.count == 0) return nullptr;
  if (keep.count != need) python_binding::valueError(reason, message);
  // The pointer leads into keep, which belongs to the caller and has to outlive every use of the
  // result.
  return keep.data;
}

// Wraps the untyped arrays for one index width and runs the kernel. Index must match a.wide and
// the width with which jc and ir were allocated, since the casts aren't checked. For a real matrix
// im and outIm are null.
template <class Index>
void sandwich(const Csc &a, const double *re, const double *im, const double *d1, const double *d2, py::array &jc,
              py::array &ir, double *outRe, double *outIm, InterruptPoll &poll) {
  CscView<Index> view{a.cols, static_cast<const Index *>(a.indptr.data()),
                      static_cast<const Index *>(a.indices.data()), re, im};
  CscOut<Index> out{static_cast<Index *>(jc.mutable_data()), static_cast<Index *>(ir.mutable_data()), outRe, outIm};
  scaleByDiagonals(view, d1, d2, out, poll);
}

// Builds the result in new arrays and leaves a unchanged. The factor lengths are compared before
// the index arrays are scanned, so a wrong factor is reported without a pass over the matrix.
py::object diagSandwich(py::handle aIn, py::handle d1In, py::handle d2In) {
  const Csc a = getCsc(aIn, "a", "notSparse", true);
  python_binding::Vector k1, k2;
  const double *d1 = getFactor(d1In, k1, a.rows, "rowMismatch", "Row multiplication dimension mismatch.", "d1");
  const double *d2 = getFactor(d2In, k2, a.cols, "columnMismatch", "Column multiplication dimension mismatch.", "d2");
  int64_t nnz = 0;
  // Must run before the allocations and the kernel: nnz sizes the outputs, and the kernel follows
  // these indices.
  checkIndexArrays(a, "a", "notSparse", nnz);

  const py::ssize_t count = static_cast<py::ssize_t>(nnz);
  // The output indices take the input's width, so sandwich can use one Index type for both sides.
  // There is one column start per column plus the final count.
  py::array jc = a.wide ? py::array(python_binding::zeros<int64_t>({a.cols + 1})) : py::array(python_binding::zeros<int32_t>({a.cols + 1}));
  py::array ir = a.wide ? py::array(python_binding::zeros<int64_t>({count})) : py::array(python_binding::zeros<int32_t>({count}));
  py::array values;
  if (!a.complex) {
    py::array_t<double> re = python_binding::zeros<double>({count});
    double *outRe = re.mutable_data();
    const double *in = static_cast<const double *>(a.data.data());
    python_binding::runKernel("not enough memory", [&](InterruptPoll &poll) {
      // The width is known only at run time, so this picks one of the two instantiations; both
      // null pointers say there is no imaginary part.
      a.wide ? sandwich<int64_t>(a, in, nullptr, d1, d2, jc, ir, outRe, nullptr, poll)
             : sandwich<int32_t>(a, in, nullptr, d1, d2, jc, ir, outRe, nullptr, poll);
    });
    values = re;
  } else {
    // The kernel takes the real and imaginary parts as separate arrays.
    py::array_t<std::complex<double>> z = python_binding::zeros<std::complex<double>>({count});
    std::complex<double> *outZ = z.mutable_data();
    const std::complex<double> *in = static_cast<const std::complex<double> *>(a.data.data());
    python_binding::runKernel("not enough memory for the real and imaginary parts", [&](InterruptPoll &poll) {
      // One buffer holds four parts of count doubles each. For 3 entries it has 12: re starts at
      // 0, im at 3, outRe at 6 and outIm at 9. It is allocated inside the lambda so that
      // runKernel's message covers a failure, and it is freed before the result object is built.
      std::vector<double> parts(4 * static_cast<size_t>(count));
      double *re = parts.data(), *im = re + count, *outRe = im + count, *outIm = outRe + count;
      for (py::ssize_t k = 0; k < count; ++k) re[k] = in[k].real(), im[k] = in[k].imag();
      a.wide ? sandwich<int64_t>(a, re, im, d1, d2, jc, ir, outRe, outIm, poll)
             : sandwich<int32_t>(a, re, im, d1, d2, jc, ir, outRe, outIm, poll);
      // Joins the scaled parts again, as the result needs interleaved complex128 values.
      for (py::ssize_t k = 0; k < count; ++k) outZ[k] = std::complex<double>(outRe[k], outIm[k]);
    });
    values = z;
  }
  // Taken from the CSC matrix, which may be the converted one, so a CSR input yields the CSC class
  // of the same family.
  py::object cls = a.matrix.attr("__class__");
  // The constructor expects values, row indices, column starts in this order, so ir comes before
  // jc. The shape is given explicitly because scipy would otherwise infer the row count from the
  // largest index and lose empty rows at the bottom.
  return cls(py::make_tuple(values, ir, jc), py::arg("shape") = py::make_tuple(a.rows, a.cols));
}

}  // namespace

PYBIND11_MODULE(_sparse_products, m) {
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  // workers defaults to None, so a plain call from Python uses every core for a large matrix.
  m.def("lowerhalf_product", &lowerhalfProduct, py::arg("x"), py::arg("w"), py::arg("workers") = py::none(),
        kLowerDoc);
  // With both factors left at None the call returns a copy of a in CSC form.
  m.def("diag_sandwich", &diagSandwich, py::arg("a"), py::arg("d1") = py::none(), py::arg("d2") = py::none(),
        kSandwichDoc);
}

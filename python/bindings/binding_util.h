// What every Python binding shares: reading numpy arrays into the plain
// arrays a kernel takes, making outputs, running a kernel without the GIL,
// and raising the exception that matches a failure.
//
// A binding does what a plug-in's gateway does, in Python's terms: check its
// inputs, convert them (0-based indices outside, whatever the kernel takes
// inside), call the kernel with the GIL released, and return new arrays.
// Failures raise ValueError or TypeError whose message starts with the same
// reason word as the plug-in's identifier ("nanCost: ..."), and MemoryError
// ("outOfMemory: ...") when working memory cannot be had.
#ifndef PYTHON_BINDINGS_BINDING_UTIL_H
#define PYTHON_BINDINGS_BINDING_UTIL_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace gmb {

namespace py = pybind11;

// ---- failures ----

// Raised as "reason: message".
[[noreturn]] inline void valueError(const char *reason, const std::string &message) {
  throw py::value_error(std::string(reason) + ": " + message);
}
[[noreturn]] inline void typeError(const char *reason, const std::string &message) {
  throw py::type_error(std::string(reason) + ": " + message);
}
[[noreturn]] inline void memoryError(const std::string &message) {
  PyErr_SetString(PyExc_MemoryError, ("outOfMemory: " + message).c_str());
  throw py::error_already_set();
}

// True when v fits a 32-bit signed size.
inline bool fitsInt32(int64_t v) { return v >= 0 && v <= std::numeric_limits<int32_t>::max(); }
inline bool productFitsInt32(int64_t a, int64_t b) {
  return fitsInt32(a) && fitsInt32(b) && (a == 0 || b <= std::numeric_limits<int32_t>::max() / a);
}

// True when `bytes` fit in the machine's physical memory.  Outputs and working
// sets sized by an input are checked with it, so an absurd size gets an error
// instead of an allocation the system grants lazily and then kills the process
// for touching.
inline bool fitsInMemory(double bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;  // unknown: let the allocator decide
  return bytes <= static_cast<double>(pages) * static_cast<double>(pageSize);
}

// ---- inputs ----

// The numpy array for obj (obj itself when it is one; lists and scalars are
// converted).
inline py::array asArray(py::handle obj) {
  if (py::isinstance<py::array>(obj)) return py::reinterpret_borrow<py::array>(obj);
  return py::array(py::module_::import("numpy").attr("asarray")(obj));
}

// True for the dtypes whose values a double holds as numbers: bool, signed
// and unsigned integers, floating point.  Complex, object, text and the rest
// are refused.
inline bool isRealNumeric(const py::array &a) {
  const char kind = a.dtype().kind();
  return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
}

inline std::string shapeText(const py::array &a) {
  std::string s = "(";
  for (py::ssize_t k = 0; k < a.ndim(); ++k) s += (k ? ", " : "") + std::to_string(a.shape(k));
  return s + (a.ndim() == 1 ? ",)" : ")");
}

// Memory order a kernel reads a matrix in.
enum class Order { column, row };

// A 2-D matrix of doubles in the order a kernel reads: element (i, j) at
// i + j * rows (column) or i * cols + j (row).  `keep` holds the array the
// data lives in: the caller's own when it already is float64 in that order,
// otherwise a converted copy.
struct Matrix {
  py::array keep;
  const double *data = nullptr;
  int32_t rows = 0, cols = 0;
};

// The input `name` as such a matrix.  A dtype that is not real numeric is a
// TypeError, a dimension count other than 2 a ValueError, both with `reason`;
// more than 2^31-1 elements (or rows or columns) is "tooLarge".
inline Matrix getMatrix(py::handle obj, const char *name, const char *reason, Order order = Order::column) {
  py::array a = asArray(obj);
  if (!isRealNumeric(a))
    typeError(reason, std::string(name) + " must be a real numeric array, not dtype " +
                          std::string(py::str(a.dtype())));
  if (a.ndim() != 2) valueError(reason, std::string(name) + " must be 2-D, not of shape " + shapeText(a));
  if (!productFitsInt32(a.shape(0), a.shape(1)))
    valueError("tooLarge", std::string(name) + " of shape " + shapeText(a) + " has more than 2^31-1 elements");
  Matrix m;
  if (order == Order::column)
    m.keep = py::array_t<double, py::array::f_style | py::array::forcecast>::ensure(a);
  else
    m.keep = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!m.keep) throw py::error_already_set();
  m.data = static_cast<const double *>(m.keep.data());
  m.rows = static_cast<int32_t>(a.shape(0));
  m.cols = static_cast<int32_t>(a.shape(1));
  return m;
}

// A vector of doubles: the input's elements in storage (C) order, whatever
// its shape; `count` is their number.
struct Vector {
  py::array keep;
  const double *data = nullptr;
  int32_t count = 0;
};

inline Vector getVector(py::handle obj, const char *name, const char *reason) {
  py::array a = asArray(obj);
  if (!isRealNumeric(a))
    typeError(reason, std::string(name) + " must be a real numeric array, not dtype " +
                          std::string(py::str(a.dtype())));
  if (!fitsInt32(a.size())) valueError("tooLarge", std::string(name) + " has more than 2^31-1 elements");
  Vector v;
  v.keep = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!v.keep) throw py::error_already_set();
  v.data = static_cast<const double *>(v.keep.data());
  v.count = static_cast<int32_t>(a.size());
  return v;
}

// A vector of 32-bit integers: the input's elements in storage (C) order.
// The dtype must be an integer one (TypeError with `reason`); values outside
// the 32-bit range are a ValueError with `rangeReason`.  No copy when the
// input already is contiguous int32.
struct IntVector {
  py::array keep;
  const int32_t *data = nullptr;
  int32_t count = 0;
};

inline IntVector getInt32Vector(py::handle obj, const char *name, const char *reason, const char *rangeReason) {
  py::array a = asArray(obj);
  const char kind = a.dtype().kind();
  if (kind != 'i' && kind != 'u')
    typeError(reason, std::string(name) + " must be an integer array, not dtype " + std::string(py::str(a.dtype())));
  if (!fitsInt32(a.size())) valueError("tooLarge", std::string(name) + " has more than 2^31-1 elements");
  if (a.size() > 0 && a.dtype().itemsize() >= 4 && !(kind == 'i' && a.dtype().itemsize() == 4)) {
    const py::int_ lo(a.attr("min")()), hi(a.attr("max")());
    if (lo < py::int_(std::numeric_limits<int32_t>::min()) || hi > py::int_(std::numeric_limits<int32_t>::max()))
      valueError(rangeReason, std::string(name) + " has values outside the 32-bit integer range");
  }
  IntVector v;
  v.keep = py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!v.keep) throw py::error_already_set();
  v.data = static_cast<const int32_t *>(v.keep.data());
  v.count = static_cast<int32_t>(a.size());
  return v;
}

// A real scalar (a Python number or a one-element array).
inline double getScalar(py::handle obj, const char *name, const char *reason) {
  py::array a = asArray(obj);
  if (!isRealNumeric(a)) typeError(reason, std::string(name) + " must be a real number");
  if (a.size() != 1) valueError(reason, std::string(name) + " must be a single number, not of shape " + shapeText(a));
  return py::cast<double>(a.attr("item")());
}

// ---- outputs ----

// A new array of the given shape, zero-filled, in column-major (F) order for
// 2-D and more, from calloc: untouched pages cost nothing until written.
// The array owns the memory.  MemoryError when it cannot be had.
template <class T>
py::array_t<T> zeros(std::vector<py::ssize_t> shape, bool columnMajor = true) {
  size_t count = 1;
  for (py::ssize_t s : shape) {
    if (s != 0 && count > std::numeric_limits<size_t>::max() / sizeof(T) / static_cast<size_t>(s))
      memoryError("the output is larger than the address space");
    count *= static_cast<size_t>(s);
  }
  void *p = std::calloc(count ? count : 1, sizeof(T));
  if (!p) memoryError("not enough memory for the output");
  py::capsule owner(p, [](void *q) { std::free(q); });
  std::vector<py::ssize_t> strides(shape.size());
  py::ssize_t step = sizeof(T);
  if (columnMajor) {
    for (size_t k = 0; k < shape.size(); ++k) strides[k] = step, step *= shape[k] ? shape[k] : 1;
  } else {
    for (size_t k = shape.size(); k-- > 0;) strides[k] = step, step *= shape[k] ? shape[k] : 1;
  }
  return py::array_t<T>(shape, strides, static_cast<T *>(p), owner);
}

// A fresh float64 copy of a matrix in column-major order, for kernels that
// work in place on their output.
inline py::array_t<double> copyColumnMajor(const Matrix &m) {
  py::array_t<double> out = zeros<double>({m.rows, m.cols});
  if (m.rows && m.cols)
    std::memcpy(out.mutable_data(), m.data, static_cast<size_t>(m.rows) * m.cols * sizeof(double));
  return out;
}

// ---- running a kernel ----

// Runs f() with the GIL released (f must not touch Python objects) and
// returns its result; a std::bad_alloc from it becomes MemoryError with
// `what` as message.
template <class F>
auto runKernel(const char *what, F &&f) -> decltype(f()) {
  try {
    py::gil_scoped_release release;
    return f();
  } catch (const std::bad_alloc &) {
    memoryError(what);
  }
}

}  // namespace gmb

#endif

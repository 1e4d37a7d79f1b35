// What every Python binding shares: reading numpy arrays into the plain
// arrays a kernel takes, making outputs, running a kernel without the GIL,
// and raising the exception that matches a failure.
//
// A binding does what a plug-in's gateway does, in Python's terms: check its
// inputs, convert them (0-based indices outside, whatever the kernel takes
// inside), call the kernel with the GIL released, and return new arrays.
// Failures raise ValueError or TypeError whose message starts with the same
// reason word as the plug-in's identifier ("nanCost: ..."), MemoryError
// ("outOfMemory: ...") when working memory cannot be had, and
// KeyboardInterrupt when Ctrl-C reaches a call through the kernels'
// interrupt poll.
#ifndef PYTHON_BINDINGS_BINDING_UTIL_H
#define PYTHON_BINDINGS_BINDING_UTIL_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "common/interrupt.h"
#include "common/large_pages.h"
#include "common/memory_admission.h"
#include "common/size_checks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace python_binding {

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

// Raises the exception of a kernel status through its room's reason table
// (src/<room>/<room>_status.h, which the plug-ins read as well): the reason
// word of the status, then `message` (the table's fixed message when none
// is given).  MemoryError for outOfMemory, ValueError for the others.
template <class Status>
[[noreturn]] void raiseStatus(Status status, const std::string &message = std::string()) {
  const char *word = reasonOf(status);
  const std::string text = message.empty() ? std::string(messageOf(status)) : message;
  if (std::strcmp(word, "outOfMemory") == 0) memoryError(text);
  valueError(word, text);
}

// ---- memory ----

// The one admission of every binding: a call adds up the large working
// memory it will hold at its peak (working copies of inputs, tables,
// histories, outputs) with a WorkingSet and asks before it allocates, so an
// absurd size raises MemoryError("outOfMemory: <what> needs <N> of working
// memory but <M> are available") instead of being granted lazily and then
// killing the interpreter when touched.  Sets below 64 MB are left to the
// allocator: the question reads /proc/meminfo, and many small calls on
// threads would queue for it.  Several admissions of one call count
// disjoint parts of its working set.
//
// Every admission is also added to admittedBytes() of the calling thread
// while a call runs under _admitted_bytes() (see initModule), so the tests
// can compare what a call counted with what it really took.
inline uint64_t *&admittedBytes() {
  thread_local uint64_t *sum = nullptr;
  return sum;
}

// MemoryError for `what`, which needs `needed` bytes where `available`
// were to be had: the one message of every refusal.
[[noreturn]] inline void shortageError(const char *what, uint64_t needed, uint64_t available) {
  char text[256];
  memory_admission::describeShortage(what, needed, available, text, sizeof text);
  memoryError(text);
}

inline void admitMemory(const WorkingSet &ws, const char *what) {
  const uint64_t bytes = ws.bytes();
  if (uint64_t *sum = admittedBytes()) *sum = memory_admission::sumOf(*sum, bytes);
  if (bytes < (uint64_t(1) << 26)) return;
  const uint64_t available = MemoryBudget().available();
  if (bytes <= available) return;
  shortageError(what, bytes, available);
}

// Notes `bytes` that a kernel admitted itself while it ran (a working set
// that grows with the run asks its GrowthAdmission as it grows), for
// _admitted_bytes; the kernel has done the asking.
inline void noteKernelAdmission(uint64_t bytes) {
  if (uint64_t *sum = admittedBytes()) *sum = memory_admission::sumOf(*sum, bytes);
}

// ---- inputs ----

// The bytes of the `itemsize`-byte copy of `a` that a conversion to the
// order `orderFlag` makes: 0 when `a` already is that dtype in that order.
inline uint64_t conversionBytes(const py::array &a, char kindWanted, int itemsize, int orderFlag) {
  const bool same = a.dtype().kind() == kindWanted && a.dtype().itemsize() == itemsize &&
                    (a.flags() & orderFlag) && a.dtype().attr("isnative").cast<bool>();
  return same ? 0 : memory_admission::bytesOf(static_cast<uint64_t>(a.size()), static_cast<uint64_t>(itemsize));
}

inline std::string copyOf(const char *name) { return std::string("the converted copy of ") + name; }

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
  admitMemory(WorkingSet().add(conversionBytes(a, 'f', 8, order == Order::column ? py::array::f_style : py::array::c_style)), copyOf(name).c_str());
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
  admitMemory(WorkingSet().add(conversionBytes(a, 'f', 8, py::array::c_style)), copyOf(name).c_str());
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
  admitMemory(WorkingSet().add(conversionBytes(a, 'i', 4, py::array::c_style)), copyOf(name).c_str());
  IntVector v;
  v.keep = py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!v.keep) throw py::error_already_set();
  v.data = static_cast<const int32_t *>(v.keep.data());
  v.count = static_cast<int32_t>(a.size());
  return v;
}

// A real scalar (a Python number or a one-element array).  True and False
// are not numbers here (TypeError), as an option given a flag is a mistake.
inline double getScalar(py::handle obj, const char *name, const char *reason) {
  if (PyBool_Check(obj.ptr()) || obj.is_none() || py::isinstance<py::str>(obj) || py::isinstance<py::bytes>(obj))
    typeError(reason, std::string(name) + " must be a real number, not " + std::string(py::str(py::type::of(obj).attr("__name__"))));
  if (PyLong_Check(obj.ptr())) {  // also one beyond 64 bits, which numpy holds as an object
    const double v = PyLong_AsDouble(obj.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return obj.attr("__gt__")(0).cast<bool>() ? HUGE_VAL : -HUGE_VAL;
    }
    return v;
  }
  py::array a = asArray(obj);
  if (!isRealNumeric(a) || a.dtype().kind() == 'b')
    typeError(reason, std::string(name) + " must be a real number, not of dtype " + std::string(py::str(a.dtype())));
  if (a.size() != 1) valueError(reason, std::string(name) + " must be a single number, not of shape " + shapeText(a));
  return py::cast<double>(a.attr("item")());
}

// A flag: True or False (a numpy bool too).  Anything else is a TypeError
// with `reason`, as a flag given a number or a word is a mistake.
inline bool getFlag(py::handle obj, const char *name, const char *reason) {
  if (PyBool_Check(obj.ptr())) return obj.ptr() == Py_True;
  if (py::isinstance<py::array>(obj) || py::hasattr(obj, "dtype")) {
    const py::array a = asArray(obj);
    if (a.dtype().kind() == 'b' && a.size() == 1) return py::cast<bool>(a.attr("item")());
  }
  typeError(reason, std::string(name) + " must be True or False");
}

inline int everyCore() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// An integer option (a Python int or numpy integer; not a bool, not a float)
// within lo..hi: TypeError `reason` for anything that is not an integer,
// ValueError `reason` outside the range (also for values beyond 64 bits).
inline long long getInteger(py::handle obj, const char *name, const char *reason, long long lo, long long hi) {
  if (PyBool_Check(obj.ptr()) || !PyIndex_Check(obj.ptr()))
    typeError(reason, std::string(name) + " must be an integer, not " +
                          std::string(py::str(py::type::of(obj).attr("__name__"))));
  PyObject *index = PyNumber_Index(obj.ptr());
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  const std::string text = py::str(py::handle(index));
  Py_DECREF(index);
  if (overflow != 0 || v < lo || v > hi)
    valueError(reason, std::string(name) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                           ", not " + text);
  return v;
}

// The thread count of a `workers` argument; 0 for None (the function's own
// default).  TypeError badScalar for what is not an integer, ValueError
// badScalar outside 1..2^31-1; counts above 1024 are taken as 1024.
inline int workerCount(py::handle workersIn) {
  if (workersIn.is_none()) return 0;
  return static_cast<int>(std::min<long long>(getInteger(workersIn, "workers", "badScalar", 1, 2147483647), 1024));
}

// ---- outputs ----

// The element count of an output of the given shape, after the memory
// admission; MemoryError when it cannot be had.
// `besides` is the rest of the call's working memory, admitted together
// with the output (what: the message's subject then).
template <class T>
size_t admittedCount(const std::vector<py::ssize_t> &shape, const WorkingSet &besides, const char *what) {
  size_t count = 1;
  for (py::ssize_t s : shape) {
    if (s != 0 && count > std::numeric_limits<size_t>::max() / sizeof(T) / static_cast<size_t>(s))
      memoryError("the output is larger than the address space");
    count *= static_cast<size_t>(s);
  }
  WorkingSet ws = besides;
  admitMemory(ws.add(count, sizeof(T)), what);
  return count;
}

// Byte strides of a dense array of the given shape, column-major (F) or
// row-major (C).
template <class T>
std::vector<py::ssize_t> stridesOf(const std::vector<py::ssize_t> &shape, bool columnMajor) {
  std::vector<py::ssize_t> strides(shape.size());
  py::ssize_t step = sizeof(T);
  if (columnMajor) {
    for (size_t k = 0; k < shape.size(); ++k) strides[k] = step, step *= shape[k] ? shape[k] : 1;
  } else {
    for (size_t k = shape.size(); k-- > 0;) strides[k] = step, step *= shape[k] ? shape[k] : 1;
  }
  return strides;
}

// A new array of the given shape, zero-filled (after the admission of it and
// `besides`), in column-major (F) order for
// 2-D and more (or row-major), from a LargeArray (common/large_pages.h:
// large outputs on huge pages, as filling a large output once took mostly
// page faults, and calls on many threads contended for them).  The array
// owns the memory.  MemoryError when it cannot be had.
template <class T>
py::array_t<T> zeros(std::vector<py::ssize_t> shape, bool columnMajor = true, const WorkingSet &besides = WorkingSet(),
                     const char *what = "the output") {
  const size_t count = admittedCount<T>(shape, besides, what);
  LargeArray<T> *block = new (std::nothrow) LargeArray<T>(count);
  if (!block || !*block) {
    delete block;
    memoryError("not enough memory for the output");
  }
  py::capsule owner(block, [](void *b) { delete static_cast<LargeArray<T> *>(b); });
  const std::vector<py::ssize_t> strides = stridesOf<T>(shape, columnMajor);
  return py::array_t<T>(shape, strides, block->get(), owner);
}

// A new array of the given shape whose elements the caller writes, every
// one of them: numpy's own allocation, not zero-filled (memory a process
// frees is handed out again without the page faults and clearing that fresh
// zeroed pages cost).  Column-major (F) order for 2-D and more, or
// row-major.  MemoryError when it cannot be had.
template <class T>
py::array_t<T> uninitialized(std::vector<py::ssize_t> shape, bool columnMajor = true,
                             const WorkingSet &besides = WorkingSet(), const char *what = "the output") {
  admittedCount<T>(shape, besides, what);
  const std::vector<py::ssize_t> strides = stridesOf<T>(shape, columnMajor);
  try {
    return py::array_t<T>(shape, strides);
  } catch (py::error_already_set &e) {
    if (e.matches(PyExc_MemoryError)) memoryError("not enough memory for the output");
    throw;
  }
}

// A fresh float64 copy of a matrix in column-major order, for kernels that
// work in place on their output.
inline py::array_t<double> copyColumnMajor(const Matrix &m, const WorkingSet &besides = WorkingSet(),
                                           const char *what = "the output") {
  py::array_t<double> out = uninitialized<double>({m.rows, m.cols}, true, besides, what);
  if (m.rows && m.cols)
    std::memcpy(out.mutable_data(), m.data, static_cast<size_t>(m.rows) * m.cols * sizeof(double));
  return out;
}

// ---- interrupts ----

// Calls running in this module check this counter: _cancel_running_calls()
// raises it, and every call that started before ends with KeyboardInterrupt
// (map_problems does so for its worker threads on Ctrl-C).
inline std::atomic<uint64_t> &cancelEpoch() {
  static std::atomic<uint64_t> epoch{0};
  return epoch;
}

// The ident of Python's main thread, where signal handlers run.
inline unsigned long &mainThreadIdent() {
  static unsigned long ident = 0;
  return ident;
}

// The interrupt source of one call, for the kernels' InterruptPoll.  It runs
// on the kernel's thread without the GIL.  On the main thread it takes the
// GIL about every 50 ms and runs Python's signal handlers (PyErr_CheckSignals):
// when one raises (Ctrl-C: KeyboardInterrupt), the kernel is stopped and that
// exception is raised when the call returns.  On any thread a raised
// cancelEpoch stops the kernel as well.
class CallInterrupt {
 public:
  CallInterrupt()
      : onMainThread_(PyThread_get_thread_ident() == mainThreadIdent()),
        epoch_(cancelEpoch().load(std::memory_order_relaxed)),
        last_(std::chrono::steady_clock::now()),
        poll_(&CallInterrupt::source, this) {}
  CallInterrupt(const CallInterrupt &) = delete;
  CallInterrupt &operator=(const CallInterrupt &) = delete;

  InterruptPoll &poll() { return poll_; }

  // With the GIL held, after the kernel threw Interrupted.
  [[noreturn]] void raise() {
    if (error_) {
      error_.restore();
      throw py::error_already_set();
    }
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }

 private:
  static bool source(void *context) {
    auto *self = static_cast<CallInterrupt *>(context);
    if (cancelEpoch().load(std::memory_order_relaxed) != self->epoch_) return true;
    if (!self->onMainThread_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - self->last_ < std::chrono::milliseconds(50)) return false;
    self->last_ = now;
    PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_CheckSignals() != 0;
    if (raised) PyErr_Fetch(&self->error_.type, &self->error_.value, &self->error_.traceback);
    PyGILState_Release(state);
    return raised;
  }

  // A pending Python exception taken out of the interpreter (type, value,
  // traceback), to be restored later on the same thread.
  struct SavedError {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    explicit operator bool() const { return type != nullptr; }
    void restore() {
      PyErr_Restore(type, value, traceback);
      type = value = traceback = nullptr;
    }
  };

  bool onMainThread_;
  uint64_t epoch_;
  std::chrono::steady_clock::time_point last_;
  InterruptPoll poll_;
  SavedError error_;
};

// ---- running a kernel ----

// Runs f(poll) with the GIL released (f must not touch Python objects) and
// returns its result; `poll` is the call's InterruptPoll for the kernel (f
// may also take no argument, for a kernel without one).  A std::bad_alloc
// from f becomes MemoryError with `what` as message, an interrupt
// KeyboardInterrupt (or the exception a signal handler raised).
template <class F>
decltype(auto) runKernel(const char *what, F &&f) {
  CallInterrupt interrupt;
  try {
    py::gil_scoped_release release;
    if constexpr (std::is_invocable_v<F &, InterruptPoll &>)
      return f(interrupt.poll());
    else
      return f();
  } catch (const std::bad_alloc &) {
    memoryError(what);
  } catch (const Interrupted &) {
    interrupt.raise();
  }
}

// What every binding module does first (after disabling pybind11's signature
// lines with a py::options in scope, as the docstrings carry their own): the
// main thread is noted for the interrupt source, and _cancel_running_calls()
// is defined.
inline void initModule(py::module_ &m) {
  mainThreadIdent() = py::cast<unsigned long>(py::module_::import("threading").attr("main_thread")().attr("ident"));
  m.def("_cancel_running_calls", [] { cancelEpoch().fetch_add(1); },
        "Ends every call of this module that is running now with KeyboardInterrupt.");
  m.def(
      "_admitted_bytes",
      [](py::object func, py::args args, py::kwargs kwargs) {
        uint64_t sum = 0;
        uint64_t *outer = admittedBytes();
        admittedBytes() = &sum;
        try {
          func(*args, **kwargs);
        } catch (...) {
          admittedBytes() = outer;
          throw;
        }
        admittedBytes() = outer;
        return sum;
      },
      "Runs func(*args, **kwargs), a function of this module, and answers the bytes its admissions counted.");
}

}  // namespace python_binding

#endif

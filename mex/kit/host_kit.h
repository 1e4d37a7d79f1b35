// The Octave/MATLAB face's one kit: how a gateway fails, and the converters
// between host arrays and the kernels' plain arrays, named by direction:
// get... reads a host input into what a kernel takes (the 1-based to 0-based
// shift and the 32-bit size checks happen here), put... makes a host output
// from what a kernel returned.
//
// A gateway is written as
//
//   void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
//     hostkit::runGateway("edgeProduct", "not enough memory for ...", [&](hostkit::Failure &failure) {
//       ... checks: `return failure.note(EdgeProductReason::tooLarge, "...", ...);`
//       ... get, run the kernel, put
//     });
//   }
//
// and fails only by noting a failure and returning: runGateway raises it
// once the body has returned (see runGateway for the rules this keeps).
#ifndef KIT_HOST_KIT_H
#define KIT_HOST_KIT_H

#include "mex.h"

#include "common/graph_records.h"
#include "common/interrupt.h"
#include "common/reason_text.h"
#include "common/size_checks.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__GNUC__)
#define HOSTKIT_PRINTF(format_at, args_at) __attribute__((format(printf, format_at, args_at)))
#else
#define HOSTKIT_PRINTF(format_at, args_at)
#endif

namespace hostkit {

// ---------------------------------------------------------------- failing

// The failure a gateway call ends with, noted while the call still owns C++
// objects and raised by runGateway after they are gone.  It holds no heap
// memory.  Kinds:
//   - a reason: identifier "<Gateway>:<word>", the word from the room's table
//     (src/<room>/<room>_status.h), and a printf-formatted message;
//   - an identifier the gateway's callers know in another form
//     ("Visuals:palette_to_rgb:emptyMap");
//   - an assertion: identifier "MATLAB:error" and the message
//     "!! Assert '<expression>' failed on line <line> in file '<file>'\n",
//     <file> the base name of the source that holds the check;
//   - plain: a message without identifier, for the errors callers know by
//     their text alone.
// A later note replaces an earlier one.
class Failure {
 public:
  explicit Failure(const char *gateway) : gateway_(gateway) {}
  Failure(const Failure &) = delete;
  Failure &operator=(const Failure &) = delete;

  // "<Gateway>:<reasonOf(r)>" with the table's message, or with a message of its own.
  template <class Reason, class = std::enable_if_t<std::is_enum_v<Reason>>>
  void note(Reason r) {
    noteReason(reasonOf(r), "%s", messageOf(r));
  }
  template <class Reason, class = std::enable_if_t<std::is_enum_v<Reason>>>
  void note(Reason r, const char *format, ...) HOSTKIT_PRINTF(3, 4);
  void noteReason(const char *word, const char *format, ...) HOSTKIT_PRINTF(3, 4);
  void noteIdentifier(const char *identifier, const char *format, ...) HOSTKIT_PRINTF(3, 4);
  void noteAssertion(const char *expression, int line, const char *file);
  void notePlain(const char *message);

  bool isSet() const { return kind_ != Kind::none; }
  const char *gateway() const { return gateway_; }

 private:
  template <class Body>
  friend void runGateway(const char *, const char *, Body &&);

  void noteV(bool reason, const char *word, const char *format, va_list ap);
  // Ends the call through the host: mexErrMsgIdAndTxt and mexErrMsgTxt do not return.
  [[noreturn]] void raise() const;

  enum class Kind { none, identified, plain };
  const char *gateway_;
  Kind kind_ = Kind::none;
  char id_[128] = {0};
  char message_[512] = {0};
};

template <class Reason, class>
void Failure::note(Reason r, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  noteV(true, reasonOf(r), format, ap);
  va_end(ap);
}

// Notes the assertion `expression` (with this line and file) unless it holds;
// answers whether it holds.
#define HOSTKIT_ASSERT(failure, expression) \
  ((expression) ? true : ((failure).noteAssertion(#expression, __LINE__, __FILE__), false))

// Runs one call of the gateway `gateway`: body(failure) checks and reads the
// inputs, runs the kernel and writes the outputs; on a bad input it notes the
// failure and returns.  This is the one place where a call of any gateway
// ends with an error, and it keeps the rules that hold across hosts:
//   - the host's error calls do not return, and in Octave they throw a C++
//     exception derived from std::exception: so nothing here catches
//     std::exception (the host's error would be swallowed), only our own
//     std::bad_alloc ("<Gateway>:outOfMemory" with outOfMemoryMessage) and
//     Interrupted ("<Gateway>:interrupted");
//   - a C++ exception that escapes mexFunction aborts Octave, so both are
//     caught here, inside the call;
//   - MATLAB does not promise to run destructors when its error unwinds, so
//     the error is raised only after the body has returned: every C++ object
//     the call owned is gone by then (host scratch from mxMalloc is the
//     host's to release).
template <class Body>
void runGateway(const char *gateway, const char *outOfMemoryMessage, Body &&body) {
  Failure failure(gateway);
  try {
    body(failure);
  } catch (const std::bad_alloc &) {
    failure.noteReason("outOfMemory", "%s", outOfMemoryMessage);
  } catch (const Interrupted &) {
    failure.noteReason("interrupted", "%s", kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

// Warns through the host with identifier "<gateway>:<word>"; the call goes on.
void warn(const char *gateway, const char *word, const char *message);

// ---------------------------------------------------------------- class tests

// A dense, real, double array (any shape).
inline bool isRealDouble(const mxArray *a) { return a && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a); }

// A dense, real array of exactly the given class.
inline bool isRealDense(const mxArray *a, mxClassID cls) {
  return a && mxGetClassID(a) == cls && !mxIsComplex(a) && !mxIsSparse(a);
}

// ---------------------------------------------------------------- get: host -> kernel

// Row count of an array as int32, or -1 when it does not fit.
inline int32_t rows32(const mxArray *a) {
  const size_t m = mxGetM(a);
  return fitsInt32(m) ? static_cast<int32_t>(m) : -1;
}

// Column count of an array as int32, or -1 when it does not fit.
inline int32_t cols32(const mxArray *a) {
  const size_t n = mxGetN(a);
  return fitsInt32(n) ? static_cast<int32_t>(n) : -1;
}

// Elements of a column read by its row count: the row count, or fewer when
// the array holds fewer elements (none for a matrix without columns).
inline size_t leadingCount(const mxArray *a) {
  const size_t m = mxGetM(a), all = mxGetNumberOfElements(a);
  return all < m ? all : m;
}

// A dense real double matrix as a kernel reads it: its data and 32-bit sizes
// whose product fits 32 bits.
struct DenseView {
  const double *data = nullptr;
  int32_t rows = 0, cols = 0;
};
// False when rows, columns or their product do not fit 32 bits.  The class
// is the caller's to have checked (isRealDouble).
bool getDense(const mxArray *a, DenseView &out);

// A sparse matrix in compressed-column form as a kernel reads it: column j
// holds the entries jc[j] .. jc[j+1]-1 of ir (0-based rows) and pr (and pi
// when complex); rows, columns and the stored entries fit 32 bits.
struct SparseView {
  int32_t rows = 0, cols = 0, entries = 0;
  const mwIndex *jc = nullptr, *ir = nullptr;
  const double *pr = nullptr, *pi = nullptr;  // pi null for a real matrix
};
// False when the rows, the columns or the stored entries (jc[cols], which on
// every host is the count in use, unlike the capacity mxGetNzmax) do not fit
// 32 bits.  A must be sparse; its class is the caller's to have checked.
bool getSparse(const mxArray *a, SparseView &out);

// The first `count` elements of a dense real double array, or null when it
// is not one or has fewer.
inline const double *getLeadingValues(const mxArray *a, size_t count) {
  if (!isRealDouble(a) || mxGetNumberOfElements(a) < count) return nullptr;
  return mxGetPr(a);
}

// The int32 elements of a dense real int32 array (the class is the caller's
// to have checked with isRealDense).
inline const int32_t *getInt32s(const mxArray *a) { return static_cast<const int32_t *>(mxGetData(a)); }

// ---- cell arrays

// Row count of a cell array whose cells are addressed by row (0-based linear
// index < rows): -1 when `a` is not a cell array, when the count does not fit,
// or when rows exist but no column does, so that the cells would lie outside
// the array.  With rows, "no column" is "no element": the element count says
// so without mxGetN, mxGetDimensions or mxGetNumberOfDimensions, which leak a
// few bytes in Octave 7 when asked of a cell array before any of its cells.
inline int32_t cellRows(const mxArray *a) {
  if (!a || !mxIsCell(a)) return -1;
  const int32_t m = rows32(a);
  return (m > 0 && mxGetNumberOfElements(a) < 1) ? -1 : m;
}

// The cell at 0-based index i, or nullptr for an unset cell (MATLAB leaves
// the cells of a new cell array unset; an unset cell reads as an empty matrix).
inline const mxArray *getCell(const mxArray *cells, int32_t i) {
  return mxGetCell(cells, static_cast<mwIndex>(i));
}

// Rows of the matrix in a cell (item, from getCell), or -1 when it is not a
// real dense double matrix with at least minColumns columns (or no rows), or
// has 2^31 rows or more.  An unset cell has no rows.
inline int32_t getCellMatrixRows(const mxArray *item, size_t minColumns) {
  if (!item) return 0;
  if (!isRealDouble(item)) return -1;
  const int32_t rows = rows32(item);
  return (rows > 0 && mxGetN(item) < minColumns) ? -1 : rows;
}

// Elements of all the cells 0..count-1 together (unset cells hold none).
uint64_t cellElementTotal(const mxArray *cells, int32_t count);

// ---- node numbers

// The node numbers of a cell: the first `count` doubles of `values`, 1-based,
// truncated and shifted to 0-based (toNodeIndex).  Answers the position of
// the first one that is not a 32-bit integer or, with n >= 0, lies outside
// 0..n-1; -1 when all are good.
int32_t getNodeNumbers(const double *values, size_t count, int32_t n, std::vector<int32_t> &out);

// ---- edge lists (the edge matrix of common/graph_records)

// Rows of an edge matrix input (a real dense double matrix with at least 3
// columns, or with no rows at all), or -1 when `edges` is not one; then
// reason `badEdges` of the gateway's room is noted.
template <class Reason>
int32_t getEdgeRows(const mxArray *edges, Reason badEdges, Failure &failure);

// Reads the m rows of an edge matrix for n nodes (readEdgeRows); a row whose
// kept edge has a node outside 1..n, or a node number that is not a 32-bit
// number, notes reason `badNode`.
template <class Reason>
std::vector<WeightedEdge> getEdgeList(const mxArray *edges, int32_t m, int32_t n, Reason badNode, Failure &failure);

// ---- point sets (pairs of plane point sets, rows (x, y))

// True when `a` can be read as a point set: a dense real double matrix with
// fewer than 2^31 rows and at least 2 columns (any empty matrix with no rows
// is an empty set).  The row count goes to N.
bool getPointCount(const mxArray *a, int32_t &N);

// Point r is (x, y) = (element r of column 1, element r of column 2).
template <class Point>
std::vector<Point> getPoints(const mxArray *a, int32_t N) {
  const double *v = mxGetPr(a);
  std::vector<Point> points(static_cast<size_t>(N));
  for (int32_t r = 0; r < N; ++r) points[static_cast<size_t>(r)] = {v[r], v[static_cast<size_t>(r) + N]};
  return points;
}

// ---------------------------------------------------------------- put: kernel -> host

// A new count x 1 real double column holding convert(values[i]).
template <class T, class Convert>
mxArray *putColumn(const std::vector<T> &values, Convert convert) {
  mxArray *a = mxCreateDoubleMatrix(static_cast<mwSize>(values.size()), 1, mxREAL);
  double *out = mxGetPr(a);
  for (size_t i = 0; i < values.size(); ++i) out[i] = convert(values[i]);
  return a;
}

// A double column as it is.
inline mxArray *putColumn(const std::vector<double> &values) {
  return putColumn(values, [](double v) { return v; });
}

// 0-based node numbers as a column of 1-based doubles.
inline mxArray *putNodeNumbers(const std::vector<int32_t> &nodes) {
  return putColumn(nodes, [](int32_t v) { return static_cast<double>(v) + 1.0; });
}

// A new count x 1 cell array whose cell i is make(i).
template <class Make>
mxArray *putCellColumn(size_t count, Make make) {
  mxArray *cells = mxCreateCellMatrix(static_cast<mwSize>(count), 1);
  for (size_t i = 0; i < count; ++i) mxSetCell(cells, static_cast<mwIndex>(i), make(i));
  return cells;
}

// Outputs made before a kernel fills them, that go to the host only when the
// call succeeds: the arrays still held are destroyed when the holder goes,
// on a failure noted or on our own exception leaving the body.
template <size_t N>
class HeldOutputs {
 public:
  HeldOutputs() = default;
  HeldOutputs(const HeldOutputs &) = delete;
  HeldOutputs &operator=(const HeldOutputs &) = delete;
  ~HeldOutputs() {
    for (mxArray *a : arrays_)
      if (a) mxDestroyArray(a);
  }
  mxArray *&operator[](size_t k) { return arrays_[k]; }
  // Hands output k to the host's slot.
  void putInto(mxArray *&slot, size_t k) {
    slot = arrays_[k];
    arrays_[k] = nullptr;
  }

 private:
  mxArray *arrays_[N] = {};
};

// ---------------------------------------------------------------- templates

namespace detail {
int32_t edgeRows(const mxArray *edges);
std::vector<WeightedEdge> edgeList(const mxArray *edges, int32_t m, int32_t n, int32_t &badRow);
}  // namespace detail

template <class Reason>
int32_t getEdgeRows(const mxArray *edges, Reason badEdges, Failure &failure) {
  const int32_t m = detail::edgeRows(edges);
  if (m < 0) failure.note(badEdges, "edges must be a real double matrix with at least 3 columns");
  return m;
}

template <class Reason>
std::vector<WeightedEdge> getEdgeList(const mxArray *edges, int32_t m, int32_t n, Reason badNode, Failure &failure) {
  int32_t badRow = 0;
  std::vector<WeightedEdge> list = detail::edgeList(edges, m, n, badRow);
  if (badRow != 0) failure.note(badNode, "edge row %d has a node number outside 1..%d", badRow, n);
  return list;
}

}  // namespace hostkit

#endif

// Small converters shared by the gateways.  They sit between the host arrays
// and the kernels: input tests, size checks and index conversion happen here,
// so the kernels see only plain arrays with 32-bit sizes.
#ifndef COMMON_GATEWAY_UTIL_H
#define COMMON_GATEWAY_UTIL_H

#include "mex.h"

#include "common/graph_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace gw {

// A dense, real, double array (any shape).
inline bool isRealDouble(const mxArray *a) {
  return a && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// A dense, real array of exactly the given class.
inline bool isRealDense(const mxArray *a, mxClassID cls) {
  return a && mxGetClassID(a) == cls && !mxIsComplex(a) && !mxIsSparse(a);
}

// True when v fits a 32-bit signed size (0 <= v <= INT32_MAX).
inline bool fitsInt32(size_t v) { return v <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); }

// True when a * b fits a 32-bit signed size; the product is stored in out.
inline bool productFitsInt32(size_t a, size_t b, int32_t &out) {
  if (a != 0 && b > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / a) return false;
  out = static_cast<int32_t>(a * b);
  return true;
}

// Row count of an array as int32, or -1 when it does not fit.
inline int32_t rows32(const mxArray *a) {
  size_t m = mxGetM(a);
  return fitsInt32(m) ? static_cast<int32_t>(m) : -1;
}

// Row count of a cell array whose cells are addressed by row (0-based linear
// index < rows): -1 when `a` is not a cell array, when the count does not fit,
// or when rows exist but no column does, so that the cells would lie outside
// the array.  With rows, "no column" is "no element": the element count says
// so without mxGetN, mxGetDimensions or mxGetNumberOfDimensions, which leak a
// few bytes in Octave 7 when asked of a cell array before any of its cells.
inline int32_t cellRows(const mxArray *a) {
  if (!a || !mxIsCell(a)) return -1;
  int32_t m = rows32(a);
  return (m > 0 && mxGetNumberOfElements(a) < 1) ? -1 : m;
}

// Elements of a column read by its row count: the row count, or fewer when
// the array holds fewer elements (none for a matrix without columns).
inline size_t leadingCount(const mxArray *a) {
  size_t m = mxGetM(a), all = mxGetNumberOfElements(a);
  return all < m ? all : m;
}

// Column count of an array as int32, or -1 when it does not fit.
inline int32_t cols32(const mxArray *a) {
  size_t n = mxGetN(a);
  return fitsInt32(n) ? static_cast<int32_t>(n) : -1;
}

// How a gateway ends a call with an error, on every host.
//
// A failure is noted inside a scope that owns C++ objects and raised after the
// scope has ended, so no destructor is skipped when the host error unwinds
// (MATLAB does not promise to run them).  It holds no heap memory.  Two kinds:
//   - identified: an identifier "<Gateway>:<reason>" (or one the gateway's
//     callers know by another form) and a printf-formatted message, raised
//     with mexErrMsgIdAndTxt, the message passed as data, never as a format;
//   - plain: a message without identifier, raised with mexErrMsgTxt, for the
//     errors that callers know by their text alone.
// A later note replaces an earlier one.  A gateway whose checks are shared by
// several files names itself once, `Failure failure("edgeProduct")`, and the
// checks note reasons: setReason("tooLarge", ...) gives "edgeProduct:tooLarge".
class Failure {
 public:
  Failure() = default;
  explicit Failure(const char *gateway) : gateway_(gateway) {}

  void set(const char *id, const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
  {
    va_list ap;
    va_start(ap, format);
    setV(id, format, ap);
    va_end(ap);
  }

  // The identifier is "<gateway>:<reason>", the gateway given at construction.
  void setReason(const char *reason, const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
  {
    char id[sizeof id_];
    std::snprintf(id, sizeof id, "%s:%s", gateway_ ? gateway_ : "", reason);
    va_list ap;
    va_start(ap, format);
    setV(id, format, ap);
    va_end(ap);
  }

  void setV(const char *id, const char *format, va_list ap) {
    kind_ = Kind::identified;
    std::snprintf(id_, sizeof id_, "%s", id);
    std::vsnprintf(message_, sizeof message_, format, ap);
  }

  void setPlain(const char *message) {
    kind_ = Kind::plain;
    id_[0] = '\0';
    std::snprintf(message_, sizeof message_, "%s", message);
  }

  bool isSet() const { return kind_ != Kind::none; }
  const char *gateway() const { return gateway_; }

  // Ends the call: mexErrMsgIdAndTxt and mexErrMsgTxt do not return.
  [[noreturn]] void raise() const {
    if (kind_ == Kind::plain)
      mexErrMsgTxt(message_);
    else
      mexErrMsgIdAndTxt(id_, "%s", message_);
    std::abort();  // not reached
  }

 private:
  enum class Kind { none, identified, plain };
  const char *gateway_ = nullptr;
  Kind kind_ = Kind::none;
  char id_[128] = {0};
  char message_[512] = {0};
};

// A failure raised at once, for the checks made while the call owns no C++
// object yet.
[[noreturn]] inline void fail(const char *id, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
inline void fail(const char *id, const char *format, ...) {
  Failure failure;
  va_list ap;
  va_start(ap, format);
  failure.setV(id, format, ap);
  va_end(ap);
  failure.raise();
}

[[noreturn]] inline void failPlain(const char *message) {
  Failure failure;
  failure.setPlain(message);
  failure.raise();
}

// Rows of an edge matrix input (a real dense double matrix with at least 3
// columns, or with no rows at all), or -1 when `edges` is not one; then
// "<gateway>:badEdges" is noted in `failure`.
int32_t edgeMatrixRows(const mxArray *edges, const char *badEdgesId, Failure &failure);

// Reads the m rows of an edge matrix for n nodes (readEdgeRows); a row whose
// kept edge has a node outside 1..n, or a node number that is not a 32-bit
// number, is noted in `failure` with the identifier `badNodeId`.
std::vector<WeightedEdge> readEdgeList(const mxArray *edges, int32_t m, int32_t n, const char *badNodeId,
                                      Failure &failure);

}  // namespace gw

#endif

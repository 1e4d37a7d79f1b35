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

// Row count of a cell array whose cells are addressed by row (0-based linear
// index < rows): -1 when `a` is not a cell array, when the count does not fit,
// or when rows exist but no column does, so that the cells would lie outside
// the array.
inline int32_t cellRows(const mxArray *a);

// Row count of an array as int32, or -1 when it does not fit.
inline int32_t rows32(const mxArray *a) {
  size_t m = mxGetM(a);
  return fitsInt32(m) ? static_cast<int32_t>(m) : -1;
}

inline int32_t cellRows(const mxArray *a) {
  if (!a || !mxIsCell(a)) return -1;
  int32_t m = rows32(a);
  return (m > 0 && mxGetN(a) < 1) ? -1 : m;
}

// Column count of an array as int32, or -1 when it does not fit.
inline int32_t cols32(const mxArray *a) {
  size_t n = mxGetN(a);
  return fitsInt32(n) ? static_cast<int32_t>(n) : -1;
}

// True when `count` items of `size` bytes fit in the machine's physical
// memory.  Gateways check working sets sized by an input value with it, so
// an absurd size gets an error instead of an allocation that the system may
// grant lazily and then kill the host process for touching.
bool fitsInMemory(size_t count, size_t size);

// Ends the call with an identified error; the message is passed as data, never as a format.
[[noreturn]] inline void fail(const char *id, const char *message) {
  mexErrMsgIdAndTxt(id, "%s", message);
  std::abort();  // not reached: mexErrMsgIdAndTxt does not return
}

// A failure noted inside a scope that owns C++ objects and raised after the
// scope has ended, so no destructor is skipped when the host error unwinds
// (MATLAB does not promise to run them).  Holds no heap memory.
class Failure {
 public:
  void set(const char *id, const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
  {
    id_ = id;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message_, sizeof message_, format, ap);
    va_end(ap);
  }
  bool isSet() const { return id_ != nullptr; }
  [[noreturn]] void raise() const { fail(id_, message_); }

 private:
  const char *id_ = nullptr;
  char message_[512] = {0};
};

// Rows of an edge matrix input (a real dense double matrix with at least 3
// columns, or with no rows at all), or -1 when `edges` is not one; then
// "<gateway>:badEdges" is noted in `failure`.
int32_t edgeMatrixRows(const mxArray *edges, const char *badEdgesId, Failure &failure);

// Reads the m rows of an edge matrix for n nodes (readEdgeRows); a row whose
// kept edge has a node outside 1..n, or a node number that is not a 32-bit
// number, is noted in `failure` with the identifier `badNodeId`.
std::vector<WeightedEdge> getEdgeRows(const mxArray *edges, int32_t m, int32_t n, const char *badNodeId,
                                      Failure &failure);

}  // namespace gw

#endif

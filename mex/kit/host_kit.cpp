/*
 * Composes failure texts in fixed buffers and reads host arrays into plain views with 32-bit
 * sizes. The note methods format at once, so their arguments need not outlive the call, and raise
 * later hands the stored text to the host. Readers that can refuse an input answer with false, -1
 * or a position instead of noting a failure, which leaves the wording to the caller.
 */
#include "kit/host_kit.h"

#include <cstdio>
#include <cstdlib>

namespace hostkit {

// Both buffers have fixed sizes, so a long identifier or message is cut short, not overrun. ap is
// used up here; the caller ends it.
void Failure::noteV(bool reason, const char *word, const char *format, va_list ap) {
  kind_ = Kind::identified;
  if (reason)
    std::snprintf(id_, sizeof id_, "%s:%s", gateway_, word);
  else
    std::snprintf(id_, sizeof id_, "%s", word);
  std::vsnprintf(message_, sizeof message_, format, ap);
}

void Failure::noteReason(const char *word, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  noteV(true, word, format, ap);
  va_end(ap);
}

void Failure::noteIdentifier(const char *identifier, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  noteV(false, identifier, format, ap);
  va_end(ap);
}

void Failure::noteAssertion(const char *expression, int line, const char *file) {
  const char *base = file;
  for (const char *p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  noteIdentifier("MATLAB:error", "!! Assert '%s' failed on line %d in file '%s'\n", expression, line, base);
}

void Failure::notePlain(const char *message) {
  kind_ = Kind::plain;
  id_[0] = '\0';
  std::snprintf(message_, sizeof message_, "%s", message);
}

// The message goes to the host as data, never as a format.
void Failure::raise() const {
  if (kind_ == Kind::plain)
    mexErrMsgTxt(message_);
  else
    mexErrMsgIdAndTxt(id_, "%s", message_);
  std::abort();  // not reached
}

void warn(const char *gateway, const char *word, const char *message) {
  char id[128];
  std::snprintf(id, sizeof id, "%s:%s", gateway, word);
  mexWarnMsgIdAndTxt(id, "%s", message);
}

bool getDense(const mxArray *a, DenseView &out) {
  out.rows = rows32(a);
  out.cols = cols32(a);
  if (out.rows < 0 || out.cols < 0 || !productFitsInt32(out.rows, out.cols)) return false;
  out.data = mxGetPr(a);
  return true;
}

bool getSparse(const mxArray *a, SparseView &out) {
  out.rows = rows32(a);
  out.cols = cols32(a);
  if (out.rows < 0 || out.cols < 0) return false;
  out.jc = mxGetJc(a);
  out.ir = mxGetIr(a);
  // jc has cols + 1 entries, the last being the total. It can be read only after negative sizes
  // are ruled out, since cols is the index.
  if (!fitsInt32(out.jc[out.cols])) return false;
  out.entries = static_cast<int32_t>(out.jc[out.cols]);
  out.pr = mxGetPr(a);
  out.pi = mxIsComplex(a) ? mxGetPi(a) : nullptr;
  return true;
}

uint64_t cellElementTotal(const mxArray *cells, int32_t count) {
  uint64_t total = 0;
  for (int32_t k = 0; k < count; ++k)
    if (const mxArray *cell = getCell(cells, k)) total += mxGetNumberOfElements(cell);
  return total;
}

int32_t getNodeNumbers(const double *values, size_t count, int32_t n, std::vector<int32_t> &out) {
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int32_t u;
    // A negative n skips the range test. On a refusal out keeps its full size with only the
    // entries before i written, and count must fit 32 bits for i to be returned intact.
    if (!toNodeIndex(values[i], u) || (n >= 0 && (u < 0 || u >= n))) return static_cast<int32_t>(i);
    out[i] = u;
  }
  return -1;
}

bool getPointCount(const mxArray *a, int32_t &N) {
  if (!isRealDouble(a)) return false;
  N = rows32(a);
  // A row count too large for 32 bits leaves N at -1 and fails both tests.
  return N == 0 || (N > 0 && mxGetN(a) >= 2);
}

namespace detail {

int32_t edgeRows(const mxArray *edges) {
  const int32_t m = isRealDouble(edges) ? rows32(edges) : -1;
  return (m < 0 || (m > 0 && mxGetN(edges) < 3)) ? -1 : m;
}

std::vector<WeightedEdge> edgeList(const mxArray *edges, int32_t m, int32_t n, int32_t &badRow) {
  badRow = 0;
  return readEdgeRows(mxGetPr(edges), m, n, &badRow);
}

}  // namespace detail

}  // namespace hostkit

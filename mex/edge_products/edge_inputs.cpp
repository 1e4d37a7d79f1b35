/*
 * Reads the host arrays of an edge-product call into plain 32-bit arrays and runs the masked,
 * weighted and trace forms from the first check to the output. A helper that refuses its input
 * notes the failure and answers false, and runMasked then stops, so later steps can rely on what
 * earlier ones established. The byte count that getCoded raises for the pair list is carried into
 * the request for the output and maps, which are admitted before they are allocated.
 */
#include "edge_products/edge_inputs.h"

#include <cmath>
#include <cstdio>

namespace edge_inputs {

using R = EdgeProductReason;

bool haveInputs(int nrhs, int needed, const char *names, hostkit::Failure &failure) {
  if (nrhs >= needed) return true;
  failure.note(R::inputCount, "%s needs %d inputs (%s)", failure.gateway(), needed, names);
  return false;
}

bool isRealFullDouble(const mxArray *a, const char *name, hostkit::Failure &failure) {
  if (hostkit::isRealDouble(a)) return true;
  failure.note(R::notDouble, "%s must be a real, full double array", name);
  return false;
}

bool getDense(const mxArray *a, const char *name, hostkit::DenseView &out, hostkit::Failure &failure) {
  if (hostkit::getDense(a, out)) return true;
  failure.note(R::tooLarge, "%s has more than 2^31-1 elements", name);
  return false;
}

bool getCoded(const mxArray *a, const char *name, int32_t identitySize, CodedInput &out, uint64_t &held,
              hostkit::Failure &failure) {
  const size_t columns = mxGetN(a);
  if (columns > 0 && mxGetM(a) < 2) {
    failure.note(R::badShape, "%s must have 2 rows (positions, then the size) or no columns", name);
    return false;
  }
  if (columns > 2147483648u) {  // the pair count, columns - 1, must fit 32 bits
    failure.note(R::tooLarge, "%s lists more than 2^31-1 positions", name);
    return false;
  }
  // Widened to signed 64 bits before the subtraction, so no columns gives -1, which selects the
  // identity pattern. Four columns give 3: three positions, then the size column.
  int32_t count = static_cast<int32_t>(static_cast<int64_t>(columns) - 1);
  // The pair list: one pair per listed one, or per row of the identity.
  const uint64_t listed = count < 0 ? static_cast<uint64_t>(identitySize > 0 ? identitySize : 0)
                                    : static_cast<uint64_t>(count);
  held = memory_admission::sumOf(held, memory_admission::bytesOf(listed, sizeof(IndexPair)));
  char what[64];
  std::snprintf(what, sizeof what, "the position list of %s", name);
  // Admission comes before indDou2Int builds the list; held already includes the new bytes, so the
  // caller's next request counts them too.
  if (!hostkit::admitWorkingSet(held, what, failure)) return false;
  out.data = mxGetPr(a);
  out.pairs = indDou2Int(out.data, count, identitySize, out.rows, out.cols);
  return true;
}

namespace {

// A value as Octave and MATLAB print it: Inf, -Inf and NaN rather than C's inf and nan.
struct ValueText {
  char text[32];
  explicit ValueText(double v) {
    if (v != v)
      std::snprintf(text, sizeof text, "NaN");
    else if (std::isinf(v))
      std::snprintf(text, sizeof text, v > 0 ? "Inf" : "-Inf");
    else
      std::snprintf(text, sizeof text, "%g", v);
  }
};

}  // namespace

bool positionsInside(const CodedInput &in, const char *name, hostkit::Failure &failure) {
  int32_t k = firstPairOutside(in.pairs, in.rows, in.cols);
  if (k < 0) return true;
  // k is 0-based: k = 2 reads elements 4 and 5 and is reported as column 3. It is widened first
  // because 2 * k may pass 32 bits.
  ValueText row(in.data[2 * static_cast<size_t>(k)]), col(in.data[2 * static_cast<size_t>(k) + 1]);
  failure.note(R::positionOutOfRange, "%s column %d holds position (%s, %s), outside its %d x %d size", name, k + 1,
              row.text, col.text, in.rows, in.cols);
  return false;
}

namespace {

// Notes "<gateway>:assignmentOutOfRange" for the first value of g (or h) that
// is not a number or beyond the rows (columns) of X.
bool getAssignment(const mxArray *a, const char *name, int32_t count, int32_t limit, const char *limitName,
                    std::vector<int32_t> &out, hostkit::Failure &failure) {
  const double *v = mxGetPr(a);
  int32_t bad = assignedIndices(v, count, limit, out);
  if (bad < 0) return true;
  // Values below 1 are legal and mean an empty row or column, so a refused value that is not NaN
  // is too large: with 5 rows in X, g(3) = 7 is reported as exceeding 5.
  if (v[bad] != v[bad])
    failure.note(R::assignmentOutOfRange, "%s(%d) is NaN", name, bad + 1);
  else
    failure.note(R::assignmentOutOfRange, "%s(%d) = %s exceeds the %d %s of X", name, bad + 1, ValueText(v[bad]).text,
                limit, limitName);
  return false;
}

}  // namespace

void runMasked(MaskedForm form, mxArray *plhs[], int nrhs, const mxArray *prhs[], hostkit::Failure &failure) {
  const bool weighted = form != MaskedForm::masked;
  if (!haveInputs(nrhs, weighted ? 5 : 4, weighted ? "g, X, h, S, Q" : "g, X, h, S", failure)) return;
  static const char *const names[] = {"g", "X", "h", "S", "Q"};
  for (int k = 0; k < (weighted ? 5 : 4); ++k)
    if (!isRealFullDouble(prhs[k], names[k], failure)) return;
  const mxArray *gIn = prhs[0], *hIn = prhs[2];

  hostkit::DenseView x;
  if (!getDense(prhs[1], "X", x, failure)) return;
  const int32_t m = hostkit::rows32(gIn), n = hostkit::cols32(hIn);
  if (m < 0 || n < 0) return failure.note(R::tooLarge, "g or h has more than 2^31-1 values");
  // The loop reads the first m values of g and the first n values of h.
  if (m > 0 && mxGetN(gIn) == 0) return failure.note(R::badShape, "g has %d rows but no values", m);
  if (n > 0 && mxGetM(hIn) == 0) return failure.note(R::badShape, "h has %d columns but no values", n);

  CodedInput s;
  uint64_t held = 0;
  if (!getCoded(prhs[3], "S", x.cols, s, held, failure)) return;
  // Without columns, S is x.cols square: for a 4 x 3 X, g then needs 3 rows and h 3 columns. Once
  // this holds, a position inside S is also inside the output and, after its own check, Q.
  if (s.rows != m || s.cols != n) return failure.notePlain(messageOf(R::incorrectDimension));
  if (!productFitsInt32(m, n))
    return failure.note(R::tooLarge, "the %d x %d output has more than 2^31-1 elements", m, n);
  if (!positionsInside(s, "S", failure)) return;
  // Compared as size_t, so a Q too large for 32 bits is refused rather than narrowed to a size
  // that seems to match.
  if (weighted && (mxGetM(prhs[4]) != static_cast<size_t>(m) || mxGetN(prhs[4]) != static_cast<size_t>(n)))
    return failure.note(R::weightSize, "Q must be %d x %d, the size of the masked product", m, n);

  // The output (one value for the trace) and the row and column maps of g and h.
  WorkingSet need;
  // bytesOf(m, n) serves here as the element count m * n, then scaled by the size of a double: 3 x
  // 4 asks for 96 bytes, plus 28 for the 3 + 4 map entries, on top of held.
  need.add(held).add(form == MaskedForm::trace ? 1 : memory_admission::bytesOf(m, n), sizeof(double));
  need.add(static_cast<uint64_t>(m) + static_cast<uint64_t>(n), sizeof(int32_t));
  if (!hostkit::admitWorkingSet(need.bytes(), "the masked product", failure)) return;
  std::vector<int32_t> rowOfX, colOfX;
  if (!getAssignment(gIn, "g", m, x.rows, "rows", rowOfX, failure)) return;
  if (!getAssignment(hIn, "h", n, x.cols, "columns", colOfX, failure)) return;

  // The operands borrow pointers into X, s, Q and both maps, so these must stay alive and
  // unresized until maskedProduct returns.
  MaskedOperands in;
  in.x = x.data;
  in.xRows = x.rows;
  in.rowOfX = rowOfX.data();
  in.colOfX = colOfX.data();
  in.pattern = s.pairs.data();
  in.patternCount = static_cast<int32_t>(s.pairs.size());
  in.q = weighted ? mxGetPr(prhs[4]) : nullptr;
  in.outRows = m;
  // Created after the last check, so no noted failure leaves an array behind. mxCreateDoubleMatrix
  // fills with zeros, so positions the kernel does not write stay 0.
  mxArray *y = form == MaskedForm::trace ? mxCreateDoubleMatrix(1, 1, mxREAL) : mxCreateDoubleMatrix(m, n, mxREAL);
  InterruptPoll interrupt = hostkit::hostInterrupt();
  maskedProduct(form, in, mxGetPr(y), interrupt);
  plhs[0] = y;
}

}  // namespace edge_inputs

// Y = diagSandwich(A, d1, d2)
//
// Y = diag(d1) * A * diag(d2) for a sparse double matrix A (real or complex)
// and dense factor vectors, without forming the diagonal matrices.  Y has A's
// size, capacity and structure; an empty factor means no scaling on its side.
#include "mex.h"

#include "kit/gateway_util.h"
#include "kit/host_services.h"
#include "sparse_products/diagonal_scaling.h"

#include <algorithm>
#include <cstdint>

namespace {

// Length of a factor vector: the larger of its two dimensions, read in
// storage order.  A factor without elements (0 x k or k x 0) has length 0 and
// means no scaling: its larger dimension would otherwise send the loop past
// the end of its data.
size_t factorLength(const mxArray *d) {
  return mxGetNumberOfElements(d) == 0 ? 0 : std::max(mxGetM(d), mxGetN(d));
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 3) gw::failPlain("Three input arguments required");
  if (nlhs > 1) gw::failPlain("Too many output arguments.");
  const mxArray *A = prhs[0], *D1 = prhs[1], *D2 = prhs[2];
  if (!mxIsSparse(A)) gw::failPlain("Input argument #1 must be of type sparse");
  if (mxIsSparse(D1) || mxIsSparse(D2)) gw::failPlain("Input argument #2 & #3 must be of type full");
  const size_t m = mxGetM(A), n = mxGetN(A), r = factorLength(D1), c = factorLength(D2);
  if (r > 0 && r != m) gw::failPlain("Row multiplication dimension mismatch.");
  if (c > 0 && c != n) gw::failPlain("Column multiplication dimension mismatch.");
  // The factors and A's values are read as doubles: anything else would be
  // read past its end.
  if (!mxIsDouble(A)) gw::fail("diagSandwich:notDouble", "Input argument #1 must be a sparse double matrix.");
  if ((r > 0 && !mxIsDouble(D1)) || (c > 0 && !mxIsDouble(D2)))
    gw::fail("diagSandwich:factorNotDouble", "Input arguments #2 and #3 must be double.");
  if (!gw::fitsInt32(m) || !gw::fitsInt32(n) || !gw::fitsInt32(static_cast<size_t>(mxGetJc(A)[n])))
    gw::fail("diagSandwich:tooLarge", "Input argument #1 must have fewer than 2^31 rows, columns and entries.");

  const bool complex = mxIsComplex(A);
  mxArray *Y = mxCreateSparse(m, n, mxGetNzmax(A), complex ? mxCOMPLEX : mxREAL);
  if (!Y) gw::failPlain("Not enough space for the output matrix.");
  CscView<mwIndex> a{static_cast<int32_t>(n), mxGetJc(A), mxGetIr(A), mxGetPr(A), complex ? mxGetPi(A) : nullptr};
  CscOut<mwIndex> y{mxGetJc(Y), mxGetIr(Y), mxGetPr(Y), complex ? mxGetPi(Y) : nullptr};
  InterruptPoll interrupt = gw::hostInterrupt();
  bool interrupted = false;
  try {
    scaleByDiagonals(a, r > 0 ? mxGetPr(D1) : nullptr, c > 0 ? mxGetPr(D2) : nullptr, y, interrupt);
  } catch (const Interrupted &) {
    interrupted = true;
  }
  if (interrupted) gw::fail("diagSandwich:interrupted", "%s", gw::kInterruptedMessage);
  plhs[0] = Y;
}

// [balanced, history] = sinkhorn_balance(A, tol, maxIter)
//
// Scales the rows and then the columns of the full matrix A to unit sums,
// again and again, until one iteration changes the matrix by less than tol
// (Frobenius norm) or maxIter iterations have run.  A may be logical, double,
// single, uint8, uint16, int32 or uint32; a sparse A or one of another class
// fails the assertion facility's check ("MATLAB:error").
#include "mex.h"

#include "bistochastic/Matrix.h"
#include "bistochastic/sinkhorn.h"
#include "kit/gateway_util.h"
#include "kit/host_services.h"

#include <algorithm>
#include <new>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 3) gw::fail("sinkhorn_balance:inputCount", "sinkhorn_balance needs three inputs: A, tol, maxIter");
  const mxArray *A = prhs[0];
  assertConvertible(A);
  if (mxIsComplex(A)) gw::fail("sinkhorn_balance:complexInput", "A must be real");
  const size_t m = mxGetM(A), n = mxGetN(A);
  int32_t count = 0;
  if (!gw::fitsInt32(m) || !gw::fitsInt32(n) || !gw::productFitsInt32(m, n, count))
    gw::fail("sinkhorn_balance:tooLarge", "A has more than 2^31-1 elements");
  for (int k = 1; k <= 2; ++k)
    if (!(mxIsNumeric(prhs[k]) || mxIsLogical(prhs[k])) || mxIsEmpty(prhs[k]))
      gw::fail("sinkhorn_balance:badScalar", k == 1 ? "tol must be a numeric scalar" : "maxIter must be a numeric scalar");
  const double tol = mxGetScalar(prhs[1]);
  const int32_t cap = iterationCap(mxGetScalar(prhs[2]));

  // The balancing runs in the output itself: working memory is the output
  // plus O(rows).
  mwSize dims[2] = {static_cast<mwSize>(m), static_cast<mwSize>(n)};
  mxArray *balanced = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
  readAsDoubles(A, mxGetPr(balanced));

  gw::Failure failure;
  InterruptPoll interrupt = gw::hostInterrupt();
  try {
    std::vector<double> history =
        sinkhornBalance(mxGetPr(balanced), static_cast<int32_t>(m), static_cast<int32_t>(n), tol, cap, interrupt);
    plhs[0] = balanced;
    if (nlhs >= 2) {
      mwSize hdims[2] = {static_cast<mwSize>(history.size()), 1};
      plhs[1] = mxCreateNumericArray(2, hdims, mxDOUBLE_CLASS, mxREAL);
      std::copy(history.begin(), history.end(), mxGetPr(plhs[1]));
    }
  } catch (const std::bad_alloc &) {
    failure.set("sinkhorn_balance:outOfMemory", "not enough memory for the balancing scratch and history");
  } catch (const Interrupted &) {
    failure.set("sinkhorn_balance:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

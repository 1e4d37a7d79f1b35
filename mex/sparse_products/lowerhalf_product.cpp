// y = lowerhalf_product(x, W)
//
// y = S x for the symmetric matrix S of which the sparse n x n matrix W holds
// one triangle (normally the lower one with the diagonal); x is a dense real
// double vector of at least n elements, y is n x 1.  Inputs after the second
// are ignored.
#include "mex.h"

#include "kit/gateway_util.h"
#include "kit/host_services.h"
#include "sparse_products/symmetric_product.h"

#include <cstdint>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs < 2) gw::fail("lowerhalf_product:wrongNumInputs", "Two inputs required: x and W.");
  const mxArray *x = prhs[0], *W = prhs[1];
  if (!mxIsSparse(W) || !mxIsDouble(W) || mxIsComplex(W))
    gw::fail("lowerhalf_product:badMatrix", "W must be a real sparse double matrix.");
  if (mxGetM(W) != mxGetN(W)) gw::fail("lowerhalf_product:notSquare", "W must be square.");
  const int32_t n = gw::rows32(W);
  if (n < 0 || !gw::fitsInt32(static_cast<size_t>(mxGetJc(W)[n])))
    gw::fail("lowerhalf_product:tooLarge", "W must have fewer than 2^31 rows and stored entries.");
  if (!gw::isRealDouble(x)) gw::fail("lowerhalf_product:badVector", "x must be a real full double vector.");
  if (mxGetNumberOfElements(x) < static_cast<size_t>(n))
    gw::fail("lowerhalf_product:shortVector", "x must have at least as many elements as W has rows.");

  mxArray *y = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
  InterruptPoll interrupt = gw::hostInterrupt();
  bool interrupted = false;
  try {
    CSRsymm_VecMult_CAB_double_tril(n, mxGetPr(W), mxGetIr(W), mxGetJc(W), mxGetPr(x), mxGetPr(y), interrupt);
  } catch (const Interrupted &) {
    interrupted = true;
  }
  if (interrupted) gw::fail("lowerhalf_product:interrupted", "%s", gw::kInterruptedMessage);
  plhs[0] = y;
}

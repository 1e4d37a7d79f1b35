// y = lowerhalf_product(x, W)
//
// y = S x for the symmetric matrix S of which the sparse n x n matrix W holds
// one triangle (normally the lower one with the diagonal); x is a dense real
// double vector of at least n elements, y is n x 1.  Inputs after the second
// are ignored.
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "sparse_products/sparse_products_status.h"
#include "sparse_products/symmetric_product.h"

#include <cstdint>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  using R = SparseProductReason;
  hostkit::runGateway("lowerhalf_product", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    if (nrhs < 2) return failure.note(R::wrongNumInputs);
    const mxArray *x = prhs[0], *W = prhs[1];
    if (!mxIsSparse(W) || !mxIsDouble(W) || mxIsComplex(W)) return failure.note(R::badMatrix);
    if (mxGetM(W) != mxGetN(W)) return failure.note(R::notSquare);
    hostkit::SparseView w;
    if (!hostkit::getSparse(W, w))
      return failure.note(R::tooLarge, "W must have fewer than 2^31 rows and stored entries.");
    const int32_t n = w.rows;
    if (!hostkit::isRealDouble(x)) return failure.note(R::badVector);
    if (mxGetNumberOfElements(x) < static_cast<size_t>(n)) return failure.note(R::shortVector);

    // The output and the product's row-pair copy.
    WorkingSet need = symmetricProductScratch(n);
    need.add(static_cast<uint64_t>(n), sizeof(double));
    if (!hostkit::admitWorkingSet(need.bytes(), "the product of this size", failure)) return;
    mxArray *y = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
    InterruptPoll interrupt = hostkit::hostInterrupt();
    CSRsymm_VecMult_CAB_double_tril(n, w.pr, w.ir, w.jc, mxGetPr(x), mxGetPr(y), interrupt);
    plhs[0] = y;
  });
}

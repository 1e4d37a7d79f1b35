// Y = edgeProduct(G, X, H)
//
// Y = G * X * H for a dense X and 0/1 matrices G and H given index-coded
// (2 x (K+1) doubles: the 1-based positions of the ones, then the size; no
// columns codes the identity).  Sizes that do not match end the call with
// "incorrect dimension".
#include "mex.h"

#include "kit/gateway_util.h"
#include "edge_products/edge_gateway.h"

#include <new>

namespace {

using namespace edgegw;

void run(mxArray *plhs[], int nrhs, const mxArray *prhs[], gw::Failure &failure) {
  if (!haveInputs(nrhs, 3, "G, X, H", failure)) return;
  if (!isRealFullDouble(prhs[0], "G", failure) || !isRealFullDouble(prhs[1], "X", failure) ||
      !isRealFullDouble(prhs[2], "H", failure))
    return;
  DenseInput x;
  if (!readDense(prhs[1], "X", x, failure)) return;
  CodedInput g, h;
  if (!readCoded(prhs[0], "G", x.rows, g, failure) || !readCoded(prhs[2], "H", x.cols, h, failure)) return;
  if (g.cols != x.rows || h.rows != x.cols) return failure.setPlain(kIncorrectDimension);
  if (g.rows < 0 || h.cols < 0)
    return failure.setReason("badSize", "the row count of G and the column count of H must be from 0 to 2^31-1");
  int32_t outCount = 0;
  if (!gw::productFitsInt32(static_cast<size_t>(g.rows), static_cast<size_t>(h.cols), outCount))
    return failure.setReason("tooLarge", "the %d x %d output has more than 2^31-1 elements", g.rows, h.cols);
  if (!positionsInside(g, "G", failure) || !positionsInside(h, "H", failure)) return;

  mxArray *y = mxCreateDoubleMatrix(g.rows, h.cols, mxREAL);
  InterruptPoll interrupt = gw::hostInterrupt();
  codedProduct(g.pairs, g.rows, x.data, x.rows, h.pairs, h.cols, mxGetPr(y), interrupt);
  plhs[0] = y;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  gw::Failure failure("edgeProduct");
  try {
    run(plhs, nrhs, prhs, failure);
  } catch (const std::bad_alloc &) {
    failure.setReason("outOfMemory", "not enough memory for the position lists");
  } catch (const Interrupted &) {
    failure.setReason("interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

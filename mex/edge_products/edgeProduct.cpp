// Y = edgeProduct(G, X, H)
//
// Y = G * X * H for a dense X and 0/1 matrices G and H given index-coded
// (2 x (K+1) doubles: the 1-based positions of the ones, then the size; no
// columns codes the identity).  Sizes that do not match end the call with
// "incorrect dimension".
#include "mex.h"

#include "edge_products/edge_inputs.h"

namespace {

using namespace edge_inputs;
using R = EdgeProductReason;

void run(mxArray *plhs[], int nrhs, const mxArray *prhs[], hostkit::Failure &failure) {
  if (!haveInputs(nrhs, 3, "G, X, H", failure)) return;
  if (!isRealFullDouble(prhs[0], "G", failure) || !isRealFullDouble(prhs[1], "X", failure) ||
      !isRealFullDouble(prhs[2], "H", failure))
    return;
  hostkit::DenseView x;
  if (!getDense(prhs[1], "X", x, failure)) return;
  CodedInput g, h;
  uint64_t held = 0;  // the pair lists
  if (!getCoded(prhs[0], "G", x.rows, g, held, failure) || !getCoded(prhs[2], "H", x.cols, h, held, failure)) return;
  if (g.cols != x.rows || h.rows != x.cols) return failure.notePlain(messageOf(R::incorrectDimension));
  if (g.rows < 0 || h.cols < 0) return failure.note(R::badSize);
  if (!productFitsInt32(g.rows, h.cols))
    return failure.note(R::tooLarge, "the %d x %d output has more than 2^31-1 elements", g.rows, h.cols);
  if (!positionsInside(g, "G", failure) || !positionsInside(h, "H", failure)) return;

  // The output and the product's grouped lists, beside the pair lists.
  WorkingSet need = codedProductScratch(g.pairs.size(), g.rows, h.pairs.size(), h.cols);
  need.add(held).add(memory_admission::bytesOf(g.rows, h.cols), sizeof(double));
  if (!hostkit::admitWorkingSet(need.bytes(), "the product", failure)) return;
  mxArray *y = mxCreateDoubleMatrix(g.rows, h.cols, mxREAL);
  InterruptPoll interrupt = hostkit::hostInterrupt();
  codedProduct(g.pairs, g.rows, x.data, x.rows, h.pairs, h.cols, mxGetPr(y), interrupt);
  plhs[0] = y;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  hostkit::runGateway("edgeProduct", messageOf(R::outOfMemory),
                      [&](hostkit::Failure &failure) { run(plhs, nrhs, prhs, failure); });
}

// s = edgeProductMaskedTrace(g, X, h, S, Q)
//
// s = the sum over the listed ones (i,j) of S of Q(i,j) * (G*X*H)(i,j),
// where row i of G selects row g(i) of X and column j of H column h(j) (a
// value below 1: an empty row or column).  S is index-coded; with no columns
// it is the identity pattern of X's column count.
#include "mex.h"

#include "edge_products/edge_inputs.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  hostkit::runGateway("edgeProductMaskedTrace", "not enough memory for the pattern list", [&](hostkit::Failure &failure) {
    edge_inputs::runMasked(MaskedForm::trace, plhs, nrhs, prhs, failure);
  });
}

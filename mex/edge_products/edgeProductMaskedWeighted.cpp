// Y = edgeProductMaskedWeighted(g, X, h, S, Q)
//
// Y(i,j) = (G*X*H)(i,j) * Q(i,j) at the listed ones (i,j) of S, 0 elsewhere,
// where row i of G selects row g(i) of X and column j of H column h(j) (a
// value below 1: an empty row or column).  S is index-coded; with no columns
// it is the identity pattern of X's column count.
#include "mex.h"

#include "edge_products/edge_inputs.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  hostkit::runGateway("edgeProductMaskedWeighted", "not enough memory for the pattern list", [&](hostkit::Failure &failure) {
    edge_inputs::runMasked(MaskedForm::weighted, plhs, nrhs, prhs, failure);
  });
}

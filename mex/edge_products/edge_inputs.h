// The inputs of the four edge-product gateways, read with the host kit: the
// checks in their order, the index-coded matrices and the assignments g, h.
#ifndef EDGE_PRODUCTS_EDGE_INPUTS_H
#define EDGE_PRODUCTS_EDGE_INPUTS_H

#include "mex.h"

#include "edge_products/edge_product.h"
#include "edge_products/edge_products_status.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

#include <cstddef>
#include <cstdint>

namespace edge_inputs {

// The checks note their failures as "<gateway>:<reason>" (EdgeProductReason)
// in the call's hostkit::Failure; sizes that do not match are the plain
// failure "incorrect dimension" (messageOf(EdgeProductReason::incorrectDimension)).

// Notes "<gateway>:inputCount" unless at least `needed` inputs arrived;
// `names` lists them, as in "G, X, H".
bool haveInputs(int nrhs, int needed, const char *names, hostkit::Failure &failure);

// Notes "<gateway>:notDouble" unless `a` is a real, full double array.
bool isRealFullDouble(const mxArray *a, const char *name, hostkit::Failure &failure);

// X as the kernels see it (hostkit::getDense); notes "<gateway>:tooLarge" when
// its sizes or their product do not fit 32 bits.
bool getDense(const mxArray *a, const char *name, hostkit::DenseView &out, hostkit::Failure &failure);

// An index-coded input converted to its pair list (identity of identitySize
// when the array has no columns).  The list is admitted first, on top of the
// `held` bytes of working memory the call already has; held grows by it.  Notes "<gateway>:badShape" for an array
// with columns but fewer than 2 rows (its size column could not be read).
struct CodedInput {
  const double *data = nullptr;  // the coded values, for messages
  std::vector<IndexPair> pairs;
  int32_t rows = 0, cols = 0;
};
bool getCoded(const mxArray *a, const char *name, int32_t identitySize, CodedInput &out, uint64_t &held,
              hostkit::Failure &failure);

// Notes "<gateway>:positionOutOfRange" when a listed one lies outside the
// coded matrix's own rows x cols.
bool positionsInside(const CodedInput &in, const char *name, hostkit::Failure &failure);

// The masked, weighted and trace gateways: inputs g, X, h, S (and Q), the
// checks in their order, the shared loop and the output.
void runMasked(MaskedForm form, mxArray *plhs[], int nrhs, const mxArray *prhs[], hostkit::Failure &failure);

}  // namespace edge_inputs

#endif

// Input reading and failure reporting shared by the four edge-product gateways.
#ifndef EDGE_PRODUCTS_EDGE_GATEWAY_H
#define EDGE_PRODUCTS_EDGE_GATEWAY_H

#include "mex.h"

#include "kit/gateway_util.h"
#include "kit/host_services.h"
#include "edge_products/edge_product.h"

#include <cstddef>
#include <cstdint>

namespace edgegw {

// The checks note their failures as "<gateway>:<reason>" in a gw::Failure
// that names the gateway; sizes that do not match are the plain failure
// "incorrect dimension" (kIncorrectDimension).
constexpr const char *kIncorrectDimension = "incorrect dimension";

// Notes "<gateway>:inputCount" unless at least `needed` inputs arrived;
// `names` lists them, as in "G, X, H".
bool haveInputs(int nrhs, int needed, const char *names, gw::Failure &failure);

// Notes "<gateway>:notDouble" unless `a` is a real, full double array.
bool isRealFullDouble(const mxArray *a, const char *name, gw::Failure &failure);

// X as the kernels see it: data and 32-bit sizes whose product fits 32 bits.
struct DenseInput {
  const double *data = nullptr;
  int32_t rows = 0, cols = 0;
};
bool readDense(const mxArray *a, const char *name, DenseInput &out, gw::Failure &failure);

// An index-coded input converted to its pair list (identity of identitySize
// when the array has no columns).  Notes "<gateway>:badShape" for an array
// with columns but fewer than 2 rows (its size column could not be read).
struct CodedInput {
  const double *data = nullptr;  // the coded values, for messages
  std::vector<IndexPair> pairs;
  int32_t rows = 0, cols = 0;
};
bool readCoded(const mxArray *a, const char *name, int32_t identitySize, CodedInput &out,
               gw::Failure &failure);

// Notes "<gateway>:positionOutOfRange" when a listed one lies outside the
// coded matrix's own rows x cols.
bool positionsInside(const CodedInput &in, const char *name, gw::Failure &failure);

// The masked, weighted and trace gateways: inputs g, X, h, S (and Q), the
// checks in their order, the shared loop and the output.
void runMasked(MaskedForm form, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
               gw::Failure &failure);

}  // namespace edgegw

#endif

// Input reading and failure reporting shared by the four edge-product gateways.
#ifndef EDGE_PRODUCTS_EDGE_GATEWAY_H
#define EDGE_PRODUCTS_EDGE_GATEWAY_H

#include "mex.h"

#include "edge_products/edge_product.h"

#include <cstddef>
#include <cstdint>

namespace edgegw {

// A failure noted while scratch is alive and raised after its scope has ended:
// either the sizes-do-not-match failure, reported as "incorrect dimension"
// without an identifier, or "<gateway>:<reason>" with its own message.
class CallFailure {
 public:
  explicit CallFailure(const char *gateway) : gateway_(gateway) {}
  void dimension() { dimension_ = true; }
  void set(const char *reason, const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  bool isSet() const { return dimension_ || id_[0] != '\0'; }
  [[noreturn]] void raise() const;
  const char *gateway() const { return gateway_; }

 private:
  const char *gateway_;
  bool dimension_ = false;
  char id_[96] = {0};
  char message_[512] = {0};
};

// Notes "<gateway>:inputCount" unless at least `needed` inputs arrived;
// `names` lists them, as in "G, X, H".
bool haveInputs(int nrhs, int needed, const char *names, CallFailure &failure);

// Notes "<gateway>:notDouble" unless `a` is a real, full double array.
bool isRealFullDouble(const mxArray *a, const char *name, CallFailure &failure);

// X as the kernels see it: data and 32-bit sizes whose product fits 32 bits.
struct DenseInput {
  const double *data = nullptr;
  int32_t rows = 0, cols = 0;
};
bool readDense(const mxArray *a, const char *name, DenseInput &out, CallFailure &failure);

// An index-coded input converted to its pair list (identity of identitySize
// when the array has no columns).  Notes "<gateway>:badShape" for an array
// with columns but fewer than 2 rows (its size column could not be read).
struct CodedInput {
  const double *data = nullptr;  // the coded values, for messages
  std::vector<IndexPair> pairs;
  int32_t rows = 0, cols = 0;
};
bool readCoded(const mxArray *a, const char *name, int32_t identitySize, CodedInput &out,
               CallFailure &failure);

// Notes "<gateway>:positionOutOfRange" when a listed one lies outside the
// coded matrix's own rows x cols.
bool positionsInside(const CodedInput &in, const char *name, CallFailure &failure);

// The masked, weighted and trace gateways: inputs g, X, h, S (and Q), the
// checks in their order, the shared loop and the output.
void runMasked(MaskedForm form, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
               CallFailure &failure);

}  // namespace edgegw

#endif

/*
 * Converts in two steps: checkConvertible refuses through the failure record, then getAsDoubles,
 * which reports nothing, switches on the same classes, so a class added to one switch belongs in
 * both.
 */
#include "bistochastic/Matrix.h"

#include <cstring>

namespace {

template <class T>
void widen(const void *data, size_t count, double *out) {
  const T *in = static_cast<const T *>(data);
  for (size_t k = 0; k < count; ++k) out[k] = static_cast<double>(in[k]);
}

}  // namespace

bool checkConvertible(const mxArray *A, hostkit::Failure &failure) {
  if (!HOSTKIT_ASSERT(failure, !mxIsSparse(A))) return false;
  switch (mxGetClassID(A)) {
    case mxLOGICAL_CLASS:
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS:
    case mxUINT8_CLASS:
    case mxUINT16_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return true;
    default:
      return HOSTKIT_ASSERT(failure, 0);
  }
}

void getAsDoubles(const mxArray *A, double *out) {
  // mxGetN multiplies all dimensions after the first, so a 2 x 3 x 4 array counts 2 * 12 = 24.
  const size_t count = mxGetM(A) * mxGetN(A);
  const void *data = mxGetData(A);
  switch (mxGetClassID(A)) {
    case mxLOGICAL_CLASS: return widen<uint8_t>(data, count, out);
    case mxDOUBLE_CLASS:
      // An empty array may have a null data pointer, which memcpy must not receive even for zero
      // bytes.
      if (count) std::memcpy(out, data, count * sizeof(double));
      return;
    case mxSINGLE_CLASS: return widen<float>(data, count, out);
    case mxUINT8_CLASS: return widen<uint8_t>(data, count, out);
    case mxUINT16_CLASS: return widen<uint16_t>(data, count, out);
    case mxINT32_CLASS: return widen<int32_t>(data, count, out);
    case mxUINT32_CLASS: return widen<uint32_t>(data, count, out);
    default: return;  // refused by checkConvertible
  }
}

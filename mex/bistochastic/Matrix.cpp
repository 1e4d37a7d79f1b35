#include "bistochastic/Matrix.h"

#include "bistochastic/MatlabInterface.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

template <class T>
void widen(const void *data, size_t count, double *out) {
  const T *in = static_cast<const T *>(data);
  for (size_t k = 0; k < count; ++k) out[k] = static_cast<double>(in[k]);
}

// Truncation toward zero, saturated to T's range; NaN becomes 0.
template <class T>
T truncateTo(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

template <class T>
mxArray *writeAs(const Matrix &matrix) {
  mwSize dims[2] = {static_cast<mwSize>(matrix.rows()), static_cast<mwSize>(matrix.cols())};
  mxArray *array = mxCreateNumericArray(2, dims, classIdOf<T>(), mxREAL);
  T *out = static_cast<T *>(mxGetData(array));
  const double *in = matrix.data();
  for (int32_t k = 0; k < matrix.count(); ++k) {
    if constexpr (std::is_floating_point_v<T>)
      out[k] = static_cast<T>(in[k]);
    else
      out[k] = truncateTo<T>(in[k]);
  }
  return array;
}

}  // namespace

void assertConvertible(const mxArray *A) {
  BISTOC_ASSERT(!mxIsSparse(A));
  switch (mxGetClassID(A)) {
    case mxLOGICAL_CLASS:
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS:
    case mxUINT8_CLASS:
    case mxUINT16_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return;
    default:
      BISTOC_ASSERT(0);
  }
}

void readAsDoubles(const mxArray *A, double *out) {
  assertConvertible(A);
  const size_t count = mxGetM(A) * mxGetN(A);
  const void *data = mxGetData(A);
  switch (mxGetClassID(A)) {
    case mxLOGICAL_CLASS: return widen<uint8_t>(data, count, out);
    case mxDOUBLE_CLASS:
      if (count) std::memcpy(out, data, count * sizeof(double));
      return;
    case mxSINGLE_CLASS: return widen<float>(data, count, out);
    case mxUINT8_CLASS: return widen<uint8_t>(data, count, out);
    case mxUINT16_CLASS: return widen<uint16_t>(data, count, out);
    case mxINT32_CLASS: return widen<int32_t>(data, count, out);
    case mxUINT32_CLASS: return widen<uint32_t>(data, count, out);
    default: BISTOC_ASSERT(0);
  }
}

Matrix matrixFromArray(const mxArray *A) {
  assertConvertible(A);
  Matrix matrix(static_cast<int32_t>(mxGetM(A)), static_cast<int32_t>(mxGetN(A)));
  readAsDoubles(A, matrix.data());
  return matrix;
}

mxArray *matrixToArray(const Matrix &matrix, mxClassID cls) {
  switch (cls) {
    case mxLOGICAL_CLASS: {
      mxArray *array = mxCreateLogicalMatrix(static_cast<mwSize>(matrix.rows()), static_cast<mwSize>(matrix.cols()));
      mxLogical *out = mxGetLogicals(array);
      for (int32_t k = 0; k < matrix.count(); ++k) out[k] = matrix.data()[k] != 0.0;
      return array;
    }
    case mxDOUBLE_CLASS: return writeAs<double>(matrix);
    case mxSINGLE_CLASS: return writeAs<float>(matrix);
    case mxINT8_CLASS: return writeAs<signed char>(matrix);
    case mxUINT8_CLASS: return writeAs<unsigned char>(matrix);
    case mxINT32_CLASS: return writeAs<int32_t>(matrix);
    default: BISTOC_ASSERT(0);
  }
  return nullptr;
}

// Y = diag(d1) * A * diag(d2) for a sparse A, on the compressed-column arrays.
#ifndef SPARSE_PRODUCTS_DIAGONAL_SCALING_H
#define SPARSE_PRODUCTS_DIAGONAL_SCALING_H

#include "common/interrupt.h"

#include <cstdint>
#include <cstring>

// The stored entries of one sparse matrix in compressed-column form: n
// columns, column j at positions jc[j] .. jc[j+1]-1 of ir (0-based rows), re
// and, for a complex matrix, im (null for a real one).  Index is the host's
// index type (signed in Octave, unsigned in MATLAB).
template <class Index>
struct CscView {
  int32_t n;
  const Index *jc;
  const Index *ir;
  const double *re;
  const double *im;
};

template <class Index>
struct CscOut {
  Index *jc;
  Index *ir;
  double *re;
  double *im;  // written only when the input is complex
};

// Copies A's column starts and row indices into Y entry for entry and sets
// Y[k] = A[k] * d1[i] * d2[j] (multiplied in that order) for the entry k at
// (i, j); a null d1 or d2 means no scaling on that side, both null a plain
// copy.  The imaginary part is scaled by the same factors.  d1 needs the m
// rows of A, d2 its n columns; a stored entry that becomes zero stays stored.
template <class Index>
void scaleByDiagonals(const CscView<Index> &a, const double *d1, const double *d2, const CscOut<Index> &y,
                      InterruptPoll &interrupt = InterruptPoll::never()) {
  const int32_t n = a.n;
  const size_t nnz = static_cast<size_t>(a.jc[n]);
  std::memcpy(y.jc, a.jc, (static_cast<size_t>(n) + 1) * sizeof(Index));
  // With row factors the row indices are read anyway: they are copied in the
  // same pass as the real parts.
  if (!d1) std::memcpy(y.ir, a.ir, nnz * sizeof(Index));
  constexpr size_t kAhead = 32;
  const int parts = a.im ? 2 : 1;
  for (int part = 0; part < parts; ++part) {
    const double *src = part == 0 ? a.re : a.im;
    double *dst = part == 0 ? y.re : y.im;
    if (!d1 && !d2) {
      std::memcpy(dst, src, nnz * sizeof(double));
      continue;
    }
    size_t lastEntry = 0;
    for (int32_t j = 0; j < n; ++j) {
      const size_t begin = static_cast<size_t>(a.jc[j]), end = static_cast<size_t>(a.jc[j + 1]);
      if ((j & 4095) == 0) {  // every 4096 columns, counting the entries scaled since
        interrupt.check((begin - lastEntry) * 2 + 4096);
        lastEntry = begin;
      }
      if (d1 && part == 0) {
        const double dj = d2 ? d2[j] : 1.0;
        for (size_t k = begin; k < end; ++k) {
#if defined(__GNUC__)
          // The row factors are read at random: fetch those of entries ahead.
          if (k + kAhead < nnz) __builtin_prefetch(d1 + static_cast<size_t>(a.ir[k + kAhead]));
#endif
          const Index i = a.ir[k];
          y.ir[k] = i;
          const double v = src[k] * d1[static_cast<size_t>(i)];
          dst[k] = d2 ? v * dj : v;
        }
      } else if (d1) {
        const double dj = d2 ? d2[j] : 1.0;
        for (size_t k = begin; k < end; ++k) {
#if defined(__GNUC__)
          if (k + kAhead < nnz) __builtin_prefetch(d1 + static_cast<size_t>(a.ir[k + kAhead]));
#endif
          const double v = src[k] * d1[static_cast<size_t>(a.ir[k])];
          dst[k] = d2 ? v * dj : v;
        }
      } else {
        const double dj = d2[j];
        for (size_t k = begin; k < end; ++k) dst[k] = src[k] * dj;
      }
    }
  }
}

#endif

// y = S x for a symmetric sparse S of which one triangle is stored.
#ifndef SPARSE_PRODUCTS_SYMMETRIC_PRODUCT_H
#define SPARSE_PRODUCTS_SYMMETRIC_PRODUCT_H

#include "common/interrupt.h"
#include "common/memory_admission.h"

#include <cstdint>

// S is n x n in compressed-column form: column i holds the entries at
// positions jc[i] .. jc[i+1]-1 of w (values) and ir (0-based rows, ascending
// and distinct within a column, as the host keeps them).  Normally the lower
// triangle, diagonal included, is stored; x has at least n elements and y
// exactly n, and y is overwritten.
//
// Column i, in order: acc = y[i]; a first entry on the diagonal adds w*x[i] to
// acc; every further entry (r, w) adds w*x[i] to y[r] and x[r]*w to acc; then
// y[i] = acc.  So every stored off-diagonal entry counts at both mirrored
// positions, also one stored above the diagonal, and a diagonal entry counts
// once even when it is not first in its column (its update of y[i] is
// overwritten by acc, which holds it once).  Index is the host's sparse index
// type (unsigned on MATLAB, signed 64-bit on Octave), read in place; the
// caller keeps n and jc[n] below 2^31.
//
// For large n the product runs on a scratch copy that keeps x[r] and y[r]
// side by side (16 bytes per row, released before returning), so that each
// stored entry touches one random cache line instead of two; when that
// memory is not available it runs on x and y directly.  Both give the same
// bits: the operations and their order are the same.  `interrupt` is
// checked every few thousand columns (it throws Interrupted, y then partly
// written).
template <class Index>
void CSRsymm_VecMult_CAB_double_tril(int n, double const *w, Index const *ir, Index const *jc, double const *x,
                                     double *y, InterruptPoll &interrupt = InterruptPoll::never());

// The scratch of the product for n rows (y not included): the row-pair copy,
// 16 bytes per row, from symmetric_product_detail::kRowPairsFrom rows on.
WorkingSet symmetricProductScratch(int32_t n);

namespace symmetric_product_detail {

// From this many rows on the product runs on the row-pair copy; below, x and
// y stay in cache and the copy would only cost.
constexpr int kRowPairsFrom = 1 << 16;

// x[r] and y[r] of one row, side by side.
struct RowPair {
  double x, y;
};

// The product on x and y as written above.
template <class Index>
void productOnVectors(int n, double const *w, Index const *ir, Index const *jc, double const *x, double *y,
                      InterruptPoll &interrupt = InterruptPoll::never());
// The same product on `rows` (n entries, any content), with x copied in and y copied out.
template <class Index>
void productOnRowPairs(int n, double const *w, Index const *ir, Index const *jc, double const *x, double *y,
                       RowPair *rows, InterruptPoll &interrupt = InterruptPoll::never());

}  // namespace symmetric_product_detail

#endif

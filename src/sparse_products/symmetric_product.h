// y = S x for a symmetric sparse S of which one triangle is stored.
#ifndef SPARSE_PRODUCTS_SYMMETRIC_PRODUCT_H
#define SPARSE_PRODUCTS_SYMMETRIC_PRODUCT_H

// S is n x n in compressed-column form: column i holds the entries at
// positions jc[i] .. jc[i+1]-1 of w (values) and ir (0-based rows, ascending
// within a column).  Normally the lower triangle, diagonal included, is stored;
// x has at least n elements and y exactly n, and y is overwritten.
//
// Column i, in order: acc = y[i]; a first entry on the diagonal adds w*x[i] to
// acc; every further entry (r, w) adds w*x[i] to y[r] and x[r]*w to acc; then
// y[i] = acc.  So every stored off-diagonal entry counts at both mirrored
// positions, also one stored above the diagonal, and a diagonal entry counts
// once even when it is not first in its column (its update of y[i] is
// overwritten by acc, which holds it once).  Only the low 32 bits of the
// indices and column starts take part; the caller keeps n and jc[n] below 2^31.
void CSRsymm_VecMult_CAB_double_tril(int n, double const *w, unsigned long const *ir, unsigned long const *jc,
                                     double const *x, double *y);

#endif

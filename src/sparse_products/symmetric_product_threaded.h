// y = S x for a symmetric sparse S stored as one triangle, on several
// threads, with the bits of CSRsymm_VecMult_CAB_double_tril.
#ifndef SPARSE_PRODUCTS_SYMMETRIC_PRODUCT_PARALLEL_H
#define SPARSE_PRODUCTS_SYMMETRIC_PRODUCT_PARALLEL_H

#include "common/interrupt.h"

#include <cstdint>

// The serial product adds into each y[r] in the order of the columns, and
// within a column in the order of its entries; the threads keep that order.
// Rows and columns are cut into the same blocks of 2^shift consecutive
// indices.  Row block t is written by one thread only, which
//  1. adds the contributions that the columns of blocks s < t make to its
//     rows, block by block and in entry order within a block,
//  2. runs the serial loop over its own columns (their contributions to its
//     own rows, and every column's running value, which reads x only),
//  3. adds the contributions of the blocks s > t in the same way.
// A contribution to another block's row, w * x[c], is computed by the thread
// of its column block and kept in a buffer sorted by destination block and
// then by source block; a first pass counts them so that each has its place.
// Every addition is the serial one with the same operands in the same order,
// so y is the same for every count of threads, also for entries above the
// diagonal, diagonals not first in their column, or rows out of order or
// repeated within a column.
//
// The arrays come from outside and are checked on the way: false, y then
// holding no result, when jc does not rise from 0 to at most `stored` (the entries
// ir and w hold) or a row index of a stored entry lies outside 0..n-1;
// nothing outside the arrays is read.  Otherwise true; y as for
// CSRsymm_VecMult_CAB_double_tril, whose serial loop runs for matrices with
// fewer than 2^18 stored entries, for `threads` <= 1, when threads cannot be
// started, and when the buffer (12 bytes per stored entry whose row lies in
// another block than its column) cannot be had.  The calling thread is one
// of the threads and the only one that asks `interrupt`; Interrupted
// propagates after every thread has stopped, y then partly written.  The
// caller keeps n and jc[n] below 2^31.
template <class Index>
bool symmetricProductParallel(int n, double const *w, Index const *ir, Index const *jc, int64_t stored,
                              double const *x, double *y, int threads,
                              InterruptPoll &interrupt = InterruptPoll::never());

// The same with the block size given (2^shift rows, shift 0..30) and no
// lower bound on the size of the matrix, so that tests can make blocks of a
// few rows.
template <class Index>
bool symmetricProductParallelBlocks(int n, double const *w, Index const *ir, Index const *jc, int64_t stored,
                                    double const *x, double *y, int threads, int shift,
                                    InterruptPoll &interrupt = InterruptPoll::never());

#endif

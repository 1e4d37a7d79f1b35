// Sinkhorn balancing through scaling vectors, on several threads: the
// matrix is read once per iteration and never rewritten until the end.
#ifndef BISTOCHASTIC_SINKHORN_SCALED_H
#define BISTOCHASTIC_SINKHORN_SCALED_H

#include "common/interrupt.h"

#include <cstdint>
#include <vector>

// The iteration of sinkhornBalance (sinkhorn.h) kept as two vectors: after
// iteration t the balanced matrix is B_t(i, j) = (a(i, j) * u_t[i]) * v_t[j]
// with
//   u_t = inv(A v_{t-1}),  v_t = inv(A' u_t),  u_0 = v_0 = 1,
// where inv takes the reciprocal of each sum and leaves a zero sum at zero
// (sinkhornBalance's rule for its factors).  The change of iteration t is
// sqrt of the sum of (a(i, j) * (u_t[i] * v_t[j] - u_{t-1}[i] * v_{t-1}[j]))^2;
// the loop stops when tol > change or after cap iterations.  In exact
// arithmetic these are sinkhornBalance's matrices and changes; rounded, they
// differ from them by a few units in the last place per iteration.
//
// Storage: `a` holds m x n values, column-major (rowMajor false) or
// row-major; it is only read.  The matrix is cut into "lines" (columns or
// rows, whichever is contiguous) of K = m or n values.  Order of every sum,
// so that the result depends on the shape and the storage order only, never
// on `threads`:
//  - a line's dot product with a vector, and a line's sum of squared
//    changes: four partial sums over k = 0, 1, 2, 3 (mod 4) for k below
//    K - K % 4, combined as (p0 + p2) + (p1 + p3), then the last K % 4 terms
//    in order;
//  - sums across lines: the lines are cut into sinkhornScaledBlocks(L, K)
//    blocks of consecutive lines (block b holds lines L*b/B .. L*(b+1)/B-1);
//    within a block lines are added in order, then the blocks in order.
// Each iteration reads `a` once: the factor of line l comes from its dot
// product with the other vector, and the sums for the next iteration and the
// change accumulate in the same sweep (for row-major storage the change of
// an iteration is found in the sweep after it, so one extra sweep runs at
// the end).  `out` (m x n, the same storage order; it may be `a` itself) is
// written once, after the last iteration.
//
// The vectors hold the whole scale of the problem only while every factor
// is a finite positive number or zero: the call returns false, with `out`
// and `history` unspecified, as soon as it meets a negative, NaN or infinite
// element, or a line or cross sum whose reciprocal is not a finite positive
// number (over- or underflow); the caller then runs sinkhornBalance.
// (With row-major storage the factors of the iteration after the last are
// found, and checked, in the sweep that measures the last change.)
// Otherwise it returns true with `history` holding the changes.
// cap <= 0 runs no iteration and copies `a` to `out`.
//
// `threads` (>= 1) run the blocks side by side, at most one per block; the
// calling thread is one of them and the only one that asks `interrupt`
// (Interrupted propagates after every thread has stopped; `a` is untouched).
// The threads take the blocks and the row chunks of the cross sums one at a
// time, each phase waiting only for the items of the phase before, so a
// thread that the system holds back delays the others only while it holds
// an item.
// Extra memory: B * K + 3 * (m + n) doubles.  std::bad_alloc when it cannot
// be had.
bool sinkhornBalanceScaled(const double *a, int32_t m, int32_t n, bool rowMajor, double tol, int32_t cap,
                           int threads, double *out, std::vector<double> &history,
                           InterruptPoll &interrupt = InterruptPoll::never());

// The loops run 4 lanes wide (AVX2) where the processor has them, else 2
// wide (SSE2) or plain; every form takes the same partial sums in the same
// order, so the bits are the same.  For tests: `on` makes every call use
// the baseline loops; returns whether the wide ones exist at all.
bool sinkhornScaledBaselineOnly(bool on);

// The number of line blocks for L lines of K values: at most 60 and at most
// L / 8 (the blocks' partial sums stay small next to the matrix), and about
// 2^15 values or more per block; at least 1.
int32_t sinkhornScaledBlocks(int64_t lines, int64_t length);

#endif

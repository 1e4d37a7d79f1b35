// Sinkhorn balancing on several threads, with the results of sinkhornBalance
// bit for bit.
#ifndef BISTOCHASTIC_SINKHORN_PARALLEL_H
#define BISTOCHASTIC_SINKHORN_PARALLEL_H

#include "common/interrupt.h"

#include <cstdint>
#include <vector>

// How the change sums of a run were found (for tests and tuning).
struct SinkhornParallelStats {
  int32_t threads = 0;        // threads used (1: the serial kernel ran)
  int64_t chunksResolved = 0;  // column groups whose share of the change sum was resolved exactly from its rounding steps
  int64_t chunksReplayed = 0;  // column groups whose share was added again one element at a time
};

// Same contract as sinkhornBalance (sinkhorn.h): balances the m x n
// column-major matrix `a` in place and returns the change of every iteration;
// the matrix and the history are identical, bit for bit, to what
// sinkhornBalance gives, for every input (zeros, NaN, infinities included).
// `threads` <= 1, or a matrix too small to split, runs sinkhornBalance itself.
//
// How the sums keep their order:
//  - row sums: rows are split across threads, each thread adds its rows in
//    column order from 0;
//  - column sums: columns are split, each column summed in row order from 0;
//  - the change sum (all squared changes, in storage order, one after the
//    other) is one chain.  The first thread adds its columns' squares one by
//    one; every other column group is summed as integers: while the running
//    sum s stays in one binade [2^e, 2^(e+1)), each step s + x rounds to
//    s + round(x / ulp) * ulp, except a term exactly half an ulp off, which
//    rounds to even.  So a group acts on s, counted in ulps, as S -> S + A,
//    or, once a tie occurred, S -> (least even >= S + A) + B, with integers
//    A, B it computes by itself, for the two binades the previous iteration
//    points to.  The calling thread then walks the groups in order; a group
//    whose binade was not computed, that crosses a power of two or whose
//    integers leave the exact range is added again element by element from
//    the not yet rewritten matrix.
// Extra memory: O(m + n) plus, per thread, the squared changes of one column
// group (at least 16384 elements, at least one column).  Only the calling thread asks
// `interrupt`; Interrupted and std::bad_alloc leave `a` partly rewritten as in
// sinkhornBalance.  `stats`, when given, is filled in.
std::vector<double> sinkhornBalanceParallel(double *a, int32_t m, int32_t n, double tol, int32_t cap, int threads,
                                            InterruptPoll &interrupt = InterruptPoll::never(),
                                            SinkhornParallelStats *stats = nullptr);

#endif

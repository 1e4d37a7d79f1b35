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
//    s + round(x / ulp) * ulp, so the group adds exactly the sum of its
//    rounded terms.  Each group computes that integer sum for the binades the
//    previous iteration points to; the calling thread then walks the groups
//    in order, and a group whose binade was not computed, that crosses a
//    power of two, or holds a term ending in exactly half an ulp is added
//    again element by element from the not yet rewritten matrix.
// Extra memory O(m + n) besides the threads.  Only the calling thread asks
// `interrupt`; Interrupted and std::bad_alloc leave `a` partly rewritten as in
// sinkhornBalance.  `stats`, when given, is filled in.
std::vector<double> sinkhornBalanceParallel(double *a, int32_t m, int32_t n, double tol, int32_t cap, int threads,
                                            InterruptPoll &interrupt = InterruptPoll::never(),
                                            SinkhornParallelStats *stats = nullptr);

#endif

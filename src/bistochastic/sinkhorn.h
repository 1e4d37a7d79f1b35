// Sinkhorn balancing of a dense matrix: scale rows, then columns, to unit
// sums, until one iteration changes the matrix by less than a tolerance.
#ifndef BISTOCHASTIC_SINKHORN_H
#define BISTOCHASTIC_SINKHORN_H

#include "common/interrupt.h"
#include "common/memory_admission.h"

#include <cstdint>
#include <vector>

// The iteration cap of a host scalar: truncated toward zero to a 32-bit signed
// integer; NaN, infinities and values outside the 32-bit range give INT32_MIN
// (so no iteration runs).
int32_t iterationCap(double value);

// Balances the m x n column-major matrix `a` (m, n >= 0) in place and returns
// the change of every iteration run.  Iteration t (t < cap):
//   row step: row factor i = sum over j = 0..n-1 of a(i, j), added in column
//     order starting from 0; a factor not equal to 0 becomes 1 / factor (NaN
//     stays NaN), a factor equal to 0 stays 0; a(i, j) *= row factor i;
//   column step: column factor j = sum over i = 0..m-1 of a(i, j) in row
//     order starting from 0, inverted by the same rule; a(i, j) *= factor j;
//   change = sqrt of the sum, in storage order, of (a(i, j) - a_before(i, j))^2;
//   stop when tol > change (a NaN change never stops the loop).
// The passes are fused: one sweep of the matrix per iteration, scratch O(m),
// and every element sees the same operations in the same order as above.
// Throws std::bad_alloc when scratch or the history cannot grow, and
// Interrupted (checked about every 2^16 elements) with `a` partly rewritten.
std::vector<double> sinkhornBalance(double *a, int32_t m, int32_t n, double tol, int32_t cap,
                                    InterruptPoll &interrupt = InterruptPoll::never());

// The bytes of a history of `entries` changes at the call's peak: its storage
// and the copy of it a face hands out (both faces count it this way).
inline uint64_t sinkhornHistoryBytes(uint64_t entries) {
  return memory_admission::bytesOf(entries, 2 * sizeof(double));
}

// The memory the history may take.  Before its storage grows to c entries the
// kernel asks `admission` with what the call holds (fixedBytes plus the
// storage so far) and fixedBytes + sinkhornHistoryBytes(c), which also covers
// the old and the new storage side by side while it moves.
struct SinkhornHistoryBudget {
  GrowthAdmission admission;
  uint64_t fixedBytes = 0;
};

enum class SinkhornStatus { ok, outOfMemory };

// The same balancing, with the history grown under `budget` (when given):
// outOfMemory when it refuses (the history then holds the iterations run).
SinkhornStatus sinkhornBalance(double *a, int32_t m, int32_t n, double tol, int32_t cap,
                               std::vector<double> &history, InterruptPoll &interrupt,
                               SinkhornHistoryBudget *budget);

#endif

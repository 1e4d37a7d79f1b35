// Bistochastic normalisation of an entry list under two groupings, with
// optional scaling of a trailing block of slack entries.
#ifndef BISTOCHASTIC_BISTOC_NORM_H
#define BISTOCHASTIC_BISTOC_NORM_H

#include "bistochastic/bistochastic_status.h"
#include "common/interrupt.h"

#include "common/memory_admission.h"

#include <cstdint>

// Balances the N entries of X in place and copies them to out (out may be X).
// For domain d in {1, 2}: idx_d lists 0-based positions into X so that the
// entries of one group stand together, and id_d[k] is the group of entry
// idx_d[k]; a group is a maximal run of equal consecutive values of id_d.
// With s1 = id2[N-1] and s2 = id1[N-1], each iteration i = 1, 2, ...:
//   keeps a copy of X;
//   divides every entry of each domain-1 group by the group's sum (summed
//   along the ordering from the group's first entry; a zero sum is not
//   guarded); if *slackMode == 1, multiplies X[N-s1 .. N-1] by *slackFactor;
//   does the same for domain 2, with slack mode 2 and s2;
//   D = sum over k in index order of (X[k] - copy[k])^2;
//   goes on while D >= tol*tol and i < *maxIter.
// No iteration runs when tol*tol is NaN or *maxIter <= 0; nothing at all
// happens when N <= 0.
// Preconditions: every idx_d[k] in 0..N-1; s1 <= N when *slackMode == 1 and
// s2 <= N when it is 2.  An ordering that is not a permutation is balanced as
// written (an entry listed twice is divided twice).
// Scratch: O(N), released before return; throws std::bad_alloc, and
// Interrupted (checked before each domain step) with X partly balanced.
void bistocNorm(double *X, int N, int *idx1, int *id1, int *idx2, int *id2, double *tol, double *slackMode,
                double *slackFactor, int *maxIter, double *out, InterruptPoll &interrupt = InterruptPoll::never());

// bistocNorm's scratch for N entries with group lists id1 and id2 (the
// output not included): the previous entries, per domain the start of every
// group and a bit per entry, and one sum per group of the larger grouping.
WorkingSet bistocNormScratch(int32_t N, const int32_t *id1, const int32_t *id2);

// Where the entry lists of an N-entry call (N > 0) break bistocNorm's
// preconditions, looked for in this order: a position of idx1, then of idx2,
// outside 0..N-1 (badPosition); then, with *slackMode 1, s1 = id2[N-1] above N,
// or with *slackMode 2, s2 = id1[N-1] above N (badSlackCount).  Both faces
// check their inputs with it before the kernel runs.
struct EntryListCheck {
  EntryListFault fault = EntryListFault::none;
  int32_t list = 0;   // badPosition: 1 for idx1, 2 for idx2; badSlackCount: the slack mode
  int32_t at = -1;    // badPosition: the 0-based place in that ordering
  int32_t value = 0;  // badPosition: the position found; badSlackCount: the slack count
};
EntryListCheck checkEntryLists(int32_t N, const int32_t *idx1, const int32_t *id1, const int32_t *idx2,
                               const int32_t *id2, double slackMode);

#endif

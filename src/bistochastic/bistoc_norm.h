// Bistochastic normalisation of an entry list under two groupings, with
// optional scaling of a trailing block of slack entries.
#ifndef BISTOCHASTIC_BISTOC_NORM_H
#define BISTOCHASTIC_BISTOC_NORM_H

#include "common/interrupt.h"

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

#endif

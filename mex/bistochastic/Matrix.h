// The conversion of sinkhorn_balance's dense matrix input into the doubles
// the balancing kernel works on, with the checks that guard it.
#ifndef BISTOCHASTIC_MATRIX_H
#define BISTOCHASTIC_MATRIX_H

#include "mex.h"

#include "kit/host_kit.h"

// True when A converts: full, and of class logical, double, single, uint8,
// uint16, int32 or uint32.  Otherwise notes the failed assertion
// "!mxIsSparse(A)" (a sparse A) or "0" (any other class) with this file's
// name and line, and answers false.
bool checkConvertible(const mxArray *A, hostkit::Failure &failure);

// Writes the mxGetM(A) * mxGetN(A) elements of A (real part) to `out` as
// doubles, each converted exactly.  A must have passed checkConvertible.
void getAsDoubles(const mxArray *A, double *out);

#endif

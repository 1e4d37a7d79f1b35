// [o1, o2, ...] = unitFill(...)
//
// Fills every requested output with the host's own ones(...) called on this
// gateway's inputs, unchanged: one call per output, each a separate array
// made by the host.  The inputs are the host function's to judge; its errors
// reach the caller as it raised them.
#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  for (int i = 0; i < nlhs; ++i) mexCallMATLAB(1, &plhs[i], nrhs, const_cast<mxArray **>(prhs), "ones");
}

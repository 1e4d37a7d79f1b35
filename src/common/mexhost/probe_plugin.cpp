// A plug-in that exercises the host: the first input names what it does.
#include "mex.h"

#include <string.h>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  char what[32] = "";
  if (nrhs > 0) mxGetString(prhs[0], what, sizeof what);
  if (!strcmp(what, "echo")) {
    // With nlhs 0 one output slot is still usable, so echo copies one input; with nlhs 2 and four
    // inputs it copies prhs[1] and prhs[2] and stops.
    for (int k = 1; k < nrhs && k - 1 < (nlhs > 0 ? nlhs : 1); ++k) plhs[k - 1] = mxDuplicateArray(prhs[k]);
  } else if (!strcmp(what, "error")) {
    // Neither allocation is freed here: the error call below does not return, so releasing them
    // falls to the host.
    mxMalloc(100);
    mxCreateDoubleMatrix(3, 3, mxREAL);
    mexErrMsgIdAndTxt("probe:failed", "value %d", 42);
  } else if (!strcmp(what, "plain")) {
    mexErrMsgTxt("plain failure");
  } else if (!strcmp(what, "beyond")) {
    // The first index past the usable slots: 1 for nlhs 0 or 1, and 2 for nlhs 2.
    plhs[nlhs > 0 ? nlhs : 1] = mxCreateDoubleScalar(1);
  } else if (!strcmp(what, "leak")) {
    mxMalloc(10);
    void *p = mxCalloc(4, 8);
    mxFree(p);
  } else if (!strcmp(what, "print")) {
    mexPrintf("a=%d,%s\n", 7, "x");
    mexPrintf("b\n");
  } else if (!strcmp(what, "ones")) {
    mxArray *out[1];
    mxArray *in[8];
    for (int k = 1; k < nrhs && k < 9; ++k) in[k - 1] = (mxArray *)prhs[k];
    mexCallMATLAB(1, out, nrhs - 1, in, "ones");
    plhs[0] = out[0];
  } else if (!strcmp(what, "cell")) {
    mxArray *c = mxCreateCellMatrix(1, 2);
    mxSetCell(c, 0, mxCreateDoubleScalar(5));
    mxSetCell(c, 1, mxCreateString("hi"));
    mxCreateDoubleMatrix(2, 2, mxREAL);  // a temporary the host releases
    plhs[0] = c;
  } else if (!strcmp(what, "modify")) {
    mxGetPr(prhs[1])[0] = -1;
  } else if (!strcmp(what, "throw")) {
    // An int, so a handler for std::exception does not catch it.
    throw 5;
  }
}

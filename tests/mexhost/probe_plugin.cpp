// A plug-in that exercises the host: the first input names what it does.
#include "mex.h"

#include "kit/host_services.h"

#include <string.h>

#include <vector>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  char what[32] = "";
  if (nrhs > 0) mxGetString(prhs[0], what, sizeof what);
  if (!strcmp(what, "echo")) {
    for (int k = 1; k < nrhs && k - 1 < (nlhs > 0 ? nlhs : 1); ++k) plhs[k - 1] = mxDuplicateArray(prhs[k]);
  } else if (!strcmp(what, "error")) {
    mxMalloc(100);
    mxCreateDoubleMatrix(3, 3, mxREAL);
    mexErrMsgIdAndTxt("probe:failed", "value %d", 42);
  } else if (!strcmp(what, "plain")) {
    mexErrMsgTxt("plain failure");
  } else if (!strcmp(what, "beyond")) {
    plhs[nlhs > 0 ? nlhs : 1] = mxCreateDoubleScalar(1);
  } else if (!strcmp(what, "leak")) {
    mxMalloc(10);
    void *p = mxCalloc(4, 8);
    mxFree(p);
  } else if (!strcmp(what, "print")) {
    mexPrintf("a=%d,%s\n", 7, "x");
    mexPrintf("b\n");
  } else if (!strcmp(what, "call") && nrhs >= 2) {  // call NAME ARGS...: NAME(ARGS...) through the host
    char name[32] = "";
    mxGetString(prhs[1], name, sizeof name);
    mxArray *out[1] = {NULL};
    mxArray *in[8];
    int n = 0;
    for (int k = 2; k < nrhs && n < 8; ++k) in[n++] = (mxArray *)prhs[k];
    mexCallMATLAB(1, out, n, in, name);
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
    throw 5;
  } else if (!strcmp(what, "poll")) {
    // poll(steps, work): `steps` checks of `work` units each; answers the
    // steps completed, or ends with probe:interrupted.
    InterruptPoll poll = hostkit::hostInterrupt();
    const double steps = mxGetScalar(prhs[1]), work = mxGetScalar(prhs[2]);
    double done = 0;
    bool interrupted = false;
    try {
      std::vector<double> scratch(1000);  // freed by the unwinding
      for (; done < steps; ++done) poll.check(static_cast<uint64_t>(work));
    } catch (const Interrupted &) {
      interrupted = true;
    }
    if (interrupted) mexErrMsgIdAndTxt("probe:interrupted", "interrupted after %g steps", done);
    plhs[0] = mxCreateDoubleScalar(done);
  } else if (!strcmp(what, "peak")) {
    // 8000 bytes of C++ scratch, then 400 of mxMalloc scratch and a 10 x 10
    // double output (800 bytes) once the C++ block is gone: peak 8000.
    { std::vector<double> block(1000, 1.0); }
    mxMalloc(400);
    plhs[0] = mxCreateDoubleMatrix(10, 10, mxREAL);
  } else if (!strcmp(what, "admit")) {
    hostkit::runGateway("probe", "not enough memory for the probe", [&](hostkit::Failure &failure) {
      hostkit::admitWorkingSet(static_cast<uint64_t>(mxGetScalar(prhs[1])), "the probe", failure);
    });
  }
}

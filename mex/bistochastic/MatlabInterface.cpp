/*
 * Cuts the path after its last slash or backslash, so a/b\c.cpp is reported as c.cpp, then leaves
 * through the host error.
 */
#include "bistochastic/MatlabInterface.h"

#include <cstdlib>
#include <cstring>

void assertionFailed(const char *expression, int line, const char *file) {
  const char *base = file;
  for (const char *p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  mexErrMsgIdAndTxt("MATLAB:error", "!! Assert '%s' failed on line %d in file '%s'\n", expression, line, base);
  std::abort();  // not reached: mexErrMsgIdAndTxt does not return
}

// balanced = balanceWithSlack(X, idx1, id1, idx2, id2, tol, slackMode, slackFactor, maxIter)
//
// Balances the entry list X (N = rows of X; its first N values) so that the
// entries of every group of both groupings sum to one, with optional slack
// scaling; see bistocNorm.  The orderings and group lists are int32 with
// 0-based positions; tol, slackMode and slackFactor are double, maxIter int32.
// Every input is checked so that nothing is read or written outside an array;
// X itself is left unchanged.
#include "mex.h"

#include "bistochastic/bistoc_norm.h"
#include "kit/gateway_util.h"
#include "kit/host_services.h"

#include <algorithm>
#include <new>

namespace {

const char *const kNames[9] = {"X", "idx1", "id1", "idx2", "id2", "tol", "slackMode", "slackFactor", "maxIter"};

// Input k (0-based) of the class the call needs, full and real, with at least
// `least` elements.
void checkInput(const mxArray *prhs[], int k, mxClassID cls, size_t least, gw::Failure &failure) {
  if (failure.isSet()) return;
  const mxArray *a = prhs[k];
  const char *clsName = cls == mxDOUBLE_CLASS ? "double" : "int32";
  if (!gw::isRealDense(a, cls))
    return failure.set("balanceWithSlack:badClass", "%s (input %d) must be a real full %s array", kNames[k], k + 1,
                       clsName);
  if (mxGetNumberOfElements(a) < least)
    return failure.set(k >= 5 ? "balanceWithSlack:emptyParameter" : "balanceWithSlack:shortList",
                       "%s (input %d) has %zu elements, fewer than %zu", kNames[k], k + 1,
                       static_cast<size_t>(mxGetNumberOfElements(a)), least);
}

const int *int32Data(const mxArray *a) { return static_cast<const int *>(mxGetData(a)); }

// Every position of an ordering in 0..n-1.
void checkPositions(const mxArray *prhs[], int k, int32_t n, gw::Failure &failure) {
  if (failure.isSet()) return;
  const int *idx = int32Data(prhs[k]);
  for (int32_t j = 0; j < n; ++j)
    if (idx[j] < 0 || idx[j] >= n)
      return failure.set("balanceWithSlack:badPosition", "%s(%d) = %d is outside 0..N-1 (N = %d)", kNames[k], j + 1,
                         idx[j], n);
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs < 9)
    gw::fail("balanceWithSlack:inputCount",
             "balanceWithSlack needs nine inputs: X, idx1, id1, idx2, id2, tol, slackMode, slackFactor, maxIter");
  gw::Failure failure;
  checkInput(prhs, 0, mxDOUBLE_CLASS, 0, failure);
  if (failure.isSet()) failure.raise();
  const mxArray *X = prhs[0];
  // An X with no elements (some dimension 0) has nothing to balance.
  const size_t rows = mxGetNumberOfElements(X) == 0 ? 0 : mxGetM(X);
  if (!gw::fitsInt32(rows)) gw::fail("balanceWithSlack:tooLarge", "X has more than 2^31-1 rows");
  const int32_t n = static_cast<int32_t>(rows);
  for (int k = 1; k <= 4; ++k) checkInput(prhs, k, mxINT32_CLASS, rows, failure);
  for (int k = 5; k <= 7; ++k) checkInput(prhs, k, mxDOUBLE_CLASS, 1, failure);
  checkInput(prhs, 8, mxINT32_CLASS, 1, failure);
  if (failure.isSet()) failure.raise();
  if (n == 0) {
    plhs[0] = mxCreateDoubleMatrix(0, 1, mxREAL);
    return;
  }
  checkPositions(prhs, 1, n, failure);
  checkPositions(prhs, 3, n, failure);
  double tol = mxGetPr(prhs[5])[0], slackMode = mxGetPr(prhs[6])[0], slackFactor = mxGetPr(prhs[7])[0];
  int maxIter = int32Data(prhs[8])[0];
  // The slack count of the mode in use must not reach beyond the list.
  for (int mode = 1; mode <= 2 && !failure.isSet(); ++mode) {
    const int k = mode == 1 ? 4 : 2;  // s1 is the last of id2, s2 the last of id1
    const int count = int32Data(prhs[k])[n - 1];
    if (slackMode == mode && count > n)
      failure.set("balanceWithSlack:badSlackCount", "slack mode %d scales %s(N) = %d entries, more than N = %d", mode,
                  kNames[k], count, n);
  }
  if (failure.isSet()) failure.raise();

  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
  double *out = mxGetPr(plhs[0]);
  std::copy(mxGetPr(X), mxGetPr(X) + n, out);
  InterruptPoll interrupt = gw::hostInterrupt();
  try {
    // The kernel works in the output, a copy of X's first N values.
    bistocNorm(out, n, const_cast<int *>(int32Data(prhs[1])), const_cast<int *>(int32Data(prhs[2])),
               const_cast<int *>(int32Data(prhs[3])), const_cast<int *>(int32Data(prhs[4])), &tol, &slackMode,
               &slackFactor, &maxIter, out, interrupt);
  } catch (const std::bad_alloc &) {
    failure.set("balanceWithSlack:outOfMemory", "not enough memory for the balancing scratch");
  } catch (const Interrupted &) {
    failure.set("balanceWithSlack:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

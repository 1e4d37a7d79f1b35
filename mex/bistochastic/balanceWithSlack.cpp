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
#include "bistochastic/bistochastic_status.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

#include <algorithm>

namespace {

using R = BalanceReason;

const char *const kNames[9] = {"X", "idx1", "id1", "idx2", "id2", "tol", "slackMode", "slackFactor", "maxIter"};

// Input k (0-based) of the class the call needs, full and real, with at least
// `least` elements.
void checkInput(const mxArray *prhs[], int k, mxClassID cls, size_t least, hostkit::Failure &failure) {
  if (failure.isSet()) return;
  const mxArray *a = prhs[k];
  const char *clsName = cls == mxDOUBLE_CLASS ? "double" : "int32";
  if (!hostkit::isRealDense(a, cls))
    return failure.note(R::badClass, "%s (input %d) must be a real full %s array", kNames[k], k + 1,
                       clsName);
  if (mxGetNumberOfElements(a) < least)
    return failure.note(k >= 5 ? R::emptyParameter : R::shortList,
                       "%s (input %d) has %zu elements, fewer than %zu", kNames[k], k + 1,
                       static_cast<size_t>(mxGetNumberOfElements(a)), least);
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  hostkit::runGateway("balanceWithSlack", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    if (nrhs < 9)
      return failure.note(R::inputCount, "balanceWithSlack needs nine inputs: X, idx1, id1, idx2, id2, tol, slackMode, "
                                         "slackFactor, maxIter");
    checkInput(prhs, 0, mxDOUBLE_CLASS, 0, failure);
    if (failure.isSet()) return;
    const mxArray *X = prhs[0];
    // An X with no elements (some dimension 0) has nothing to balance.
    const size_t rows = mxGetNumberOfElements(X) == 0 ? 0 : mxGetM(X);
    if (!fitsInt32(rows)) return failure.note(R::tooLarge, "X has more than 2^31-1 rows");
    const int32_t n = static_cast<int32_t>(rows);
    for (int k = 1; k <= 4; ++k) checkInput(prhs, k, mxINT32_CLASS, rows, failure);
    for (int k = 5; k <= 7; ++k) checkInput(prhs, k, mxDOUBLE_CLASS, 1, failure);
    checkInput(prhs, 8, mxINT32_CLASS, 1, failure);
    if (failure.isSet()) return;
    if (n == 0) {
      plhs[0] = mxCreateDoubleMatrix(0, 1, mxREAL);
      return;
    }
    double tol = mxGetPr(prhs[5])[0], slackMode = mxGetPr(prhs[6])[0], slackFactor = mxGetPr(prhs[7])[0];
    int maxIter = hostkit::getInt32s(prhs[8])[0];
    const int32_t *lists[4];
    for (int k = 0; k < 4; ++k) lists[k] = hostkit::getInt32s(prhs[k + 1]);
    const EntryListCheck check = checkEntryLists(n, lists[0], lists[1], lists[2], lists[3], slackMode);
    if (check.fault == EntryListFault::badPosition) {
      const int k = check.list == 1 ? 1 : 3;  // idx1 or idx2
      return failure.note(reasonFor(check.fault), "%s(%d) = %d is outside 0..N-1 (N = %d)", kNames[k], check.at + 1,
                          check.value, n);
    }
    if (check.fault == EntryListFault::badSlackCount) {
      const int k = check.list == 1 ? 4 : 2;  // s1 is the last of id2, s2 the last of id1
      return failure.note(reasonFor(check.fault), "slack mode %d scales %s(N) = %d entries, more than N = %d",
                          check.list, kNames[k], check.value, n);
    }

    // The output and the kernel's scratch (previous entries, group starts and sums).
    WorkingSet need = bistocNormScratch(n, lists[1], lists[3]);
    need.add(static_cast<uint64_t>(n), sizeof(double));
    if (!hostkit::admitWorkingSet(need.bytes(), "the balancing of this many entries", failure)) return;
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
    double *out = mxGetPr(plhs[0]);
    std::copy(mxGetPr(X), mxGetPr(X) + n, out);
    InterruptPoll interrupt = hostkit::hostInterrupt();
    // The kernel works in the output, a copy of X's first N values.
    bistocNorm(out, n, const_cast<int *>(lists[0]), const_cast<int *>(lists[1]), const_cast<int *>(lists[2]),
               const_cast<int *>(lists[3]), &tol, &slackMode, &slackFactor, &maxIter, out, interrupt);
  });
}

// [balanced, history] = sinkhorn_balance(A, tol, maxIter)
//
// Scales the rows and then the columns of the full matrix A to unit sums,
// again and again, until one iteration changes the matrix by less than tol
// (Frobenius norm) or maxIter iterations have run.  A may be logical, double,
// single, uint8, uint16, int32 or uint32; a sparse A or one of another class
// fails the assertion of its conversion (Matrix.cpp, "MATLAB:error").
#include "mex.h"

#include "bistochastic/Matrix.h"
#include "bistochastic/bistochastic_status.h"
#include "bistochastic/sinkhorn.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

#include <algorithm>

namespace {

using R = BalanceReason;

// A scalar input read with mxGetScalar: real, full, numeric or logical, not empty.
bool isScalarInput(const mxArray *a) {
  return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) && !mxIsSparse(a) && !mxIsEmpty(a);
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  hostkit::runGateway("sinkhorn_balance", "not enough memory for the balancing scratch and history",
                      [&](hostkit::Failure &failure) {
    if (nrhs < 3) return failure.note(R::inputCount, "sinkhorn_balance needs three inputs: A, tol, maxIter");
    const mxArray *A = prhs[0];
    if (!checkConvertible(A, failure)) return;
    if (mxIsComplex(A)) return failure.note(R::complexInput);
    const size_t m = mxGetM(A), n = mxGetN(A);
    if (!productFitsInt32(m, n)) return failure.note(R::tooLarge, "A has more than 2^31-1 elements");
    if (!isScalarInput(prhs[1])) return failure.note(R::badScalar, "tol must be a real, full numeric scalar");
    if (!isScalarInput(prhs[2])) return failure.note(R::badScalar, "maxIter must be a real, full numeric scalar");
    const double tol = mxGetScalar(prhs[1]);
    const int32_t cap = iterationCap(mxGetScalar(prhs[2]));

    // The balancing runs in the output itself: working memory is the output,
    // two row vectors and the history, whose size only the run tells; it grows
    // under the admission of what the call holds.
    WorkingSet fixed;
    fixed.add(static_cast<uint64_t>(m) * n, sizeof(double)).add(2 * static_cast<uint64_t>(m), sizeof(double));
    if (!hostkit::admitWorkingSet(fixed.bytes(), "a matrix of this size", failure)) return;
    mwSize dims[2] = {static_cast<mwSize>(m), static_cast<mwSize>(n)};
    mxArray *balanced = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    getAsDoubles(A, mxGetPr(balanced));
    InterruptPoll interrupt = hostkit::hostInterrupt();
    SinkhornHistoryBudget budget{GrowthAdmission(hostkit::hostMemoryBudget()), fixed.bytes()};
    std::vector<double> history;
    const SinkhornStatus status = sinkhornBalance(mxGetPr(balanced), static_cast<int32_t>(m), static_cast<int32_t>(n),
                                                  tol, cap, history, interrupt, &budget);
    hostkit::noteWorkingSet(std::max(memory_admission::sumOf(fixed.bytes(), sinkhornHistoryBytes(history.capacity())),
                                     budget.admission.needed()));
    if (status == SinkhornStatus::outOfMemory)
      return hostkit::noteShortage("the iteration history", budget.admission.needed(), budget.admission.available(),
                                   failure);
    plhs[0] = balanced;
    if (nlhs >= 2) {
      mwSize hdims[2] = {static_cast<mwSize>(history.size()), 1};
      plhs[1] = mxCreateNumericArray(2, hdims, mxDOUBLE_CLASS, mxREAL);
      std::copy(history.begin(), history.end(), mxGetPr(plhs[1]));
    }
  });
}

// [assignment, totalCost] = hungarianAssign(costs)
//
// Optimal assignment of the rows of a non-negative cost matrix to its
// columns; infinite costs are forbidden pairs.  assignment(r) is the 1-based
// column of row r or 0; totalCost is the sum of the costs of the pairs.
#include "mex.h"

#include "assignment/assignment.h"
#include "kit/gateway_util.h"
#include "kit/host_services.h"

#include <new>

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1) gw::fail("hungarianAssign:nargin", "hungarianAssign needs one input, the cost matrix");
  const mxArray *costs = prhs[0];
  if (!gw::isRealDouble(costs) || mxGetNumberOfDimensions(costs) != 2)
    gw::fail("hungarianAssign:badCosts", "costs must be a real, dense, two-dimensional double matrix");
  int32_t nRows = gw::rows32(costs), nCols = gw::cols32(costs), count = 0;
  if (nRows < 0 || nCols < 0 || !gw::productFitsInt32(mxGetM(costs), mxGetN(costs), count))
    gw::fail("hungarianAssign:tooLarge", "costs has more than 2^31-1 elements");

  plhs[0] = mxCreateDoubleMatrix(static_cast<size_t>(nRows), 1, mxREAL);
  mxArray *total = mxCreateDoubleScalar(0);
  if (nlhs >= 2) plhs[1] = total;

  AssignStatus status = AssignStatus::ok;
  bool outOfMemory = false, interrupted = false;
  InterruptPoll interrupt = gw::hostInterrupt();
  try {
    status = assignmentoptimal(mxGetPr(plhs[0]), mxGetPr(total), mxGetPr(costs), nRows, nCols, interrupt);
  } catch (const std::bad_alloc &) {
    outOfMemory = true;
  } catch (const Interrupted &) {
    interrupted = true;
  }
  if (nlhs < 2) mxDestroyArray(total);
  if (outOfMemory) gw::fail("hungarianAssign:outOfMemory", "not enough memory for the working copy of the costs");
  if (interrupted) gw::fail("hungarianAssign:interrupted", "%s", gw::kInterruptedMessage);
  switch (status) {
    case AssignStatus::ok: break;
    case AssignStatus::negativeCost: gw::failPlain("All matrix elements have to be non-negative.");
    case AssignStatus::nanCost: gw::fail("hungarianAssign:nanCost", "costs must not contain NaN");
    case AssignStatus::costRange:
      gw::fail("hungarianAssign:costRange",
               "the costs are too large: the stand-in for infinite costs or the sums of costs overflow");
  }
  // The solver numbers columns from 0 (-1: none), the caller from 1 (0: none).
  double *assignment = mxGetPr(plhs[0]);
  for (int32_t r = 0; r < nRows; ++r) assignment[r] += 1.0;
}

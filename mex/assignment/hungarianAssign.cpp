// [assignment, totalCost] = hungarianAssign(costs)
//
// Optimal assignment of the rows of a non-negative cost matrix to its
// columns; infinite costs are forbidden pairs.  assignment(r) is the 1-based
// column of row r or 0; totalCost is the sum of the costs of the pairs.
#include "mex.h"

#include "assignment/assignment.h"
#include "assignment/assignment_memory.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  using R = AssignReason;
  hostkit::runGateway("hungarianAssign", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    if (nrhs < 1) return failure.note(R::inputCount);
    const mxArray *costs = prhs[0];
    if (!hostkit::isRealDouble(costs) || mxGetNumberOfDimensions(costs) != 2) return failure.note(R::badCosts);
    hostkit::DenseView c;
    if (!hostkit::getDense(costs, c)) return failure.note(R::tooLarge);
    // The solvers' copy of the costs and their records, and the output column.
    WorkingSet need = assignmentWorkingSet(c.rows, c.cols);
    need.add(static_cast<uint64_t>(c.rows), sizeof(double));
    if (!hostkit::admitWorkingSet(need.bytes(), "the assignment of these costs", failure)) return;

    plhs[0] = mxCreateDoubleMatrix(static_cast<size_t>(c.rows), 1, mxREAL);
    double totalCost = 0.0;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const AssignStatus status = assignmentoptimal(mxGetPr(plhs[0]), &totalCost, c.data, c.rows, c.cols, interrupt);
    // A negative cost is known to callers by its text alone.
    if (status == AssignStatus::negativeCost) return failure.notePlain(messageOf(status));
    if (status != AssignStatus::ok) return failure.note(reasonFor(status));
    // The solver numbers columns from 0 (-1: none), the caller from 1 (0: none).
    double *assignment = mxGetPr(plhs[0]);
    for (int32_t r = 0; r < c.rows; ++r) assignment[r] += 1.0;
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(totalCost);
  });
}

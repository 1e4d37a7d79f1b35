// [weights, total] = FitnessDynamics(edges, params)
//
// Replicator dynamics on the graph of an edge matrix (rows: node, node,
// weight; 1-based nodes) with params = [n, tolerance].  Prints one progress
// line per step.  A call with other than two inputs returns silently.
#include "mex.h"

#include "common/graph_records.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "replicator/fitness_dynamics.h"
#include "replicator/replicator_status.h"

namespace {

using R = FitnessReason;

struct FitnessInputs {
  std::vector<WeightedEdge> edges;
  int32_t n = 0;
  double tolerance = 0.0;
};

struct PrintProgress : FitnessProgress {
  void step(double previous, double total, double ratio) override {
    mexPrintf("PreValue:%lf,CurValue:%lf,Ratio:%lf\n", previous, total, ratio);
  }
};

// Reads the two inputs into `in`; a bad input is noted in `failure`.
void getInputs(const mxArray *prhs[], FitnessInputs &in, hostkit::Failure &failure) {
  const mxArray *edges = prhs[0], *params = prhs[1];
  const int32_t m = hostkit::getEdgeRows(edges, R::badEdges, failure);
  if (m < 0) return;
  const double *p = hostkit::getLeadingValues(params, 2);
  if (!p) return failure.note(R::badParams);
  if (!toCount(p[0], in.n) || in.n < 0) return failure.note(R::badNodeCount);
  // The edge list (m rows reserved), each node's weight and support, the
  // weights returned and the output column.
  WorkingSet need;
  need.add(static_cast<uint64_t>(m), sizeof(WeightedEdge)).add(static_cast<uint64_t>(in.n), 4 * sizeof(double));
  if (!hostkit::admitWorkingSet(need.bytes(), "a graph of this many nodes", failure)) return;
  in.tolerance = p[1];
  in.edges = hostkit::getEdgeList(edges, m, in.n, R::badNode, failure);
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 2) return;
  hostkit::runGateway("FitnessDynamics", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    FitnessInputs in;
    getInputs(prhs, in, failure);
    if (failure.isSet()) return;
    PrintProgress progress;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const FitnessResult result = evolveWeights(in.edges, in.n, in.tolerance, progress, kMaxFitnessSteps, interrupt);
    // Output 1: the n x 1 weights; output 2: the last step total.
    plhs[0] = hostkit::putColumn(result.weights);
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(result.total);
  });
}

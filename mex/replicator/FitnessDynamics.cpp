// [weights, total] = FitnessDynamics(edges, params)
//
// Replicator dynamics on the graph of an edge matrix (rows: node, node,
// weight; 1-based nodes) with params = [n, tolerance].  Prints one progress
// line per step.  A call with other than two inputs returns silently.
#include "mex.h"

#include "kit/gateway_util.h"
#include "common/graph_records.h"
#include "kit/host_services.h"
#include "replicator/fitness_dynamics.h"

#include <new>

namespace {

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
void readEdges(const mxArray *prhs[], FitnessInputs &in, gw::Failure &failure) {
  const mxArray *edges = prhs[0], *params = prhs[1];
  int32_t m = gw::edgeMatrixRows(edges, "FitnessDynamics:badEdges", failure);
  if (m < 0) return;
  if (!gw::isRealDouble(params) || mxGetNumberOfElements(params) < 2)
    return failure.set("FitnessDynamics:badParams", "params must be a real double array [n, tolerance]");
  const double *p = mxGetPr(params);
  if (!toCount(p[0], in.n) || in.n < 0)
    return failure.set("FitnessDynamics:badNodeCount", "params(1), the node count, must be from 0 to 2^31-1");
  // The edge list (m rows reserved), each node's weight and support, the
  // weights returned and the output column.
  WorkingSet need;
  need.add(static_cast<uint64_t>(m), sizeof(WeightedEdge)).add(static_cast<uint64_t>(in.n), 4 * sizeof(double));
  if (!gw::admitWorkingSet(need.bytes(), "FitnessDynamics:outOfMemory", "a graph of this many nodes", failure)) return;
  in.tolerance = p[1];
  in.edges = gw::readEdgeList(edges, m, in.n, "FitnessDynamics:badNode", failure);
}

// Output 1: the n x 1 weights; output 2: the last step total.
void writeOutputs(const FitnessResult &r, int nlhs, mxArray *plhs[]) {
  plhs[0] = mxCreateDoubleMatrix(r.weights.size(), 1, mxREAL);
  std::copy(r.weights.begin(), r.weights.end(), mxGetPr(plhs[0]));
  if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(r.total);
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 2) return;
  gw::Failure failure;
  try {
    FitnessInputs in;
    readEdges(prhs, in, failure);
    if (!failure.isSet()) {
      PrintProgress progress;
      InterruptPoll interrupt = gw::hostInterrupt();
      FitnessResult result = evolveWeights(in.edges, in.n, in.tolerance, progress, kMaxFitnessSteps, interrupt);
      writeOutputs(result, nlhs, plhs);
    }
  } catch (const std::bad_alloc &) {
    failure.set("FitnessDynamics:outOfMemory", "not enough memory for the edge list and weights");
  } catch (const Interrupted &) {
    failure.set("FitnessDynamics:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

// [weightsPerStart, nodesPerStart, values] = ModeSweep(edges, candidateLists, startPoints, params)
//
// Multi-start dense-subgraph search.  edges: rows (node, node, weight) with
// 1-based nodes; candidateLists: {} to use the graph neighbours, or n cells of
// 1-based node columns; startPoints: cells of K x 2 matrices (node, weight);
// params: column [n; maxAdded; weightFloor; replicatorTol; outerTol;
// gainFloor], of which only as many rows as given are read (a row vector
// gives n alone).  Prints "Evolve from the %d start points" after each start
// point.  A call with other than four inputs, or with params of no rows,
// returns silently.
#include "mex.h"

#include "common/graph_records.h"
#include "dense_search/mode_sweep.h"
#include "dense_search/sweep_memory.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

#include <algorithm>

namespace {

using R = SweepReason;

// Number of cells to use from a cell input: its row count (hostkit::cellRows).  An
// input with no rows is taken as empty, whatever its class.
int32_t cellCount(const mxArray *cells) { return hostkit::rows32(cells) == 0 ? 0 : hostkit::cellRows(cells); }

// Reads the four inputs.  Answers false when the call is to end: silently
// (wrong input count, params with no rows) or with `failure` set.
bool getSweepInputs(SweepInputs &in, const mxArray *inputs[], int count, uint64_t &admitted,
                    hostkit::Failure &failure) {
  if (count != 4) return false;
  const mxArray *edges = inputs[0], *candidates = inputs[1], *starts = inputs[2], *params = inputs[3];
  int32_t r = hostkit::rows32(params);
  if (r == 0) return false;

  const int32_t m = hostkit::getEdgeRows(edges, R::badEdges, failure);
  if (m < 0) return false;

  int32_t L = cellCount(candidates);
  if (L < 0) {
    failure.note(R::badCandidateLists);
    return false;
  }
  in.candidateLists.resize(static_cast<size_t>(L));
  uint64_t entries = 0;  // candidate-list and start-point entries, for the admission
  for (int32_t k = 0; k < L; ++k) {
    const mxArray *item = hostkit::getCell(candidates, k);
    int32_t K = hostkit::getCellMatrixRows(item, 1);
    if (K < 0) {
      failure.note(R::badCandidateLists, "candidate list %d is not a real double column", k + 1);
      return false;
    }
    entries += static_cast<uint64_t>(K);
    // Node numbers are checked against n once n is known (checkSweepState).
    if (hostkit::getNodeNumbers(K > 0 ? mxGetPr(item) : nullptr, static_cast<size_t>(K), -1, in.candidateLists[k]) >= 0) {
      failure.note(R::badCandidateNode, "candidate list %d holds a node number that is not an integer in range", k + 1);
      return false;
    }
  }

  int32_t S = cellCount(starts);
  if (S < 0) {
    failure.note(R::badStartPoints);
    return false;
  }
  in.startPoints.resize(static_cast<size_t>(S));
  for (int32_t s = 0; s < S; ++s) {
    const mxArray *item = hostkit::getCell(starts, s);
    int32_t K = hostkit::getCellMatrixRows(item, 2);
    if (K <= 0) {
      failure.note(R::badStartPoint, "start point %d is not a real double matrix of at least one row and 2 columns (node, weight)", s + 1);
      return false;
    }
    entries += static_cast<uint64_t>(K);
    StartPoint &sp = in.startPoints[s];
    const double *v = mxGetPr(item);
    if (hostkit::getNodeNumbers(v, static_cast<size_t>(K), -1, sp.nodes) >= 0) {
      failure.note(R::badStartNode, "start point %d holds a node number that is not an integer in range", s + 1);
      return false;
    }
    sp.weights.assign(v + K, v + 2 * static_cast<size_t>(K));
  }

  if (r < 0 || !hostkit::isRealDouble(params) || mxGetN(params) < 1) {
    failure.note(R::badParams);
    return false;
  }
  const double *p = mxGetPr(params);
  if (!toCount(p[0], in.nodeCount) || in.nodeCount < 0) {
    failure.note(R::badNodeCount);
    return false;
  }
  in.maxAdded = in.nodeCount;
  if (r >= 2 && (!toCount(p[1], in.maxAdded) || in.maxAdded < 0)) {
    failure.note(R::badParams, "params(2), the most nodes one step adds, must be from 0 to 2^31-1");
    return false;
  }
  in.weightFloor = r >= 3 ? p[2] : kDefaultWeightFloor;
  in.replicatorTol = r >= 4 ? p[3] : kDefaultReplicatorTol;
  in.outerTol = r >= 5 ? p[4] : kDefaultOuterTol;
  in.gainFloor = r >= 6 ? p[5] : kDefaultGainFloor;

  // The lists and start points read so far are copies no larger than those
  // inputs; the graph, its node maps and the renumbering come next.
  admitted = sweepWorkingSet(static_cast<uint64_t>(m), entries, in.nodeCount, L > 0).bytes();
  if (!hostkit::admitWorkingSet(admitted, "the sweep", failure)) return false;
  in.edges = hostkit::getEdgeList(edges, m, in.nodeCount, R::badEdgeNode, failure);
  return !failure.isSet();
}

// Notes a fault found by the sweep's checks.
void noteFault(const SweepInputs &in, const SweepCheck &check, hostkit::Failure &failure) {
  const int32_t n = in.nodeCount;
  const SweepReason reason = reasonFor(check.fault);
  switch (check.fault) {
    case SweepFault::candidateCount:
      return failure.note(reason, "candidateLists has %d rows; it must have 0 or n = %d", check.list, n);
    case SweepFault::candidateNode:
      return failure.note(reason, "candidate list %d holds a node number outside 1..%d", check.list + 1, n);
    case SweepFault::startNode:
      return failure.note(reason, "start point %d holds a node number outside 1..%d", check.list + 1, n);
    case SweepFault::repeatedStartNode:
      return failure.note(reason, "start point %d lists node %d twice", check.list + 1, check.node + 1);
    case SweepFault::none:
      return;
  }
}

// Output 1: S x 1 cells of final weights; output 2: S x 1 cells of final
// nodes (1-based); output 3: S x 1 final values.  Only into the slots given.
void putSweepOutputs(const SweepResults &results, int nlhs, mxArray *outputs[]) {
  const size_t S = results.weights.size();
  outputs[0] = hostkit::putCellColumn(S, [&](size_t i) { return hostkit::putColumn(results.weights[i]); });
  if (nlhs >= 2) outputs[1] = hostkit::putCellColumn(S, [&](size_t i) { return hostkit::putNodeNumbers(results.nodes[i]); });
  if (nlhs >= 3) outputs[2] = hostkit::putColumn(results.values);
}

struct PrintProgress : SweepProgress {
  void startPointDone(int32_t k) override { mexPrintf("Evolve from the %d start points\n", k); }
};

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  hostkit::runGateway("ModeSweep", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    SweepState state;
    uint64_t admitted = 0;
    if (!getSweepInputs(state.in, prhs, nrhs, admitted, failure)) return;
    PrintProgress progress;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const SweepCheck check = sweepStartPoints(state, progress, interrupt);
    if (check.fault != SweepFault::none) return noteFault(state.in, check, failure);
    // The outputs copy the results, a weight and a node number per entry,
    // while the graph and the results are still held.
    uint64_t resultEntries = 0;
    for (const std::vector<double> &w : state.out.weights) resultEntries += w.size();
    WorkingSet outputs;
    outputs.add(admitted).add(resultEntries, 2 * sizeof(double) + sizeof(double) + sizeof(int32_t));
    outputs.add(state.out.values.size(), 3 * sizeof(double) + 2 * sizeof(std::vector<double>));
    if (!hostkit::admitWorkingSet(outputs.bytes(), "the sweep and its results", failure)) return;
    putSweepOutputs(state.out, nlhs, plhs);
  });
}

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

#include "kit/gateway_util.h"
#include "common/graph_records.h"
#include "kit/host_services.h"
#include "dense_search/mode_sweep.h"

#include <algorithm>
#include <new>

namespace {

// The cell at 0-based index i, or nullptr for an unset cell (MATLAB leaves
// the cells of a new cell array unset).
const mxArray *cellAt(const mxArray *cells, size_t i) { return mxGetCell(cells, static_cast<mwIndex>(i)); }

// Rows of a cell's matrix, or -1 when it is not a real double matrix with at
// least minColumns columns (or no rows) or is too large.  An unset cell has
// no rows.
int32_t matrixRows(const mxArray *item, size_t minColumns) {
  if (!item) return 0;
  if (!gw::isRealDouble(item)) return -1;
  int32_t rows = gw::rows32(item);
  if (rows > 0 && mxGetN(item) < minColumns) return -1;
  return rows;
}

// Number of cells to use from a cell input: its row count (gw::cellRows).  An
// input with no rows is taken as empty, whatever its class.
int32_t cellCount(const mxArray *cells) { return gw::rows32(cells) == 0 ? 0 : gw::cellRows(cells); }

// Reads the four inputs.  Answers false when the call is to end: silently
// (wrong input count, params with no rows) or with `failure` set.
bool readSweepInputs(SweepInputs &in, const mxArray *inputs[], int count, gw::Failure &failure) {
  if (count != 4) return false;
  const mxArray *edges = inputs[0], *candidates = inputs[1], *starts = inputs[2], *params = inputs[3];
  int32_t r = gw::rows32(params);
  if (r == 0) return false;

  int32_t m = gw::edgeMatrixRows(edges, "ModeSweep:badEdges", failure);
  if (m < 0) return false;

  int32_t L = cellCount(candidates);
  if (L < 0) {
    failure.set("ModeSweep:badCandidateLists", "candidateLists must be {} or a cell column of double columns");
    return false;
  }
  in.candidateLists.resize(static_cast<size_t>(L));
  for (int32_t k = 0; k < L; ++k) {
    const mxArray *item = cellAt(candidates, static_cast<size_t>(k));
    int32_t K = matrixRows(item, 1);
    if (K < 0) {
      failure.set("ModeSweep:badCandidateLists", "candidate list %d is not a real double column", k + 1);
      return false;
    }
    std::vector<int32_t> &list = in.candidateLists[k];
    list.resize(static_cast<size_t>(K));
    const double *v = K > 0 ? mxGetPr(item) : nullptr;
    for (int32_t i = 0; i < K; ++i)
      if (!toNodeIndex(v[i], list[i])) {
        failure.set("ModeSweep:badCandidateNode", "candidate list %d holds a node number that is not an integer in range", k + 1);
        return false;
      }
  }

  int32_t S = cellCount(starts);
  if (S < 0) {
    failure.set("ModeSweep:badStartPoints", "startPoints must be a cell column of K x 2 double matrices");
    return false;
  }
  in.startPoints.resize(static_cast<size_t>(S));
  for (int32_t s = 0; s < S; ++s) {
    const mxArray *item = cellAt(starts, static_cast<size_t>(s));
    int32_t K = matrixRows(item, 2);
    if (K <= 0) {
      failure.set("ModeSweep:badStartPoint", "start point %d is not a real double matrix of at least one row and 2 columns (node, weight)", s + 1);
      return false;
    }
    StartPoint &sp = in.startPoints[s];
    sp.nodes.resize(static_cast<size_t>(K));
    sp.weights.resize(static_cast<size_t>(K));
    const double *v = K > 0 ? mxGetPr(item) : nullptr;
    for (int32_t i = 0; i < K; ++i) {
      if (!toNodeIndex(v[i], sp.nodes[i])) {
        failure.set("ModeSweep:badStartNode", "start point %d holds a node number that is not an integer in range", s + 1);
        return false;
      }
      sp.weights[i] = v[i + static_cast<size_t>(K)];
    }
  }

  if (r < 0 || !gw::isRealDouble(params) || mxGetN(params) < 1) {
    failure.set("ModeSweep:badParams", "params must be a real double column [n; maxAdded; weightFloor; replicatorTol; outerTol; gainFloor]");
    return false;
  }
  const double *p = mxGetPr(params);
  if (!toCount(p[0], in.nodeCount) || in.nodeCount < 0) {
    failure.set("ModeSweep:badNodeCount", "params(1), the node count, must be from 0 to 2^31-1");
    return false;
  }
  in.maxAdded = in.nodeCount;
  if (r >= 2 && (!toCount(p[1], in.maxAdded) || in.maxAdded < 0)) {
    failure.set("ModeSweep:badParams", "params(2), the most nodes one step adds, must be from 0 to 2^31-1");
    return false;
  }
  in.weightFloor = r >= 3 ? p[2] : kDefaultWeightFloor;
  in.replicatorTol = r >= 4 ? p[3] : kDefaultReplicatorTol;
  in.outerTol = r >= 5 ? p[4] : kDefaultOuterTol;
  in.gainFloor = r >= 6 ? p[5] : kDefaultGainFloor;

  in.edges = gw::readEdgeList(edges, m, in.nodeCount, "ModeSweep:badEdgeNode", failure);
  return !failure.isSet();
}

// Maps a fault found by the sweep's checks to its error.
void reportFault(const SweepInputs &in, const SweepCheck &check, gw::Failure &failure) {
  const int32_t n = in.nodeCount;
  switch (check.fault) {
    case SweepFault::candidateCount:
      failure.set("ModeSweep:badCandidateCount", "candidateLists has %d rows; it must have 0 or n = %d", check.list, n);
      break;
    case SweepFault::candidateNode:
      failure.set("ModeSweep:badCandidateNode", "candidate list %d holds a node number outside 1..%d", check.list + 1, n);
      break;
    case SweepFault::startNode:
      failure.set("ModeSweep:badStartNode", "start point %d holds a node number outside 1..%d", check.list + 1, n);
      break;
    case SweepFault::repeatedStartNode:
      failure.set("ModeSweep:repeatedStartNode", "start point %d lists node %d twice", check.list + 1, check.node + 1);
      break;
    case SweepFault::none:
      break;
  }
}

// A new |values| x 1 double column.
template <class T, class F>
mxArray *column(const std::vector<T> &values, F convert) {
  mxArray *a = mxCreateDoubleMatrix(values.size(), 1, mxREAL);
  double *out = mxGetPr(a);
  for (size_t i = 0; i < values.size(); ++i) out[i] = convert(values[i]);
  return a;
}

// Output 1: S x 1 cells of final weights; output 2: S x 1 cells of final
// nodes (1-based); output 3: S x 1 final values.  Only into the slots given.
void writeSweepOutputs(const SweepResults &results, int nlhs, mxArray *outputs[]) {
  const size_t S = results.weights.size();
  outputs[0] = mxCreateCellMatrix(S, 1);
  for (size_t i = 0; i < S; ++i)
    mxSetCell(outputs[0], static_cast<mwIndex>(i), column(results.weights[i], [](double w) { return w; }));
  if (nlhs >= 2) {
    outputs[1] = mxCreateCellMatrix(S, 1);
    for (size_t i = 0; i < S; ++i)
      mxSetCell(outputs[1], static_cast<mwIndex>(i),
                column(results.nodes[i], [](int32_t v) { return static_cast<double>(v) + 1.0; }));
  }
  if (nlhs >= 3) outputs[2] = column(results.values, [](double v) { return v; });
}

struct PrintProgress : SweepProgress {
  void startPointDone(int32_t k) override { mexPrintf("Evolve from the %d start points\n", k); }
};

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gw::Failure failure;
  try {
    SweepState state;
    if (readSweepInputs(state.in, prhs, nrhs, failure)) {
      PrintProgress progress;
      InterruptPoll interrupt = gw::hostInterrupt();
      SweepCheck check = sweepStartPoints(state, progress, interrupt);
      if (check.fault != SweepFault::none)
        reportFault(state.in, check, failure);
      else
        writeSweepOutputs(state.out, nlhs, plhs);
    }
  } catch (const std::bad_alloc &) {
    failure.set("ModeSweep:outOfMemory", "not enough memory for the graph, the node maps and the results");
  } catch (const Interrupted &) {
    failure.set("ModeSweep:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

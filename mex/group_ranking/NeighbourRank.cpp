// neighbours = NeighbourRank(edges, groups, params)
//
// For every group (a cell of 1-based node numbers) the k nodes of the graph
// most strongly connected to it, best first: column g of the k x G output.
// params = [N, k].  A call with other than three inputs returns silently.
#include "mex.h"

#include "kit/gateway_util.h"
#include "common/graph_records.h"
#include "kit/host_services.h"
#include "group_ranking/neighbour_rank.h"

#include <new>

namespace {

struct RankInputs {
  std::vector<WeightedEdge> edges;
  std::vector<std::vector<int32_t>> groups;
  int32_t n = 0;
  int32_t k = 0;
};

// Members of one group cell: the first m elements, m its row count (none for
// an empty cell or one with no columns).
void readMembers(const mxArray *cell, int32_t g, int32_t n, std::vector<int32_t> &members, gw::Failure &failure) {
  if (!cell) return;  // an unset cell is an empty matrix
  if (!gw::isRealDouble(cell))
    return failure.set("NeighbourRank:badGroup", "cell %d of groups must hold a real double matrix", g + 1);
  size_t m = gw::leadingCount(cell);
  if (!gw::fitsInt32(m)) return failure.set("NeighbourRank:badGroup", "cell %d of groups is too large", g + 1);
  const double *p = mxGetPr(cell);
  members.resize(m);
  for (size_t t = 0; t < m; ++t) {
    int32_t u;
    if (!toNodeIndex(p[t], u) || u < 0 || u >= n)
      return failure.set("NeighbourRank:badMember", "group %d has a member outside 1..%d", g + 1, n);
    members[t] = u;
  }
}

// Reads the three inputs into `in`; a bad input is noted in `failure`.
void readRankInputs(const mxArray *prhs[], RankInputs &in, gw::Failure &failure) {
  const mxArray *edges = prhs[0], *groups = prhs[1], *params = prhs[2];
  int32_t rows = gw::edgeMatrixRows(edges, "NeighbourRank:badEdges", failure);
  if (rows < 0) return;
  if (gw::cellRows(groups) < 0)
    return failure.set("NeighbourRank:badGroups", "groups must be a cell array of node lists");
  if (!gw::isRealDouble(params) || mxGetNumberOfElements(params) < 2)
    return failure.set("NeighbourRank:badParams", "params must be a real double array [N, k]");
  const double *p = mxGetPr(params);
  if (!toCount(p[0], in.n) || in.n < 1)
    return failure.set("NeighbourRank:badNodeCount", "params(1), the node count N, must be from 1 to 2^31-1");
  if (!toCount(p[1], in.k) || in.k < 0 || in.k > in.n)
    return failure.set("NeighbourRank:badCount", "params(2), the answer length k, must be from 0 to N = %d", in.n);
  const int32_t G = gw::rows32(groups);
  uint64_t members = 0;
  for (int32_t g = 0; g < G; ++g)
    if (const mxArray *cell = mxGetCell(groups, static_cast<mwIndex>(g))) members += mxGetNumberOfElements(cell);
  // The edge list (m rows reserved) and its two incidence entries per edge;
  // a group's edge ids and scored nodes (each at most two per edge, doubled
  // by growth); per node the incidence start and its copy, score, mark and
  // ranking entry; the groups' members; k answers per group, as ids and in
  // the output.
  WorkingSet need;
  need.add(static_cast<uint64_t>(rows), sizeof(WeightedEdge) + 2 * sizeof(int32_t) + 8 * sizeof(int32_t))
      .add(static_cast<uint64_t>(in.n) + 1, 2 * sizeof(int64_t) + sizeof(double) + sizeof(int32_t) + sizeof(WeightedEdge))
      .add(static_cast<uint64_t>(G), sizeof(std::vector<int32_t>))
      .add(members, sizeof(int32_t))
      .add(static_cast<uint64_t>(G) + 1, static_cast<uint64_t>(in.k) * (2 * sizeof(int32_t) + sizeof(double)));
  if (!gw::admitWorkingSet(need.bytes(), "NeighbourRank:outOfMemory", "a graph of this many nodes", failure)) return;
  in.edges = gw::readEdgeList(edges, rows, in.n, "NeighbourRank:badNode", failure);
  if (failure.isSet()) return;
  in.groups.resize(static_cast<size_t>(G));
  for (int32_t g = 0; g < G && !failure.isSet(); ++g)
    readMembers(mxGetCell(groups, static_cast<mwIndex>(g)), g, in.n, in.groups[static_cast<size_t>(g)], failure);
}

// The k x G output: column g holds answer g as 1-based node numbers.
void writeNeighbours(const std::vector<int32_t> &answers, int32_t k, size_t G, mxArray *plhs[]) {
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(k), static_cast<mwSize>(G), mxREAL);
  double *out = mxGetPr(plhs[0]);
  for (size_t i = 0; i < answers.size(); ++i) out[i] = answers[i] + 1.0;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs != 3) return;
  gw::Failure failure;
  try {
    RankInputs in;
    readRankInputs(prhs, in, failure);
    if (!failure.isSet()) {
      InterruptPoll interrupt = gw::hostInterrupt();
      std::vector<int32_t> answers = rankGroups(in.edges, in.n, in.groups, in.k, interrupt);
      writeNeighbours(answers, in.k, in.groups.size(), plhs);
    }
  } catch (const std::bad_alloc &) {
    failure.set("NeighbourRank:outOfMemory", "not enough memory for the graph and the rankings");
  } catch (const Interrupted &) {
    failure.set("NeighbourRank:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

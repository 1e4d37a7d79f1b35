// neighbours = NeighbourRank(edges, groups, params)
//
// For every group (a cell of 1-based node numbers) the k nodes of the graph
// most strongly connected to it, best first: column g of the k x G output.
// params = [N, k].  A call with other than three inputs returns silently.
#include "mex.h"

#include "common/graph_records.h"
#include "group_ranking/group_ranking_status.h"
#include "group_ranking/neighbour_rank.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

namespace {

using R = RankReason;

struct RankInputs {
  std::vector<WeightedEdge> edges;
  std::vector<std::vector<int32_t>> groups;
  int32_t n = 0;
  int32_t k = 0;
};

// Members of one group cell: the first m elements, m its row count (none for
// an empty cell or one with no columns).
void getMembers(const mxArray *cell, int32_t g, int32_t n, std::vector<int32_t> &members, hostkit::Failure &failure) {
  if (!cell) return;  // an unset cell is an empty matrix
  if (!hostkit::isRealDouble(cell))
    return failure.note(R::badGroup, "cell %d of groups must hold a real double matrix", g + 1);
  size_t m = hostkit::leadingCount(cell);
  if (!fitsInt32(m)) return failure.note(R::badGroup, "cell %d of groups is too large", g + 1);
  if (hostkit::getNodeNumbers(mxGetPr(cell), m, n, members) >= 0)
    return failure.note(R::badMember, "group %d has a member outside 1..%d", g + 1, n);
}

// Reads the three inputs into `in`; a bad input is noted in `failure`.
void getRankInputs(const mxArray *prhs[], RankInputs &in, hostkit::Failure &failure) {
  const mxArray *edges = prhs[0], *groups = prhs[1], *params = prhs[2];
  const int32_t rows = hostkit::getEdgeRows(edges, R::badEdges, failure);
  if (rows < 0) return;
  if (hostkit::cellRows(groups) < 0)
    return failure.note(R::badGroups);
  const double *p = hostkit::getLeadingValues(params, 2);
  if (!p) return failure.note(R::badParams);
  if (!toCount(p[0], in.n) || in.n < 1) return failure.note(R::badNodeCount);
  if (!toCount(p[1], in.k) || in.k < 0 || in.k > in.n)
    return failure.note(R::badCount, "params(2), the answer length k, must be from 0 to N = %d", in.n);
  const int32_t G = hostkit::rows32(groups);
  const uint64_t members = hostkit::cellElementTotal(groups, G);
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
  if (!hostkit::admitWorkingSet(need.bytes(), "a graph of this many nodes", failure)) return;
  in.edges = hostkit::getEdgeList(edges, rows, in.n, R::badNode, failure);
  if (failure.isSet()) return;
  in.groups.resize(static_cast<size_t>(G));
  for (int32_t g = 0; g < G && !failure.isSet(); ++g)
    getMembers(hostkit::getCell(groups, g), g, in.n, in.groups[static_cast<size_t>(g)], failure);
}

// The k x G output: column g holds answer g as 1-based node numbers.
void putNeighbours(const std::vector<int32_t> &answers, int32_t k, size_t G, mxArray *plhs[]) {
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(k), static_cast<mwSize>(G), mxREAL);
  double *out = mxGetPr(plhs[0]);
  for (size_t i = 0; i < answers.size(); ++i) out[i] = answers[i] + 1.0;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs != 3) return;
  hostkit::runGateway("NeighbourRank", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    RankInputs in;
    getRankInputs(prhs, in, failure);
    if (failure.isSet()) return;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const std::vector<int32_t> answers = rankGroups(in.edges, in.n, in.groups, in.k, interrupt);
    putNeighbours(answers, in.k, in.groups.size(), plhs);
  });
}

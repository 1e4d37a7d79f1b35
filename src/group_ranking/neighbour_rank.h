// Ranking of the nodes of a weighted undirected graph by their summed edge
// weight to a group of nodes, largest first, in the exact order of
// quickSortDescending.
#ifndef GROUP_RANKING_NEIGHBOUR_RANK_H
#define GROUP_RANKING_NEIGHBOUR_RANK_H

#include "common/graph_records.h"
#include "common/interrupt.h"

#include <cstdint>
#include <vector>

// The graph of one call and the scratch that its groups reuse.
//  - edges: 0-based (first < second), every node in 0..n-1; not owned.
//  - incidence: for node u, the ids (positions in `edges`) of the edges that
//    touch u, ascending, at incidentEdges[firstIncidence[u] .. firstIncidence[u+1]-1].
//  - score (n doubles) is 0.0 and mark (n entries) is -1 between groups; only
//    the entries a group set are reset after it.
//  - ranking: the n ranking entries (`first` = node, `weight` = score).
struct RankingState {
  const std::vector<WeightedEdge> *edges = nullptr;
  int32_t n = 0;
  std::vector<int64_t> firstIncidence;
  std::vector<int32_t> incidentEdges;
  std::vector<double> score;
  std::vector<int32_t> mark;
  std::vector<WeightedEdge> ranking;
  std::vector<int32_t> groupEdges;   // ids of the edges that touch the current group
  std::vector<int32_t> scoredNodes;  // nodes whose score the current group set
};

// Builds the incidence lists and the scratch for a graph of n >= 1 nodes.
// `edges` must outlive the state.
void prepareRanking(RankingState &state, const std::vector<WeightedEdge> &edges, int32_t n);

// The k (0 <= k <= n) nodes most strongly connected to the group `members`
// (0-based, each in 0..n-1; may be empty, may repeat a node), best first:
//   score[u] = 0 for every node; for each edge (a, b, w) in edge order,
//   score[b] += w if a is a member, then score[a] += w if b is a member;
//   the entries (u, score[u]) for u = 0..n-1 sorted by quickSortDescending;
//   the answer is the `first` field of the first k entries.
// Only the edges that touch a member are visited, still in edge order, so
// every score is the same sum in the same order as the full pass.
std::vector<int32_t> rankForGroup(RankingState &state, const std::vector<int32_t> &members, int32_t k);

// All groups in order: answer g occupies positions g*k .. g*k+k-1.  Checks
// `interrupt` (which throws Interrupted) before each group.
std::vector<int32_t> rankGroups(const std::vector<WeightedEdge> &edges, int32_t n,
                                const std::vector<std::vector<int32_t>> &groups, int32_t k,
                                InterruptPoll &interrupt = InterruptPoll::never());

#endif

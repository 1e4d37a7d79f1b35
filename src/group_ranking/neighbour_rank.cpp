/*
 * Scores nodes by their summed edge weight to a group and keeps the k highest. rankGroups calls
 * prepareRanking once, then rankForGroup for each group on the same RankingState, so the incidence
 * lists are shared. rankForGroup relies on score and mark being at their resting values on entry
 * and restores just the entries it changed, while the ranking array is refilled whole.
 */
#include "group_ranking/neighbour_rank.h"

#include <algorithm>

void prepareRanking(RankingState &state, const std::vector<WeightedEdge> &edges, int32_t n) {
  const size_t N = static_cast<size_t>(n);
  state.edges = &edges;
  state.n = n;
  // Counting sort of the edge ends by node: each node's ids come out ascending.
  state.firstIncidence.assign(N + 1, 0);
  for (const WeightedEdge &e : edges) {
    // Counts go one slot to the right, so the running sum below turns slot u into the start of
    // node u's ids: degrees 1, 2, 1 give 0, 1, 3, 4.
    ++state.firstIncidence[static_cast<size_t>(e.first) + 1];
    ++state.firstIncidence[static_cast<size_t>(e.second) + 1];
  }
  for (size_t u = 0; u < N; ++u) state.firstIncidence[u + 1] += state.firstIncidence[u];
  state.incidentEdges.resize(static_cast<size_t>(state.firstIncidence[N]));
  // Write cursors that advance as ids are placed; firstIncidence must keep the starts for
  // rankForGroup.
  std::vector<int64_t> next(state.firstIncidence.begin(), state.firstIncidence.end() - 1);
  for (size_t id = 0; id < edges.size(); ++id) {
    state.incidentEdges[static_cast<size_t>(next[static_cast<size_t>(edges[id].first)]++)] = static_cast<int32_t>(id);
    state.incidentEdges[static_cast<size_t>(next[static_cast<size_t>(edges[id].second)]++)] = static_cast<int32_t>(id);
  }
  state.score.assign(N, 0.0);
  state.mark.assign(N, -1);
  state.ranking.resize(N);
}

std::vector<int32_t> rankForGroup(RankingState &state, const std::vector<int32_t> &members, int32_t k) {
  const std::vector<WeightedEdge> &edges = *state.edges;
  std::vector<double> &score = state.score;
  std::vector<int32_t> &mark = state.mark;
  const int32_t m = static_cast<int32_t>(members.size());

  for (int32_t t = 0; t < m; ++t) mark[static_cast<size_t>(members[t])] = t;

  // The edges that touch a member, in edge order, each once (an edge between
  // two members is listed by both).
  std::vector<int32_t> &ids = state.groupEdges;
  ids.clear();
  for (int32_t t = 0; t < m; ++t) {
    const size_t u = static_cast<size_t>(members[t]);
    // With members 5, 7, 5, mark[5] ends as 2, so position 0 is skipped and position 2 adds the
    // edges.
    if (mark[u] != t) continue;  // a repeated member: its last occurrence lists its edges
    ids.insert(ids.end(), state.incidentEdges.begin() + state.firstIncidence[u],
               state.incidentEdges.begin() + state.firstIncidence[u + 1]);
  }
  // Sorting fixes the order of the floating-point additions across members and puts both copies of
  // an inner edge side by side for unique.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  std::vector<int32_t> &scored = state.scoredNodes;
  scored.clear();
  for (int32_t id : ids) {
    const WeightedEdge &e = edges[static_cast<size_t>(id)];
    // The two tests are independent: an edge inside the group adds to both its ends, so members
    // can rank too.
    if (mark[static_cast<size_t>(e.first)] >= 0) {
      score[static_cast<size_t>(e.second)] = score[static_cast<size_t>(e.second)] + e.weight;
      scored.push_back(e.second);
    }
    if (mark[static_cast<size_t>(e.second)] >= 0) {
      score[static_cast<size_t>(e.first)] = score[static_cast<size_t>(e.first)] + e.weight;
      scored.push_back(e.first);
    }
  }

  WeightedEdge *ranking = state.ranking.data();
  // Refilled in node order, since the order of ties depends on the arrangement the sort starts
  // from.
  for (int32_t u = 0; u < state.n; ++u) ranking[u] = {u, 0, score[static_cast<size_t>(u)]};
  // Only the first k places are returned: the partial sort fixes exactly those.
  quickSortDescendingTop(ranking, 0, state.n - 1, k);

  std::vector<int32_t> answer(static_cast<size_t>(k));
  for (int32_t r = 0; r < k; ++r) answer[static_cast<size_t>(r)] = ranking[r].first;

  // A node listed twice is simply reset twice.
  for (int32_t u : scored) score[static_cast<size_t>(u)] = 0.0;
  for (int32_t u : members) mark[static_cast<size_t>(u)] = -1;
  return answer;
}

std::vector<int32_t> rankGroups(const std::vector<WeightedEdge> &edges, int32_t n,
                                const std::vector<std::vector<int32_t>> &groups, int32_t k,
                                InterruptPoll &interrupt) {
  RankingState state;
  prepareRanking(state, edges, n);
  std::vector<int32_t> answers;
  answers.reserve(groups.size() * static_cast<size_t>(k));
  for (const std::vector<int32_t> &g : groups) {
    // Each group fills and sorts the n ranking entries.
    interrupt.check(static_cast<uint64_t>(n) + g.size());
    std::vector<int32_t> a = rankForGroup(state, g, k);
    answers.insert(answers.end(), a.begin(), a.end());
  }
  return answers;
}

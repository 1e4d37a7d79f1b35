/*
 * Grows one dense node set per weighted cluster and returns the sets in cluster order. A single
 * workspace passes through all the growths, and each must hand its flag map back clear, because
 * the next one reads a raised flag as membership. The repeat check stands apart and borrows a flag
 * map from its caller.
 */
#include "dense_recovery/dense_set.h"

#include <algorithm>
#include <new>

std::vector<int32_t> growDenseSet(const NeighbourLists &lists, const Cluster &cluster, DenseSetWorkspace &ws,
                                  InterruptPoll &interrupt) {
  const int32_t K = static_cast<int32_t>(cluster.nodes.size());
  if (K == 0) return {};
  interrupt.check(static_cast<uint64_t>(K) * 8);  // the offers' sort
  std::vector<OfferEntry> &offers = ws.offers;
  offers.resize(static_cast<size_t>(K));
  for (int32_t i = 0; i < K; ++i) offers[static_cast<size_t>(i)] = {i, cluster.weights[static_cast<size_t>(i)]};
  quickSortDescending(offers.data(), 0, K - 1);

  uint8_t *inSet = ws.inSet.get();
  std::vector<int32_t> &members = ws.members;
  members.clear();
  const int32_t first = cluster.nodes[static_cast<size_t>(offers[0].position)];
  inSet[static_cast<size_t>(first)] = 1;
  members.push_back(first);
  double m = 1.0;  // the set size; counts a node offered twice twice, as the score does
  double score = 0.0;
  // With unit weights, a triangle offered first scores 0, 1, 3; a fourth node with one edge into
  // it gives 3/9 > 4/16, so growth stops there.
  for (int32_t j = 1; j < K; ++j) {
    const int32_t h = cluster.nodes[static_cast<size_t>(offers[static_cast<size_t>(j)].position)];
    double newScore = score;
    interrupt.check(lists[static_cast<size_t>(h)].size() + 1);
    for (const Neighbour &nb : lists[static_cast<size_t>(h)])
      if (inSet[static_cast<size_t>(nb.node)]) newScore = newScore + nb.weight;
    // Strictly greater stops; quotients that are not numbers compare false.
    if (score / (m * m) > newScore / ((m + 1.0) * (m + 1.0))) break;
    if (!inSet[static_cast<size_t>(h)]) {
      inSet[static_cast<size_t>(h)] = 1;
      members.push_back(h);
    }
    score = newScore;
    m = m + 1.0;
  }
  for (int32_t u : members) inSet[static_cast<size_t>(u)] = 0;
  // Copying instead of moving leaves members its capacity for the next cluster.
  std::vector<int32_t> set(members);
  std::sort(set.begin(), set.end());
  return set;
}

DenseSetWorkspace makeDenseSetWorkspace(int32_t n) {
  DenseSetWorkspace ws;
  // calloc may answer null for zero bytes, which would look like a failure, so n = 0 still asks
  // for one byte.
  ws.inSet.reset(static_cast<uint8_t *>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1u, 1)));
  if (!ws.inSet) throw std::bad_alloc();
  return ws;
}

std::vector<std::vector<int32_t>> harvestDenseSets(const NeighbourLists &lists, int32_t n,
                                                   const std::vector<Cluster> &clusters,
                                                   InterruptPoll &interrupt) {
  DenseSetWorkspace ws = makeDenseSetWorkspace(n);
  std::vector<std::vector<int32_t>> sets;
  sets.reserve(clusters.size());
  for (const Cluster &c : clusters) sets.push_back(growDenseSet(lists, c, ws, interrupt));
  return sets;
}

int32_t firstRepeatedNode(const std::vector<int32_t> &nodes, uint8_t *seen) {
  size_t i = 0;
  // For nodes {4, 7, 4} the scan stops at i = 2; positions 0 and 1 are exactly the flags raised
  // here, so clearing those restores the map.
  for (; i < nodes.size() && !seen[static_cast<size_t>(nodes[i])]; ++i) seen[static_cast<size_t>(nodes[i])] = 1;
  for (size_t j = 0; j < i; ++j) seen[static_cast<size_t>(nodes[j])] = 0;
  return i < nodes.size() ? static_cast<int32_t>(i) : -1;
}

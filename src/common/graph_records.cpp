/*
 * Turns a column-major edge matrix into 0-based edges, and those into neighbour lists that hold
 * each edge from both ends. Out-of-range nodes are reported through badNode but their edges are
 * kept, and buildNeighbourLists indexes unchecked, so callers must test badNode in between.
 */
#include "common/graph_records.h"

#include <cmath>

bool toCount(double value, int32_t &count) {
  double t = std::trunc(value);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;  // also rejects NaN
  count = static_cast<int32_t>(t);
  return true;
}

bool toNodeIndex(double value, int32_t &node) {
  int32_t t;
  // INT32_MIN passes toCount, but subtracting 1 from it would overflow.
  if (!toCount(value, t) || t == INT32_MIN) return false;
  node = t - 1;
  return true;
}

std::vector<WeightedEdge> readEdgeRows(const double *rows, int32_t m, int32_t n, int32_t *badNode, int firstNumber) {
  const double shift = 1.0 - firstNumber;
  std::vector<WeightedEdge> edges;
  edges.reserve(m > 0 ? static_cast<size_t>(m) : 0u);
  if (badNode) *badNode = 0;
  const size_t M = m > 0 ? static_cast<size_t>(m) : 0u;
  for (size_t r = 0; r < M; ++r) {
    int32_t a, b;
    bool ok = firstNumber == 1 ? toNodeIndex(rows[r], a) & toNodeIndex(rows[r + M], b)
                               : toNodeIndex(rows[r] + shift, a) & toNodeIndex(rows[r + M] + shift, b);
    if (!ok) {
      if (badNode && *badNode == 0) *badNode = static_cast<int32_t>(r + 1);
      continue;
    }
    // With 1-based rows, (1, 3) is kept as (0, 2) and (3, 1) dropped, so an edge stored both ways
    // enters once.
    if (a < b) {
      // Since a < b, these two tests cover both nodes.
      if (badNode && *badNode == 0 && n >= 0 && (a < 0 || b >= n)) *badNode = static_cast<int32_t>(r + 1);
      edges.push_back({a, b, rows[r + 2 * M]});
    }
  }
  return edges;
}

NeighbourLists buildNeighbourLists(const std::vector<WeightedEdge> &edges, int32_t n) {
  NeighbourLists lists(n > 0 ? static_cast<size_t>(n) : 0u);
  for (const WeightedEdge &e : edges) {
    lists[e.first].push_back({e.second, e.weight});
    lists[e.second].push_back({e.first, e.weight});
  }
  return lists;
}

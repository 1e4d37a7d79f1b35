// The working memory of a sweep, for both faces to admit before the graph is
// built.
#ifndef DENSE_SEARCH_SWEEP_MEMORY_H
#define DENSE_SEARCH_SWEEP_MEMORY_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/graph_records.h"
#include "common/memory_admission.h"

// The edge list and its two neighbour entries per end; the candidate-list and
// start-point entries (a node and a weight each, at most); per node the
// neighbour list, a candidate list and the two maps, where the nodes are all
// n nodes when candidate lists are given, and otherwise those that the edges
// and start points name, plus the renumbering map of n entries that finds
// them.  edgeRows: rows of the edge matrix; entries: candidate-list plus
// start-point entries.
inline WorkingSet sweepWorkingSet(uint64_t edgeRows, uint64_t entries, int32_t n, bool candidateListsGiven) {
  const uint64_t nodes = n > 0 ? static_cast<uint64_t>(n) : 0;
  const uint64_t perNode = 2 * sizeof(std::vector<int32_t>) + 2 * sizeof(int32_t);
  WorkingSet ws;
  ws.add(edgeRows, sizeof(WeightedEdge) + 2 * sizeof(Neighbour)).add(entries, 2 * sizeof(double));
  if (!candidateListsGiven)
    ws.add(nodes, sizeof(int32_t)).add(std::min<uint64_t>(nodes, memory_admission::sumOf(2 * edgeRows, entries)), perNode);
  else
    ws.add(nodes, perNode);
  return ws;
}

#endif

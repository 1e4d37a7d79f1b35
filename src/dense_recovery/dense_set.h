// Growth of dense node sets from weighted clusters on a weighted undirected
// graph: the nodes of a cluster are offered by weight, largest first, and join
// the set while its density (summed inside edge weight / size^2) does not fall.
#ifndef DENSE_RECOVERY_DENSE_SET_H
#define DENSE_RECOVERY_DENSE_SET_H

#include "common/graph_records.h"
#include "common/interrupt.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// A weighted node list: nodes (0-based) and weights aligned by position.
struct Cluster {
  std::vector<int32_t> nodes;
  std::vector<double> weights;
};

// One offer: a position in the cluster's node list and its weight (the key).
struct OfferEntry {
  int32_t position;
  double weight;
};

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

// Scratch shared by the clusters of one call: inSet holds n flags, all clear
// between clusters (only the flags a set raised are cleared after it), so a
// cluster costs time in its own size and neighbourhood, not in n.  The flags
// come zeroed from calloc, which for a large map hands out untouched pages:
// only the pages of nodes that a cluster reaches are ever written.
struct DenseSetWorkspace {
  std::unique_ptr<uint8_t[], FreeDeleter> inSet;
  std::vector<OfferEntry> offers;
  std::vector<int32_t> members;
};

// Grows the dense set of one cluster on the adjacency `lists` (n lists).
// Every cluster node must lie in 0..n-1 and there must be one weight per node.
//   offers (i, weights[i]) sorted by quickSortDescending; the set starts with
//   the first offered node, m = 1, score = 0; for each later offer h in turn:
//   newScore = score + the weights of h's neighbour entries already in the set
//   (in list order); stop if score/(m*m) > newScore/((m+1)*(m+1)); otherwise h
//   joins (once, if listed twice), score = newScore, m = m + 1.
// Answers the set's nodes ascending; an empty cluster gives an empty set.
// Checks `interrupt` (which throws Interrupted) as the offers are weighed;
// the workspace is then unusable for later clusters.
std::vector<int32_t> growDenseSet(const NeighbourLists &lists, const Cluster &cluster, DenseSetWorkspace &ws,
                                  InterruptPoll &interrupt = InterruptPoll::never());

// A workspace for a graph of n >= 0 nodes; throws std::bad_alloc when the map
// cannot be had.
DenseSetWorkspace makeDenseSetWorkspace(int32_t n);

// The first position of `nodes` (each in 0..n-1) that repeats an earlier node,
// or -1 when none does; a node offered twice would count its edges twice in
// the score, so both faces refuse such a cluster (repeatedNode).  `seen` holds
// n flags, all clear, and is left clear.
int32_t firstRepeatedNode(const std::vector<int32_t> &nodes, uint8_t *seen);

// growDenseSet for every cluster in order, on a graph of n nodes.
std::vector<std::vector<int32_t>> harvestDenseSets(const NeighbourLists &lists, int32_t n,
                                                   const std::vector<Cluster> &clusters,
                                                   InterruptPoll &interrupt = InterruptPoll::never());

#endif

// The reasons a call of the dense_recovery room ends without its result, one word
// each, read by both faces: the plug-in (CliqueHarvest) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class HarvestReason  every reason of the room, in table order
//   reasonOf(HarvestReason)   the reason word, e.g. "badEdges"
//   messageOf(HarvestReason)  its fixed message, for a face without a more precise text
#ifndef DENSE_RECOVERY_DENSE_RECOVERY_STATUS_H
#define DENSE_RECOVERY_DENSE_RECOVERY_STATUS_H

#include "common/reason_text.h"

enum class HarvestReason {
  badEdges,
  badNode,
  badClusters,
  badWeights,
  badNodeCount,
  badClusterCell,
  badWeightCell,
  shortWeights,
  badClusterNode,
  repeatedNode,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kHarvestReasonTable[] = {
    {"badEdges", "edges must be a real double matrix with at least 3 columns"},
    {"badNode", "an edge row has a node number outside 1..nodeCount"},
    {"badClusters", "clusterNodes must be a cell array of node columns"},
    {"badWeights", "clusterWeights must be a cell array with a cell for every cluster"},
    {"badNodeCount", "nodeCount must be a real double from 0 to 2^31-1"},
    {"badClusterCell", "a cell of clusterNodes must hold a real double matrix"},
    {"badWeightCell", "a cell of clusterWeights must hold a real double array"},
    {"shortWeights", "a cluster has fewer weights than nodes"},
    {"badClusterNode", "a cluster has a node number outside 1..nodeCount"},
    {"repeatedNode", "a cluster lists a node more than once"},
    {"outOfMemory", "not enough memory for the graph and the sets"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kHarvestReasonTable / sizeof kHarvestReasonTable[0] == static_cast<size_t>(HarvestReason::interrupted) + 1,
              "one entry per HarvestReason");
static_assert(wordsDistinct(kHarvestReasonTable), "one word per HarvestReason");

constexpr const char *reasonOf(HarvestReason r) { return reasonEntry(kHarvestReasonTable, r).word; }
constexpr const char *messageOf(HarvestReason r) { return reasonEntry(kHarvestReasonTable, r).message; }

#endif

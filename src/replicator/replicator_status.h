// The reasons a call of the replicator room ends without its result, one word
// each, read by both faces: the plug-in (FitnessDynamics) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class FitnessReason  every reason of the room, in table order
//   reasonOf(FitnessReason)   the reason word, e.g. "badEdges"
//   messageOf(FitnessReason)  its fixed message, for a face without a more precise text
#ifndef REPLICATOR_REPLICATOR_STATUS_H
#define REPLICATOR_REPLICATOR_STATUS_H

#include "common/reason_text.h"

enum class FitnessReason {
  badEdges,
  badNode,
  badParams,
  badNodeCount,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kFitnessReasonTable[] = {
    {"badEdges", "edges must be a real double matrix with at least 3 columns"},
    {"badNode", "an edge row has a node number outside 1..n"},
    {"badParams", "params must be a real double array [n, tolerance]"},
    {"badNodeCount", "params(1), the node count, must be from 0 to 2^31-1"},
    {"outOfMemory", "not enough memory for the edge list and weights"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kFitnessReasonTable / sizeof kFitnessReasonTable[0] == static_cast<size_t>(FitnessReason::interrupted) + 1,
              "one entry per FitnessReason");
static_assert(wordsDistinct(kFitnessReasonTable), "one word per FitnessReason");

constexpr const char *reasonOf(FitnessReason r) { return reasonEntry(kFitnessReasonTable, r).word; }
constexpr const char *messageOf(FitnessReason r) { return reasonEntry(kFitnessReasonTable, r).message; }

#endif

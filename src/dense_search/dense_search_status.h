// The reasons a call of the dense_search room ends without its result, one word
// each, read by both faces: the plug-in (ModeSweep) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class SweepFault  the input faults checkSweepState finds, in the order it looks for them
//   enum class SweepReason  every reason of the room, in table order
//   reasonOf(SweepReason)   the reason word, e.g. "badEdges"
//   messageOf(SweepReason)  its fixed message, for a face without a more precise text
//   reasonFor(SweepFault)  the reason of a fault (not asked for none)
//   reasonOf / messageOf(SweepFault)  the same two for a fault, nullptr for none
#ifndef DENSE_SEARCH_DENSE_SEARCH_STATUS_H
#define DENSE_SEARCH_DENSE_SEARCH_STATUS_H

#include "common/reason_text.h"

enum class SweepFault {
  none,
  candidateCount,
  candidateNode,
  startNode,
  repeatedStartNode,
};

enum class SweepReason {
  badEdges,
  badEdgeNode,
  badCandidateLists,
  badCandidateCount,
  badCandidateNode,
  badStartPoints,
  badStartPoint,
  badStartNode,
  repeatedStartNode,
  badParams,
  badNodeCount,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kSweepReasonTable[] = {
    {"badEdges", "edges must be a real double matrix with at least 3 columns"},
    {"badEdgeNode", "an edge row has a node number outside 1..n"},
    {"badCandidateLists", "candidateLists must be {} or a cell column of double columns"},
    {"badCandidateCount", "candidateLists must have 0 or n rows"},
    {"badCandidateNode", "a candidate list holds a node number outside 1..n"},
    {"badStartPoints", "startPoints must be a cell column of K x 2 double matrices"},
    {"badStartPoint", "a start point is not a real double matrix of at least one row and 2 columns (node, weight)"},
    {"badStartNode", "a start point holds a node number outside 1..n"},
    {"repeatedStartNode", "a start point lists a node twice"},
    {"badParams", "params must be a real double column [n; maxAdded; weightFloor; replicatorTol; outerTol; gainFloor]"},
    {"badNodeCount", "params(1), the node count, must be from 0 to 2^31-1"},
    {"outOfMemory", "not enough memory for the graph, the node maps and the results"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kSweepReasonTable / sizeof kSweepReasonTable[0] == static_cast<size_t>(SweepReason::interrupted) + 1,
              "one entry per SweepReason");
static_assert(wordsDistinct(kSweepReasonTable), "one word per SweepReason");

constexpr const char *reasonOf(SweepReason r) { return reasonEntry(kSweepReasonTable, r).word; }
constexpr const char *messageOf(SweepReason r) { return reasonEntry(kSweepReasonTable, r).message; }

constexpr SweepReason reasonFor(SweepFault s) {
  switch (s) {
    case SweepFault::candidateCount: return SweepReason::badCandidateCount;
    case SweepFault::candidateNode: return SweepReason::badCandidateNode;
    case SweepFault::startNode: return SweepReason::badStartNode;
    case SweepFault::repeatedStartNode: return SweepReason::repeatedStartNode;
    case SweepFault::none: break;
  }
  return SweepReason::repeatedStartNode;  // not reached for a fault
}
constexpr const char *reasonOf(SweepFault s) { return s == SweepFault::none ? nullptr : reasonOf(reasonFor(s)); }
constexpr const char *messageOf(SweepFault s) { return s == SweepFault::none ? nullptr : messageOf(reasonFor(s)); }

#endif

// The reasons a call of the group_ranking room ends without its result, one word
// each, read by both faces: the plug-in (NeighbourRank) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class RankReason  every reason of the room, in table order
//   reasonOf(RankReason)   the reason word, e.g. "badEdges"
//   messageOf(RankReason)  its fixed message, for a face without a more precise text
#ifndef GROUP_RANKING_GROUP_RANKING_STATUS_H
#define GROUP_RANKING_GROUP_RANKING_STATUS_H

#include "common/reason_text.h"

enum class RankReason {
  badEdges,
  badNode,
  badGroups,
  badGroup,
  badMember,
  badParams,
  badNodeCount,
  badCount,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kRankReasonTable[] = {
    {"badEdges", "edges must be a real double matrix with at least 3 columns"},
    {"badNode", "an edge row has a node number outside 1..N"},
    {"badGroups", "groups must be a cell array of node lists"},
    {"badGroup", "a cell of groups must hold a real double matrix"},
    {"badMember", "a group has a member outside 1..N"},
    {"badParams", "params must be a real double array [N, k]"},
    {"badNodeCount", "params(1), the node count N, must be from 1 to 2^31-1"},
    {"badCount", "params(2), the answer length k, must be from 0 to N"},
    {"outOfMemory", "not enough memory for the graph and the rankings"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kRankReasonTable / sizeof kRankReasonTable[0] == static_cast<size_t>(RankReason::interrupted) + 1,
              "one entry per RankReason");
static_assert(wordsDistinct(kRankReasonTable), "one word per RankReason");

constexpr const char *reasonOf(RankReason r) { return reasonEntry(kRankReasonTable, r).word; }
constexpr const char *messageOf(RankReason r) { return reasonEntry(kRankReasonTable, r).message; }

#endif

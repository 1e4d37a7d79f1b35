// The reasons a call of the pair_affinity room ends without its result, one word
// each, read by both faces: the plug-in (PairScore and StretchPairList) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class StretchStatus  what stretchPairList returns
//   enum class PairAffinityReason  every reason of the room, in table order
//   reasonOf(PairAffinityReason)   the reason word, e.g. "badPoints"
//   messageOf(PairAffinityReason)  its fixed message, for a face without a more precise text
//   reasonFor(StretchStatus)  the reason of a fault (not asked for ok)
//   reasonOf / messageOf(StretchStatus)  the same two for a fault, nullptr for ok
#ifndef PAIR_AFFINITY_PAIR_AFFINITY_STATUS_H
#define PAIR_AFFINITY_PAIR_AFFINITY_STATUS_H

#include "common/reason_text.h"

enum class StretchStatus {
  ok,
  tooManyPairs,  // more pairs score than a 32-bit count holds
  outOfMemory,  // the pair list outgrew the memory it was given
};

enum class PairAffinityReason {
  badPoints,
  badSigma,
  badParams,
  tooLarge,
  tooManyPairs,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kPairAffinityReasonTable[] = {
    {"badPoints", "pointsP and pointsQ must be real double matrices with at least 2 columns"},
    {"badSigma", "sigma must be a non-empty real double array"},
    {"badParams", "params must be a real double array [sigma, s]"},
    {"tooLarge", "the point sets give too many candidates"},
    {"tooManyPairs", "more than 2^31-1 pairs score"},
    {"outOfMemory", "not enough memory for the distance tables and the pair list"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kPairAffinityReasonTable / sizeof kPairAffinityReasonTable[0] == static_cast<size_t>(PairAffinityReason::interrupted) + 1,
              "one entry per PairAffinityReason");
static_assert(wordsDistinct(kPairAffinityReasonTable), "one word per PairAffinityReason");

constexpr const char *reasonOf(PairAffinityReason r) { return reasonEntry(kPairAffinityReasonTable, r).word; }
constexpr const char *messageOf(PairAffinityReason r) { return reasonEntry(kPairAffinityReasonTable, r).message; }

constexpr PairAffinityReason reasonFor(StretchStatus s) {
  switch (s) {
    case StretchStatus::tooManyPairs: return PairAffinityReason::tooManyPairs;
    case StretchStatus::outOfMemory: return PairAffinityReason::outOfMemory;
    case StretchStatus::ok: break;
  }
  return PairAffinityReason::outOfMemory;  // not reached for a fault
}
constexpr const char *reasonOf(StretchStatus s) { return s == StretchStatus::ok ? nullptr : reasonOf(reasonFor(s)); }
constexpr const char *messageOf(StretchStatus s) { return s == StretchStatus::ok ? nullptr : messageOf(reasonFor(s)); }

#endif

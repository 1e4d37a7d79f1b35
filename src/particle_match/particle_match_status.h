// The reasons a call of the particle_match room ends without its result, one word
// each, read by both faces: the plug-in (ParticleMatch) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class MatchStatus  what particleMatch returns (MatchResult::status)
//   enum class ParticleMatchReason  every reason of the room, in table order
//   reasonOf(ParticleMatchReason)   the reason word, e.g. "inputCount"
//   messageOf(ParticleMatchReason)  its fixed message, for a face without a more precise text
//   reasonFor(MatchStatus)  the reason of a fault (not asked for ok)
//   reasonOf / messageOf(MatchStatus)  the same two for a fault, nullptr for ok
//
//   solutionsTruncated is a warning's word: the call still returns.
#ifndef PARTICLE_MATCH_PARTICLE_MATCH_STATUS_H
#define PARTICLE_MATCH_PARTICLE_MATCH_STATUS_H

#include "common/reason_text.h"

enum class MatchStatus {
  ok,
  missingGroup,  // a candidate of the groupRef belongs to no group
  outOfMemory,  // the run's working set was refused
};

enum class ParticleMatchReason {
  inputCount,
  badAffinity,
  noCandidates,
  tooLarge,
  badGroups,
  badWindow,
  badParticleCount,
  badTemperature,
  badSeed,
  noGroup,
  outOfMemory,
  interrupted,
  solutionsTruncated,
};

constexpr ReasonText kParticleMatchReasonTable[] = {
    {"inputCount", "ParticleMatch takes six inputs, M, groupMat1, groupMat2, rankM, nParticle, temperature, and an optional seed"},
    {"badAffinity", "M must be a real double n x n matrix of finite values"},
    {"noCandidates", "M has no rows: there is no candidate match"},
    {"tooLarge", "M is too large: n*n must be below 2^31"},
    {"badGroups", "groupMat1 and groupMat2 must be int32 matrices with n rows"},
    {"badWindow", "rankM must be an int32 matrix with n columns of candidates 0..n-1"},
    {"badParticleCount", "nParticle must be an int32 of at least 1"},
    {"badTemperature", "temperature must be a real double other than 0 and NaN"},
    {"badSeed", "seed must be a real numeric scalar holding an integer from 0 to 2^32-1"},
    {"noGroup", "a candidate belongs to no group"},
    {"outOfMemory", "not enough memory for the particle records"},
    {"interrupted", kInterruptedMessage},
    {"solutionsTruncated", "more solutions finished than the solution lists can hold; the first ones that fit are listed"},
};
static_assert(sizeof kParticleMatchReasonTable / sizeof kParticleMatchReasonTable[0] == static_cast<size_t>(ParticleMatchReason::solutionsTruncated) + 1,
              "one entry per ParticleMatchReason");
static_assert(wordsDistinct(kParticleMatchReasonTable), "one word per ParticleMatchReason");

constexpr const char *reasonOf(ParticleMatchReason r) { return reasonEntry(kParticleMatchReasonTable, r).word; }
constexpr const char *messageOf(ParticleMatchReason r) { return reasonEntry(kParticleMatchReasonTable, r).message; }

constexpr ParticleMatchReason reasonFor(MatchStatus s) {
  switch (s) {
    case MatchStatus::missingGroup: return ParticleMatchReason::noGroup;
    case MatchStatus::outOfMemory: return ParticleMatchReason::outOfMemory;
    case MatchStatus::ok: break;
  }
  return ParticleMatchReason::outOfMemory;  // not reached for a fault
}
constexpr const char *reasonOf(MatchStatus s) { return s == MatchStatus::ok ? nullptr : reasonOf(reasonFor(s)); }
constexpr const char *messageOf(MatchStatus s) { return s == MatchStatus::ok ? nullptr : messageOf(reasonFor(s)); }

#endif

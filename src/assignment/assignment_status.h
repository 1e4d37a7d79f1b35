// The reasons a call of the assignment room ends without its result, one word
// each, read by both faces: the plug-in (hungarianAssign) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class AssignStatus  what the solvers return
//   enum class AssignReason  every reason of the room, in table order
//   reasonOf(AssignReason)   the reason word, e.g. "nargin"
//   messageOf(AssignReason)  its fixed message, for a face without a more precise text
//   reasonFor(AssignStatus)  the reason of a fault (not asked for ok)
//   reasonOf / messageOf(AssignStatus)  the same two for a fault, nullptr for ok
//
//   The input-count word is "nargin", the one the plug-in's callers know.
#ifndef ASSIGNMENT_ASSIGNMENT_STATUS_H
#define ASSIGNMENT_ASSIGNMENT_STATUS_H

#include "common/reason_text.h"

enum class AssignStatus {
  ok,
  negativeCost,  // a finite element below 0
  nanCost,  // a NaN element (and no finite negative one)
  costRange,  // the stand-in for infinite costs, or the solver's sums, overflow
};

enum class AssignReason {
  inputCount,
  badCosts,
  tooLarge,
  negativeCost,
  nanCost,
  costRange,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kAssignReasonTable[] = {
    {"nargin", "hungarianAssign needs one input, the cost matrix"},
    {"badCosts", "costs must be a real, dense, two-dimensional double matrix"},
    {"tooLarge", "costs has more than 2^31-1 elements"},
    {"negativeCost", "All matrix elements have to be non-negative."},
    {"nanCost", "costs must not contain NaN"},
    {"costRange", "the costs are too large: the stand-in for infinite costs or the sums of costs overflow"},
    {"outOfMemory", "not enough memory for the working copy of the costs"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kAssignReasonTable / sizeof kAssignReasonTable[0] == static_cast<size_t>(AssignReason::interrupted) + 1,
              "one entry per AssignReason");
static_assert(wordsDistinct(kAssignReasonTable), "one word per AssignReason");

constexpr const char *reasonOf(AssignReason r) { return reasonEntry(kAssignReasonTable, r).word; }
constexpr const char *messageOf(AssignReason r) { return reasonEntry(kAssignReasonTable, r).message; }

constexpr AssignReason reasonFor(AssignStatus s) {
  switch (s) {
    case AssignStatus::negativeCost: return AssignReason::negativeCost;
    case AssignStatus::nanCost: return AssignReason::nanCost;
    case AssignStatus::costRange: return AssignReason::costRange;
    case AssignStatus::ok: break;
  }
  return AssignReason::costRange;  // not reached for a fault
}
constexpr const char *reasonOf(AssignStatus s) { return s == AssignStatus::ok ? nullptr : reasonOf(reasonFor(s)); }
constexpr const char *messageOf(AssignStatus s) { return s == AssignStatus::ok ? nullptr : messageOf(reasonFor(s)); }

#endif

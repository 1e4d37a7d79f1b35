// The reasons a call of the bistochastic room ends without its result, one word
// each, read by both faces: the plug-in (sinkhorn_balance and balanceWithSlack) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class EntryListFault  the faults checkEntryLists finds, in the order it looks for them
//   enum class BalanceReason  every reason of the room, in table order
//   reasonOf(BalanceReason)   the reason word, e.g. "inputCount"
//   messageOf(BalanceReason)  its fixed message, for a face without a more precise text
//   reasonFor(EntryListFault)  the reason of a fault (not asked for none)
//   reasonOf / messageOf(EntryListFault)  the same two for a fault, nullptr for none
//
//   sinkhorn_balance's refused first inputs (sparse, or of a class it does not
//   convert) are no reason of this table: they fail its assertion, identifier
//   "MATLAB:error", on the Octave face.
#ifndef BISTOCHASTIC_BISTOCHASTIC_STATUS_H
#define BISTOCHASTIC_BISTOCHASTIC_STATUS_H

#include "common/reason_text.h"

enum class EntryListFault {
  none,
  badPosition,  // an ordering holds a position outside 0..N-1
  badSlackCount,  // the slack count of the mode in use is larger than N
};

enum class BalanceReason {
  inputCount,
  badScalar,
  complexInput,
  tooLarge,
  badClass,
  shortList,
  emptyParameter,
  badPosition,
  badSlackCount,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kBalanceReasonTable[] = {
    {"inputCount", "too few inputs"},
    {"badScalar", "tol and maxIter must be real, full numeric scalars"},
    {"complexInput", "A must be real"},
    {"tooLarge", "the input has more than 2^31-1 elements"},
    {"badClass", "an input is not a real full array of the class the call needs"},
    {"shortList", "an ordering or group list has fewer than N elements"},
    {"emptyParameter", "tol, slackMode, slackFactor and maxIter must not be empty"},
    {"badPosition", "an ordering holds a position outside 0..N-1"},
    {"badSlackCount", "the slack count of the mode in use is larger than N"},
    {"outOfMemory", "not enough memory for the balancing scratch"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kBalanceReasonTable / sizeof kBalanceReasonTable[0] == static_cast<size_t>(BalanceReason::interrupted) + 1,
              "one entry per BalanceReason");
static_assert(wordsDistinct(kBalanceReasonTable), "one word per BalanceReason");

constexpr const char *reasonOf(BalanceReason r) { return reasonEntry(kBalanceReasonTable, r).word; }
constexpr const char *messageOf(BalanceReason r) { return reasonEntry(kBalanceReasonTable, r).message; }

constexpr BalanceReason reasonFor(EntryListFault s) {
  switch (s) {
    case EntryListFault::badPosition: return BalanceReason::badPosition;
    case EntryListFault::badSlackCount: return BalanceReason::badSlackCount;
    case EntryListFault::none: break;
  }
  return BalanceReason::badSlackCount;  // not reached for a fault
}
constexpr const char *reasonOf(EntryListFault s) { return s == EntryListFault::none ? nullptr : reasonOf(reasonFor(s)); }
constexpr const char *messageOf(EntryListFault s) { return s == EntryListFault::none ? nullptr : messageOf(reasonFor(s)); }

#endif

// One entry of a room's reason table (src/<room>/<room>_status.h): the reason
// word both faces put into their errors, and the fixed message that goes with
// it where a face has no more precise text.  A room's table is an array of
// these in the order of its reason enum, read through its reasonOf and
// messageOf.
#ifndef COMMON_REASON_TEXT_H
#define COMMON_REASON_TEXT_H

#include <cstddef>

struct ReasonText {
  const char *word;
  const char *message;
};

// The entry of reason r in `table` (r's enumerators number the entries).
template <class Reason, size_t N>
constexpr const ReasonText &reasonEntry(const ReasonText (&table)[N], Reason r) {
  return table[static_cast<size_t>(r)];
}

// True when the table's words are all different: two reasons with one word
// would be one reason to the callers that match the words.
template <size_t N>
constexpr bool wordsDistinct(const ReasonText (&table)[N]) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j) {
      const char *a = table[i].word, *b = table[j].word;
      while (*a && *a == *b) ++a, ++b;
      if (*a == *b) return false;
    }
  return true;
}

// The message every "<Gateway>:interrupted" error carries, on both faces.
constexpr const char *kInterruptedMessage = "the call was interrupted";

#endif

// The working memory of an assignment of an nRows x nCols cost matrix, for
// both faces to admit before the solvers allocate.
//
// At its peak a call holds one copy of the costs (the shortest-path solver's,
// laid out line by line, or the exact-order solver's column-major one; never
// both) and the larger of the two solvers' per-line records.  The exact-order
// solver's are the larger: per column about 300 bytes (its zero lists of
// kDefaultZeroRowCapacity rows, the eight smallest sums and their rows, and
// some twenty counters, stamps and flags), per row about 85 (offsets, minima,
// stars and primes, the row masks and the reduction's scratch); the
// shortest-path solver needs under 50 bytes per line and its pass over the
// costs about 50 per line of the smaller side.
#ifndef ASSIGNMENT_ASSIGNMENT_MEMORY_H
#define ASSIGNMENT_ASSIGNMENT_MEMORY_H

#include <cstdint>

#include "common/memory_admission.h"

// Bytes per column and per row of the exact-order solver's records, rounded up.
constexpr uint64_t kAssignBytesPerColumn = 320;
constexpr uint64_t kAssignBytesPerRow = 96;

// The solvers' working memory for an nRows x nCols problem (outputs not
// included): the copy of the costs and the per-line records.
inline WorkingSet assignmentWorkingSet(int64_t nRows, int64_t nCols) {
  const uint64_t rows = nRows > 0 ? static_cast<uint64_t>(nRows) : 0;
  const uint64_t cols = nCols > 0 ? static_cast<uint64_t>(nCols) : 0;
  if (rows == 0 || cols == 0) return WorkingSet();
  return WorkingSet()
      .add(memory_admission::bytesOf(rows, cols), sizeof(double))
      .add(cols, kAssignBytesPerColumn)
      .add(rows, kAssignBytesPerRow);
}

#endif

// The reasons a call of the sparse_products room ends without its result, one word
// each, read by both faces: the plug-in (lowerhalf_product and diagSandwich) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class SparseProductReason  every reason of the room, in table order
//   reasonOf(SparseProductReason)   the reason word, e.g. "wrongNumInputs"
//   messageOf(SparseProductReason)  its fixed message, for a face without a more precise text
#ifndef SPARSE_PRODUCTS_SPARSE_PRODUCTS_STATUS_H
#define SPARSE_PRODUCTS_SPARSE_PRODUCTS_STATUS_H

#include "common/reason_text.h"

enum class SparseProductReason {
  wrongNumInputs,
  badMatrix,
  notSquare,
  tooLarge,
  badVector,
  shortVector,
  notDouble,
  factorNotDouble,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kSparseProductReasonTable[] = {
    {"wrongNumInputs", "Two inputs required: x and W."},
    {"badMatrix", "W must be a real sparse double matrix."},
    {"notSquare", "W must be square."},
    {"tooLarge", "the sparse matrix must have fewer than 2^31 rows, columns and stored entries."},
    {"badVector", "x must be a real full double vector."},
    {"shortVector", "x must have at least as many elements as W has rows."},
    {"notDouble", "Input argument #1 must be a sparse double matrix."},
    {"factorNotDouble", "Input arguments #2 and #3 must be double."},
    {"outOfMemory", "not enough memory for the output"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kSparseProductReasonTable / sizeof kSparseProductReasonTable[0] == static_cast<size_t>(SparseProductReason::interrupted) + 1,
              "one entry per SparseProductReason");
static_assert(wordsDistinct(kSparseProductReasonTable), "one word per SparseProductReason");

constexpr const char *reasonOf(SparseProductReason r) { return reasonEntry(kSparseProductReasonTable, r).word; }
constexpr const char *messageOf(SparseProductReason r) { return reasonEntry(kSparseProductReasonTable, r).message; }

#endif

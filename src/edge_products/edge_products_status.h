// The reasons a call of the edge_products room ends without its result, one word
// each, read by both faces: the plug-in (edgeProduct, edgeProductMasked, edgeProductMaskedWeighted and
// edgeProductMaskedTrace) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class EdgeProductReason  every reason of the room, in table order
//   reasonOf(EdgeProductReason)   the reason word, e.g. "inputCount"
//   messageOf(EdgeProductReason)  its fixed message, for a face without a more precise text
//
//   incorrectDimension is raised by the plug-ins as the plain message
//   "incorrect dimension", without identifier.
#ifndef EDGE_PRODUCTS_EDGE_PRODUCTS_STATUS_H
#define EDGE_PRODUCTS_EDGE_PRODUCTS_STATUS_H

#include "common/reason_text.h"

enum class EdgeProductReason {
  inputCount,
  notDouble,
  tooLarge,
  badShape,
  badSize,
  incorrectDimension,
  positionOutOfRange,
  assignmentOutOfRange,
  weightSize,
  outOfMemory,
  interrupted,
};

constexpr ReasonText kEdgeProductReasonTable[] = {
    {"inputCount", "too few inputs"},
    {"notDouble", "every input must be a real, full double array"},
    {"tooLarge", "an input or the output has more than 2^31-1 elements"},
    {"badShape", "an index-coded input must have 2 rows (positions, then the size) or no columns"},
    {"badSize", "the row count of G and the column count of H must be from 0 to 2^31-1"},
    {"incorrectDimension", "incorrect dimension"},
    {"positionOutOfRange", "a listed position lies outside its coded matrix"},
    {"assignmentOutOfRange", "a value of g or h is NaN or beyond the rows or columns of X"},
    {"weightSize", "Q must have the size of the masked product"},
    {"outOfMemory", "not enough memory for the position lists"},
    {"interrupted", kInterruptedMessage},
};
static_assert(sizeof kEdgeProductReasonTable / sizeof kEdgeProductReasonTable[0] == static_cast<size_t>(EdgeProductReason::interrupted) + 1,
              "one entry per EdgeProductReason");
static_assert(wordsDistinct(kEdgeProductReasonTable), "one word per EdgeProductReason");

constexpr const char *reasonOf(EdgeProductReason r) { return reasonEntry(kEdgeProductReasonTable, r).word; }
constexpr const char *messageOf(EdgeProductReason r) { return reasonEntry(kEdgeProductReasonTable, r).message; }

#endif

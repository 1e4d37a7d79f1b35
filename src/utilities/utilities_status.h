// The reasons a call of the utilities room ends without its result, one word
// each, read by both faces: the plug-in (palette_to_rgb) raises
// "<Gateway>:<word>", the Python binding an exception whose message starts
// with "<word>: ".  The same bad input gets the same word on both faces.
//
// API (stable; words are never renamed, callers match them):
//   enum class PaletteReason  every reason of the room, in table order
//   reasonOf(PaletteReason)   the reason word, e.g. "wrongNumInputs"
//   messageOf(PaletteReason)  its fixed message, for a face without a more precise text
//
//   The plug-in raises the reasons from wrongNumInputs to emptyMap as
//   "Visuals:palette_to_rgb:<word>", the identifiers its callers know, and the
//   others as "palette_to_rgb:<word>".
#ifndef UTILITIES_UTILITIES_STATUS_H
#define UTILITIES_UTILITIES_STATUS_H

#include "common/reason_text.h"

enum class PaletteReason {
  wrongNumInputs,
  invalidInputType,
  inputNot2D,
  sparseInput,
  invalidMapSize,
  invalidMapType,
  sparseMap,
  emptyMap,
  tooLarge,
  outOfMemory,
};

constexpr ReasonText kPaletteReasonTable[] = {
    {"wrongNumInputs", "PALETTE_TO_RGB expected two input arguments."},
    {"invalidInputType", "X must be uint8, uint16, or double."},
    {"inputNot2D", "X must be two-dimensional."},
    {"sparseInput", "X must not be sparse."},
    {"invalidMapSize", "CMAP must be a P-by-3 matrix."},
    {"invalidMapType", "CMAP must be double."},
    {"sparseMap", "CMAP must not be sparse."},
    {"emptyMap", "CMAP must have at least one row."},
    {"tooLarge", "X must have fewer than 2^31/3 pixels and CMAP fewer than 2^31 rows."},
    {"outOfMemory", "not enough memory for the colour tables"},
};
static_assert(sizeof kPaletteReasonTable / sizeof kPaletteReasonTable[0] == static_cast<size_t>(PaletteReason::outOfMemory) + 1,
              "one entry per PaletteReason");
static_assert(wordsDistinct(kPaletteReasonTable), "one word per PaletteReason");

constexpr const char *reasonOf(PaletteReason r) { return reasonEntry(kPaletteReasonTable, r).word; }
constexpr const char *messageOf(PaletteReason r) { return reasonEntry(kPaletteReasonTable, r).message; }

#endif

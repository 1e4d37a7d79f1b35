// Products G X H with 0/1 factors G and H given as lists of their ones.
#ifndef EDGE_PRODUCTS_EDGE_PRODUCT_H
#define EDGE_PRODUCTS_EDGE_PRODUCT_H

#include "common/interrupt.h"
#include "common/memory_admission.h"
#include "edge_products/index_coded.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Y = G X H, with X dense xRows x xCols (column-major), G rowsG x xRows listed
// by `g` (row a, column c) and H xCols x colsH listed by `h` (row d, column b).
// Every pair must lie inside its matrix, and rowsG * colsH, xRows * xCols must
// fit 32 bits.  y (rowsG x colsH) must be zero-filled on entry.
//
// Y(a, b) receives X(c, d) for every pair (a, c) of g in list order and, within
// it, every pair (d, b) of h in list order, added one after the other onto
// Y(a, b) exactly as that double loop would add them; entries that receive
// nothing stay 0.  The loops run by output column instead, so X is read a few
// columns at a time, but each entry's additions keep that order.
// Checks `interrupt` (which throws Interrupted) before each output column.
void codedProduct(const std::vector<IndexPair> &g, int32_t rowsG, const double *x, int32_t xRows,
                  const std::vector<IndexPair> &h, int32_t colsH, double *y,
                  InterruptPoll &interrupt = InterruptPoll::never());

// codedProduct's scratch for pair lists of gPairs and hPairs ones (the output
// not included): G's ones grouped by row with their group starts and its rows
// in order of their counts, H's ones grouped by column with theirs, and the
// counting sorts' cursors.
WorkingSet codedProductScratch(uint64_t gPairs, int32_t rowsG, uint64_t hPairs, int32_t colsH);

// The three masked forms: (G X H)(i, j) at the listed positions (i, j) of a
// pattern S, alone, times Q(i, j), or summed after that product.
enum class MaskedForm { masked, weighted, trace };

struct MaskedOperands {
  const double *x = nullptr;      // X, column-major with xRows rows
  int32_t xRows = 0;
  const int32_t *rowOfX = nullptr;  // per row i of G: the X row its one selects, or -1 (empty)
  const int32_t *colOfX = nullptr;  // per column j of H: the X column its one selects, or -1
  const IndexPair *pattern = nullptr;  // S's listed ones (i, j), i < outRows, j < outCols
  int32_t patternCount = 0;
  const double *q = nullptr;      // Q, outRows x outCols (weighted and trace forms)
  int32_t outRows = 0;            // rows of the output and of Q; outRows * outCols fits 32 bits
};

// For each pattern pair (i, j) in list order with a = rowOfX[i] >= 0 and
// b = colOfX[j] >= 0, x = X(a, b) is added onto the output:
//   masked:   out(i, j) += x
//   weighted: out(i, j) += x * Q(i, j)
//   trace:    out[0]    += Q(i, j) * x
// out is outRows x outCols (masked, weighted) or one value (trace), zero-filled on entry.
// Checks `interrupt` (which throws Interrupted) every few thousand pairs.
void maskedProduct(MaskedForm form, const MaskedOperands &in, double *out,
                   InterruptPoll &interrupt = InterruptPoll::never());

#endif

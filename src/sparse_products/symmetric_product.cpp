/*
 * Multiplies a symmetric sparse matrix by a vector in one pass over the stored columns. The entry
 * point picks between two loops by n and by whether scratch memory could be had; the working-set
 * function tells callers in advance what that scratch costs. The loops differ only in where the
 * running y lives, so a change to the arithmetic or its order in one must be made in the other, or
 * results would depend on free memory.
 */
#include "sparse_products/symmetric_product.h"

#include <memory>
#include <new>

namespace symmetric_product_detail {

// Columns between two interrupt checks; each check counts the entries read.
constexpr int kColumnsPerCheck = 1 << 12;

// Reports the work since the last call: jc[i] is the number of entries in the columns before i, so
// the difference to lastEntry is what was read since. With 10000 entries before the last check and
// 30000 now, it passes 20000 * 4 + 4096 = 84096.
template <class Index>
inline void checkColumns(InterruptPoll &interrupt, int i, Index const *jc, int64_t &lastEntry) {
  const int64_t entry = static_cast<int64_t>(jc[i]);
  interrupt.check(static_cast<uint64_t>(entry - lastEntry) * 4 + kColumnsPerCheck);
  lastEntry = entry;
}

// x and y must not overlap here, because y is zeroed before x is read.
template <class Index>
void productOnVectors(int n, double const *w, Index const *ir, Index const *jc, double const *x, double *y,
                      InterruptPoll &interrupt) {
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  int64_t lastEntry = 0;
  for (int i = 0; i < n; ++i) {
    if ((i & (kColumnsPerCheck - 1)) == 0) checkColumns(interrupt, i, jc, lastEntry);
    const double xi = x[i];
    double acc = y[i];
    int k = static_cast<int>(jc[i]);
    const int end = static_cast<int>(jc[i + 1]);
    // Only a leading diagonal entry is taken apart; it has no mirrored position, so it goes to acc
    // alone.
    if (k < end && static_cast<int>(ir[k]) == i) {
      acc = acc + w[k] * xi;
      ++k;
    }
    for (; k < end; ++k) {
      const int r = static_cast<int>(ir[k]);
      const double v = w[k];
      y[r] = y[r] + v * xi;  // stored position (r, i)
      acc = acc + x[r] * v;  // mirrored position (i, r)
    }
    y[i] = acc;
  }
}

template <class Index>
void productOnRowPairs(int n, double const *w, Index const *ir, Index const *jc, double const *x, double *y,
                       RowPair *rows, InterruptPoll &interrupt) {
  for (int i = 0; i < n; ++i) rows[i] = RowPair{x[i], 0.0};
  int64_t lastEntry = 0;
  // Bounds the look-ahead, which runs past the current column: without it the last 48 entries
  // would read ir beyond its end.
  const int stored = static_cast<int>(jc[n]);
  // The rows an entry this far ahead will touch are fetched early: the
  // accesses are random and would otherwise wait for memory one by one.
  constexpr int kAhead = 48;
  for (int i = 0; i < n; ++i) {
    if ((i & (kColumnsPerCheck - 1)) == 0) checkColumns(interrupt, i, jc, lastEntry);
    const double xi = rows[i].x;
    double acc = rows[i].y;
    int k = static_cast<int>(jc[i]);
    const int end = static_cast<int>(jc[i + 1]);
    if (k < end && static_cast<int>(ir[k]) == i) {
      acc = acc + w[k] * xi;
      ++k;
    }
    for (; k < end; ++k) {
#if defined(__GNUC__)
      if (k + kAhead < stored) __builtin_prefetch(rows + static_cast<int>(ir[k + kAhead]), 1);
#endif
      RowPair &row = rows[static_cast<int>(ir[k])];
      const double v = w[k];
      row.y = row.y + v * xi;  // stored position (r, i)
      acc = acc + row.x * v;   // mirrored position (i, r)
    }
    rows[i].y = acc;
  }
  // y is written only here, so an interrupt during the column loop leaves it untouched.
  for (int i = 0; i < n; ++i) y[i] = rows[i].y;
}

}  // namespace symmetric_product_detail

template <class Index>
void CSRsymm_VecMult_CAB_double_tril(int n, double const *w, Index const *ir, Index const *jc, double const *x,
                                     double *y, InterruptPoll &interrupt) {
  using namespace symmetric_product_detail;
  if (n >= kRowPairsFrom) {
    // The nothrow form turns a failed allocation into a null pointer and thus into the loop below;
    // the unique_ptr also frees the rows when the interrupt throws.
    std::unique_ptr<RowPair[]> rows(new (std::nothrow) RowPair[static_cast<size_t>(n)]);
    if (rows) return productOnRowPairs(n, w, ir, jc, x, y, rows.get(), interrupt);
  }
  productOnVectors(n, w, ir, jc, x, y, interrupt);
}

WorkingSet symmetricProductScratch(int32_t n) {
  using symmetric_product_detail::RowPair;
  WorkingSet ws;
  // Must use the same threshold as the product: 65535 rows add nothing, 65536 rows add 65536 * 16
  // = 1048576 bytes.
  if (n >= symmetric_product_detail::kRowPairsFrom) ws.add(static_cast<uint64_t>(n), sizeof(RowPair));
  return ws;
}

// The index types of the hosts: MATLAB's size_t, Octave's int64_t, and the
// 32-bit interface's.
#define SYMMETRIC_PRODUCT_FOR(Index)                                                                           \
  template void CSRsymm_VecMult_CAB_double_tril<Index>(int, double const *, Index const *, Index const *,      \
                                                       double const *, double *, InterruptPoll &);             \
  template void symmetric_product_detail::productOnVectors<Index>(int, double const *, Index const *,          \
                                                                  Index const *, double const *, double *,     \
                                                                  InterruptPoll &);                            \
  template void symmetric_product_detail::productOnRowPairs<Index>(                                            \
      int, double const *, Index const *, Index const *, double const *, double *, symmetric_product_detail::RowPair *, \
      InterruptPoll &);
// The template bodies are in this source file, so other sources can link only the types listed.
// long and long long are distinct types even where both have 64 bits, hence both appear.
SYMMETRIC_PRODUCT_FOR(unsigned long)
SYMMETRIC_PRODUCT_FOR(long)
SYMMETRIC_PRODUCT_FOR(unsigned long long)
SYMMETRIC_PRODUCT_FOR(long long)
SYMMETRIC_PRODUCT_FOR(unsigned int)
SYMMETRIC_PRODUCT_FOR(int)

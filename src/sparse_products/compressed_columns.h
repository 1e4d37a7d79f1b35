// What makes a compressed-column matrix from outside safe to read.
#ifndef SPARSE_PRODUCTS_COMPRESSED_COLUMNS_H
#define SPARSE_PRODUCTS_COMPRESSED_COLUMNS_H

#include <cstdint>
#include <type_traits>

// True when jc[0] = 0, the starts jc[0..cols] never fall, and jc[cols] is at
// most `stored`, the entries the row and value arrays hold.
template <class Index>
bool columnStartsSound(const Index *jc, int32_t cols, int64_t stored) {
  if (jc[0] != 0) return false;
  for (int32_t j = 0; j < cols; ++j)
    if (jc[j + 1] < jc[j]) return false;
  return static_cast<uint64_t>(jc[cols]) <= static_cast<uint64_t>(stored);
}

// True when no row index of ir[k0..k1) lies outside 0..rows-1.  Unsigned
// comparison folds the test for negative rows into the upper one.
template <class Index>
bool rowsInRange(const Index *ir, int64_t k0, int64_t k1, int32_t rows) {
  using Unsigned = std::make_unsigned_t<Index>;
  const Unsigned top = static_cast<Unsigned>(rows);
  Unsigned bad = 0;
  for (int64_t k = k0; k < k1; ++k) bad |= static_cast<Unsigned>(static_cast<Unsigned>(ir[k]) >= top);
  return bad == 0;
}

#endif

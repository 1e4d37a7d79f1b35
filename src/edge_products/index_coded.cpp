/*
 * Turns positions stored as doubles into 0-based integers. indDou2Int decodes without judging:
 * truncateToInt32 maps an unusable value to -1, and firstPairOutside then reports the first pair
 * that cannot index the matrix. assignedIndices converts and range-checks in one pass.
 */
#include "edge_products/index_coded.h"

int32_t truncateToInt32(double v) {
  // The range leaves out -2^31 itself, so a converted position minus 1 still fits.
  if (v > -2147483648.0 && v < 2147483648.0) return static_cast<int32_t>(v);
  // NaN fails both comparisons, so it ends here too.
  return -1;
}

std::vector<IndexPair> indDou2Int(const double *coded, int32_t &count, int32_t identitySize,
                                  int32_t &rows, int32_t &cols) {
  std::vector<IndexPair> pairs;
  if (count < 0) {
    count = rows = cols = identitySize;
    pairs.resize(static_cast<size_t>(identitySize));
    for (int32_t k = 0; k < identitySize; ++k) pairs[k] = {k, k};
    return pairs;
  }
  // The size pair follows the listed pairs: with count 2 it is coded[4] and coded[5]. Widening
  // before doubling avoids int32_t overflow.
  const size_t k2 = 2 * static_cast<size_t>(count);
  rows = truncateToInt32(coded[k2]);
  cols = truncateToInt32(coded[k2 + 1]);
  pairs.resize(static_cast<size_t>(count));
  for (size_t k = 0; k < pairs.size(); ++k) {
    // truncateToInt32 never returns -2^31, so subtracting 1 cannot overflow.
    pairs[k].row = truncateToInt32(coded[2 * k]) - 1;
    pairs[k].col = truncateToInt32(coded[2 * k + 1]) - 1;
  }
  return pairs;
}

int32_t firstPairOutside(const std::vector<IndexPair> &pairs, int32_t rows, int32_t cols) {
  for (size_t k = 0; k < pairs.size(); ++k) {
    const IndexPair &p = pairs[k];
    if (p.row < 0 || p.row >= rows || p.col < 0 || p.col >= cols) return static_cast<int32_t>(k);
  }
  return -1;
}

int32_t assignedIndices(const double *values, int32_t count, int32_t limit, std::vector<int32_t> &out) {
  out.resize(static_cast<size_t>(count));
  const double above = static_cast<double>(limit) + 1.0;  // exact: limit < 2^31
  for (int32_t i = 0; i < count; ++i) {
    double v = values[i];
    if (v < 1.0) {
      out[i] = -1;
    } else if (v < above) {
      // With limit 3, 3.9 gives index 2, while 4.0 stops the scan.
      out[i] = static_cast<int32_t>(v) - 1;
    } else {
      return i;  // beyond limit, infinite or not a number
    }
  }
  return -1;
}

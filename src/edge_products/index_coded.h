// Index-coded 0/1 matrices and assignment vectors, converted to 0-based
// integer form for the edge-product kernels.
//
// An index-coded matrix is a double array read as pairs: K pairs of 1-based
// (row, column) positions of its ones, then one pair (row count, column count).
// An array with no columns codes the identity of a size the caller fixes.
#ifndef EDGE_PRODUCTS_INDEX_CODED_H
#define EDGE_PRODUCTS_INDEX_CODED_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One listed one of a 0/1 matrix, 0-based.
struct IndexPair {
  int32_t row, col;
};

// Truncates v toward zero.  A value that is not a number or whose truncation
// does not fit (-2^31, 2^31) gives -1, which no valid count or 1-based position
// takes, so it fails every later size and position test.
int32_t truncateToInt32(double v);

// Converts an index-coded array.  `coded` holds 2 * (count + 1) values;
// on entry `count` is the array's column count minus 1.
// - count < 0 (no columns): the identity of size identitySize (>= 0); count,
//   rows and cols all become identitySize, pairs (0,0), (1,1), ...
// - otherwise rows = trunc(coded[2K]), cols = trunc(coded[2K+1]) and pair k is
//   (trunc(coded[2k]) - 1, trunc(coded[2k+1]) - 1), in list order.
// Values are truncated by truncateToInt32; nothing is checked here (see
// firstPairOutside).  The caller owns the returned list.
std::vector<IndexPair> indDou2Int(const double *coded, int32_t &count, int32_t identitySize,
                                  int32_t &rows, int32_t &cols);

// Index of the first pair outside 0..rows-1 x 0..cols-1, or -1 when all lie inside.
int32_t firstPairOutside(const std::vector<IndexPair> &pairs, int32_t rows, int32_t cols);

// Converts an assignment vector of `count` doubles into 0-based indices:
// a value below 1 (an empty row or column) gives -1, a value from 1 to
// limit + 1 (exclusive) gives trunc(value) - 1.  Returns the position of the
// first value that is beyond that range or not a number (out is then
// incomplete), or -1 when every value converts.
int32_t assignedIndices(const double *values, int32_t count, int32_t limit, std::vector<int32_t> &out);

#endif

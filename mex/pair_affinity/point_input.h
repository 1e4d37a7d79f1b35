// Host-side readers shared by the PairScore and StretchPairList gateways.
#ifndef PAIR_AFFINITY_POINT_INPUT_H
#define PAIR_AFFINITY_POINT_INPUT_H

#include "mex.h"

#include "kit/gateway_util.h"
#include "pair_affinity/pair_affinity.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace pair_input {

// True when `a` can be read as a point set: a dense real double matrix with
// fewer than 2^31 rows and at least 2 columns (any empty matrix with no rows
// is an empty set).  The row count goes to N.
inline bool pointRows(const mxArray *a, int32_t &N) {
  if (!gw::isRealDouble(a)) return false;
  N = gw::rows32(a);
  return N == 0 || (N > 0 && mxGetN(a) >= 2);
}

// Row counts of the two point-set inputs P and Q; a call whose P (then Q) is
// not a point set ends with the identifier `badPointsId`.
inline void readPointCounts(const mxArray *P, const mxArray *Q, const char *badPointsId, int32_t &N1, int32_t &N2) {
  if (!pointRows(P, N1)) gw::fail(badPointsId, "pointsP must be a real double matrix with at least 2 columns");
  if (!pointRows(Q, N2)) gw::fail(badPointsId, "pointsQ must be a real double matrix with at least 2 columns");
}

// Point r is (x, y) = (element r of column 1, element r of column 2).
inline std::vector<Point2D> readPoints(const mxArray *a, int32_t N) {
  const double *v = mxGetPr(a);
  std::vector<Point2D> points(static_cast<size_t>(N));
  for (int32_t r = 0; r < N; ++r) points[r] = {v[r], v[static_cast<size_t>(r) + N]};
  return points;
}

// The first `count` elements of a dense real double array, or null when it
// has fewer.
inline const double *readLeadingValues(const mxArray *a, size_t count) {
  if (!gw::isRealDouble(a) || mxGetNumberOfElements(a) < count) return nullptr;
  return mxGetPr(a);
}

}  // namespace pair_input

#endif

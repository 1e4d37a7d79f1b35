#include "assignment/assignment.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace assignment_detail {

AssignStatus prepareCostWork(const double *costs, int64_t count, double *costWork, bool &solve) {
  solve = false;
  bool sawNaN = false, nonFinite = false;
  double maxFinite = -1.0;
  for (int64_t i = 0; i < count; ++i) {
    double x = costs[i];
    if (std::isfinite(x)) {
      if (x < 0) return AssignStatus::negativeCost;
      if (x > maxFinite) maxFinite = x;
    } else {
      nonFinite = true;
      if (std::isnan(x)) sawNaN = true;
    }
    costWork[i] = x;
  }
  // NaN has no place in the minimum searches and zero tests; it is refused
  // only after the whole matrix was checked for negative entries.
  if (sawNaN) return AssignStatus::nanCost;
  if (nonFinite) {
    if (maxFinite == -1.0) return AssignStatus::ok;  // no finite element: nothing assigned
    double bigValue = maxFinite > 0 ? static_cast<double>(count) * (maxFinite * 10) : 10.0;
    if (!std::isfinite(bigValue)) return AssignStatus::costRange;
    for (int64_t i = 0; i < count; ++i)
      if (std::isinf(costWork[i])) costWork[i] = bigValue;
  }
  solve = true;
  return AssignStatus::ok;
}

void finishAssignment(const int32_t *starOfRow, const double *costs, int32_t nRows,
                      double *assignment, double *totalCost, bool rowMajor, int32_t nCols) {
  double total = 0;
  for (int32_t r = 0; r < nRows; ++r) {
    int32_t c = starOfRow[r];
    if (c < 0) continue;
    double x = rowMajor ? costs[c + static_cast<int64_t>(nCols) * r] : costs[r + static_cast<int64_t>(nRows) * c];
    if (std::isfinite(x)) {
      assignment[r] = c;
      total += x;
    }
  }
  *totalCost = total;
}

}  // namespace assignment_detail

/*
 * Screens and copies a cost matrix before it is solved, and turns the finished solution into the
 * caller's arrays. prepareCostWorkQuickly accepts matrices whose entries are all finite and
 * non-negative and returns false for the rest, which prepareCostWork then either refuses with a
 * status or makes finite. finishAssignment comes last and reads the original costs, where infinite
 * entries can still be recognised.
 */
#include "assignment/assignment.h"

#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ASSIGNMENT_COMMON_SSE2 1
#else
#define ASSIGNMENT_COMMON_SSE2 0
#endif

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

bool prepareCostWorkQuickly(const double *costs, int32_t nRows, int32_t nCols, double *costWork, double *rowMin) {
  const size_t n = static_cast<size_t>(nRows), m = static_cast<size_t>(nCols);
  const double top = std::numeric_limits<double>::max();
  if (n == 0 || m == 0) return false;
  bool bad = false;
  size_t start = 0;
  if (rowMin) {
    // Column 0 starts the minima; later columns replace them only when lower.
    for (size_t r = 0; r < n; ++r) {
      const double x = costs[r];
      if (costWork) costWork[r] = x;
      rowMin[r] = x;
      // The test is negated so that NaN, for which both comparisons are false, is caught along
      // with negative and infinite entries.
      bad |= !(x >= 0 && x <= top);
    }
    start = 1;
  }
  for (size_t c = start; c < m; ++c) {
    const double *col = costs + n * c;
    double *out = costWork ? costWork + n * c : nullptr;
    size_t r = 0;
#if ASSIGNMENT_COMMON_SSE2
    const __m128d zero = _mm_setzero_pd(), topv = _mm_set1_pd(top);
    __m128d flags = _mm_setzero_pd();
    for (; r + 2 <= n; r += 2) {
      const __m128d x = _mm_loadu_pd(col + r);
      if (out) _mm_storeu_pd(out + r, x);
      flags = _mm_or_pd(flags, _mm_or_pd(_mm_cmpnge_pd(x, zero), _mm_cmpgt_pd(x, topv)));
      if (rowMin) {
        const __m128d b = _mm_loadu_pd(rowMin + r), lower = _mm_cmplt_pd(x, b);
        // On a tie the mask keeps b, the earlier column's value, which matters when 0.0 meets
        // -0.0.
        _mm_storeu_pd(rowMin + r, _mm_or_pd(_mm_and_pd(lower, x), _mm_andnot_pd(lower, b)));
      }
    }
    bad |= _mm_movemask_pd(flags) != 0;
#endif
    for (; r < n; ++r) {
      const double x = col[r];
      if (out) out[r] = x;
      bad |= !(x >= 0 && x <= top);
      if (rowMin && x < rowMin[r]) rowMin[r] = x;
    }
    if (bad) return false;
  }
  return !bad;
}

// Only rows with a pair of finite cost are written, so assignment must already hold -1 everywhere.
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

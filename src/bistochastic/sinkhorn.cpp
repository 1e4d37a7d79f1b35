#include "bistochastic/sinkhorn.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

int32_t iterationCap(double value) {
  // Representable results are those whose truncation lies in the int32 range.
  if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

namespace {

// The inversion rule of both steps: nonzero (and NaN) sums become their
// reciprocal, a zero sum stays zero.
inline double invertFactor(double sum) { return sum != 0.0 ? 1.0 / sum : sum; }

// Sum, in row order from 0, of column `col` scaled by the row factors.
inline double scaledColumnSum(const double *col, const double *rowFactor, size_t m) {
  double sum = 0.0;
  for (size_t i = 0; i < m; ++i) sum = sum + col[i] * rowFactor[i];
  return sum;
}

// Elements (2 KB) between a prefetch and its use on the stream read first.
constexpr size_t kPrefetchDistance = 256;

// Rewrites column `col` as (col[i] * r[i]) * c, adds the squared change to
// `squares` and the new values to the row sums `s`, all in row order; returns
// the sum, in row order from 0, of the next column scaled by r (0 when there
// is none).  The two serial sums run in the same loop so that their additions
// overlap.  Two rows per step: each lane does exactly the scalar operations,
// and the serial sums take the lanes in row order; the wide loads keep enough
// cache misses in flight to stream the matrix at memory speed.
// `ahead` counts the matrix elements from `next` on; the loop prefetches the
// stream that far at most.
inline double rewriteColumn(double *col, const double *next, size_t ahead, const double *r, double *s, size_t m,
                            double c, double &squares) {
  double sum = 0.0, sq = squares;
  size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128d cc = _mm_set1_pd(c);
  if (next) {
    for (; i + 2 <= m; i += 2) {
      // The next column is read from memory for the first time here.
      if ((i & 7) == 0 && i + kPrefetchDistance < ahead)
        _mm_prefetch(reinterpret_cast<const char *>(next + i + kPrefetchDistance), _MM_HINT_T0);
      const __m128d ri = _mm_loadu_pd(r + i);
      const __m128d p = _mm_mul_pd(_mm_loadu_pd(next + i), ri);
      sum = sum + _mm_cvtsd_f64(p);
      sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
      const __m128d old = _mm_loadu_pd(col + i);
      const __m128d v = _mm_mul_pd(_mm_mul_pd(old, ri), cc);
      const __m128d d = _mm_sub_pd(v, old);
      const __m128d dd = _mm_mul_pd(d, d);
      sq = sq + _mm_cvtsd_f64(dd);
      sq = sq + _mm_cvtsd_f64(_mm_unpackhi_pd(dd, dd));
      _mm_storeu_pd(col + i, v);
      _mm_storeu_pd(s + i, _mm_add_pd(_mm_loadu_pd(s + i), v));
    }
  } else {
    for (; i + 2 <= m; i += 2) {
      const __m128d ri = _mm_loadu_pd(r + i);
      const __m128d old = _mm_loadu_pd(col + i);
      const __m128d v = _mm_mul_pd(_mm_mul_pd(old, ri), cc);
      const __m128d d = _mm_sub_pd(v, old);
      const __m128d dd = _mm_mul_pd(d, d);
      sq = sq + _mm_cvtsd_f64(dd);
      sq = sq + _mm_cvtsd_f64(_mm_unpackhi_pd(dd, dd));
      _mm_storeu_pd(col + i, v);
      _mm_storeu_pd(s + i, _mm_add_pd(_mm_loadu_pd(s + i), v));
    }
  }
#endif
  for (; i < m; ++i) {
    if (next) sum = sum + next[i] * r[i];
    const double old = col[i];
    const double v = (old * r[i]) * c;
    const double d = v - old;
    sq = sq + d * d;
    col[i] = v;
    s[i] = s[i] + v;
  }
  squares = sq;
  return sum;
}

// Columns j0 .. j1-1 of one iteration, each by rewriteColumn from the scaled
// sum of the column before; returns the scaled sum of column j1 (0 when
// there is none).
INTERRUPT_OUT_OF_LINE double rewriteColumns(double *a, size_t m, size_t n, size_t j0, size_t j1, const double *r, double *s, double nextSum,
                      double &squares) {
  double sq = squares;
  for (size_t j = j0; j < j1; ++j) {
    double *col = a + j * m;
    const double c = invertFactor(nextSum);
    const double *next = j + 1 < n ? col + m : nullptr;
    nextSum = rewriteColumn(col, next, (n - j - 1) * m, r, s, m, c, sq);
  }
  squares = sq;
  return nextSum;
}

}  // namespace

std::vector<double> sinkhornBalance(double *a, int32_t m, int32_t n, double tol, int32_t cap,
                                    InterruptPoll &interrupt) {
  std::vector<double> history;
  sinkhornBalance(a, m, n, tol, cap, history, interrupt, nullptr);
  return history;
}

SinkhornStatus sinkhornBalance(double *a, int32_t m32, int32_t n32, double tol, int32_t cap,
                               std::vector<double> &history, InterruptPoll &interrupt,
                               SinkhornHistoryBudget *budget) {
  history.clear();
  if (cap <= 0) return SinkhornStatus::ok;
  const size_t m = static_cast<size_t>(m32), n = static_cast<size_t>(n32);
  // rowSum holds the row sums of the current matrix, accumulated column by
  // column; rowFactor their inverses for the iteration under way.
  std::vector<double> rowSum(m, 0.0), rowFactor(m);
  for (size_t j = 0; j < n; ++j) {
    const double *col = a + j * m;
    for (size_t i = 0; i < m; ++i) rowSum[i] = rowSum[i] + col[i];
  }
  for (int32_t t = 0; t < cap; ++t) {
    interrupt.check(m + 1);
    for (size_t i = 0; i < m; ++i) {
      rowFactor[i] = invertFactor(rowSum[i]);
      rowSum[i] = 0.0;
    }
    const double *r = rowFactor.data();
    double *s = rowSum.data();
    double squares = 0.0;
    // Column j's sum is taken over the row-scaled values before column j is
    // rewritten: the first one here, each later one while the column before
    // it is rewritten.
    double nextSum = n > 0 ? scaledColumnSum(a, r, m) : 0.0;
    // The columns in blocks of about 2^16 elements, with the interrupt
    // checked between blocks.
    const size_t block = std::max<size_t>(1, (size_t(1) << 16) / (m + 1));
    for (size_t j0 = 0; j0 < n; j0 += block) {
      interrupt.check(block * (m + 1));
      nextSum = rewriteColumns(a, m, n, j0, std::min(n, j0 + block), r, s, nextSum, squares);
    }
    const double change = std::sqrt(squares);
    if (history.size() == history.capacity()) {
      // Doubling, up to the cap: the entries still to come are at most cap - t.
      const size_t grown = std::min<size_t>(static_cast<size_t>(cap), std::max<size_t>(64, 2 * history.capacity()));
      if (budget) {
        const uint64_t held =
            memory_admission::sumOf(budget->fixedBytes, memory_admission::bytesOf(history.capacity(), sizeof(double)));
        if (!budget->admission.admits(held, memory_admission::sumOf(budget->fixedBytes, sinkhornHistoryBytes(grown))))
          return SinkhornStatus::outOfMemory;
      }
      history.reserve(grown);
    }
    history.push_back(change);
    if (tol > change) break;
  }
  return SinkhornStatus::ok;
}

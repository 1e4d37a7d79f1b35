// assignmentoptimal: shortest augmenting paths with dual potentials, a proof
// that their answer is the only optimal assignment, and the exact-order
// solver (assignment_fast.cpp) whenever that proof does not hold.
//
// Why the answer is the same as the step-by-step procedure's
// -----------------------------------------------------------
// When one assignment is cheaper than every other by more than the rounding
// error of a method, that method returns it, whatever its scan order.  The
// scan order of the starred-zero procedure only decides between assignments
// that tie, or come so close that rounding can pick either.  So: solve fast,
// prove from the dual potentials that no other assignment comes within a
// bound of the rounding errors of both methods, and otherwise solve again
// with the solver that makes the procedure's own decisions.
//
// The problem as solved here.  The smaller side S (k elements, every one
// assigned) and the larger side T (L >= k elements): S are the columns of the
// costs when nRows >= nCols, else the rows.  a(s, t) is the cost with
// infinite entries replaced by bigValue, stored with each s contiguous.
//
// The proof.  The solver ends with an assignment sigma and potentials u(s),
// v(t) (doubles, taken below as exact real numbers); when L > k, v(t) <= 0
// for every t and v(t) = 0 exactly for the t that sigma leaves free (checked;
// a square problem needs no such condition: every t is assigned in every
// assignment, and the v terms below cancel).  Let
//   r(s,t) = a(s,t) - u(s) - v(t)        (exact), and
//   r~(s,t) = fl(fl(a - u) - v)          (what is computed).
// |r~ - r| <= eta, where eta = 3u'B, B = max|a| + max|u| + max|v| and
// u' = 2^-53 (two roundings of quantities below B, with room); eta = 0 when
// every a, u, v is a multiple of one power of two q and B < 2^53 q (every
// operation is then exact; u and v are sums and differences of costs, so
// they stay multiples of q).  Measured: rho = max(0, max r~) over the pairs
// of sigma, mu = max(0, -min r~) over all cells.
//   For any other assignment tau, let D be the s with tau(s) != sigma(s),
// p = |D| <= k.  Then
//   cost(tau) - cost(sigma) = sum_D r(s,tau(s)) - sum_D r(s,sigma(s))
//       + sum_{t in tau(S) \ sigma(S)} v(t) - sum_{t in sigma(S) \ tau(S)} v(t).
// The v terms are >= 0: empty when L = k; otherwise the first sum is over t
// free under sigma (v = 0) and the second over v <= 0.  Each s in D therefore
// adds at least r~(s,tau(s)) - eta - (rho + eta), so with
//   kappa' = 2 eta + rho,  cost(tau) - cost(sigma) >= sum_D (r~(s,tau(s)) - kappa').
// The pairs of tau and sigma over D form alternating cycles and, when L > k,
// alternating paths whose last s moves to a t free under sigma and whose
// first s frees its own t (adding -v of that t, >= 0, to the cost).
//
// The exact-order solver's rounding.  It compares cell values
// (w + rowOffset) - colOffset, where w is the reduced matrix and the offsets
// are sums of its step5 minima.  Its step5s raise the dual objective by at
// least their minimum each, so that sum stays below the optimal total: every
// value it forms is below Bx = max|a| + 2 total, and is evaluated within
// gamma = 2u'Bx of the exact value of its final offsets.  Over an alternating
// cycle or path of p pairs against its own final pairs this is at most
// 2p gamma; gamma = 0 when the costs are multiples of q and 2 Bx < 2^53 q (it
// then computes exactly, as the step-by-step procedure does).  This bounds
// the rounding of the values it compares from its final offsets; the
// rounding that accumulates in the offsets over many step5s is not bounded
// here (a worst-case bound of that grows like k^3 u' and would refuse every
// real-valued rank-one matrix, whose margins shrink like 1/k^3).
//
// What is checked, with kappa = kappa' + 2 gamma: every alternating cycle or
// path of p pairs costs more than 2p gamma over sigma, so that both methods
// return sigma:
//   - G = the pairs (s,t), t != sigma(s), with r~ <= theta = k (kappa + mu).
//     A cycle or path with a pair outside G already costs more than
//     theta - p (kappa' + mu) >= 2p gamma (the other pairs are >= -mu each).
//   - Within G, the graph on S with an edge s -> s' of weight r~ - 2 kappa for
//     a pair (s, sigma(s')) has no cycle of weight <= 0 (Kahn's order first:
//     G is usually acyclic; otherwise Bellman-Ford with lengths compared as
//     (weight, -edges), so that a cycle of weight 0 counts as negative).  The
//     check uses 2 kappa where kappa suffices, which leaves room for the
//     rounding of the sums (k^2 u' < 2^-12 is required).
//   - When L > k: for every s, -v(sigma(s)) + the lightest path weight from s
//     to a pair (s', t) with t free under sigma is > 0.
// Then sigma is the only optimal assignment, by a margin above both
// methods' rounding, and it is what the step-by-step procedure returns.
//
// What takes the exact-order solver: ties (several optimal assignments, for
// example constant or tie-heavy integer costs), near ties within the bound, a
// G with more than kEdgeFactor (k + L) pairs, and inputs whose sums would
// leave the range of doubles.
#include "assignment/assignment.h"
#include "common/bits.h"
#include "common/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ASSIGNMENT_SSE2 1
#else
#define ASSIGNMENT_SSE2 0
#endif

// The later scans also have a four-position AVX2 form, compiled for that
// target alone and chosen at run time when the processor has it (GCC and
// Clang on x86; elsewhere the SSE2 form serves).
#if ASSIGNMENT_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ASSIGNMENT_AVX2 1
#else
#define ASSIGNMENT_AVX2 0
#endif

using namespace assignment_detail;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kUnitRoundoff = std::numeric_limits<double>::epsilon() / 2;  // 2^-53
const int kEdgeFactor = 4;
// Where SSE2 is available every scan runs two positions at a time, in one of
// two forms with scanLine's result.  The first kPairScans scans of a search
// carry the choice of position from pair to pair (they lower nearly every
// distance, which start at infinity); later scans carry only the smallest
// distance and find its position in a second, light pass over the
// distances, which keeps the loop free of the choice's chain of selects.
const int32_t kPairScans = 2;


// The exponent of the lowest set bit of x (finite, > 0): x is a multiple of
// 2^e and of no larger power of two.
inline int lowestBitExponent(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0) return -1074 + lowestSetBit(mantissa);  // subnormal
  mantissa |= uint64_t(1) << 52;
  return biased - 1075 + lowestSetBit(mantissa);
}

using Filled = CostSummary;

}  // namespace

// The path of matrices holding negative, NaN or infinite entries, or whose
// grid needs measuring entry by entry.
AssignStatus assignment_detail::summarizeCarefully(const double *costs, int32_t nRows, int32_t nCols, double *a,
                                                   Filled &out) {
  const size_t n = static_cast<size_t>(nRows), m = static_cast<size_t>(nCols), count = n * m;
  const bool byRows = nRows < nCols;
  const int32_t k = byRows ? nRows : nCols;
  out.lineMin.assign(k, kInf);
  out.lineSecond.assign(k, kInf);
  out.lineArg.assign(k, 0);
  std::vector<int32_t> tied(k, 0);
  bool sawNaN = false, nonFinite = false, negative = false;
  double maxFinite = -1.0;
  int grid = std::numeric_limits<int>::max();
  // Once 2^53 q is at most the largest cost the arithmetic cannot be exact
  // (see provesUnique): the grid is no longer measured, and kept that small.
  bool measureGrid = true;
  // Checks x; returns it, or +Inf for a non-finite x (forbidden entries
  // weigh more than any finite one in the line minima).
  auto look = [&](double x) {
    if (std::isfinite(x)) {
      negative |= x < 0;
      if (x > maxFinite) maxFinite = x;
      if (measureGrid && x != 0.0) grid = std::min(grid, lowestBitExponent(std::fabs(x)));
      return x;
    }
    nonFinite = true;
    sawNaN |= std::isnan(x);
    return kInf;
  };
  if (!byRows) {
    // s = column: the storage order of the costs.
    for (size_t c = 0; c < m; ++c) {
      const double *col = costs + n * c;
      double *out_col = a ? a + n * c : nullptr;
      double best = kInf, second = kInf;
      int32_t at = 0, same = 0;
      for (size_t r = 0; r < n; ++r) {
        const double x = col[r];
        if (out_col) out_col[r] = x;
        const double y = look(x);
        if (y <= best) {
          second = best;
          if (y < best) {
            best = y;
            at = static_cast<int32_t>(r);
            same = 0;
          }
          ++same;
        } else if (y < second) {
          second = y;
        }
      }
      if (negative) return AssignStatus::negativeCost;
      if (measureGrid && grid != std::numeric_limits<int>::max() && std::ldexp(1.0, grid + 53) <= maxFinite)
        measureGrid = false;
      out.lineMin[c] = best;
      out.lineSecond[c] = second;
      out.lineArg[c] = at;
      tied[c] = same;
    }
  } else {
    // s = row: a blocked transpose; the column blocks go in ascending order,
    // so the first smallest entry of a row is the one kept.
    const size_t B = 32;
    double *best = out.lineMin.data(), *second = out.lineSecond.data();
    int32_t *arg = out.lineArg.data(), *same = tied.data();
    for (size_t c0 = 0; c0 < m; c0 += B) {
      const size_t c1 = std::min(m, c0 + B);
      for (size_t r0 = 0; r0 < n; r0 += B) {
        const size_t r1 = std::min(n, r0 + B);
        for (size_t c = c0; c < c1; ++c)
          for (size_t r = r0; r < r1; ++r) {
            const double x = costs[r + n * c];
            a[r * m + c] = x;
            const double y = look(x);
            if (y <= best[r]) {
              second[r] = best[r];
              if (y < best[r]) {
                best[r] = y;
                arg[r] = static_cast<int32_t>(c);
                same[r] = 0;
              }
              ++same[r];
            } else if (y < second[r]) {
              second[r] = y;
            }
          }
      }
      if (negative) return AssignStatus::negativeCost;
      if (measureGrid && grid != std::numeric_limits<int>::max() && std::ldexp(1.0, grid + 53) <= maxFinite)
        measureGrid = false;
    }
  }
  if (sawNaN) return AssignStatus::nanCost;
  if (nonFinite) {
    if (maxFinite == -1.0) return AssignStatus::ok;  // no finite element: nothing assigned
    out.bigValue = maxFinite > 0 ? static_cast<double>(count) * (maxFinite * 10) : 10.0;
    if (!std::isfinite(out.bigValue)) return AssignStatus::costRange;
    if (a)
      for (size_t i = 0; i < count; ++i)
        if (std::isinf(a[i])) a[i] = out.bigValue;
    grid = std::min(grid, lowestBitExponent(out.bigValue));
    for (int32_t s = 0; s < k; ++s) {
      if (std::isinf(out.lineMin[s])) {  // a line of forbidden entries only
        out.lineMin[s] = out.bigValue;
        out.lineArg[s] = 0;
      }
      if (std::isinf(out.lineSecond[s])) out.lineSecond[s] = out.bigValue;
    }
  }
  for (int32_t s = 0; s < k; ++s) out.ties += tied[s];
  out.maxFinite = maxFinite;
  out.grid = grid;
  out.solve = true;
  return AssignStatus::ok;
}

namespace {

// The fast form of the fill, for the usual input: every entry finite and
// non-negative.  One pass reads each entry once, in storage order, with the
// line statistics kept per vector lane (two entries at a time where SSE2 is
// available, the same operations one at a time elsewhere: the results are
// the same).  Whole-matrix checks ride along: NaN, the largest entry, and
// whether every entry lies on the grid 2^g0 taken from a sample.

// What the pass learns about the whole matrix.
struct Sweep {
  bool nan = false, offGrid = false;
  double maxValue = -kInf;
};

// One line's statistics (or one lane's share of them): the two smallest
// entries (equal when tied), the first position of the smallest, how many
// entries equal it.  Positions and counts are doubles so that they share the
// lanes of the costs (exact: below 2^31).
struct LineStat {
  double best = kInf, second = kInf, arg = 0, same = 0;
};

inline void foldEntry(LineStat &st, double x, double position) {
  st.second = std::min(st.second, st.best < x ? x : st.best);
  if (x < st.best) {
    st.best = x;
    st.arg = position;
    st.same = 1;
  } else if (x == st.best) {
    st.same += 1;
  }
}

// p and q cover disjoint positions; among equal smallest entries the first
// position is kept.
inline LineStat mergeStats(const LineStat &p, const LineStat &q) {
  LineStat r;
  r.best = std::min(p.best, q.best);
  r.second = std::min(std::max(p.best, q.best), std::min(p.second, q.second));
  if (p.best < q.best) {
    r.arg = p.arg;
    r.same = p.same;
  } else if (q.best < p.best) {
    r.arg = q.arg;
    r.same = q.same;
  } else {
    r.arg = std::min(p.arg, q.arg);
    r.same = p.same + q.same;
  }
  return r;
}

// Whether x (finite, >= 0) is not a multiple of 1/scale, a power of two:
// y = x scale is exact unless it underflows (then y is 0 for a non-zero x)
// or overflows (then x is far above 1/scale and a multiple of it).  A y below
// 2^52 is whole when adding and removing 2^52 gives it back; above, every
// double is whole.
inline bool offGridEntry(double x, double scale) {
  const double y = x * scale;
  const bool whole = y >= 0x1p52 || (y + 0x1p52) - 0x1p52 == y;
  return !whole || (y == 0 && x != 0);
}

inline void sweepEntry(Sweep &sw, double x, bool testGrid, double scale) {
  sw.nan |= x != x;
  sw.maxValue = sw.maxValue < x ? x : sw.maxValue;
  if (testGrid) sw.offGrid |= offGridEntry(x, scale);
}

#if ASSIGNMENT_SSE2
inline __m128d selectPd(__m128d mask, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

inline __m128d offGridPd(__m128d x, __m128d scale) {
  const __m128d big = _mm_set1_pd(0x1p52), zero = _mm_setzero_pd();
  const __m128d y = _mm_mul_pd(x, scale);
  const __m128d whole = _mm_or_pd(_mm_cmpge_pd(y, big), _mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(y, big), big), y));
  const __m128d under = _mm_and_pd(_mm_cmpeq_pd(y, zero), _mm_cmpneq_pd(x, zero));
  return _mm_or_pd(_mm_cmpeq_pd(whole, zero), under);
}

inline void foldSweep(Sweep &sw, __m128d nan, __m128d mx, __m128d off) {
  alignas(16) double top[2];
  _mm_store_pd(top, mx);
  sw.nan |= _mm_movemask_pd(nan) != 0;
  sw.offGrid |= _mm_movemask_pd(off) != 0;
  for (double x : top) sw.maxValue = sw.maxValue < x ? x : sw.maxValue;
}
#endif

// The statistics of the contiguous line x[0, n), copied to copy when not
// null; crossMin (when not null) takes x[i] where it is lower than
// crossMin[i].
template <bool testGrid>
LineStat sweepLine(const double *x, size_t n, double *copy, double scale, Sweep &sw, double *crossMin = nullptr) {
  size_t i = 0;
  LineStat st;
#if ASSIGNMENT_SSE2
  __m128d b = _mm_set1_pd(kInf), s2 = b, arg = _mm_setzero_pd(), same = arg;
  __m128d pos = _mm_set_pd(1.0, 0.0);
  const __m128d two = _mm_set1_pd(2.0), one = _mm_set1_pd(1.0), sc = _mm_set1_pd(scale);
  __m128d nan = _mm_setzero_pd(), off = nan, mx = _mm_set1_pd(-kInf);
  for (; i + 2 <= n; i += 2) {
    const __m128d xv = _mm_loadu_pd(x + i);
    if (copy) _mm_storeu_pd(copy + i, xv);
    if (crossMin) _mm_storeu_pd(crossMin + i, _mm_min_pd(xv, _mm_loadu_pd(crossMin + i)));  // x < m ? x : m
    const __m128d lt = _mm_cmplt_pd(xv, b), eq = _mm_cmpeq_pd(xv, b);
    s2 = _mm_min_pd(s2, _mm_max_pd(b, xv));
    b = _mm_min_pd(b, xv);
    arg = selectPd(lt, pos, arg);
    same = selectPd(lt, one, _mm_add_pd(same, _mm_and_pd(eq, one)));
    nan = _mm_or_pd(nan, _mm_cmpunord_pd(xv, xv));
    mx = _mm_max_pd(mx, xv);
    if (testGrid) off = _mm_or_pd(off, offGridPd(xv, sc));
    pos = _mm_add_pd(pos, two);
  }
  alignas(16) double B[2], S[2], A[2], C[2];
  _mm_store_pd(B, b);
  _mm_store_pd(S, s2);
  _mm_store_pd(A, arg);
  _mm_store_pd(C, same);
  st = mergeStats(LineStat{B[0], S[0], A[0], C[0]}, LineStat{B[1], S[1], A[1], C[1]});
  foldSweep(sw, nan, mx, off);
#endif
  for (; i < n; ++i) {
    if (copy) copy[i] = x[i];
    if (crossMin) crossMin[i] = x[i] < crossMin[i] ? x[i] : crossMin[i];
    foldEntry(st, x[i], static_cast<double>(i));
    sweepEntry(sw, x[i], testGrid, scale);
  }
  return st;
}

// Folds the column col[0, n), at position c of every row, into the rows'
// statistics.
template <bool testGrid>
void sweepColumnIntoRows(const double *col, size_t n, double c, double *best, double *second, double *arg,
                         double *same, double scale, Sweep &sw) {
  size_t r = 0;
#if ASSIGNMENT_SSE2
  const __m128d pos = _mm_set1_pd(c), one = _mm_set1_pd(1.0), sc = _mm_set1_pd(scale);
  __m128d nan = _mm_setzero_pd(), off = nan, mx = _mm_set1_pd(-kInf);
  for (; r + 2 <= n; r += 2) {
    const __m128d xv = _mm_loadu_pd(col + r), b = _mm_loadu_pd(best + r);
    const __m128d lt = _mm_cmplt_pd(xv, b), eq = _mm_cmpeq_pd(xv, b);
    _mm_storeu_pd(second + r, _mm_min_pd(_mm_loadu_pd(second + r), _mm_max_pd(b, xv)));
    _mm_storeu_pd(best + r, _mm_min_pd(b, xv));
    _mm_storeu_pd(arg + r, selectPd(lt, pos, _mm_loadu_pd(arg + r)));
    _mm_storeu_pd(same + r, selectPd(lt, one, _mm_add_pd(_mm_loadu_pd(same + r), _mm_and_pd(eq, one))));
    nan = _mm_or_pd(nan, _mm_cmpunord_pd(xv, xv));
    mx = _mm_max_pd(mx, xv);
    if (testGrid) off = _mm_or_pd(off, offGridPd(xv, sc));
  }
  foldSweep(sw, nan, mx, off);
#endif
  for (; r < n; ++r) {
    LineStat st{best[r], second[r], arg[r], same[r]};
    foldEntry(st, col[r], c);
    best[r] = st.best;
    second[r] = st.second;
    arg[r] = st.arg;
    same[r] = st.same;
    sweepEntry(sw, col[r], testGrid, scale);
  }
}

// Two neighbouring columns at once, c and c + 1 (folded in that order), and
// their entries copied into the rows of the transposed copy a (row length m)
// when a is not null.
template <bool testGrid>
void sweepColumnPairIntoRows(const double *col, size_t n, size_t c, double *best, double *second, double *arg,
                             double *same, double scale, Sweep &sw, double *a, size_t m) {
  size_t r = 0;
#if ASSIGNMENT_SSE2
  const double *next = col + n;
  const __m128d pos0 = _mm_set1_pd(static_cast<double>(c)), pos1 = _mm_set1_pd(static_cast<double>(c + 1));
  const __m128d one = _mm_set1_pd(1.0), sc = _mm_set1_pd(scale);
  __m128d nan = _mm_setzero_pd(), off = nan, mx = _mm_set1_pd(-kInf);
  for (; r + 2 <= n; r += 2) {
    const __m128d x0 = _mm_loadu_pd(col + r), x1 = _mm_loadu_pd(next + r);
    if (a) {
      _mm_storeu_pd(a + r * m + c, _mm_unpacklo_pd(x0, x1));
      _mm_storeu_pd(a + (r + 1) * m + c, _mm_unpackhi_pd(x0, x1));
    }
    __m128d b = _mm_loadu_pd(best + r), s2 = _mm_loadu_pd(second + r), at = _mm_loadu_pd(arg + r),
            cnt = _mm_loadu_pd(same + r);
    __m128d lt = _mm_cmplt_pd(x0, b), eq = _mm_cmpeq_pd(x0, b);
    s2 = _mm_min_pd(s2, _mm_max_pd(b, x0));
    b = _mm_min_pd(b, x0);
    at = selectPd(lt, pos0, at);
    cnt = selectPd(lt, one, _mm_add_pd(cnt, _mm_and_pd(eq, one)));
    lt = _mm_cmplt_pd(x1, b);
    eq = _mm_cmpeq_pd(x1, b);
    s2 = _mm_min_pd(s2, _mm_max_pd(b, x1));
    b = _mm_min_pd(b, x1);
    at = selectPd(lt, pos1, at);
    cnt = selectPd(lt, one, _mm_add_pd(cnt, _mm_and_pd(eq, one)));
    _mm_storeu_pd(best + r, b);
    _mm_storeu_pd(second + r, s2);
    _mm_storeu_pd(arg + r, at);
    _mm_storeu_pd(same + r, cnt);
    nan = _mm_or_pd(nan, _mm_or_pd(_mm_cmpunord_pd(x0, x0), _mm_cmpunord_pd(x1, x1)));
    mx = _mm_max_pd(mx, _mm_max_pd(x0, x1));
    if (testGrid) off = _mm_or_pd(off, _mm_or_pd(offGridPd(x0, sc), offGridPd(x1, sc)));
  }
  foldSweep(sw, nan, mx, off);
#endif
  for (size_t j = 0; j < 2; ++j) {
    const double *x = col + n * j;
    for (size_t i = r; i < n; ++i) {
      LineStat st{best[i], second[i], arg[i], same[i]};
      foldEntry(st, x[i], static_cast<double>(c + j));
      best[i] = st.best;
      second[i] = st.second;
      arg[i] = st.arg;
      same[i] = st.same;
      sweepEntry(sw, x[i], testGrid, scale);
      if (a) a[i * m + c + j] = x[i];
    }
  }
}

// The vectorised pass over every entry, after the sample.
template <bool testGrid>
void sweepAll(const double *costs, size_t n, size_t m, double *a, double scale, Filled &out, Sweep &sw,
              std::vector<double> &sameCount) {
  const bool byRows = n < m;
  if (!byRows) {
    double *crossMin = nullptr;
    if (n == m) {
      out.crossMin.assign(n, kInf);
      crossMin = out.crossMin.data();
    }
    for (size_t c = 0; c < m; ++c) {
      const LineStat st = sweepLine<testGrid>(costs + n * c, n, a ? a + n * c : nullptr, scale, sw, crossMin);
      out.lineMin[c] = st.best;
      out.lineSecond[c] = st.second;
      out.lineArg[c] = static_cast<int32_t>(st.arg);
      sameCount[c] = st.same;
    }
    return;
  }
  // s = row: the rows' statistics move along the columns, two at a time,
  // which also write the transposed copy two by two.
  std::vector<double> arg(n, 0.0);
  double *best = out.lineMin.data(), *second = out.lineSecond.data();
  size_t c = 0;
  for (; c + 2 <= m; c += 2)
    sweepColumnPairIntoRows<testGrid>(costs + n * c, n, c, best, second, arg.data(), sameCount.data(), scale, sw,
                                      a, m);
  if (c < m) {
    sweepColumnIntoRows<testGrid>(costs + n * c, n, static_cast<double>(c), best, second, arg.data(),
                                  sameCount.data(), scale, sw);
    if (a)
      for (size_t r = 0; r < n; ++r) a[r * m + c] = costs[r + n * c];
  }
  for (size_t r = 0; r < n; ++r) out.lineArg[r] = static_cast<int32_t>(arg[r]);
}

// Whether ties are evident from a sample: up to 64 consecutive lines from
// the middle of the matrix (cheap to read in either layout) holding more than
// two costs per line equal to their line's smallest.  Such matrices go to the
// exact-order solver without the measuring pass below.  The sample is read
// with the measuring pass's vectorised folds.
bool clearlyTieHeavy(const double *costs, int32_t nRows, int32_t nCols) {
  const bool byRows = nRows < nCols;
  const int32_t k = byRows ? nRows : nCols, L = byRows ? nCols : nRows;
  const int32_t lines = std::min<int32_t>(k, 64), first = (k - lines) / 2;
  const size_t n = static_cast<size_t>(nRows);
  Sweep ignored;
  double ties = 0;
  if (byRows) {
    std::vector<double> best(lines, kInf), second(lines, kInf), arg(lines, 0.0), same(lines, 0.0);
    for (int32_t t = 0; t < L; ++t)
      sweepColumnIntoRows<false>(costs + first + n * t, static_cast<size_t>(lines), static_cast<double>(t),
                                 best.data(), second.data(), arg.data(), same.data(), 1.0, ignored);
    for (double x : same) ties += x;
  } else {
    for (int32_t i = 0; i < lines; ++i)
      ties += sweepLine<false>(costs + n * (first + i), n, nullptr, 1.0, ignored).same;
  }
  return ties > 2.0 * lines;
}

}  // namespace

bool assignment_detail::summarizeQuickly(const double *costs, int32_t nRows, int32_t nCols, double *a,
                                         Filled &out) {
  const size_t n = static_cast<size_t>(nRows), m = static_cast<size_t>(nCols), count = n * m;
  const int32_t k = nRows < nCols ? nRows : nCols;
  // The grid candidate: the finest grid of a sample of entries.  When even
  // it is too fine for exact arithmetic at the sample's largest entry, the
  // grid no longer matters (see provesUnique); otherwise every entry is
  // tested against it.
  int g0 = std::numeric_limits<int>::max();
  double sampleMax = 0;
  for (size_t i = 0, end = std::min<size_t>(count, 4096); i < end; ++i) {
    const double x = costs[i];
    if (!(x >= 0 && x <= std::numeric_limits<double>::max())) return false;
    sampleMax = std::max(sampleMax, x);
    if (x != 0) g0 = std::min(g0, lowestBitExponent(x));
  }
  if (g0 == std::numeric_limits<int>::max()) return false;
  const bool testGrid = std::ldexp(1.0, g0 + 53) > sampleMax;
  if (testGrid && (g0 < -1000 || g0 > 1000)) return false;
  const double scale = testGrid ? std::ldexp(1.0, -g0) : 1.0;
  out.lineMin.assign(k, kInf);
  out.lineSecond.assign(k, kInf);
  out.lineArg.assign(k, 0);
  std::vector<double> sameCount(k, 0.0);
  Sweep sw;
  if (testGrid)
    sweepAll<true>(costs, n, m, a, scale, out, sw, sameCount);
  else
    sweepAll<false>(costs, n, m, a, scale, out, sw, sameCount);
  if (sw.nan || !(sw.maxValue <= std::numeric_limits<double>::max())) return false;
  for (int32_t s = 0; s < k; ++s)
    if (!(out.lineMin[s] >= 0)) return false;
  // Entries off the candidate grid: the true grid is finer, which matters
  // only while 2^53 times the candidate exceeds the largest entry.
  if (testGrid && sw.offGrid && std::ldexp(1.0, g0 + 53) > sw.maxValue) return false;
  out.ties = 0;
  for (int32_t s = 0; s < k; ++s) out.ties += static_cast<int64_t>(sameCount[s]);
  out.maxFinite = sw.maxValue;
  out.grid = g0;
  out.solve = true;
  return true;
}

namespace {

// Copies the costs into a with each s contiguous (a transpose when s is a
// row), infinite entries replaced by bigValue, in one pass over the costs.
// When s is a column, a may be null: the costs are only measured (the
// solver then reads them in place, or a copy made when some are infinite).
AssignStatus fillSmallSideMajor(const double *costs, int32_t nRows, int32_t nCols, double *a, Filled &out) {
  if (summarizeQuickly(costs, nRows, nCols, a, out)) return AssignStatus::ok;
  out = Filled();
  return summarizeCarefully(costs, nRows, nCols, a, out);
}

// Shortest augmenting paths (the Jonker-Volgenant family, in the form of
// Crouse's description): every s is placed by a Dijkstra search on the
// reduced costs a - u - v from it to a free t, after which the potentials
// are moved so that the reduced costs stay >= 0 and the pairs stay at 0.
//
// The columns t live at positions: the search state of the t at position i
// (its distance, its potential, its predecessor) is stored at i, so that the
// scan of a line reads its costs a(s, t) as the only scattered values.  The
// t still to be reached by a search fill the positions [0, left); a reached
// t swaps to the end of that range.
// One step of the search: the distances through s to the t at positions
// [0, left) (d = minValue + reduced cost, kept when lower), and the position
// of the smallest distance, a free t first among equal ones.
// Kept out of line: inlined into the solver its running minimum lands on the
// stack.
#if defined(__GNUC__)
__attribute__((noinline))
#elif defined(_MSC_VER)
__declspec(noinline)
#endif
double scanLine(const double *x, const int32_t *tat, const double *v, const int32_t *sOfT, int32_t left,
                double minValue, double us, int32_t s, double *dist, int32_t *pred, int32_t &at) {
  double lowest = kInf;
  int32_t best = -1;
  for (int32_t i = 0; i < left; ++i) {
    const double d = ((minValue + x[tat[i]]) - us) - v[i];
    double cur = dist[i];
    if (d < cur) {
      cur = d;
      dist[i] = d;
      pred[i] = s;
    }
    if (cur <= lowest && (cur < lowest || sOfT[tat[i]] < 0)) {
      lowest = cur;
      best = i;
    }
  }
  at = best;
  return lowest;
}

#if ASSIGNMENT_SSE2
// scanLine two positions at a time, with the same result: the same
// distances and predecessors, and the same position (among the smallest
// distances the last free t, else the first t).  freeAt[i] has every bit set
// when the t at position i is free.  Each lane makes scanLine's choice among
// its positions, and the two lanes' choices are merged by the same rule.
#if defined(__GNUC__)
__attribute__((noinline))
#elif defined(_MSC_VER)
__declspec(noinline)
#endif
double scanLinePairs(const double *x, const int32_t *tat, const double *v, const uint64_t *freeAt, int32_t left,
                     double minValue, double us, int32_t s, double *dist, int32_t *pred, int32_t &at) {
  const __m128d mv = _mm_set1_pd(minValue), uv = _mm_set1_pd(us), two = _mm_set1_pd(2.0);
  const __m128i sv = _mm_set1_epi32(s);
  __m128d low = _mm_set1_pd(kInf), lowPos = _mm_set1_pd(-1.0), lowFree = _mm_setzero_pd();
  __m128d pos = _mm_set_pd(1.0, 0.0);
  int32_t i = 0;
  for (; i + 2 <= left; i += 2) {
    const __m128d xv = _mm_set_pd(x[tat[i + 1]], x[tat[i]]);
    const __m128d d = _mm_sub_pd(_mm_sub_pd(_mm_add_pd(mv, xv), uv), _mm_loadu_pd(v + i));
    const __m128d old = _mm_loadu_pd(dist + i);
    const __m128d lower = _mm_cmplt_pd(d, old);
    const __m128d cur = selectPd(lower, d, old);
    _mm_storeu_pd(dist + i, cur);
    const __m128i lower32 = _mm_shuffle_epi32(_mm_castpd_si128(lower), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i oldPred = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pred + i));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(pred + i),
                     _mm_or_si128(_mm_and_si128(lower32, sv), _mm_andnot_si128(lower32, oldPred)));
    const __m128d free = _mm_castsi128_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(freeAt + i)));
    const __m128d take = _mm_or_pd(_mm_cmplt_pd(cur, low), _mm_and_pd(_mm_cmpeq_pd(cur, low), free));
    low = selectPd(take, cur, low);
    lowPos = selectPd(take, pos, lowPos);
    lowFree = selectPd(take, free, lowFree);
    pos = _mm_add_pd(pos, two);
  }
  alignas(16) double L[2], P[2], F[2];
  _mm_store_pd(L, low);
  _mm_store_pd(P, lowPos);
  _mm_store_pd(F, lowFree);
  // F holds all bits set (free) or 0.
  const bool free0 = F[0] != 0, free1 = F[1] != 0;
  double lowest = L[0], bestPos = P[0];
  if (L[1] < lowest || (L[1] == lowest && (free1 ? !free0 || P[1] > P[0] : !free0 && P[1] < P[0]))) {
    lowest = L[1];
    bestPos = P[1];
  }
  int32_t best = static_cast<int32_t>(bestPos);
  for (; i < left; ++i) {
    const double d = ((minValue + x[tat[i]]) - us) - v[i];
    double cur = dist[i];
    if (d < cur) {
      cur = d;
      dist[i] = d;
      pred[i] = s;
    }
    if (cur <= lowest && (cur < lowest || freeAt[i] != 0)) {
      lowest = cur;
      best = i;
    }
  }
  at = best;
  return lowest;
}
#endif

#if ASSIGNMENT_SSE2
// The two-pass scans' positions i .. left-1 past their wide loop, one at a
// time: the distances and predecessors, and the running smallest distance.
inline double relaxRest(const double *x, const int32_t *tat, const double *v, int32_t i, int32_t left,
                        double minValue, double us, int32_t s, double *dist, int32_t *pred, double lowest) {
  for (; i < left; ++i) {
    const double d = ((minValue + x[tat[i]]) - us) - v[i];
    if (d < dist[i]) {
      dist[i] = d;
      pred[i] = s;
    }
    lowest = dist[i] < lowest ? dist[i] : lowest;
  }
  return lowest;
}

// Position j holds the smallest distance: the first such position, and the
// last free one, make scanLine's choice.
inline void noteLowest(int32_t j, const uint64_t *freeAt, int32_t &first, int32_t &lastFree) {
  if (first < 0) first = j;
  if (freeAt[j] != 0) lastFree = j;
}

// The second pass's positions j .. left-1 one at a time, then the choice.
inline int32_t chooseRest(const double *dist, const uint64_t *freeAt, int32_t j, int32_t left, double lowest,
                          int32_t first, int32_t lastFree) {
  for (; j < left; ++j)
    if (dist[j] == lowest) noteLowest(j, freeAt, first, lastFree);
  return lastFree >= 0 ? lastFree : first;
}

// scanLine in two passes, with the same result: the distances and
// predecessors two positions at a time with only the smallest distance
// carried from pair to pair, then a pass over the distances that finds
// scanLine's position among the smallest (the last free t, else the first t).
#if defined(__GNUC__)
__attribute__((noinline))
#elif defined(_MSC_VER)
__declspec(noinline)
#endif
double scanLineTwoPass(const double *x, const int32_t *tat, const double *v, const uint64_t *freeAt, int32_t left,
                       double minValue, double us, int32_t s, double *dist, int32_t *pred, int32_t &at) {
  const __m128d mv = _mm_set1_pd(minValue), uv = _mm_set1_pd(us);
  const __m128i sv = _mm_set1_epi32(s);
  __m128d low = _mm_set1_pd(kInf);
  int32_t i = 0;
  for (; i + 2 <= left; i += 2) {
    const __m128d xv = _mm_set_pd(x[tat[i + 1]], x[tat[i]]);
    const __m128d d = _mm_sub_pd(_mm_sub_pd(_mm_add_pd(mv, xv), uv), _mm_loadu_pd(v + i));
    const __m128d old = _mm_loadu_pd(dist + i);
    const __m128d lower = _mm_cmplt_pd(d, old);
    const __m128d cur = _mm_min_pd(d, old);  // d < old ? d : old
    _mm_storeu_pd(dist + i, cur);
    const __m128i lower32 = _mm_shuffle_epi32(_mm_castpd_si128(lower), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i oldPred = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pred + i));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(pred + i),
                     _mm_or_si128(_mm_and_si128(lower32, sv), _mm_andnot_si128(lower32, oldPred)));
    low = _mm_min_pd(low, cur);
  }
  alignas(16) double L[2];
  _mm_store_pd(L, low);
  const double lowest = relaxRest(x, tat, v, i, left, minValue, us, s, dist, pred, L[0] < L[1] ? L[0] : L[1]);
  at = -1;
  if (lowest < kInf) {
    const __m128d lv = _mm_set1_pd(lowest);
    int32_t first = -1, lastFree = -1, j = 0;
    for (; j + 2 <= left; j += 2) {
      const int mask = _mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(dist + j), lv));
      if (!mask) continue;
      for (int b = 0; b < 2; ++b)
        if (mask >> b & 1) noteLowest(j + b, freeAt, first, lastFree);
    }
    at = chooseRest(dist, freeAt, j, left, lowest, first, lastFree);
  }
  return lowest;
}
#endif

#if ASSIGNMENT_AVX2
// scanLineTwoPass four positions at a time (AVX2), with the same result: the
// same operations in the same order on each position (no fused multiply-add:
// the target adds AVX2 only), the same minima, the same position rule.
__attribute__((noinline, target("avx2"))) double scanLineTwoPassAvx2(const double *x, const int32_t *tat,
                                                                     const double *v, const uint64_t *freeAt,
                                                                     int32_t left, double minValue, double us,
                                                                     int32_t s, double *dist, int32_t *pred,
                                                                     int32_t &at) {
  const __m256d mv = _mm256_set1_pd(minValue), uv = _mm256_set1_pd(us);
  const __m128i sv = _mm_set1_epi32(s);
  const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  __m256d low = _mm256_set1_pd(kInf);
  int32_t i = 0;
  for (; i + 4 <= left; i += 4) {
    const __m256d xv = _mm256_set_pd(x[tat[i + 3]], x[tat[i + 2]], x[tat[i + 1]], x[tat[i]]);
    const __m256d d = _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(mv, xv), uv), _mm256_loadu_pd(v + i));
    const __m256d old = _mm256_loadu_pd(dist + i);
    const __m256d lower = _mm256_cmp_pd(d, old, _CMP_LT_OQ);
    const __m256d cur = _mm256_min_pd(d, old);  // d < old ? d : old
    _mm256_storeu_pd(dist + i, cur);
    const __m128i lower32 =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(lower), pack));
    const __m128i oldPred = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pred + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pred + i), _mm_blendv_epi8(oldPred, sv, lower32));
    low = _mm256_min_pd(low, cur);
  }
  alignas(32) double L[4];
  _mm256_store_pd(L, low);
  double wide = L[0];
  for (int b = 1; b < 4; ++b) wide = L[b] < wide ? L[b] : wide;
  const double lowest = relaxRest(x, tat, v, i, left, minValue, us, s, dist, pred, wide);
  at = -1;
  if (lowest < kInf) {
    const __m256d lv = _mm256_set1_pd(lowest);
    int32_t first = -1, lastFree = -1, j = 0;
    for (; j + 4 <= left; j += 4) {
      const int mask = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(dist + j), lv, _CMP_EQ_OQ));
      if (!mask) continue;
      for (int b = 0; b < 4; ++b)
        if (mask >> b & 1) noteLowest(j + b, freeAt, first, lastFree);
    }
    at = chooseRest(dist, freeAt, j, left, lowest, first, lastFree);
  }
  return lowest;
}
#endif

// Over t in [0, L): the smallest x[t] - v[t], the first t holding it, and
// the second smallest (equal to the smallest when tied), two positions at a
// time where SSE2 is available, with the same results.
LineStat lowestTwoReduced(const double *x, const double *v, int32_t L) {
  LineStat st;
  int32_t t = 0;
#if ASSIGNMENT_SSE2
  __m128d b = _mm_set1_pd(kInf), s2 = b, arg = _mm_setzero_pd(), pos = _mm_set_pd(1.0, 0.0);
  const __m128d two = _mm_set1_pd(2.0);
  for (; t + 2 <= L; t += 2) {
    const __m128d h = _mm_sub_pd(_mm_loadu_pd(x + t), _mm_loadu_pd(v + t));
    const __m128d lt = _mm_cmplt_pd(h, b);
    s2 = _mm_min_pd(s2, _mm_max_pd(b, h));
    b = _mm_min_pd(h, b);  // h < b ? h : b
    arg = selectPd(lt, pos, arg);
    pos = _mm_add_pd(pos, two);
  }
  alignas(16) double B[2], S[2], A[2];
  _mm_store_pd(B, b);
  _mm_store_pd(S, s2);
  _mm_store_pd(A, arg);
  st = mergeStats(LineStat{B[0], S[0], A[0], 0}, LineStat{B[1], S[1], A[1], 0});
#endif
  for (; t < L; ++t) foldEntry(st, x[t] - v[t], static_cast<double>(t));
  return st;
}

struct ShortestPaths {
  int32_t k, L;
  const double *a;
  std::vector<double> u, vAt, distAt;
  std::vector<int32_t> tOfS, sOfT, tAt, posOfT, predAt, visitedS, swappedFrom;
  std::vector<uint64_t> freeAt;  // every bit set when the t at the position is free
  int32_t pairScans = kPairScans;
  bool vectorScans = true;  // false: every scan one position at a time (for tests)
#if ASSIGNMENT_AVX2
  bool wideScans = cpuHasAvx2();  // later scans in the AVX2 form
#else
  bool wideScans = false;
#endif

  ShortestPaths(const double *costs, int32_t kk, int32_t ll)
      : k(kk), L(ll), a(costs), u(kk, 0), vAt(ll, 0), distAt(ll, kInf), tOfS(kk, -1), sOfT(ll, -1), tAt(ll),
        posOfT(ll), predAt(ll, -1), freeAt(ll, ~uint64_t(0)) {
    for (int32_t t = 0; t < L; ++t) tAt[t] = posOfT[t] = t;
    visitedS.reserve(kk);
    swappedFrom.reserve(ll);
  }

  const double *line(int32_t s) const { return a + static_cast<size_t>(L) * s; }
  double v(int32_t t) const { return vAt[posOfT[t]]; }

  // u(s) = the smallest cost of s, v = 0; in ascending order, s takes the
  // first t of that cost when it is still free.
  // Square only (the v of a free t need not be 0): v(t) = the smallest cost
  // of t over all s, then u(s) = the smallest a - v of s; s takes its first t
  // of that value when still free.  The tighter start halves the search work
  // on uniform costs.
  // crossMin: those smallest costs of every t when the pass over the costs
  // measured them, else null.
  void reduceBothWays(const double *crossMin = nullptr) {
    if (crossMin) {
      std::copy(crossMin, crossMin + L, vAt.begin());
    } else {
      for (int32_t t = 0; t < L; ++t) vAt[t] = kInf;
      for (int32_t s = 0; s < k; ++s) {
        const double *x = line(s);
        for (int32_t t = 0; t < L; ++t) vAt[t] = x[t] < vAt[t] ? x[t] : vAt[t];
      }
    }
    // In ascending order, s takes u(s) = its smallest a - v, and its first t
    // of that value when still free; a placed s then raises u(s) to its
    // second smallest a - v (equal to the smallest when tied) and its t's v
    // drops by as much (reduction transfer: its pair stays at 0, and a later
    // s finds that t dearer).  v only drops, so every a - u - v stays >= 0.
    for (int32_t s = 0; s < k; ++s) {
      const LineStat st = lowestTwoReduced(line(s), vAt.data(), L);
      const int32_t at = static_cast<int32_t>(st.arg);
      u[s] = st.best;
      if (sOfT[at] >= 0) continue;
      sOfT[at] = s;
      tOfS[s] = at;
      if (!(st.second < kInf)) continue;
      vAt[at] -= st.second - st.best;
      u[s] = st.second;
    }
  }

  void reduceLines(const Filled &f) {
    for (int32_t s = 0; s < k; ++s) {
      u[s] = f.lineMin[s];
      const int32_t t = f.lineArg[s];
      if (sOfT[t] < 0) {
        sOfT[t] = s;
        tOfS[s] = t;
      }
    }
  }

  void swapPositions(int32_t i, int32_t j) {
    std::swap(tAt[i], tAt[j]);
    std::swap(vAt[i], vAt[j]);
    std::swap(distAt[i], distAt[j]);
    std::swap(predAt[i], predAt[j]);
    std::swap(freeAt[i], freeAt[j]);
    posOfT[tAt[i]] = i;
    posOfT[tAt[j]] = j;
  }

  // One shortest augmenting path from the free s0, the potentials' update and
  // the augmentation.  False when no finite path exists (only overflowing
  // sums cause it).
  bool augment(int32_t s0) {
    int32_t left = L;
    double minValue = 0;
    int32_t s = s0, sink = -1;
    visitedS.clear();
    double *dist = distAt.data(), *v = vAt.data();
    int32_t *pred = predAt.data();
    const int32_t *tat = tAt.data();
    while (sink < 0) {
      visitedS.push_back(s);
      int32_t at = -1;
#if ASSIGNMENT_SSE2
      const double lowest =
          !vectorScans ? scanLine(line(s), tat, v, sOfT.data(), left, minValue, u[s], s, dist, pred, at)
          : static_cast<int32_t>(visitedS.size()) <= pairScans
              ? scanLinePairs(line(s), tat, v, freeAt.data(), left, minValue, u[s], s, dist, pred, at)
#if ASSIGNMENT_AVX2
          : wideScans ? scanLineTwoPassAvx2(line(s), tat, v, freeAt.data(), left, minValue, u[s], s, dist, pred, at)
#endif
              : scanLineTwoPass(line(s), tat, v, freeAt.data(), left, minValue, u[s], s, dist, pred, at);
#else
      const double lowest = scanLine(line(s), tat, v, sOfT.data(), left, minValue, u[s], s, dist, pred, at);
#endif
      if (!(lowest < kInf)) return false;
      minValue = lowest;
      const int32_t t = tat[at];
      swappedFrom.push_back(at);
      swapPositions(at, --left);
      if (sOfT[t] < 0)
        sink = t;
      else
        s = sOfT[t];
    }
    // Potentials: the reached t are at positions [left, L).
    u[s0] += minValue;
    for (int32_t i : visitedS)
      if (i != s0) u[i] += minValue - dist[posOfT[tOfS[i]]];
    for (int32_t i = left; i < L; ++i) {
      double step = minValue - dist[i];
      if (step > 0) v[i] -= step;  // v only drops: a v that starts at 0 stays <= 0
    }
    for (int32_t t = sink;;) {
      int32_t i = pred[posOfT[t]];
      sOfT[t] = i;
      std::swap(tOfS[i], t);
      if (i == s0) break;
    }
    for (int32_t i = 0; i < L; ++i) dist[i] = kInf;
    // Back to every t at its own position: the scans of the next search read
    // the lines in storage order.
    for (size_t i = swappedFrom.size(); i-- > 0;) swapPositions(swappedFrom[i], L - 1 - static_cast<int32_t>(i));
    swappedFrom.clear();
    freeAt[sink] = 0;
    return true;
  }

  // Places every free s.  False when a search finds no finite path, or when
  // budget (when not 0) is spent: the searches have scanned more entries
  // than that (overBudget is then set).
  bool solve(InterruptPoll &interrupt, uint64_t budget = 0, bool *overBudget = nullptr) {
    for (int32_t t = 0; t < L; ++t) freeAt[t] = sOfT[t] < 0 ? ~uint64_t(0) : 0;
    uint64_t scanned = 0;
    for (int32_t s = 0; s < k; ++s) {
      if (tOfS[s] >= 0) continue;
      if (!augment(s)) return false;
      const uint64_t work = static_cast<uint64_t>(visitedS.size()) * L;
      interrupt.check(work);
      scanned += work;
      if (budget && scanned > budget) {
        *overBudget = true;
        return false;
      }
    }
    return true;
  }
};

// One line of the proof in one pass: the smallest r~ (into low, which
// starts at 0), and every t other than own with r~ <= theta appended to
// near with its r~ to nearR.  Two positions at a time where SSE2 is
// available, with the same operations on each.  Out of line for the same
// reason as scanLine.
#if defined(__GNUC__)
__attribute__((noinline))
#elif defined(_MSC_VER)
__declspec(noinline)
#endif
void lineNearPairs(const double *x, double us, const double *v, int32_t L, double theta, int32_t own, double &low,
                   std::vector<int32_t> &near, std::vector<double> &nearR) {
  double lowest = low;
  int32_t t = 0;
  auto note = [&](int32_t at, double r) {
    if (at == own) return;
    near.push_back(at);
    nearR.push_back(r);
  };
#if ASSIGNMENT_SSE2
  const __m128d uv = _mm_set1_pd(us), limit = _mm_set1_pd(theta);
  __m128d lowv = _mm_set1_pd(lowest);
  for (; t + 2 <= L; t += 2) {
    const __m128d r = _mm_sub_pd(_mm_sub_pd(_mm_loadu_pd(x + t), uv), _mm_loadu_pd(v + t));
    lowv = _mm_min_pd(r, lowv);  // r < low ? r : low
    const int mask = _mm_movemask_pd(_mm_cmple_pd(r, limit));
    if (!mask) continue;
    alignas(16) double R[2];
    _mm_store_pd(R, r);
    for (int b = 0; b < 2; ++b)
      if (mask >> b & 1) note(t + b, R[b]);
  }
  alignas(16) double lows[2];
  _mm_store_pd(lows, lowv);
  lowest = lows[0] < lowest ? lows[0] : lowest;
  lowest = lows[1] < lowest ? lows[1] : lowest;
#endif
  for (; t < L; ++t) {
    const double r = (x[t] - us) - v[t];
    lowest = r < lowest ? r : lowest;
    if (r <= theta) note(t, r);
  }
  low = lowest;
}

// Distances in the graph of the proof: a sum of edge weights, and minus the
// number of edges, compared in that order (so that a cycle of weight 0
// counts as negative).
struct Length {
  double weight;
  int64_t edges;
  bool operator<(const Length &o) const { return weight < o.weight || (weight == o.weight && edges < o.edges); }
};

// The proof described at the top of this file.  gridExponent: every a(s,t)
// is a multiple of 2^gridExponent (INT_MAX: all are 0).  maxCost: max a.
bool provesUnique(const ShortestPaths &p, const Filled &f, double maxCost, InterruptPoll &interrupt) {
  const int gridExponent = f.grid;
  const int32_t k = p.k, L = p.L;
  if (static_cast<double>(k) * k * kUnitRoundoff > 0x1p-12) return false;  // sums below stay exact enough
  double maxU = 0;
  for (double x : p.u) maxU = std::max(maxU, std::fabs(x));
  double maxV = 0;
  bool vNonPositive = true;
  std::vector<double> v(L);
  for (int32_t t = 0; t < L; ++t) {
    v[t] = p.v(t);
    if (L > k && (!(v[t] <= 0) || (p.sOfT[t] < 0 && v[t] != 0))) return false;
    vNonPositive &= v[t] <= 0;
    maxV = std::max(maxV, std::fabs(v[t]));
  }
  double total = 0;
  for (int32_t s = 0; s < k; ++s) total += p.line(s)[p.tOfS[s]];
  // 2^53 q, or +Inf when every cost is 0 (then u = v = 0 and all is exact).
  const double gridRange =
      gridExponent == std::numeric_limits<int>::max() ? kInf : std::ldexp(1.0, gridExponent + 53);
  const double B = maxCost + maxU + maxV;
  const double eta = B < gridRange ? 0 : 3 * kUnitRoundoff * B;
  const double Bx = maxCost + 2 * total * (1 + 0x1p-20);
  const double gamma = 2 * Bx < gridRange ? 0 : 2 * kUnitRoundoff * Bx;
  if (!std::isfinite(B) || !std::isfinite(Bx)) return false;

  // One pass measures mu and rho and collects G, for a threshold that
  // assumes both below zeta; a second pass follows in the rare case that
  // they are not.
  const double zeta = eta > 0 ? 2 * eta : 0;
  const size_t maxEdges = static_cast<size_t>(kEdgeFactor) * (static_cast<size_t>(k) + L);
  std::vector<int32_t> start(static_cast<size_t>(k) + 1), target, near;
  std::vector<double> weight, nearR;
  double kappa = 2 * eta + zeta + 2 * gamma, theta = static_cast<double>(k) * (kappa + zeta);
  for (int pass = 0;; ++pass) {
    double mu = 0, rho = 0;
    target.clear();
    weight.clear();
    for (int32_t s = 0; s < k; ++s) {
      interrupt.check(static_cast<uint64_t>(L));
      start[s] = static_cast<int32_t>(target.size());
      const double *x = p.line(s);
      const double us = p.u[s];
      const int32_t own = p.tOfS[s];
      const double *vt = v.data();
      // With v <= 0 and rounding monotone, every t but the line's first
      // cheapest has r~ >= fl(second smallest cost - u): when that exceeds
      // theta only those two t need looking at.
      if (vNonPositive && (f.lineSecond[s] - us) > theta) {
        const int32_t cheapest = f.lineArg[s];
        const double rOwn = (x[own] - us) - vt[own], rCheapest = (x[cheapest] - us) - vt[cheapest];
        rho = std::max(rho, rOwn);
        mu = std::max(mu, -std::min(0.0, std::min(rOwn, rCheapest)));
        if (cheapest != own && rCheapest <= theta) {
          if (target.size() == maxEdges) return false;
          target.push_back(p.sOfT[cheapest]);
          weight.push_back(rCheapest);
        }
        continue;
      }
      double low = 0;
      near.clear();
      nearR.clear();
      lineNearPairs(x, us, vt, L, theta, own, low, near, nearR);
      if (target.size() + near.size() > maxEdges) return false;
      for (size_t i = 0; i < near.size(); ++i) {
        target.push_back(p.sOfT[near[i]]);
        weight.push_back(nearR[i]);
      }
      mu = std::max(mu, -low);
      rho = std::max(rho, (x[own] - us) - v[own]);
    }
    start[k] = static_cast<int32_t>(target.size());
    if (mu <= zeta && rho <= zeta) break;
    if (pass == 1) return false;
    kappa = 2 * eta + rho + 2 * gamma;
    theta = static_cast<double>(k) * (kappa + mu);
  }
  // The weights r~ - 2 kappa.
  for (double &w : weight) w -= 2 * kappa;

  // Cycles: none at all when Kahn's order takes every s.
  std::vector<int32_t> indegree(k, 0), order;
  order.reserve(k);
  for (int32_t e : target)
    if (e >= 0) ++indegree[e];
  for (int32_t s = 0; s < k; ++s)
    if (indegree[s] == 0) order.push_back(s);
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t s = order[i];
    for (int32_t e = start[s]; e < start[s + 1]; ++e) {
      const int32_t d = target[e];
      if (d >= 0 && --indegree[d] == 0) order.push_back(d);
    }
  }
  const bool acyclic = order.size() == static_cast<size_t>(k);
  if (!acyclic) {
    // Every s that Kahn's order left has an edge from another one left, so
    // they hold a cycle: when none of their edges among themselves weighs
    // more than 0 (exact ties), that cycle weighs <= 0.
    std::vector<uint8_t> left(k, 1);
    for (int32_t s : order) left[s] = 0;
    bool heavier = false;
    for (int32_t s = 0; s < k && !heavier; ++s)
      if (left[s])
        for (int32_t e = start[s]; e < start[s + 1]; ++e)
          if (target[e] >= 0 && left[target[e]] && weight[e] > 0) {
            heavier = true;
            break;
          }
    if (!heavier) return false;
    // Bellman-Ford from a virtual source at every s: relaxing past k rounds
    // means a cycle of weight <= 0.
    std::vector<Length> dist(k, Length{0, 0});
    bool changed = true;
    for (int32_t round = 0; changed; ++round) {
      if (round > k) return false;
      interrupt.check(target.size() + k);
      changed = false;
      for (int32_t s = 0; s < k; ++s)
        for (int32_t e = start[s]; e < start[s + 1]; ++e) {
          const int32_t d = target[e];
          if (d < 0) continue;
          const Length via{weight[e] + dist[d].weight, dist[d].edges - 1};
          if (via < dist[s]) {
            dist[s] = via;
            changed = true;
          }
        }
    }
  }
  if (L == k) return true;

  // Paths to a free t: the lightest from each s, which must cost more than
  // the potential of the t it frees.
  std::vector<double> toFree(k, kInf);
  auto relax = [&](int32_t s) {
    bool changed = false;
    for (int32_t e = start[s]; e < start[s + 1]; ++e) {
      const int32_t d = target[e];
      const double via = d < 0 ? weight[e] : weight[e] + toFree[d];
      if (via < toFree[s]) {
        toFree[s] = via;
        changed = true;
      }
    }
    return changed;
  };
  if (acyclic) {
    for (size_t i = order.size(); i-- > 0;) relax(order[i]);
  } else {
    bool changed = true;
    for (int32_t round = 0; changed; ++round) {
      if (round > k) return false;
      interrupt.check(target.size() + k);
      changed = false;
      for (int32_t s = 0; s < k; ++s) changed |= relax(s);
    }
  }
  for (int32_t s = 0; s < k; ++s)
    if (!(-v[p.tOfS[s]] + toFree[s] > 0)) return false;
  return true;
}

// The one working copy of the costs, made only when needed.  Its entries
// are written before they are read, so it is not cleared first (clearing
// would be a pass over the whole matrix of its own).  On Linux a large copy
// is placed on 2 MB boundaries and asked for huge pages: its first touch
// then takes a few dozen page faults in place of thousands (a fresh copy is
// written once per call).
struct CostCopy {
  struct Free {
    void operator()(double *p) const { std::free(p); }
  };
  std::unique_ptr<double, Free> entries;
  size_t size = 0;
  void make(size_t count) {
    if (size == count) return;
    entries.reset();
    size = 0;
    const size_t bytes = std::max<size_t>(count, 1) * sizeof(double);
    void *p = nullptr;
#if defined(__linux__)
    const size_t huge = size_t(1) << 21;
    if (bytes >= 2 * huge) {
      const size_t rounded = (bytes + huge - 1) & ~(huge - 1);
      if (posix_memalign(&p, huge, rounded) == 0)
        madvise(p, rounded, MADV_HUGEPAGE);  // advice only: ignored where unsupported
      else
        p = nullptr;
    }
#endif
    if (!p) p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    entries.reset(static_cast<double *>(p));
    size = count;
  }
  bool empty() const { return size == 0; }
  double *data() { return entries.get(); }
};

// How many distinct t are the first cheapest of some line s.
int32_t distinctCheapest(const Filled &f, int32_t L) {
  std::vector<uint8_t> hit(L, 0);
  int32_t distinct = 0;
  for (int32_t t : f.lineArg) {
    distinct += !hit[t];
    hit[t] = 1;
  }
  return distinct;
}

// How the shortest-path route ended.
enum class PathsEnd { proven, error, nothing, fallback };

// The shortest-path route on the column-major nRows x nCols costs.  proven:
// starOfRow holds the column of each row (-1: none); error: status says
// which; nothing: there is no finite entry; fallback: the exact-order solver
// is to answer, and `prepared` tells whether work already holds the copy
// that prepareCostWork makes, and rowMin, when not empty, holds the row
// minima of a square matrix whose entries are all finite and non-negative
// (as prepareCostWorkQuickly measures them).  Wide matrices are copied
// transposed; tall and square ones are read in place unless infinite
// entries need their stand-in.
PathsEnd tryShortestPaths(const double *costs, int32_t nRows, int32_t nCols, CostCopy &work,
                          std::vector<int32_t> &starOfRow, AssignStatus &status, bool &prepared,
                          std::vector<double> &rowMin, InterruptPoll &interrupt) {
  prepared = false;
  status = AssignStatus::ok;
  const size_t count = static_cast<size_t>(nRows) * static_cast<size_t>(nCols);
  const bool wide = nRows < nCols;
  const int32_t k = wide ? nRows : nCols, L = wide ? nCols : nRows;
  if (clearlyTieHeavy(costs, nRows, nCols)) return PathsEnd::fallback;
  if (wide) work.make(count);
  Filled f;
  status = fillSmallSideMajor(costs, nRows, nCols, wide ? work.data() : nullptr, f);
  if (status != AssignStatus::ok) return PathsEnd::error;
  if (!f.solve) return PathsEnd::nothing;
  if (!wide && std::isfinite(f.bigValue)) {
    work.make(count);
    bool solve = false;
    status = prepareCostWork(costs, static_cast<int64_t>(count), work.data(), solve);
    if (status != AssignStatus::ok) return PathsEnd::error;
    if (!solve) return PathsEnd::nothing;
    prepared = true;
  }
  const double *a = wide || prepared ? work.data() : costs;
  // A square matrix's row minima, measured by the pass, serve the
  // exact-order solver should it have to answer.
  rowMin.swap(f.crossMin);
  // More than 1.25 costs per line tied at the line's smallest point to
  // several optimal assignments: the proof would fail, so the search is not
  // even started.
  if (f.ties > static_cast<int64_t>(k) + k / 4) return PathsEnd::fallback;
  const double maxCost = std::isfinite(f.bigValue) ? std::max(f.maxFinite, f.bigValue) : f.maxFinite;
  ShortestPaths p(a, k, L);
  // Square: the reduction in both directions costs a pass over the costs,
  // and a tighter start for the searches (they do about half the work on
  // uniform costs) but a proof that reads every line.  Where the line minima
  // alone already place most lines (at least 7 in 10), as on costs near a
  // permutation such as distances to a slightly moved copy of the points,
  // the searches from that start are usually short, and its v = 0 lets the
  // proof skip most lines.  Not always: when the lines left over form a
  // hard problem of their own, the loose start makes their searches long,
  // so once they have scanned as many entries as two passes over the costs
  // they stop and the searches start again from the tighter reduction.
  const bool fromLineMinima =
      k < L || 10 * static_cast<int64_t>(distinctCheapest(f, L)) >= 7 * static_cast<int64_t>(k);
  if (fromLineMinima)
    p.reduceLines(f);
  else
    p.reduceBothWays(rowMin.empty() ? nullptr : rowMin.data());
  bool overBudget = false;
  const uint64_t budget = k == L && fromLineMinima ? 2 * static_cast<uint64_t>(k) * static_cast<uint64_t>(L) : 0;
  bool solved = p.solve(interrupt, budget, &overBudget);
  if (overBudget) {
    p = ShortestPaths(a, k, L);
    p.reduceBothWays(rowMin.empty() ? nullptr : rowMin.data());
    solved = p.solve(interrupt);
  }
  if (!solved || !provesUnique(p, f, maxCost, interrupt)) return PathsEnd::fallback;
  starOfRow.assign(nRows, -1);
  if (wide)
    for (int32_t s = 0; s < k; ++s) starOfRow[s] = p.tOfS[s];
  else
    for (int32_t s = 0; s < k; ++s) starOfRow[p.tOfS[s]] = s;
  return PathsEnd::proven;
}

// work(r, c) = costs(r, c) for costs stored row by row (nCols per row) and
// work column-major, in tiles that both sides read and write in cache.
void transposeRowMajor(const double *costs, int32_t nRows, int32_t nCols, double *work) {
  const size_t n = static_cast<size_t>(nRows), m = static_cast<size_t>(nCols), B = 32;
  for (size_t r0 = 0; r0 < n; r0 += B)
    for (size_t c0 = 0; c0 < m; c0 += B) {
      const size_t r1 = std::min(n, r0 + B), c1 = std::min(m, c0 + B);
      for (size_t c = c0; c < c1; ++c)
        for (size_t r = r0; r < r1; ++r) work[r + n * c] = costs[c + m * r];
    }
}

}  // namespace

void assignment_detail::shortestPathsForTest(const double *a, int32_t k, int32_t L, bool vectorScans,
                                             int32_t pairScans, bool wideScans, std::vector<double> &u,
                                             std::vector<double> &v, std::vector<int32_t> &tOfS) {
  ShortestPaths p(a, k, L);
  p.vectorScans = vectorScans;
  p.pairScans = pairScans;
  p.wideScans = p.wideScans && wideScans;
  p.reduceBothWays();
  p.solve(InterruptPoll::never());
  u = p.u;
  v.resize(L);
  for (int32_t t = 0; t < L; ++t) v[t] = p.v(t);
  tOfS = p.tOfS;
}

AssignStatus assignment_detail::assignmentoptimalRouted(double *assignment, double *totalCost, const double *costs,
                                                       int32_t nRows, int32_t nCols, Route *route,
                                                       InterruptPoll &interrupt, bool rowMajor) {
  if (route) *route = Route::none;
  *totalCost = 0;
  for (int32_t r = 0; r < nRows; ++r) assignment[r] = -1;
  const int64_t count = static_cast<int64_t>(nRows) * nCols;
  if (count == 0) return AssignStatus::ok;
  // Stored row by row, the costs are the column-major transpose of the
  // matrix: the shortest-path route solves that one in place.  A proven
  // answer is the only optimal assignment of both, by the same margin (the
  // proof sees the same pairs and the same bounds), so it is the answer here.
  CostCopy work;
  std::vector<int32_t> starOfRow;
  std::vector<double> rowMin;
  AssignStatus status = AssignStatus::ok;
  bool prepared = false;
  const PathsEnd end = tryShortestPaths(costs, rowMajor ? nCols : nRows, rowMajor ? nRows : nCols, work, starOfRow,
                                        status, prepared, rowMin, interrupt);
  if (end == PathsEnd::error || end == PathsEnd::nothing) return status;
  if (end == PathsEnd::proven) {
    if (rowMajor) {
      std::vector<int32_t> columnOfRow(nRows, -1);
      for (int32_t c = 0; c < nCols; ++c)
        if (starOfRow[c] >= 0) columnOfRow[starOfRow[c]] = c;
      starOfRow.swap(columnOfRow);
    }
    finishAssignment(starOfRow.data(), costs, nRows, assignment, totalCost, rowMajor, nCols);
    if (route) *route = Route::shortestPaths;
    return AssignStatus::ok;
  }
  // The exact-order solver works on the column-major copy that
  // prepareCostWork makes (made above for a tall or square matrix with
  // infinite entries; the wide route's copy is transposed).
  // For the usual input one pass checks the costs and also takes the row
  // minima that the solver's reduction starts from; the reduction then reads
  // the costs themselves and writes the reduced copy in the same pass.
  const double *source = nullptr;
  if (rowMajor) rowMin.clear();  // the minima of the transpose's rows
  if (!rowMin.empty()) {
    // The shortest-path route's pass checked the costs and measured the row minima.
    work.make(static_cast<size_t>(count));
    source = costs;
  } else if (rowMajor || !prepared) {
    work.make(static_cast<size_t>(count));
    if (rowMajor) transposeRowMajor(costs, nRows, nCols, work.data());
    const double *from = rowMajor ? work.data() : costs;
    if (nRows <= nCols) rowMin.resize(nRows);
    if (prepareCostWorkQuickly(from, nRows, nCols, nullptr, rowMin.empty() ? nullptr : rowMin.data())) {
      source = from;
    } else {
      rowMin.clear();
      bool solve = false;
      status = prepareCostWork(from, count, work.data(), solve);
      if (status != AssignStatus::ok || !solve) return status;
    }
  }
  if (route) *route = Route::exactOrder;
  return solveExactOrder(work.data(), costs, nRows, nCols, kDefaultZeroRowCapacity, assignment, totalCost, interrupt,
                         rowMajor, rowMin.empty() ? nullptr : rowMin.data(), source);
}

AssignStatus assignmentoptimal(double *assignment, double *totalCost, const double *costs, int32_t nRows,
                               int32_t nCols, InterruptPoll &interrupt) {
  return assignmentoptimalRouted(assignment, totalCost, costs, nRows, nCols, nullptr, interrupt);
}

AssignStatus assignmentoptimalRowMajor(double *assignment, double *totalCost, const double *costs, int32_t nRows,
                                       int32_t nCols, InterruptPoll &interrupt) {
  return assignmentoptimalRouted(assignment, totalCost, costs, nRows, nCols, nullptr, interrupt, true);
}

// The exact-order solver: the Hungarian method with the decisions of the
// step-by-step procedure but without its rescans of the matrix.
//
// The matrix is reduced once, with the same subtractions as the procedure
// (read from the costs and written to the working copy, or in place), and
// afterwards a cell's current value is  (work(r,c) + rowOffset[r]) - colOffset(c).
// Adding h to the covered rows and subtracting it from the uncovered columns
// only touches the offsets.  Columns that never held a star are uncovered in
// every phase and share one offset (sharedOffset).  A zero is a cell whose
// value is <= 0: exactly the zeros of the procedure when the arithmetic is
// exact; with rounding, the cells attaining the minimum of a step5 are pushed
// down to a zero so that every step5 leaves a zero to be primed.
//
// What replaces the scans:
//  - per column a few rows holding all its zeros, when it has few, so that
//    most zero searches look at those rows only;
//  - per column an upper bound of its zeros and, within a phase, the row where
//    its zero search resumes and a bound of the zeros left in uncovered rows;
//    searches walk a bit set of the uncovered rows;
//  - an ordered bit set of the uncovered columns that may hold a zero in an
//    uncovered row, walked in ascending order by the passes;
//  - per row the minimum over the never-starred columns, kept across phases
//    with the number of cells attaining it;
//  - per column its few smallest sums work(r,c) + rowOffset[r] with their
//    rows.  Row offsets only grow, so the list bounds the column's values in
//    the uncovered rows from below: a star column uncovered in a phase is
//    searched for zeros, or measured at a step5, only when its bound allows;
//  - per row the minimum over the star columns that needed measuring twice in
//    a phase: they are folded in once and not measured again in that phase.
// Memory: the one working copy of the matrix and arrays of rows or columns;
// while the first stars are placed, one bit per cell for its zeros.
#include "assignment/assignment.h"
#include "common/bits.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ASSIGNMENT_FAST_SSE2 1
#else
#define ASSIGNMENT_FAST_SSE2 0
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

using namespace assignment_detail;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

inline int32_t bitCount(uint64_t bits) {
#if defined(_MSC_VER)
  return static_cast<int32_t>(__popcnt64(bits));
#else
  return __builtin_popcountll(bits);
#endif
}

// Set of column indices with ascending search.
class ColumnSet {
 public:
  explicit ColumnSet(int32_t n) : words_((static_cast<size_t>(n) + 63) / 64, 0) {}
  void add(int32_t c) { words_[c >> 6] |= uint64_t(1) << (c & 63); }
  void remove(int32_t c) { words_[c >> 6] &= ~(uint64_t(1) << (c & 63)); }
  bool has(int32_t c) const { return (words_[c >> 6] >> (c & 63)) & 1; }
  // The smallest member >= c, or -1.
  int32_t next(int32_t c) const {
    size_t w = static_cast<size_t>(c) >> 6;
    if (w >= words_.size()) return -1;
    uint64_t bits = words_[w] & (~uint64_t(0) << (c & 63));
    while (!bits) {
      if (++w == words_.size()) return -1;
      bits = words_[w];
    }
    return static_cast<int32_t>(w * 64 + lowestSetBit(bits));
  }
  void assign(const ColumnSet &o) { words_ = o.words_; }

 private:
  std::vector<uint64_t> words_;
};

struct Solver {
  int32_t n, m, nPairs = 0;
  double *work;  // reduced costs, column-major, n x m
  // The costs to reduce into work (column-major, n x m, every entry finite);
  // null: work already holds them.
  const double *source = nullptr;
  // The row minima of the costs when the checking pass measured them (n <= m), else null.
  const double *givenRowMin = nullptr;

  std::vector<double> rowOffset, colOffset;
  double sharedOffset = 0;  // colOffset of every never-starred column
  std::vector<int32_t> starOfRow, starOfCol, primeOfRow;
  std::vector<uint8_t> rowCovered, colCovered, neverStarred;

  // Zeros per column: zeroBound[c] >= the zeros of column c.  For
  // never-starred columns the bound is exact (exact arithmetic) and
  // firstZero[c] is at or above the first zero's row.
  std::vector<int32_t> zeroBound, firstZero;
  ColumnSet nsWithZeros;  // never-starred columns with zeroBound > 0
  // Per column up to zeroCap rows among which all its zeros lie (some of
  // them may no longer be zeros); zeroListSize[c] > zeroCap: not known.
  const int32_t zeroCap;
  std::vector<int32_t> zeroRows, zeroListSize;
  // Within a phase: where the zero search of a column resumes and a bound of
  // the zeros in uncovered rows from that row on; valid when stamp[c] == phase.
  std::vector<int32_t> searchRow, searchLeft, stamp, step5Stamp;
  int32_t phase = 0, step5Count = 0;
  ColumnSet active;  // uncovered columns that may hold a zero in an uncovered row

  // Row minima over the never-starred columns (in terms of work).
  std::vector<int32_t> nsCols, nsPos;
  std::vector<double> nsMin;
  std::vector<int32_t> nsArg, nsCount;
  // Per column the kTop smallest work(r,c) + rowOffset[r] over all rows, with
  // their rows, ascending, as they were when last computed.  Row offsets only
  // grow, so these stay lower bounds of the rows' current sums; the last one
  // bounds every row not listed.
  static constexpr int kTop = 8;
  std::vector<double> topSum;
  std::vector<int32_t> topRow, topSize;
  // A star column uncovered in this phase whose lower bound does not exclude
  // it from a step5 minimum is measured: its exact minimum over the uncovered
  // rows, the first row and the number of rows attaining it.
  std::vector<double> colMin;
  std::vector<int32_t> colMinRow, colMinCount, colMinStamp, measureStamp;
  // Per row the minimum (current value) over the columns folded in this phase,
  // with the first such column and the number attaining it.  A column that
  // needs measuring a second time in a phase is folded instead and stays
  // folded: no step5 then costs more than O(rows) for it.
  std::vector<double> phMin;
  std::vector<int32_t> phArg, phCount, foldStamp, foldedCols;

  std::vector<int32_t> coveredRows;
  std::vector<uint64_t> uncoveredBits;  // bit r: row r is uncovered
  std::vector<double> rowGate;          // 0 for an uncovered row, NaN for a covered one
  std::vector<int32_t> phaseCols;  // star columns uncovered in this phase
  int32_t coveredColCount = 0;

  InterruptPoll *interrupt = &InterruptPoll::never();

  Solver(double *w, int32_t rows, int32_t cols, int32_t zeroRowCapacity)
      : n(rows), m(cols), work(w), rowOffset(rows, 0), colOffset(cols, 0), starOfRow(rows, -1),
        starOfCol(cols, -1), primeOfRow(rows, -1), rowCovered(rows), colCovered(cols),
        neverStarred(cols), zeroBound(cols, 0), firstZero(cols, rows), nsWithZeros(cols),
        zeroCap(zeroRowCapacity), zeroRows(static_cast<size_t>(cols) * zeroRowCapacity), zeroListSize(cols, 0),
        searchRow(cols), searchLeft(cols), stamp(cols, -1), step5Stamp(cols, -1), active(cols), nsPos(cols, -1),
        nsMin(rows, kInf), nsArg(rows, -1), nsCount(rows, 0),
        topSum(static_cast<size_t>(cols) * kTop), topRow(static_cast<size_t>(cols) * kTop), topSize(cols, 0),
        colMin(cols), colMinRow(cols), colMinCount(cols), colMinStamp(cols, -1), measureStamp(cols, -1),
        phMin(rows, kInf), phArg(rows, -1), phCount(rows, 0), foldStamp(cols, -1),
        uncoveredBits((static_cast<size_t>(rows) + 63) / 64), rowGate(rows, 0) {}

  double *column(int32_t c) const { return work + static_cast<size_t>(n) * c; }
  double offsetOf(int32_t c) const { return neverStarred[c] ? sharedOffset : colOffset[c]; }
  bool isZero(int32_t r, int32_t c) const { return column(c)[r] + rowOffset[r] <= offsetOf(c); }

  void reduceAndStar() {
    const double *from = source ? source : work;
    if (n <= m) {
      nPairs = n;
      std::vector<double> rowMin(n, 0);
      if (givenRowMin) {
        std::copy(givenRowMin, givenRowMin + n, rowMin.begin());
      } else {
        if (m > 0)
          for (int32_t r = 0; r < n; ++r) rowMin[r] = from[r];
        for (int32_t c = 1; c < m; ++c) {
          interrupt->check(static_cast<uint64_t>(n));
          const double *col = from + static_cast<size_t>(n) * c;
          for (int32_t r = 0; r < n; ++r)
            if (col[r] < rowMin[r]) rowMin[r] = col[r];
        }
      }
      // The zeros by row, one bit per column, for the stars below.
      const size_t words = (static_cast<size_t>(m) + 63) / 64;
      std::vector<uint64_t> zeroByRow(static_cast<size_t>(n) * words, 0), zeroMask((static_cast<size_t>(n) + 63) / 64);
      for (int32_t c = 0; c < m; ++c) {
        interrupt->check(4 * static_cast<uint64_t>(n));  // the reduction and the survey
        reduceColumn<true>(c, from + static_cast<size_t>(n) * c, rowMin.data(), 0, zeroByRow.data(), words, nullptr,
                           zeroMask.data());
      }
      // Rows in ascending order take their first zero in a free column.
      std::vector<uint64_t> freeCols(words, ~uint64_t(0));
      for (int32_t r = 0; r < n; ++r) {
        const uint64_t *zeros = zeroByRow.data() + static_cast<size_t>(r) * words;
        for (size_t w = 0; w < words; ++w) {
          const uint64_t bits = zeros[w] & freeCols[w];
          if (!bits) continue;
          const int32_t c = static_cast<int32_t>(w * 64 + lowestSetBit(bits));
          starOfRow[r] = c;
          starOfCol[c] = r;
          freeCols[w] &= ~(uint64_t(1) << (c & 63));
          break;
        }
      }
    } else {
      nPairs = m;
      // Columns in ascending order, each less its minimum, take their first
      // zero in a row without a star.
      std::vector<uint64_t> freeRows((static_cast<size_t>(n) + 63) / 64, ~uint64_t(0)), zeroMask(freeRows.size());
      for (int32_t c = 0; c < m; ++c) {
        interrupt->check(5 * static_cast<uint64_t>(n));
        const double *in = from + static_cast<size_t>(n) * c;
        reduceColumn<false>(c, in, nullptr, firstSmallest(in, n), nullptr, 0, freeRows.data(), zeroMask.data());
      }
    }
  }

  // Bit i set for the i < len (at most 64) with y[i] < bound.
  static uint64_t rowsBelow(const double *y, int32_t len, double bound) {
    uint64_t below = 0;
    int32_t i = 0;
#if ASSIGNMENT_FAST_SSE2
    const __m128d limit = _mm_set1_pd(bound);
    for (; i + 2 <= len; i += 2)
      below |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(y + i), limit))) << i;
#endif
    for (; i < len; ++i) below |= static_cast<uint64_t>(y[i] < bound) << i;
    return below;
  }

  // The smallest of x[0, n) (n > 0, no NaN) as the loop
  //   best = x[0]; for r: if (x[r] < best) best = x[r];
  // finds it: of equal entries the first, which only matters for the sign
  // of a zero.
  static double firstSmallest(const double *x, int32_t n) {
    double best = x[0];
    int32_t r = 1;
#if ASSIGNMENT_FAST_SSE2
    if (n >= 3) {
      __m128d low = _mm_loadu_pd(x + 1);
      for (r = 3; r + 2 <= n; r += 2) low = _mm_min_pd(_mm_loadu_pd(x + r), low);
      alignas(16) double lanes[2];
      _mm_store_pd(lanes, low);
      best = lanes[0] < best ? lanes[0] : best;
      best = lanes[1] < best ? lanes[1] : best;
    }
#endif
    for (; r < n; ++r) best = x[r] < best ? x[r] : best;
    if (best == 0.0)
      for (r = 0;; ++r)
        if (x[r] == 0.0) return x[r];
    return best;
  }

  // Column c of work = column c of the costs (in) less the row minima
  // (byRows) or less colMin, and the survey of the fresh column: its zeros
  // (count, first row, zero rows) and its kTop smallest values with their
  // rows.  byRows: sets the column's bit in the rows of zeroByRow (`words`
  // per row) that hold a zero; otherwise the column's first zero in a row of
  // freeRows (a bit per row) takes the column's star, and the row leaves
  // freeRows.  zeroMask: scratch of a bit per row.
  template <bool byRows>
  void reduceColumn(int32_t c, const double *in, const double *rowMin, double colMin, uint64_t *zeroByRow,
                    size_t words, uint64_t *freeRows, uint64_t *zeroMask) {
    double *col = column(c);
    const uint64_t colBit = uint64_t(1) << (c & 63);
    uint64_t *byRow = byRows ? zeroByRow + (static_cast<size_t>(c) >> 6) : nullptr;
    const size_t blocks = (static_cast<size_t>(n) + 63) / 64;
    int32_t count = 0;
    // 64 rows at a time: the values, and a bit for each zero.
    for (size_t w = 0; w < blocks; ++w) {
      const int32_t r0 = static_cast<int32_t>(w * 64), len = n - r0 < 64 ? n - r0 : 64;
      const double *x = in + r0, *mins = byRows ? rowMin + r0 : nullptr;
      double *y = col + r0;
      uint64_t zeros = 0;
      int32_t i = 0;
#if ASSIGNMENT_FAST_SSE2
      const __m128d zero = _mm_setzero_pd(), cm = _mm_set1_pd(colMin);
      for (; i + 2 <= len; i += 2) {
        const __m128d v = _mm_sub_pd(_mm_loadu_pd(x + i), byRows ? _mm_loadu_pd(mins + i) : cm);
        _mm_storeu_pd(y + i, v);
        zeros |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpeq_pd(v, zero))) << i;
      }
#endif
      for (; i < len; ++i) {
        const double v = x[i] - (byRows ? mins[i] : colMin);
        y[i] = v;
        zeros |= static_cast<uint64_t>(v == 0.0) << i;
      }
      zeroMask[w] = zeros;
      if (!zeros) continue;
      count += bitCount(zeros);
      if (byRows) {
        for (uint64_t b = zeros; b; b &= b - 1) byRow[static_cast<size_t>(r0 + lowestSetBit(b)) * words] |= colBit;
      } else if (starOfCol[c] < 0) {
        if (const uint64_t open = zeros & freeRows[w]) {
          const int32_t r = r0 + lowestSetBit(open);
          starOfRow[r] = c;
          starOfCol[c] = r;
          freeRows[w] &= ~(uint64_t(1) << (r & 63));
        }
      }
    }
    // The zeros in ascending rows: the first, and the list of zero rows
    // (marked as not known past zeroCap of them).
    zeroBound[c] = count;
    firstZero[c] = n;
    for (size_t w = 0; w < blocks && count > 0; ++w)
      if (zeroMask[w]) {
        firstZero[c] = static_cast<int32_t>(w * 64) + lowestSetBit(zeroMask[w]);
        break;
      }
    int32_t *list = zeroRows.data() + static_cast<size_t>(c) * zeroCap;
    int32_t listed = 0;
    double *topValue = &topSum[static_cast<size_t>(c) * kTop];
    int32_t *topAt = &topRow[static_cast<size_t>(c) * kTop];
    const int32_t wanted = count < zeroCap ? count : zeroCap;
    const int32_t tops = count < kTop ? 0 : kTop;
    for (size_t w = 0; w < blocks && (listed < wanted || listed < tops); ++w)
      for (uint64_t b = zeroMask[w]; b && (listed < wanted || listed < tops); b &= b - 1) {
        const int32_t r = static_cast<int32_t>(w * 64) + lowestSetBit(b);
        if (listed < wanted) list[listed] = r;
        if (listed < tops) {
          topValue[listed] = col[r];
          topAt[listed] = r;
        }
        ++listed;
      }
    zeroListSize[c] = count > zeroCap ? zeroCap + 1 : count;
    // The kTop smallest values are the first kTop zeros when there are that
    // many (no value is below 0); otherwise the rows are offered in
    // ascending order, as a loop over every row would offer them, skipping
    // the rows of each 64 whose value is not below the list's kTop-th (a
    // bound that only falls).
    if (tops == kTop) {
      topSize[c] = kTop;
      return;
    }
    topSize[c] = 0;
    for (size_t w = 0; w < blocks; ++w) {
      const int32_t r0 = static_cast<int32_t>(w * 64), len = n - r0 < 64 ? n - r0 : 64;
      const double *y = col + r0;
      uint64_t low = topSize[c] < kTop ? (len == 64 ? ~uint64_t(0) : (uint64_t(1) << len) - 1)
                                       : rowsBelow(y, len, topValue[kTop - 1]);
      while (low) {
        const int32_t i = lowestSetBit(low);
        low &= low - 1;
        const bool filling = topSize[c] < kTop;
        offerTop(c, r0 + i, y[i]);
        // The list just filled: its bound now excludes most of the rows left.
        if (filling && topSize[c] == kTop && low) low &= rowsBelow(y, len, topValue[kTop - 1]);
      }
    }
  }

  void setUp() {
    for (int32_t c = 0; c < m; ++c) {
      const double *col = column(c);
      if (starOfCol[c] >= 0) {
        colCovered[c] = 1;
        ++coveredColCount;
        continue;
      }
      neverStarred[c] = 1;
      if (zeroBound[c] > 0) nsWithZeros.add(c);
      nsPos[c] = static_cast<int32_t>(nsCols.size());
      nsCols.push_back(c);
      int32_t r = 0;
#if ASSIGNMENT_FAST_SSE2
      // Two rows at a time, the same updates as the loop below.
      const __m128i cv = _mm_set1_epi32(c), one = _mm_set1_epi32(1);
      for (; r + 2 <= n; r += 2) {
        const __m128d x = _mm_loadu_pd(col + r), b = _mm_loadu_pd(&nsMin[r]);
        const __m128i lt = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(x, b)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128i eq = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpeq_pd(x, b)), _MM_SHUFFLE(2, 0, 2, 0));
        _mm_storeu_pd(&nsMin[r], _mm_min_pd(x, b));  // x < b ? x : b
        __m128i *argAt = reinterpret_cast<__m128i *>(&nsArg[r]), *countAt = reinterpret_cast<__m128i *>(&nsCount[r]);
        const __m128i arg = _mm_loadl_epi64(argAt), count = _mm_loadl_epi64(countAt);
        _mm_storel_epi64(argAt, _mm_or_si128(_mm_and_si128(lt, cv), _mm_andnot_si128(lt, arg)));
        const __m128i counted = _mm_add_epi32(count, _mm_and_si128(eq, one));
        _mm_storel_epi64(countAt, _mm_or_si128(_mm_and_si128(lt, one), _mm_andnot_si128(lt, counted)));
      }
#endif
      for (; r < n; ++r) {
        if (col[r] < nsMin[r]) {
          nsMin[r] = col[r];
          nsArg[r] = c;
          nsCount[r] = 1;
        } else if (col[r] == nsMin[r]) {
          ++nsCount[r];
        }
      }
    }
  }

  void startPhase() {
    ++phase;
    for (int32_t row : coveredRows) rowGate[row] = 0;
    coveredRows.clear();
    for (size_t w = 0; w < uncoveredBits.size(); ++w) uncoveredBits[w] = ~uint64_t(0);
    if (n % 64) uncoveredBits.back() = (uint64_t(1) << (n % 64)) - 1;
    phaseCols.clear();
    foldedCols.clear();
    for (int32_t r = 0; r < n; ++r) {
      phMin[r] = kInf;
      phCount[r] = 0;
    }
    active.assign(nsWithZeros);
  }

  void noteZeroRow(int32_t c, int32_t r) {
    int32_t &size = zeroListSize[c];
    if (size > zeroCap) return;
    int32_t *list = zeroRows.data() + static_cast<size_t>(c) * zeroCap;
    for (int32_t k = 0; k < size; ++k)
      if (list[k] == r) return;
    if (size == zeroCap) {
      size = zeroCap + 1;
      return;
    }
    list[size++] = r;
  }

  // Brings the search state of column c into this phase.
  void stampColumn(int32_t c) {
    if (stamp[c] == phase) return;
    stamp[c] = phase;
    if (neverStarred[c]) {
      searchRow[c] = firstZero[c];
      searchLeft[c] = zeroBound[c];
    } else {
      searchRow[c] = 0;
      searchLeft[c] = zeroBound[c];
    }
  }

  // The first uncovered row with a zero in column c from its search row on, or -1.
  int32_t firstUncoveredZero(int32_t c) {
    stampColumn(c);
    if (searchLeft[c] > 0 && zeroListSize[c] <= zeroCap) {
      const int32_t *list = zeroRows.data() + static_cast<size_t>(c) * zeroCap;
      int32_t best = n;
      for (int32_t k = 0; k < zeroListSize[c]; ++k) {
        int32_t r = list[k];
        if (r >= searchRow[c] && r < best && !rowCovered[r] && isZero(r, c)) best = r;
      }
      if (best < n) {
        searchRow[c] = best;
        return best;
      }
    } else if (searchLeft[c] > 0) {
      const double *col = column(c);
      const double off = offsetOf(c);
      const double *u = rowOffset.data();
      size_t w = static_cast<size_t>(searchRow[c]) >> 6;
      if (w < uncoveredBits.size()) {
        uint64_t bits = uncoveredBits[w] & (~uint64_t(0) << (searchRow[c] & 63));
        for (;;) {
          while (bits) {
            int32_t r = static_cast<int32_t>(w * 64 + lowestSetBit(bits));
            if (col[r] + u[r] <= off) {
              searchRow[c] = r;
              return r;
            }
            bits &= bits - 1;
          }
          if (++w == uncoveredBits.size()) break;
          bits = uncoveredBits[w];
        }
      }
    }
    searchRow[c] = n;
    searchLeft[c] = 0;
    return -1;
  }

  bool mayHoldUncoveredZero(int32_t c) const {
    if (zeroListSize[c] > zeroCap) return true;
    const int32_t *list = zeroRows.data() + static_cast<size_t>(c) * zeroCap;
    for (int32_t k = 0; k < zeroListSize[c]; ++k)
      if (!rowCovered[list[k]] && isZero(list[k], c)) return true;
    return false;
  }

  // The zero (r, c) was primed: its row is covered next.
  void consumeZero(int32_t r, int32_t c) {
    searchRow[c] = r + 1;
    --searchLeft[c];
  }

  // Calls f(r) for the uncovered rows in ascending order.
  template <class F>
  void forEachUncoveredRow(F &&f) const {
    for (size_t w = 0; w < uncoveredBits.size(); ++w)
      for (uint64_t bits = uncoveredBits[w]; bits; bits &= bits - 1)
        f(static_cast<int32_t>(w * 64 + lowestSetBit(bits)));
  }

  void coverRow(int32_t r) {
    rowCovered[r] = 1;
    rowGate[r] = std::numeric_limits<double>::quiet_NaN();
    uncoveredBits[r >> 6] &= ~(uint64_t(1) << (r & 63));
    coveredRows.push_back(r);
  }

  void uncoverStarColumn(int32_t c) {
    colCovered[c] = 0;
    --coveredColCount;
    phaseCols.push_back(c);
    stamp[c] = phase;
    searchRow[c] = 0;
    // The bound counts the star, which lies in the row just covered.
    searchLeft[c] = zeroBound[c] - 1;
    if (searchLeft[c] > 0 && uncoveredLowerBound(c) <= colOffset[c] && mayHoldUncoveredZero(c)) active.add(c);
  }

  // A cell that became a zero at a step5 (its column is uncovered).
  void registerZero(int32_t r, int32_t c) {
    if (!isZero(r, c)) pushToZero(r, c);
    ++zeroBound[c];
    noteZeroRow(c, r);
    if (neverStarred[c]) {
      if (r < firstZero[c]) firstZero[c] = r;
      nsWithZeros.add(c);
    }
    // Before this step5 no uncovered row had a zero in an uncovered column:
    // the cells registered now are the column's only ones.
    stamp[c] = phase;
    if (step5Stamp[c] != step5Count) {
      step5Stamp[c] = step5Count;
      searchRow[c] = r;
      searchLeft[c] = 1;
    } else {
      if (r < searchRow[c]) searchRow[c] = r;
      ++searchLeft[c];
    }
    active.add(c);
  }

  // Rounding only: lowers work(r, c) until the cell tests as a zero.
  void pushToZero(int32_t r, int32_t c) {
    double off = offsetOf(c);
    double &x = column(c)[r];
    double y = off - rowOffset[r];
    while (y + rowOffset[r] > off) y = std::nextafter(y, -kInf);
    if (y >= x) return;
    x = y;
    offerTop(c, r, y + rowOffset[r]);
    if (neverStarred[c]) {
      if (y < nsMin[r]) {
        nsMin[r] = y;
        nsArg[r] = c;
        nsCount[r] = 1;
      } else if (y == nsMin[r]) {
        ++nsCount[r];
      }
    }
  }

  // Puts (sum, r) into the list of column c if it is among the kTop smallest.
  void offerTop(int32_t c, int32_t r, double sum) {
    double *v = &topSum[static_cast<size_t>(c) * kTop];
    int32_t *w = &topRow[static_cast<size_t>(c) * kTop];
    int32_t &size = topSize[c];
    int32_t k;
    if (size < kTop) {
      k = size++;
    } else {
      if (!(sum < v[kTop - 1])) return;
      k = kTop - 1;
    }
    while (k > 0 && v[k - 1] > sum) {
      v[k] = v[k - 1];
      w[k] = w[k - 1];
      --k;
    }
    v[k] = sum;
    w[k] = r;
  }

  // A lower bound of work(r,c) + rowOffset[r] over the uncovered rows r.
  double uncoveredLowerBound(int32_t c) const {
    const double *v = &topSum[static_cast<size_t>(c) * kTop];
    const int32_t *w = &topRow[static_cast<size_t>(c) * kTop];
    for (int32_t k = 0; k < topSize[c]; ++k)
      if (!rowCovered[w[k]]) return v[k];
    return topSize[c] < n ? v[topSize[c] - 1] : kInf;
  }

  // One pass over column c (uncovered): its exact minimum over the uncovered
  // rows with the first row and count attaining it, its zeros, and its list.
  void measureColumn(int32_t c) {
    measureStamp[c] = phase;
    const double *col = column(c);
    const double off = colOffset[c];
    const double *u = rowOffset.data(), *gate = rowGate.data();
    double best = kInf;
    int32_t bestRow = -1, bestCount = 0, zeros = 0;
    topSize[c] = 0;
    zeroListSize[c] = 0;
    double *top = &topSum[static_cast<size_t>(c) * kTop];
    for (int32_t r = 0; r < n; ++r) {
      double sum = col[r] + u[r];
      if (sum <= off) {
        ++zeros;
        noteZeroRow(c, r);
      }
      if (topSize[c] < kTop || sum < top[kTop - 1]) offerTop(c, r, sum);
      double v = (sum - off) + gate[r];  // NaN in covered rows: compares false
      if (v <= best) {
        if (v < best) {
          best = v;
          bestRow = r;
          bestCount = 1;
        } else {
          ++bestCount;
        }
      }
    }
    zeroBound[c] = zeros;  // exact again
    colMin[c] = best;
    colMinRow[c] = bestRow;
    colMinCount[c] = bestCount;
    colMinStamp[c] = step5Count;
  }

  // One pass over column c (uncovered): folds it into the row minima of the
  // uncovered rows, renews its zero count, zero rows and list of smallest
  // sums, and returns its minimum over the uncovered rows.
  double foldColumn(int32_t c) {
    foldStamp[c] = phase;
    foldedCols.push_back(c);
    const double *col = column(c);
    const double off = colOffset[c];
    const double *u = rowOffset.data(), *gate = rowGate.data();
    double *minimum = phMin.data();
    int32_t *arg = phArg.data(), *count = phCount.data();
    double best = kInf;
    int32_t zeros = 0;
    topSize[c] = 0;
    zeroListSize[c] = 0;
    double *top = &topSum[static_cast<size_t>(c) * kTop];
    for (int32_t r = 0; r < n; ++r) {
      double sum = col[r] + u[r];
      if (sum <= off) {
        ++zeros;
        noteZeroRow(c, r);
      }
      if (topSize[c] < kTop || sum < top[kTop - 1]) offerTop(c, r, sum);
      double v = (sum - off) + gate[r];  // NaN in covered rows: compares false
      if (v < best) best = v;
      double p = minimum[r];
      if (v < p) {
        minimum[r] = v;
        arg[r] = c;
        count[r] = 1;
      } else if (v == p) {
        ++count[r];
      }
    }
    zeroBound[c] = zeros;  // exact again
    return best;
  }

  double nsValue(int32_t r) const {
    return nsCount[r] > 0 ? (nsMin[r] + rowOffset[r]) - sharedOffset : kInf;
  }

  // Returns false when no finite minimum exists (cannot happen with finite costs).
  bool step5() {
    ++step5Count;
    double h = kInf;
    bool anyFolded = !foldedCols.empty();
    forEachUncoveredRow([&](int32_t r) {
      double v = nsValue(r);
      if (anyFolded && phMin[r] < v) v = phMin[r];
      if (v < h) h = v;
    });
    // A star column uncovered in this phase is folded in only when its lower
    // bound does not exclude it from the minimum.
    for (int32_t c : phaseCols) {
      if (foldStamp[c] == phase || uncoveredLowerBound(c) - colOffset[c] > h) continue;
      if (measureStamp[c] == phase) {
        double v = foldColumn(c);
        if (v < h) h = v;
      } else {
        measureColumn(c);
        if (colMin[c] < h) h = colMin[c];
      }
    }
    anyFolded = !foldedCols.empty();
    if (!(h < kInf)) return false;
    if (h < 0) h = 0;  // rounding only
    const double oldShared = sharedOffset;
    for (int32_t r : coveredRows) rowOffset[r] += h;
    for (int32_t c : phaseCols) colOffset[c] += h;
    sharedOffset += h;
    // Every cell attaining the minimum becomes a zero.
    forEachUncoveredRow([&](int32_t r) {
      if (nsCount[r] > 0 && ((nsMin[r] + rowOffset[r]) - oldShared) <= h) {
        if (nsCount[r] == 1) {
          registerZero(r, nsArg[r]);
        } else {
          const double target = nsMin[r];
          const int32_t arg = nsArg[r], count = nsCount[r];
          int32_t want = count;
          for (size_t k = 0; k < nsCols.size() && want > 0; ++k) {
            int32_t c = nsCols[k];
            if (column(c)[r] == target) {
              --want;
              registerZero(r, c);
            }
          }
          if (want == count) registerZero(r, arg);  // rounding only: keep one zero
        }
      }
      if (!anyFolded) return;
      if (phCount[r] > 0 && phMin[r] <= h) {
        if (phCount[r] == 1) {
          registerZero(r, phArg[r]);
        } else {
          const int32_t count = phCount[r];
          int32_t want = count;
          for (size_t k = 0; k < foldedCols.size() && want > 0; ++k) {
            int32_t c = foldedCols[k];
            if (isZero(r, c)) {
              --want;
              registerZero(r, c);
            }
          }
          if (want == count) registerZero(r, phArg[r]);  // rounding only: keep one zero
        }
      }
      phMin[r] -= h;
    });
    for (int32_t c : phaseCols) {
      if (colMinStamp[c] != step5Count || !(colMin[c] <= h)) continue;
      if (colMinCount[c] == 1) {
        registerZero(colMinRow[c], c);
        continue;
      }
      const double *col = column(c);
      const double off = colOffset[c];
      int32_t found = 0;
      for (int32_t r = colMinRow[c]; r < n && found < colMinCount[c]; ++r)
        if (!rowCovered[r] && col[r] + rowOffset[r] <= off) {
          ++found;
          registerZero(r, c);
        }
      if (found == 0) registerZero(colMinRow[c], c);  // rounding only: keep one zero
    }
    return true;
  }

  // A never-starred column takes its first star: it leaves the row minima.
  void leaveNeverStarred(int32_t c) {
    neverStarred[c] = 0;
    colOffset[c] = sharedOffset;
    nsWithZeros.remove(c);
    int32_t pos = nsPos[c], last = nsCols.back();
    nsCols[pos] = last;
    nsPos[last] = pos;
    nsCols.pop_back();
    nsPos[c] = -1;
    const double *col = column(c);
    for (int32_t r = 0; r < n; ++r) {
      if (nsCount[r] == 0 || col[r] != nsMin[r]) continue;
      if (--nsCount[r] > 0) {
        if (nsArg[r] == c)
          for (int32_t k : nsCols)
            if (column(k)[r] == nsMin[r]) {
              nsArg[r] = k;
              break;
            }
        continue;
      }
      double best = kInf;
      int32_t arg = -1, count = 0;
      for (int32_t k : nsCols) {
        double x = column(k)[r];
        if (x < best) {
          best = x;
          arg = k;
          count = 1;
        } else if (x == best) {
          ++count;
        }
      }
      nsMin[r] = best;
      nsArg[r] = arg;
      nsCount[r] = count;
    }
  }

  // step4 from the prime (r, c), then step2a.
  void augment(int32_t r, int32_t c) {
    const int32_t firstRow = r;
    for (;;) {
      int32_t sr = starOfCol[c];
      starOfCol[c] = r;
      starOfRow[r] = c;
      if (sr < 0) break;
      r = sr;
      c = primeOfRow[sr];
    }
    const int32_t newColumn = c;
    primeOfRow[firstRow] = -1;
    for (int32_t row : coveredRows) {
      primeOfRow[row] = -1;
      rowCovered[row] = 0;
    }
    for (int32_t col : phaseCols) colCovered[col] = 1;
    coveredColCount += static_cast<int32_t>(phaseCols.size());
    leaveNeverStarred(newColumn);
    colCovered[newColumn] = 1;
    ++coveredColCount;
  }

  // step3 and step5 until a prime without a star in its row.  False when a
  // step5 left no zero to prime, which only overflowing sums can cause.
  bool findPath(int32_t &pr, int32_t &pc) {
    bool afterStep5 = false;
    for (;;) {
      interrupt->check(static_cast<uint64_t>(m) + static_cast<uint64_t>(n));  // a pass over the active columns
      bool found = false;
      int32_t c = active.next(0);
      while (c >= 0) {
        int32_t r = firstUncoveredZero(c);
        if (r < 0) {
          active.remove(c);
        } else {
          primeOfRow[r] = c;
          int32_t sc = starOfRow[r];
          if (sc < 0) {
            pr = r;
            pc = c;
            return true;
          }
          consumeZero(r, c);
          coverRow(r);
          uncoverStarColumn(sc);
          found = true;
        }
        c = c + 1 < m ? active.next(c + 1) : -1;
      }
      if (!found) {
        if (afterStep5 || !step5()) return false;
        afterStep5 = true;
      } else {
        afterStep5 = false;
      }
    }
  }

  bool run() {
    reduceAndStar();
    setUp();
    while (coveredColCount < nPairs) {
      interrupt->check(static_cast<uint64_t>(m) + static_cast<uint64_t>(n));
      startPhase();
      int32_t r, c;
      if (!findPath(r, c)) return false;
      augment(r, c);
    }
    return true;
  }
};

}  // namespace

AssignStatus assignment_detail::solveExactOrder(double *work, const double *costs, int32_t nRows, int32_t nCols,
                                                int32_t zeroRowCapacity, double *assignment, double *totalCost,
                                                InterruptPoll &interrupt, bool costsRowMajor, const double *rowMin,
                                                const double *source) {
  Solver s(work, nRows, nCols, zeroRowCapacity);
  s.interrupt = &interrupt;
  s.source = source;
  s.givenRowMin = rowMin;
  if (!s.run()) return AssignStatus::costRange;
  finishAssignment(s.starOfRow.data(), costs, nRows, assignment, totalCost, costsRowMajor, nCols);
  return AssignStatus::ok;
}

#include "pair_affinity/pair_affinity.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<double> distanceTable(const Point2D *points, int32_t N) {
  std::vector<double> table(static_cast<size_t>(N) * static_cast<size_t>(N), 0.0);
  for (int32_t r = 0; r + 1 < N; ++r) {
    for (int32_t t = r + 1; t < N; ++t) {
      double dx = points[r].x - points[t].x;
      double dy = points[r].y - points[t].y;
      double dist = std::sqrt(dx * dx + dy * dy);
      table[static_cast<size_t>(r) * N + t] = dist;
      table[static_cast<size_t>(t) * N + r] = dist;
    }
  }
  return table;
}

namespace {

// A distance with the index of its point.
struct Ranked {
  double distance;
  int32_t index;
};

// Row r of an N x N distance table split into its finite entries sorted by
// distance and the indices of the entries that are not finite.
struct RankedRows {
  std::vector<Ranked> sorted;            // N rows of `count[r]` used entries, N apart
  std::vector<int32_t> count;            // finite entries per row
  std::vector<std::vector<int32_t>> irregular;  // per row: indices whose distance is NaN or infinite
};

RankedRows rankRows(const double *table, int32_t N) {
  RankedRows rows;
  rows.sorted.resize(static_cast<size_t>(N) * N);
  rows.count.assign(N, 0);
  rows.irregular.resize(N);
  for (int32_t r = 0; r < N; ++r) {
    Ranked *row = rows.sorted.data() + static_cast<size_t>(r) * N;
    for (int32_t t = 0; t < N; ++t) {
      const double v = table[static_cast<size_t>(r) * N + t];
      if (std::isfinite(v))
        row[rows.count[r]++] = {v, t};
      else
        rows.irregular[r].push_back(t);
    }
    std::sort(row, row + rows.count[r], [](const Ranked &a, const Ranked &b) { return a.distance < b.distance; });
  }
  return rows;
}

// segment[j] = score(|p - q[j]|) or 0, for j = 0 .. N2-1: every entry evaluated.
void scoreSegment(double p, const double *q, int32_t N2, double sigma, double *segment) {
  for (int32_t j = 0; j < N2; ++j) segment[j] = distortionScore(std::fabs(p - q[j]), sigma).value_or(0.0);
}

}  // namespace

// Column b = i2 * N2 + j2 of the output holds, in its segment of rows
// i * N2 .. i * N2 + N2-1, score(|DP[i2][i] - DQ[j2][j]|) at row i * N2 + j
// (the tables are exactly symmetric, so these are the values of the pairs
// (a, b) and (b, a)).  The output arrives filled with zeros and only the
// entries that score are written, column by column, so the output is filled
// in memory order and pages without a score are never touched.
//
// Which entries score: for finite p = DP[i2][i], finite q and a threshold
// that is a number, a score exists exactly when |p - q| < threshold.  The
// rounded |p - q| grows as q moves away from p on either side, so the scoring
// q of DQ's row j2, sorted, form one run; and as p grows both ends of the run
// move only forwards.  Taking the p of DP's row i2 in increasing order, the
// runs of all segments of a column are found in one forward sweep over the
// sorted row, using the scoring test itself.  Distances that are not finite
// (and a threshold that is not a number) are evaluated one by one.
void pairScoreMatrix(const double *DP, int32_t N1, const double *DQ, int32_t N2, double sigma, double *out,
                     InterruptPoll &interrupt) {
  const int64_t n = static_cast<int64_t>(N1) * N2;
  if (n == 0) return;
  const RankedRows rankedP = rankRows(DP, N1), rankedQ = rankRows(DQ, N2);
  const double threshold = sigma * 3.0;
  const bool sweep = !std::isnan(threshold);
  for (int32_t i2 = 0; i2 < N1; ++i2) {
    const double *dp = DP + static_cast<size_t>(i2) * N1;
    const Ranked *ps = rankedP.sorted.data() + static_cast<size_t>(i2) * N1;
    const int32_t pCount = rankedP.count[i2];
    for (int32_t j2 = 0; j2 < N2; ++j2) {
      interrupt.check(static_cast<uint64_t>(n));
      const int64_t b = static_cast<int64_t>(i2) * N2 + j2;
      double *column = out + b * n;
      const double *dq = DQ + static_cast<size_t>(j2) * N2;
      if (sweep) {
        const Ranked *qs = rankedQ.sorted.data() + static_cast<size_t>(j2) * N2;
        const int32_t qCount = rankedQ.count[j2];
        const std::vector<int32_t> &qOdd = rankedQ.irregular[j2];
        int32_t lo = 0, hi = 0;
        for (int32_t k = 0; k < pCount; ++k) {
          const double p = ps[k].distance;
          double *segment = column + static_cast<int64_t>(ps[k].index) * N2;
          while (lo < qCount && qs[lo].distance < p && std::fabs(p - qs[lo].distance) >= threshold) ++lo;
          if (hi < lo) hi = lo;
          while (hi < qCount && (qs[hi].distance < p || std::fabs(p - qs[hi].distance) < threshold)) ++hi;
          for (int32_t t = lo; t < hi; ++t)
            segment[qs[t].index] = scoreUnderCut(std::fabs(p - qs[t].distance), sigma);
          for (int32_t j : qOdd) segment[j] = distortionScore(std::fabs(p - dq[j]), sigma).value_or(0.0);
        }
        for (int32_t i : rankedP.irregular[i2]) scoreSegment(dp[i], dq, N2, sigma, column + static_cast<int64_t>(i) * N2);
      } else {
        for (int32_t i = 0; i < N1; ++i) scoreSegment(dp[i], dq, N2, sigma, column + static_cast<int64_t>(i) * N2);
      }
      // A candidate is never scored against itself; the test leaves a page
      // that nothing was written to untouched.
      if (column[b] != 0.0) column[b] = 0.0;
    }
  }
}

void PairList::addChunk() {
  chunks_.emplace_back(new WeightedEdge[kChunkLength]);
  used_ = 0;
}

namespace {

// Calls visit(a, b, d) for every candidate pair a < b in the order of
// stretchPairList, d the pair's distortion; stops when visit returns false
// (and then returns false).
template <class Visit>
bool forEachPair(const double *DP, int32_t N1, const double *scaledQ, int32_t N2, InterruptPoll &interrupt,
                 Visit &&visit) {
  const int32_t n = N1 * N2;  // the caller guarantees it fits
  for (int32_t a = 0; a + 1 < n; ++a) {
    interrupt.check(static_cast<uint64_t>(n - a) * 2);
    const int32_t i = a / N2, j = a % N2;
    const double *dp = DP + static_cast<size_t>(i) * N1;
    const double *sq = scaledQ + static_cast<size_t>(j) * N2;
    // b = i2 * N2 + j2 runs from a + 1 upwards.
    for (int32_t i2 = i; i2 < N1; ++i2) {
      const double p = dp[i2];
      const int32_t base = i2 * N2;
      for (int32_t j2 = (i2 == i ? j + 1 : 0); j2 < N2; ++j2)
        if (!visit(a, base + j2, std::fabs(p - sq[j2]))) return false;
    }
  }
  return true;
}

}  // namespace

uint64_t stretchPairListBytes(uint64_t pairs, uint64_t outputBytesPerPair) {
  using memory_admission::bytesOf;
  using memory_admission::sumOf;
  const uint64_t chunks = pairs / PairList::kChunkLength + (pairs % PairList::kChunkLength != 0);
  return sumOf(bytesOf(chunks, PairList::kChunkLength * sizeof(WeightedEdge) + 2 * sizeof(void *)),
               bytesOf(pairs, outputBytesPerPair));
}

StretchStatus stretchPairList(const double *DP, int32_t N1, const double *DQ, int32_t N2, double sigma, double s,
                              PairList &list, InterruptPoll &interrupt, PairListBudget *budget) {
  // s * DQ[j][j2] once per entry: the same product the pair loop would form.
  std::vector<double> scaledQ(static_cast<size_t>(N2) * N2);
  for (size_t k = 0; k < scaledQ.size(); ++k) scaledQ[k] = s * DQ[k];
  const int64_t maxPairs = std::numeric_limits<int32_t>::max();
  const double threshold = sigma * 3.0;  // distortionScore's cut
  int64_t count = 0;
  if (budget) {
    // The pairs are counted (a comparison each, no score) before any is
    // stored, and the whole list and its output admitted at once, so a list
    // too large is refused before its memory is touched.
    bool tooMany = false;
    forEachPair(DP, N1, scaledQ.data(), N2, interrupt, [&](int32_t, int32_t, double d) {
      if (d >= threshold) return true;
      if (count == maxPairs) {
        tooMany = true;
        return false;
      }
      ++count;
      return true;
    });
    if (tooMany) return StretchStatus::tooManyPairs;
    const uint64_t needed = memory_admission::sumOf(
        budget->fixedBytes, stretchPairListBytes(static_cast<uint64_t>(count), budget->outputBytesPerPair));
    if (!budget->admission.admits(budget->fixedBytes, needed)) return StretchStatus::outOfMemory;
  }
  count = 0;
  const bool complete = forEachPair(DP, N1, scaledQ.data(), N2, interrupt, [&](int32_t a, int32_t b, double d) {
    std::optional<double> v = distortionScore(d, sigma);
    if (!v) return true;
    if (count == maxPairs) return false;
    list.push({a, b, *v});
    ++count;
    return true;
  });
  return complete ? StretchStatus::ok : StretchStatus::tooManyPairs;
}

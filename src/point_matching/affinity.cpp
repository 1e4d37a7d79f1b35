#include "point_matching/affinity.h"

#include <algorithm>
#include <cmath>
#include <limits>

double pointDistance(const PointRows &X, int32_t r, const PointRows &Y, int32_t s) {
  const double *x = X.row(r), *y = Y.row(s);
  double sum = 0.0;
  for (int32_t c = 0; c < X.dims; ++c) {
    const double e = x[c] - y[c];
    sum += e * e;
  }
  return std::sqrt(sum);
}

double pairRadius(const PointRows &P, bool automatic) {
  const int32_t N = P.count;
  if (N <= kAllPairsAuto || (N <= kAllPairsRoute && !automatic)) return std::numeric_limits<double>::infinity();
  std::vector<double> d;
  d.reserve(static_cast<size_t>(N) * (N - 1) / 2);
  for (int32_t i = 0; i < N; ++i)
    for (int32_t k = i + 1; k < N; ++k) d.push_back(pointDistance(P, i, P, k));
  std::sort(d.begin(), d.end());
  const int32_t neighbours = automatic ? kNeighboursAuto : kNeighboursRoute;
  const size_t at = static_cast<size_t>(std::ceil(static_cast<double>(d.size()) * neighbours / (N - 1)));
  return d[std::min(std::max<size_t>(at, 1), d.size()) - 1];
}

namespace {

struct QPair {
  double d;
  int32_t j, j2;
};

// The score of distortion d at width sigma, as the Octave and PairScore
// formula writes it.
inline double pairScore(double d, double sigma) { return kLargestPairScore - ((d * d) * 0.5) / (sigma * sigma); }

// Calls emit(a, b, w) for every scored pair (a < b): P pairs (i < i2) in row
// order, each with its window of Q pairs in ascending distance, the pair
// (i j, i2 j2) before (i j2, i2 j).
// A few units of rounding of the window's ends: no Q pair whose distortion
// rounds below the cut falls outside the window.
constexpr double kWindowSlack = 8 * std::numeric_limits<double>::epsilon();

template <class Emit>
void joinPairs(const std::vector<double> &DP, int32_t N1, int32_t N2, const std::vector<QPair> &qs, double sigma,
               double radius, InterruptPoll &interrupt, Emit emit) {
  const double cut = kDistortionCut * sigma;
  for (int32_t i = 0; i < N1; ++i) {
    interrupt.check(static_cast<uint64_t>(N1) * 8);
    for (int32_t i2 = i + 1; i2 < N1; ++i2) {
      const double dp = DP[static_cast<size_t>(i) * N1 + i2];
      if (!(dp <= radius)) continue;
      // The window widened by a rounding margin; the exact test follows.
      const double slack = kWindowSlack * (dp + cut);
      auto it = std::lower_bound(qs.begin(), qs.end(), dp - cut - slack,
                                 [](const QPair &q, double v) { return q.d < v; });
      const int64_t ip = static_cast<int64_t>(i) * N2, ip2 = static_cast<int64_t>(i2) * N2;
      for (; it != qs.end() && it->d <= dp + cut + slack; ++it) {
        const double d = std::fabs(dp - it->d);
        if (!(d < cut)) continue;
        const double w = pairScore(d, sigma);
        emit(static_cast<int32_t>(ip + it->j), static_cast<int32_t>(ip2 + it->j2), w);
        emit(static_cast<int32_t>(ip + it->j2), static_cast<int32_t>(ip2 + it->j), w);
      }
    }
  }
}

std::vector<double> distances(const PointRows &X) {
  const int32_t N = X.count;
  std::vector<double> D(static_cast<size_t>(N) * N, 0.0);
  for (int32_t i = 0; i < N; ++i)
    for (int32_t k = 0; k < N; ++k) D[static_cast<size_t>(i) * N + k] = pointDistance(X, i, X, k);
  return D;
}

}  // namespace

Affinity buildAffinity(const PointRows &P, const PointRows &Q, double sigma, double scale, double radius,
                       InterruptPoll &interrupt) {
  Affinity A;
  A.N1 = P.count;
  A.N2 = Q.count;
  A.n = A.N1 * A.N2;
  A.sigma = sigma;
  A.scale = scale;
  A.radius = radius;
  const std::vector<double> DP = distances(P);
  const double shrink = 1.0 / scale;
  std::vector<QPair> qs;
  qs.reserve(static_cast<size_t>(A.N2) * (A.N2 > 0 ? A.N2 - 1 : 0) / 2);
  for (int32_t j = 0; j < A.N2; ++j)
    for (int32_t j2 = j + 1; j2 < A.N2; ++j2) qs.push_back({shrink * pointDistance(Q, j, Q, j2), j, j2});
  std::stable_sort(qs.begin(), qs.end(), [](const QPair &x, const QPair &y) { return x.d < y.d; });
  A.near.assign(static_cast<size_t>(A.N1) * A.N1, 0);
  for (int32_t i = 0; i < A.N1; ++i)
    for (int32_t k = 0; k < A.N1; ++k)
      A.near[static_cast<size_t>(i) * A.N1 + k] = i != k && DP[static_cast<size_t>(i) * A.N1 + k] <= radius;
  // Two passes over the join, counting then filling, so that the pairs are
  // held once (in the rows) rather than also as a list of triplets.
  std::vector<int64_t> count(static_cast<size_t>(A.n) + 1, 0);
  joinPairs(DP, A.N1, A.N2, qs, sigma, radius, interrupt, [&](int32_t a, int32_t b, double) {
    ++count[static_cast<size_t>(a) + 1];
    ++count[static_cast<size_t>(b) + 1];
  });
  for (int32_t a = 0; a < A.n; ++a) count[static_cast<size_t>(a) + 1] += count[a];
  A.start = count;
  A.col.resize(static_cast<size_t>(A.start[A.n]));
  A.val.resize(static_cast<size_t>(A.start[A.n]));
  joinPairs(DP, A.N1, A.N2, qs, sigma, radius, interrupt, [&](int32_t a, int32_t b, double w) {
    int64_t &pa = count[a], &pb = count[b];
    A.col[pa] = b;
    A.val[pa++] = w;
    A.col[pb] = a;
    A.val[pb++] = w;
  });
  return A;
}

std::vector<WeightedEdge> literalAffinity(const PointRows &P, const PointRows &Q, double sigma, double scale,
                                          double radius) {
  const int32_t N1 = P.count, N2 = Q.count, n = N1 * N2;
  std::vector<WeightedEdge> list;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = a + 1; b < n; ++b) {
      const int32_t i = a / N2, j = a % N2, i2 = b / N2, j2 = b % N2;
      if (i == i2 || j == j2) continue;
      const double dp = pointDistance(P, i, P, i2);
      if (!(dp <= radius)) continue;
      const double d = std::fabs(dp - (1.0 / scale) * pointDistance(Q, j, Q, j2));
      if (d < kDistortionCut * sigma) list.push_back({a, b, pairScore(d, sigma)});
    }
  return list;
}

std::vector<WeightedEdge> affinityEdges(const Affinity &A) {
  std::vector<WeightedEdge> edges;
  edges.reserve(static_cast<size_t>(A.pairs()));
  std::vector<std::pair<int32_t, double>> row;
  for (int32_t a = 0; a < A.n; ++a) {
    row.clear();
    for (int64_t e = A.start[a]; e < A.start[a + 1]; ++e)
      if (A.col[e] > a) row.push_back({A.col[e], A.val[e]});
    std::sort(row.begin(), row.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &c : row) edges.push_back({a, c.first, c.second});
  }
  return edges;
}

void affinityProduct(const Affinity &A, const double *x, double *y) {
  for (int32_t a = 0; a < A.n; ++a) {
    double s = 0.0;
    for (int64_t e = A.start[a]; e < A.start[a + 1]; ++e) s += A.val[e] * x[A.col[e]];
    y[a] = s;
  }
}

std::vector<double> affinityDegrees(const Affinity &A) {
  std::vector<double> d(static_cast<size_t>(A.n), 0.0);
  for (int32_t a = 0; a < A.n; ++a) {
    double s = 0.0;
    for (int64_t e = A.start[a]; e < A.start[a + 1]; ++e) s += A.val[e];
    d[a] = s;
  }
  return d;
}

std::vector<double> affinitySupport(const Affinity &A, const std::vector<int32_t> &matches) {
  std::vector<double> s(static_cast<size_t>(A.n), 0.0);
  for (int32_t c : matches)
    for (int64_t e = A.start[c]; e < A.start[c + 1]; ++e) s[A.col[e]] += A.val[e];
  return s;
}

std::vector<double> denseAffinity(const Affinity &A) {
  std::vector<double> M(static_cast<size_t>(A.n) * A.n, 0.0);
  for (int32_t a = 0; a < A.n; ++a)
    for (int64_t e = A.start[a]; e < A.start[a + 1]; ++e) M[a + static_cast<size_t>(A.n) * A.col[e]] = A.val[e];
  return M;
}

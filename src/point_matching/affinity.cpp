/*
 * Scores how well two candidate matches agree, a candidate being one P point paired with one Q
 * point: the closer the distance between their P points is to the scaled distance between their Q
 * points, the higher the score. buildAffinity finds the agreeing partners of each candidate
 * through sorted distance windows and stores them as sparse rows; literalAffinity finds the same
 * pairs by testing every two candidates. pairRadius computes a limit on P distances of the kind
 * both take as radius. The functions after them read finished rows, and affinityEdges and
 * affinitySupport rely on each pair being stored from both sides.
 */
#include "point_matching/affinity.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The dimension count comes from X alone, so the rows of Y must have at least as many coordinates.
double pointDistance(const PointRows &X, int32_t r, const PointRows &Y, int32_t s) {
  const double *x = X.row(r), *y = Y.row(s);
  double sum = 0.0;
  for (int32_t c = 0; c < X.dims; ++c) {
    const double e = x[c] - y[c];
    sum += e * e;
  }
  return std::sqrt(sum);
}

// Infinity means no limit, so small sets keep all pairs; above the threshold the radius is an
// order statistic of all pair distances.
double pairRadius(const PointRows &P, bool automatic) {
  const int32_t N = P.count;
  if (N <= kAllPairsAuto || (N <= kAllPairsRoute && !automatic)) return std::numeric_limits<double>::infinity();
  std::vector<double> d;
  d.reserve(static_cast<size_t>(N) * (N - 1) / 2);
  for (int32_t i = 0; i < N; ++i)
    for (int32_t k = i + 1; k < N; ++k) d.push_back(pointDistance(P, i, P, k));
  std::sort(d.begin(), d.end());
  const int32_t neighbours = automatic ? kNeighboursAuto : kNeighboursRoute;
  // A pair serves both of its points, so N * neighbours / 2 pairs give that many neighbours on
  // average. With N = 100 and 10 neighbours, 4950 * 10 / 99 picks the 500th smallest distance.
  const size_t at = static_cast<size_t>(std::ceil(static_cast<double>(d.size()) * neighbours / (N - 1)));
  // The rank counts from 1; the clamp keeps it inside d when more neighbours are asked for than
  // there are other points.
  return d[std::min(std::max<size_t>(at, 1), d.size()) - 1];
}

namespace {

// A Q point's distance to another one, and that one.
struct QReach {
  double d;
  int32_t j2;
};

// The score of distortion d at width sigma, as the Octave and PairScore
// formula writes it.
inline double pairScore(double d, double sigma) { return kLargestPairScore - ((d * d) * 0.5) / (sigma * sigma); }

// A few units of rounding of the window's ends: no Q pair whose distortion
// rounds below the cut falls outside the window.
constexpr double kWindowSlack = 8 * std::numeric_limits<double>::epsilon();

std::vector<double> distances(const PointRows &X) {
  const int32_t N = X.count;
  std::vector<double> D(static_cast<size_t>(N) * N, 0.0);
  for (int32_t i = 0; i < N; ++i)
    for (int32_t k = 0; k < N; ++k) D[static_cast<size_t>(i) * N + k] = pointDistance(X, i, X, k);
  return D;
}

}  // namespace

bool AffinityMemory::admits(int64_t entries) {
  // What the call holds and has filled by now: the rows stored so far.
  const uint64_t held = memory_admission::bytesOf(static_cast<uint64_t>(entries), sizeof(Neighbour));
  return admission.admits(held, bytesFor(entries));
}

// Throws AffinityRefused when memory is given and refuses a row. The rows are symmetric, because
// both distances and the score are the same seen from either candidate.
Affinity buildAffinity(const PointRows &P, const PointRows &Q, double sigma, double scale, double radius,
                       InterruptPoll &interrupt, AffinityMemory *memory) {
  Affinity A;
  const int32_t N1 = P.count, N2 = Q.count;
  A.N1 = N1;
  A.N2 = N2;
  // The product is formed in int32_t and has to fit there. Candidate (i, j) has index i * N2 + j:
  // with N2 = 5, (2, 3) is 13.
  A.n = N1 * N2;
  A.sigma = sigma;
  A.scale = scale;
  A.radius = radius;
  const double cut = kDistortionCut * sigma;
  const std::vector<double> DP = distances(P);
  // Every Q point's distances to the others (over the scale), ascending: a
  // row's partners at P distance dp are a window of them.
  const double shrink = 1.0 / scale;
  std::vector<QReach> reach(static_cast<size_t>(N2) * (N2 > 0 ? N2 - 1 : 0));
  for (int32_t j = 0; j < N2; ++j) {
    QReach *r = reach.data() + static_cast<size_t>(j) * (N2 - 1);
    int32_t k = 0;
    for (int32_t j2 = 0; j2 < N2; ++j2)
      if (j2 != j) r[k++] = {shrink * pointDistance(Q, j, Q, j2), j2};
    // Equal distances keep ascending j2, so the order of a row's entries is reproducible.
    std::stable_sort(r, r + (N2 - 1), [](const QReach &x, const QReach &y) { return x.d < y.d; });
  }
  A.near.assign(static_cast<size_t>(N1) * N1, 0);
  std::vector<int32_t> nearList;
  std::vector<std::pair<const QReach *, const QReach *>> windows;
  A.rows.resize(static_cast<size_t>(A.n));
  for (int32_t i = 0; i < N1; ++i) {
    nearList.clear();
    for (int32_t i2 = 0; i2 < N1; ++i2)
      if (i2 != i && DP[static_cast<size_t>(i) * N1 + i2] <= radius) {
        A.near[static_cast<size_t>(i) * N1 + i2] = 1;
        nearList.push_back(i2);
      }
    for (int32_t j = 0; j < N2; ++j) {
      interrupt.check(static_cast<uint64_t>(nearList.size()) * 16);
      // Row (i, j): for each near P point i2 in turn, the Q points j2 whose
      // distance from j lies in the window (dp - cut, dp + cut), widened by
      // the rounding margin; the exact test follows.
      const QReach *first = reach.data() + static_cast<size_t>(j) * (N2 - 1), *end = first + (N2 - 1);
      windows.clear();
      size_t bound = 0;
      for (int32_t i2 : nearList) {
        const double dp = DP[static_cast<size_t>(i) * N1 + i2];
        const double slack = kWindowSlack * (dp + cut);
        const QReach *lo = std::lower_bound(first, end, dp - cut - slack,
                                            [](const QReach &q, double v) { return q.d < v; });
        const QReach *hi = std::upper_bound(lo, end, dp + cut + slack,
                                            [](double v, const QReach &q) { return v < q.d; });
        windows.push_back({lo, hi});
        bound += static_cast<size_t>(hi - lo);
      }
      // Asked before the row is reserved, with the window sizes as an upper bound on its entries.
      if (memory && !memory->admits(A.entries + static_cast<int64_t>(bound))) throw AffinityRefused();
      std::vector<Neighbour> &row = A.rows[static_cast<size_t>(i) * N2 + j];
      row.reserve(bound);
      // Entries come by ascending i2, but within one i2 by Q distance, so a row is not sorted by
      // node. Leaving out i2 = i and j2 = j means that no two partners share a point.
      for (size_t k = 0; k < nearList.size(); ++k) {
        const int32_t i2 = nearList[k];
        const double dp = DP[static_cast<size_t>(i) * N1 + i2];
        const int32_t base = i2 * N2;
        for (const QReach *q = windows[k].first; q != windows[k].second; ++q) {
          const double d = std::fabs(dp - q->d);
          if (d < cut) row.push_back({base + q->j2, pairScore(d, sigma)});
        }
      }
      A.entries += static_cast<int64_t>(row.size());
      if (memory) memory->note(A.entries);
    }
  }
  return A;
}

// Lists each pair once, a < b, in ascending order, at a cost that grows with n squared.
std::vector<WeightedEdge> literalAffinity(const PointRows &P, const PointRows &Q, double sigma, double scale,
                                          double radius) {
  const int32_t N1 = P.count, N2 = Q.count, n = N1 * N2;
  std::vector<WeightedEdge> list;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = a + 1; b < n; ++b) {
      // Undoes the index i * N2 + j: with N2 = 5, candidate 13 is i = 2, j = 3.
      const int32_t i = a / N2, j = a % N2, i2 = b / N2, j2 = b % N2;
      if (i == i2 || j == j2) continue;
      const double dp = pointDistance(P, i, P, i2);
      if (!(dp <= radius)) continue;
      const double d = std::fabs(dp - (1.0 / scale) * pointDistance(Q, j, Q, j2));
      if (d < kDistortionCut * sigma) list.push_back({a, b, pairScore(d, sigma)});
    }
  return list;
}

// Each pair sits in two rows; keeping the entry whose node is the larger lists it once.
std::vector<WeightedEdge> affinityEdges(const Affinity &A) {
  std::vector<WeightedEdge> edges;
  edges.reserve(static_cast<size_t>(A.pairs()));
  for (int32_t a = 0; a < A.n; ++a)
    for (const Neighbour &e : A.rows[a])
      if (e.node > a) edges.push_back({a, e.node, e.weight});
  return edges;
}

// x and y hold n entries each and must not overlap, since later rows still read x after y[a] is
// written.
void affinityProduct(const Affinity &A, const double *x, double *y) {
  for (int32_t a = 0; a < A.n; ++a) {
    double s = 0.0;
    for (const Neighbour &e : A.rows[a]) s += e.weight * x[e.node];
    y[a] = s;
  }
}

// Equals affinityProduct with x all ones; a candidate without partners gets 0.
std::vector<double> affinityDegrees(const Affinity &A) {
  std::vector<double> d(static_cast<size_t>(A.n), 0.0);
  for (int32_t a = 0; a < A.n; ++a) {
    double s = 0.0;
    for (const Neighbour &e : A.rows[a]) s += e.weight;
    d[a] = s;
  }
  return d;
}

// Adds up only the rows of the matches: by symmetry s[v] is the total weight between v and them. A
// match listed twice counts twice, and none supports itself.
std::vector<double> affinitySupport(const Affinity &A, const std::vector<int32_t> &matches) {
  std::vector<double> s(static_cast<size_t>(A.n), 0.0);
  for (int32_t c : matches)
    for (const Neighbour &e : A.rows[c]) s[e.node] += e.weight;
  return s;
}

// Column-major, with zeros on the diagonal and wherever no pair is stored. It takes n * n doubles,
// 800 MB for n = 10000.
std::vector<double> denseAffinity(const Affinity &A) {
  std::vector<double> M(static_cast<size_t>(A.n) * A.n, 0.0);
  for (int32_t a = 0; a < A.n; ++a)
    for (const Neighbour &e : A.rows[a]) M[a + static_cast<size_t>(A.n) * e.node] = e.weight;
  return M;
}

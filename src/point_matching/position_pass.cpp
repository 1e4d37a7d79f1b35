/*
 * Refines a matching by geometry: a similarity is fitted to the current pairs, its residuals give
 * a squared cut, and an assignment on the squared distances yields the next matching, which goes
 * back into the fit. Matchings travel as candidate indices i * N2 + j, so G serves here just for
 * N1 and N2.
 */
#include "point_matching/position_pass.h"

#include "point_matching/scale_width.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

Placement placementCut(const PointRows &P, const PointRows &Q, const Affinity &G, const Matching &x) {
  Placement out;
  const int32_t K = static_cast<int32_t>(x.size());
  if (K < 3) return out;
  std::vector<int32_t> rowsP(x.size()), rowsQ(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    rowsP[k] = x[k] / G.N2;
    rowsQ[k] = x[k] % G.N2;
  }
  const SimilarityFit fit = fitSimilarity(P, Q, rowsP, rowsQ);
  const double s = std::fmax(noiseScale(fit.residuals), kLeastScaleRelative * rmsRadius(P));
  const int32_t d = P.dims;
  std::vector<double> Z(static_cast<size_t>(G.N2) * d);
  for (int32_t j = 0; j < G.N2; ++j) fit.map.apply(Q.row(j), Z.data() + static_cast<size_t>(j) * d);
  out.D2.assign(static_cast<size_t>(G.N1) * G.N2, 0.0);
  for (int32_t i = 0; i < G.N1; ++i)
    for (int32_t j = 0; j < G.N2; ++j) {
      double e = 0.0;
      for (int32_t c = 0; c < d; ++c) {
        const double t = P.row(i)[c] - Z[static_cast<size_t>(j) * d + c];
        e += t * t;
      }
      out.D2[static_cast<size_t>(i) * G.N2 + j] = e;
    }
  double area = 1.0;
  for (int32_t c = 0; c < d; ++c) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int32_t j = 0; j < G.N2; ++j) {
      lo = std::min(lo, Z[static_cast<size_t>(j) * d + c]);
      hi = std::max(hi, Z[static_cast<size_t>(j) * d + c]);
    }
    area *= hi - lo;
  }
  // A mapped Q that is flat along an axis has a box of zero area; the floor keeps the division
  // below finite.
  out.area = std::fmax(area, std::numeric_limits<double>::epsilon());
  const double chance = 2 * kPi * s * s * std::max(G.N1 - K, 1) * std::max(G.N2 - K, 1) / out.area;
  // With K = 20, N1 = 30, N2 = 40, s = 1 and area = 10000, chance is 0.126 and t2 = 2 log(159) =
  // 10.1, above the floor of 6.25.
  out.t2 = std::fmax(2 * s * s * std::log(K / chance), (kLeastCutScales * s) * (kLeastCutScales * s));
  out.fitted = true;
  return out;
}

Matching placeByTransform(const PointRows &P, const PointRows &Q, const Affinity &G, Matching x,
                          InterruptPoll &interrupt) {
  const int32_t N1 = G.N1, N2 = G.N2, n = std::max(N1, N2);
  for (int32_t pass = 1; pass <= kPlacementRounds; ++pass) {
    const Placement cut = placementCut(P, Q, G, x);
    // If a round leaves fewer than 3 pairs, the next one returns that short matching, not the one
    // before it.
    if (!cut.fitted) return x;
    // The square problem: a point may stay unmatched at the cost t2.
    std::vector<double> C(static_cast<size_t>(n) * n, cut.t2);
    // Capped at t2, a pair beyond the cut costs the same as a padding cell, so avoiding it never
    // justifies worse pairs elsewhere.
    for (int32_t i = 0; i < N1; ++i)
      for (int32_t j = 0; j < N2; ++j)
        C[static_cast<size_t>(i) * n + j] = std::min(cut.D2[static_cast<size_t>(i) * N2 + j], cut.t2);
    const std::vector<int32_t> assignment = assignRows(C, n, n, interrupt);
    Matching next;
    for (int32_t i = 0; i < N1; ++i) {
      const int32_t j = assignment[i];
      // Padding columns and capped pairs both mean unmatched. Ascending i keeps next sorted, which
      // the comparison with x relies on.
      if (j >= 0 && j < N2 && cut.D2[static_cast<size_t>(i) * N2 + j] < cut.t2) next.push_back(i * N2 + j);
    }
    if (next == x) return x;
    x = std::move(next);
  }
  return x;
}

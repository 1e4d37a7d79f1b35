#include "point_matching/epipolar.h"

#include "point_matching/false_alarms.h"
#include "point_matching/scale_width.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One linear fit on all k matches.
ModelMap fitOnce(const std::vector<double> &X, const std::vector<double> &Y, int32_t k) {
  ModelMap out;
  out.dims = 2;
  if (k < kEpipolarSample) return out;
  std::vector<double> Xn, Yn;
  double sx, sy, mx[2], my[2];
  if (!normalisePlane(X, k, Xn, sx, mx) || !normalisePlane(Y, k, Yn, sy, my)) return out;
  // Each match gives the row [v x; w x; x] (x = [x0 x1 1] of P, [v w 1] of Q)
  // of the system whose least singular vector is F, row-major.
  std::vector<double> AtA(81, 0.0);
  for (int32_t i = 0; i < k; ++i) {
    const double x0 = Xn[2 * i], x1 = Xn[2 * i + 1], v = Yn[2 * i], w = Yn[2 * i + 1];
    const double a[9] = {v * x0, v * x1, v, w * x0, w * x1, w, x0, x1, 1.0};
    for (int32_t p = 0; p < 9; ++p)
      for (int32_t q = 0; q < 9; ++q) AtA[p * 9 + q] += a[p] * a[q];
  }
  const std::vector<double> f = leastEigenvector(AtA, 9);
  // Rank 2: F (I - u u'), u the direction of F's least singular value (the
  // least eigenvector of F'F).
  std::vector<double> FtF(9);
  product3(f.data(), f.data(), FtF.data(), true);
  const std::vector<double> u = leastEigenvector(FtF, 3);
  double F2[9];
  for (int32_t a = 0; a < 3; ++a) {
    double Fu = 0.0;
    for (int32_t r = 0; r < 3; ++r) Fu += f[a * 3 + r] * u[r];
    for (int32_t b = 0; b < 3; ++b) F2[a * 3 + b] = f[a * 3 + b] - Fu * u[b];
  }
  // Back to the frame: F = TY' F2 TX, T = [s 0 -s m0; 0 s -s m1; 0 0 1].
  const double TX[9] = {sx, 0, -sx * mx[0], 0, sx, -sx * mx[1], 0, 0, 1};
  const double TY[9] = {sy, 0, -sy * my[0], 0, sy, -sy * my[1], 0, 0, 1};
  double T[9];
  if (!fundamentalThrough(TY, F2, TX, T)) return out;
  out.T.assign(T, T + 9);
  out.ok = true;
  return out;
}

}  // namespace

bool fundamentalThrough(const double L[9], const double F[9], const double R[9], double out[9]) {
  double FR[9], T[9];
  product3(F, R, FR);
  product3(L, FR, T, true);
  double norm = 0.0;
  for (double t : T) norm += t * t;
  norm = std::sqrt(norm);
  if (!(norm > 0.0) || !std::isfinite(norm)) return false;
  for (int32_t i = 0; i < 9; ++i) out[i] = T[i] / norm;
  return true;
}

std::vector<double> epipolarDistances(const ModelMap &F, const std::vector<double> &X, const std::vector<double> &Y,
                                      int32_t k) {
  std::vector<double> out(k, std::numeric_limits<double>::infinity());
  for (int32_t i = 0; i < k; ++i) {
    const double p[3] = {X[2 * i], X[2 * i + 1], 1.0};
    double l[3];
    for (int32_t a = 0; a < 3; ++a) l[a] = F.T[a * 3] * p[0] + F.T[a * 3 + 1] * p[1] + F.T[a * 3 + 2] * p[2];
    const double along = std::hypot(l[0], l[1]);
    const double e = std::fabs(l[0] * Y[2 * i] + l[1] * Y[2 * i + 1] + l[2]) / along;
    if (along > 0.0 && std::isfinite(e)) out[i] = e;
  }
  return out;
}

ModelMap fitEpipolar(const std::vector<double> &X, const std::vector<double> &Y, int32_t k) {
  ModelMap F = fitOnce(X, Y, k);
  if (!F.ok) return F;
  int32_t used = k;
  for (int32_t refit = 0; refit < kEpipolarRefits; ++refit) {
    const std::vector<double> e = epipolarDistances(F, X, Y, k);
    const double cut = kModelRefitCut * medianOf(e);
    std::vector<double> Xu, Yu;
    for (int32_t i = 0; i < k; ++i)
      if (e[i] <= cut) {
        Xu.insert(Xu.end(), {X[2 * i], X[2 * i + 1]});
        Yu.insert(Yu.end(), {Y[2 * i], Y[2 * i + 1]});
      }
    const int32_t kept = static_cast<int32_t>(Xu.size() / 2);
    if (kept <= kEpipolarSample || kept == used) break;
    ModelMap next = fitOnce(Xu, Yu, kept);
    if (!next.ok) break;
    F = std::move(next);
    used = kept;
  }
  return F;
}

RatedMatching rateEpipolar(const PointRows &P, const PointRows &Q, const Matching &x, double extra,
                           const std::string &route) {
  RatedMatching r;
  r.route = route;
  r.model = PositionModel::epipolar;
  r.logNfa = std::numeric_limits<double>::infinity();
  const int32_t K = static_cast<int32_t>(x.size()), N1 = P.count, N2 = Q.count, m = kEpipolarSample;
  if (P.dims != 2 || K < kLeastEpipolarMatches || N1 <= m || N2 <= m) return r;
  std::vector<double> X, Y;
  gather(P, Q, x, X, Y);
  r.map = fitEpipolar(X, Y, K);
  if (!r.map.ok) return r;
  const std::vector<double> e = epipolarDistances(r.map, X, Y, K);
  std::vector<double> sorted = e;
  std::sort(sorted.begin(), sorted.end());
  double lo[2], hi[2];
  for (int32_t c = 0; c < 2; ++c) {
    lo[c] = std::numeric_limits<double>::infinity();
    hi[c] = -lo[c];
    for (int32_t j = 0; j < N2; ++j) {
      lo[c] = std::min(lo[c], Q.row(j)[c]);
      hi[c] = std::max(hi[c], Q.row(j)[c]);
    }
  }
  const double area = boxVolume(Q), diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
  const double choices = std::lgamma(N2 + 1.0) - std::lgamma(N2 - m + 1.0) + std::log(double(N1)) + extra;
  int32_t best = 0;
  for (int32_t k = m + 1; k <= K; ++k) {
    if (!std::isfinite(sorted[k - 1])) break;
    const double t = std::max(sorted[k - 1], std::numeric_limits<double>::min());
    const double chance = std::min(1.0, 2 * t * diagonal / area);
    const double v = choices + logBinomialTail(N1 - m, chance, k - m);
    if (v < r.logNfa) {
      r.logNfa = v;
      best = k;
    }
  }
  if (best == 0) return r;
  const double cut = sorted[best - 1];
  for (int32_t i = 0; i < K; ++i)
    if (e[i] <= cut) r.x.push_back(x[i]);
  return r;
}

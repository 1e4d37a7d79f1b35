#include "point_matching/epipolar.h"

#include "point_matching/false_alarms.h"
#include "point_matching/scale_width.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The diagonal of the bounding box of the plane points Q: the longest a
// line can run in it.
double boxDiagonal(const PointRows &Q) {
  double lo[2], hi[2];
  for (int32_t c = 0; c < 2; ++c) {
    lo[c] = std::numeric_limits<double>::infinity();
    hi[c] = -lo[c];
    for (int32_t j = 0; j < Q.count; ++j) {
      lo[c] = std::min(lo[c], Q.row(j)[c]);
      hi[c] = std::max(hi[c], Q.row(j)[c]);
    }
  }
  return std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
}

// The line l = F [p; 1] of Q's plane for the point p of P.
void lineOf(const ModelMap &F, const double *p, double l[3]) {
  for (int32_t a = 0; a < 3; ++a) l[a] = F.T[a * 3] * p[0] + F.T[a * 3 + 1] * p[1] + F.T[a * 3 + 2];
}

// The distance of the point q from the line l (infinite where l is no line).
double distanceFromLine(const double l[3], const double *q) {
  const double along = std::hypot(l[0], l[1]);
  const double e = std::fabs(l[0] * q[0] + l[1] * q[1] + l[2]) / along;
  return along > 0.0 && std::isfinite(e) ? e : std::numeric_limits<double>::infinity();
}

// The linear system of k matches on points normalised to mean distance
// sqrt(2) from their centroids: A'A (9 x 9, row-major) of the rows
// [v x; w x; x] (x = [x0 x1 1] of P, [v w 1] of Q), whose least singular
// vectors are F row-major, and the normalising transforms
// T = [s 0 -s m0; 0 s -s m1; 0 0 1] of X and of Y.  False when either
// set's points coincide.
bool normalisedSystem(const std::vector<double> &X, const std::vector<double> &Y, int32_t k,
                      std::vector<double> &AtA, double TX[9], double TY[9]) {
  std::vector<double> Xn, Yn;
  double sx, sy, mx[2], my[2];
  if (!normalisePlane(X, k, Xn, sx, mx) || !normalisePlane(Y, k, Yn, sy, my)) return false;
  AtA.assign(81, 0.0);
  for (int32_t i = 0; i < k; ++i) {
    const double x0 = Xn[2 * i], x1 = Xn[2 * i + 1], v = Yn[2 * i], w = Yn[2 * i + 1];
    const double a[9] = {v * x0, v * x1, v, w * x0, w * x1, w, x0, x1, 1.0};
    for (int32_t p = 0; p < 9; ++p)
      for (int32_t q = 0; q < 9; ++q) AtA[p * 9 + q] += a[p] * a[q];
  }
  const double tx[9] = {sx, 0, -sx * mx[0], 0, sx, -sx * mx[1], 0, 0, 1};
  const double ty[9] = {sy, 0, -sy * my[0], 0, sy, -sy * my[1], 0, 0, 1};
  std::copy(tx, tx + 9, TX);
  std::copy(ty, ty + 9, TY);
  return true;
}

// One linear fit on all k matches.
ModelMap fitOnce(const std::vector<double> &X, const std::vector<double> &Y, int32_t k) {
  ModelMap out;
  out.dims = 2;
  if (k < kEpipolarSample) return out;
  std::vector<double> AtA;
  double TX[9], TY[9];
  if (!normalisedSystem(X, Y, k, AtA, TX, TY)) return out;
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
  // Back to the frame: F = TY' F2 TX.
  double T[9];
  if (!fundamentalThrough(TY, F2, TX, T)) return out;
  out.T.assign(T, T + 9);
  out.ok = true;
  return out;
}

// The determinant of a row-major 3 x 3 matrix.
double det3(const double A[9]) {
  return A[0] * (A[4] * A[8] - A[5] * A[7]) - A[1] * (A[3] * A[8] - A[5] * A[6]) +
         A[2] * (A[3] * A[7] - A[4] * A[6]);
}

// The count of the distances e under the epipolar model (see rateEpipolar):
// the least log count over k and the distance where it is reached (0 when
// none is finite).  Only a count below `beat` matters to the caller: a k
// whose tail cannot come below it (its first term, C(n, j) p^j
// (1 - p)^(n - j), bounds the tail from below) is not summed, so the
// least count found below `beat` is exact and the many sampled matrices
// that come nowhere near cost a bound each.
struct LineCount {
  double logNfa = std::numeric_limits<double>::infinity();
  double cut = 0.0;
};

LineCount countLines(std::vector<double> e, int32_t N1, double choices, double area, double diagonal,
                     double beat) {
  LineCount out;
  const int32_t K = static_cast<int32_t>(e.size()), m = kEpipolarFreedom, n = N1 - m;
  const double lnFactorialN = std::lgamma(n + 1.0);
  std::sort(e.begin(), e.end());
  for (int32_t k = m + 1; k <= K; ++k) {
    if (!std::isfinite(e[k - 1])) break;
    const double t = std::max(e[k - 1], std::numeric_limits<double>::min());
    const double chance = std::min(1.0, 2 * t * diagonal / area);
    const int32_t j = k - m;
    if (chance < 1.0) {
      const double first = lnFactorialN - std::lgamma(j + 1.0) - std::lgamma(n - j + 1.0) +
                           j * std::log(chance) + (n - j) * std::log1p(-chance);
      if (choices + first >= std::min(beat, out.logNfa)) continue;
    }
    const double v = choices + logBinomialTail(n, chance, j);
    if (v < out.logNfa) {
      out.logNfa = v;
      out.cut = e[k - 1];
    }
  }
  return out;
}

// A fixed generator of sample indices (splitmix64), so that a rating
// replays exactly.
struct Draws {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // m distinct indices of 0 .. k - 1 (a partial Fisher-Yates shuffle of
  // `order`, which holds a permutation of them).
  void sample(std::vector<int32_t> &order, int32_t m) {
    const int32_t k = static_cast<int32_t>(order.size());
    for (int32_t i = 0; i < m; ++i) {
      const int32_t j = i + static_cast<int32_t>(next() % static_cast<uint64_t>(k - i));
      std::swap(order[i], order[j]);
    }
  }
};

}  // namespace

std::vector<double> realCubicRoots(double c3, double c2, double c1, double c0) {
  std::vector<double> roots;
  const double scale = std::max({std::fabs(c3), std::fabs(c2), std::fabs(c1), std::fabs(c0)});
  if (!(scale > 0.0) || !std::isfinite(scale)) return roots;
  const double tiny = 1e-12 * scale;
  if (std::fabs(c3) > tiny) {
    // x^3 + a x^2 + b x + c, then t = x + a / 3: t^3 + p t + q.
    const double a = c2 / c3, b = c1 / c3, c = c0 / c3;
    const double p = b - a * a / 3, q = 2 * a * a * a / 27 - a * b / 3 + c;
    const double disc = q * q / 4 + p * p * p / 27;
    if (disc > 0.0) {
      const double r = std::sqrt(disc);
      roots.push_back(std::cbrt(-q / 2 + r) + std::cbrt(-q / 2 - r) - a / 3);
    } else if (p == 0.0) {
      roots.push_back(-a / 3);
    } else {
      const double rho = 2 * std::sqrt(-p / 3);
      const double phi = std::acos(std::max(-1.0, std::min(1.0, 3 * q / (p * rho))));
      for (int32_t k = 0; k < 3; ++k) roots.push_back(rho * std::cos(phi / 3 - 2 * std::acos(-1.0) * k / 3) - a / 3);
    }
  } else if (std::fabs(c2) > tiny) {
    const double disc = c1 * c1 - 4 * c2 * c0;
    if (disc >= 0.0) {
      const double r = std::sqrt(disc);
      // The root of larger magnitude first, the other from the product.
      const double big = -(c1 + (c1 >= 0 ? r : -r)) / (2 * c2);
      roots.push_back(big);
      if (big != 0.0) roots.push_back(c0 / (c2 * big));
    }
  } else if (std::fabs(c1) > tiny) {
    roots.push_back(-c0 / c1);
  }
  for (double &x : roots)
    for (int32_t step = 0; step < 2; ++step) {
      const double f = ((c3 * x + c2) * x + c1) * x + c0, g = (3 * c3 * x + 2 * c2) * x + c1;
      if (g != 0.0 && std::isfinite(f / g)) x -= f / g;
    }
  return roots;
}

std::vector<ModelMap> fitSevenPoints(const std::vector<double> &X, const std::vector<double> &Y) {
  std::vector<ModelMap> out;
  const int32_t k = kEpipolarFreedom;
  if (X.size() != static_cast<size_t>(2 * k) || Y.size() != X.size()) return out;
  std::vector<double> AtA;
  double TX[9], TY[9];
  if (!normalisedSystem(X, Y, k, AtA, TX, TY)) return out;
  std::vector<double> lambda, V;
  symmetricEigen(AtA, 9, lambda, V);
  // The two least eigenvalues' vectors span the pencil (the first among
  // equals, so the choice is fixed).
  int32_t first = 0;
  for (int32_t i = 1; i < 9; ++i)
    if (lambda[i] < lambda[first]) first = i;
  int32_t second = first == 0 ? 1 : 0;
  for (int32_t i = 0; i < 9; ++i)
    if (i != first && lambda[i] < lambda[second]) second = i;
  double F1[9], F2[9];
  for (int32_t i = 0; i < 9; ++i) {
    F1[i] = V[i * 9 + first];
    F2[i] = V[i * 9 + second];
  }
  // det(a F1 + (1 - a) F2) at a = 0, 1, -1, 2 gives the cubic's coefficients.
  auto detAt = [&](double a) {
    double M[9];
    for (int32_t i = 0; i < 9; ++i) M[i] = a * F1[i] + (1 - a) * F2[i];
    return det3(M);
  };
  const double f0 = detAt(0.0), f1 = detAt(1.0), fm = detAt(-1.0), f2 = detAt(2.0);
  const double c0 = f0, c2 = (f1 + fm) / 2 - f0, odd = (f1 - fm) / 2;
  const double c3 = (f2 - c0 - 4 * c2 - 2 * odd) / 6, c1 = odd - c3;
  for (double a : realCubicRoots(c3, c2, c1, c0)) {
    if (!std::isfinite(a)) continue;
    double M[9], T[9];
    for (int32_t i = 0; i < 9; ++i) M[i] = a * F1[i] + (1 - a) * F2[i];
    if (!fundamentalThrough(TY, M, TX, T)) continue;
    ModelMap F;
    F.dims = 2;
    F.T.assign(T, T + 9);
    F.ok = true;
    out.push_back(std::move(F));
  }
  return out;
}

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
  std::vector<double> out(k);
  for (int32_t i = 0; i < k; ++i) {
    double l[3];
    lineOf(F, &X[2 * i], l);
    out[i] = distanceFromLine(l, &Y[2 * i]);
  }
  return out;
}

std::vector<double> lineWeights(const PointRows &P, const PointRows &Q, const ModelMap &F, const Matching &x) {
  const int32_t N1 = P.count, N2 = Q.count;
  std::vector<double> w(static_cast<size_t>(N1) * N2, 0.0);
  if (!F.ok || P.dims != 2 || x.empty()) return w;
  std::vector<double> X, Y;
  gather(P, Q, x, X, Y);
  const double m = std::max(medianOf(epipolarDistances(F, X, Y, static_cast<int32_t>(x.size()))),
                            kLineFloor * boxDiagonal(Q));
  if (!std::isfinite(m)) return w;
  for (int32_t i = 0; i < N1; ++i) {
    double l[3];
    lineOf(F, P.row(i), l);
    for (int32_t j = 0; j < N2; ++j) {
      const double t = distanceFromLine(l, Q.row(j));
      if (t <= kLineBand * m) {
        const double z = t / (kLineSpread * m);
        w[static_cast<size_t>(i) * N2 + j] = std::exp(-z * z / 2);
      }
    }
  }
  return w;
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
  const int32_t K = static_cast<int32_t>(x.size()), N1 = P.count, N2 = Q.count, m = kEpipolarFreedom;
  if (P.dims != 2 || K < kLeastEpipolarMatches || N1 <= m || N2 <= m) return r;
  std::vector<double> X, Y;
  gather(P, Q, x, X, Y);
  const double area = boxVolume(Q), diagonal = boxDiagonal(Q);
  const double choices = std::lgamma(N2 + 1.0) - std::lgamma(N2 - m + 1.0) + std::log(double(N1)) + extra;
  LineCount best;
  ModelMap bestF;
  std::vector<double> bestE;  // the distances of the matches under bestF
  auto tryMatrix = [&](ModelMap F) {
    if (!F.ok) return;
    std::vector<double> e = epipolarDistances(F, X, Y, K);
    const LineCount c = countLines(e, N1, choices, area, diagonal, best.logNfa);
    if (c.logNfa < best.logNfa) {
      best = c;
      bestF = std::move(F);
      bestE = std::move(e);
    }
  };
  tryMatrix(fitEpipolar(X, Y, K));
  Draws draws{0x5EEDULL + static_cast<uint64_t>(K)};
  std::vector<int32_t> order(K);
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> Xs(2 * m), Ys(2 * m);
  for (int32_t draw = 0; draw < kEpipolarDraws; ++draw) {
    draws.sample(order, m);
    for (int32_t i = 0; i < m; ++i)
      for (int32_t c = 0; c < 2; ++c) {
        Xs[2 * i + c] = X[2 * order[i] + c];
        Ys[2 * i + c] = Y[2 * order[i] + c];
      }
    for (ModelMap &F : fitSevenPoints(Xs, Ys)) tryMatrix(std::move(F));
  }
  if (!bestF.ok) return r;
  // The linear fit on the matches the best matrix keeps.
  {
    std::vector<double> Xk, Yk;
    for (int32_t i = 0; i < K; ++i)
      if (bestE[i] <= best.cut) {
        Xk.insert(Xk.end(), {X[2 * i], X[2 * i + 1]});
        Yk.insert(Yk.end(), {Y[2 * i], Y[2 * i + 1]});
      }
    tryMatrix(fitOnce(Xk, Yk, static_cast<int32_t>(Xk.size() / 2)));
  }
  if (!std::isfinite(best.logNfa)) return r;
  r.logNfa = best.logNfa;
  for (int32_t i = 0; i < K; ++i)
    if (bestE[i] <= best.cut) r.x.push_back(x[i]);
  r.map = std::move(bestF);
  return r;
}

double epipolarLevel(double level, size_t matches, int32_t N1, int32_t N2) {
  if (meanSetSize(N1, N2) <= kCalibratedSetSize) return level;
  const double charged = std::max(0.0, static_cast<double>(matches) - kUnchargedLineMatches);
  return level - kLineMatchCharge * charged;
}

double searchedLineLevel(double level, size_t matches, int32_t N1, int32_t N2) {
  const double charged = std::max(0.0, static_cast<double>(matches) - kUnchargedSearchedMatches);
  const double choice = std::log(std::max(1.0, meanSetSize(N1, N2) / kCalibratedSetSize));
  return epipolarLevel(level, matches, N1, N2) - (kSearchedLineCharge + choice) * charged;
}

Matching pairedAlongLines(const PointRows &P, const PointRows &Q, const Matching &core, const Matching &proposed) {
  const int32_t N1 = P.count, N2 = Q.count;
  if (P.dims != 2) return core;
  std::vector<char> usedP(N1, 0), usedQ(N2, 0);
  for (int32_t c : core) usedP[c / N2] = usedQ[c % N2] = 1;
  std::vector<int32_t> extra;
  for (int32_t c : proposed)
    if (!usedP[c / N2] && !usedQ[c % N2]) extra.push_back(c);
  if (extra.empty() || extra.size() > static_cast<size_t>(kMostJoinedPairs)) return core;
  // core is a matching: each of its matches takes one point of each set.
  const int32_t np = N1 - static_cast<int32_t>(core.size()), nq = N2 - static_cast<int32_t>(core.size());
  // Each extra pair's distance from its line under the geometry of the
  // core and the other extra pairs kept, fitted without it (a pair does
  // not bend the lines towards itself, and a core on one plane, which
  // fixes no lines, is completed by the pairs of another); the pair
  // farthest from its line leaves while the pairs kept are more than
  // chance would put that near their lines.  Were the free points of Q
  // spread uniformly over Q's box, a free point of P would find one within
  // t of its line with chance p(t) = min(1, n_Q 2 t D / A), and k of the
  // n_P within t with the binomial tail.
  std::vector<double> Xc, Yc;
  gather(P, Q, core, Xc, Yc);
  const double area = boxVolume(Q), diagonal = boxDiagonal(Q);
  std::vector<int32_t> kept = extra;
  while (!kept.empty()) {
    const int32_t E = static_cast<int32_t>(kept.size());
    std::vector<double> Xe, Ye;
    gather(P, Q, kept, Xe, Ye);
    int32_t farthest = 0;
    double most = -1.0;
    for (int32_t a = 0; a < E; ++a) {
      std::vector<double> X = Xc, Y = Yc;
      for (int32_t b = 0; b < E; ++b)
        if (b != a) {
          X.insert(X.end(), {Xe[2 * b], Xe[2 * b + 1]});
          Y.insert(Y.end(), {Ye[2 * b], Ye[2 * b + 1]});
        }
      const ModelMap F = fitOnce(X, Y, static_cast<int32_t>(X.size() / 2));
      const std::vector<double> p(Xe.begin() + 2 * a, Xe.begin() + 2 * a + 2);
      const std::vector<double> q(Ye.begin() + 2 * a, Ye.begin() + 2 * a + 2);
      const double e = F.ok ? epipolarDistances(F, p, q, 1)[0] : std::numeric_limits<double>::infinity();
      if (!(e <= most)) {
        most = e;
        farthest = a;
      }
    }
    const double chance = std::min(1.0, nq * 2 * most * diagonal / area);
    if (std::isfinite(most) &&
        std::log(static_cast<double>(np)) + logBinomialTail(np, chance, E) < std::log(kFreePairRate))
      break;
    kept.erase(kept.begin() + farthest);
  }
  Matching out = core;
  out.insert(out.end(), kept.begin(), kept.end());
  std::sort(out.begin(), out.end());
  return out;
}

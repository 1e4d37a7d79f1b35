// The wide starts: the dense kernels against their formulas, the walk and
// the ascent on a copy, and the coarse-to-fine search on a stretched copy
// that the narrow pipeline's width does not cover.
#include "point_matching/wide_starts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

PointRows randomRows(std::mt19937 &gen, int k) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  PointRows R;
  R.dims = 2;
  R.count = k;
  R.x.resize(2 * k);
  for (double &v : R.x) v = u(gen);
  return R;
}

double dist(const PointRows &X, int a, int b) {
  return std::hypot(X.row(a)[0] - X.row(b)[0], X.row(a)[1] - X.row(b)[1]);
}

TEST(WideStarts, KernelsFollowTheirFormulas) {
  std::mt19937 gen(1);
  const PointRows P = randomRows(gen, 5), Q = randomRows(gen, 4);
  const int N2 = 4, n = 20;
  const double scale = 1.3;
  std::vector<double> node(n);
  for (int a = 0; a < n; ++a) node[a] = 0.01 * a;
  for (const WideRung rung : kWideRungs) {
    const std::vector<double> K = wideKernel(P, Q, scale, rung, &node);
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        const int i = a / N2, j = a % N2, k = b / N2, l = b % N2;
        double want;
        if (a == b) {
          want = 0.5 * (4 - 1) * node[a];
        } else if (i == k || j == l) {
          want = 0.0;
        } else {
          const double A = dist(P, i, k), B = dist(Q, j, l) / scale;
          want = rung.kind == WideKind::plain
                     ? std::exp(-(A - B) * (A - B) / (rung.width * rung.width))
                     : std::exp(-std::pow(std::fabs(A - B) / (A + B), 2) / (2 * rung.width * rung.width));
        }
        EXPECT_NEAR(K[a * n + b], want, 1e-15) << a << " " << b;
      }
  }
  // Without node terms the diagonal is 0 and the matrix symmetric.
  const std::vector<double> K = wideKernel(P, Q, scale, kWideRungs[1], nullptr);
  for (int a = 0; a < n; ++a) {
    EXPECT_EQ(K[a * n + a], 0.0);
    for (int b = 0; b < n; ++b) EXPECT_EQ(K[a * n + b], K[b * n + a]);
  }
}

TEST(WideStarts, WalkAndAscentFindAPermutedCopy) {
  std::mt19937 gen(2);
  const int N = 12;
  const PointRows P = randomRows(gen, N);
  std::vector<int> perm(N);
  for (int k = 0; k < N; ++k) perm[k] = (5 * k + 3) % N;  // P row k is Q row perm[k]
  PointRows Q = P;
  for (int k = 0; k < N; ++k) {
    Q.x[2 * perm[k]] = 2 * P.row(k)[0] + 1;
    Q.x[2 * perm[k] + 1] = 2 * P.row(k)[1];
  }
  const std::vector<double> K = wideKernel(P, Q, 2.0, kWideRungs[2], nullptr);
  Matching truth;
  for (int k = 0; k < N; ++k) truth.push_back(k * N + perm[k]);
  const std::vector<double> w = reweightedWalk(K, N, N);
  for (int k = 0; k < N; ++k) {
    // Each row's heaviest candidate is its true partner.
    double best = -1;
    int at = -1;
    for (int j = 0; j < N; ++j)
      if (w[k * N + j] > best) {
        best = w[k * N + j];
        at = j;
      }
    EXPECT_EQ(at, perm[k]) << "row " << k;
  }
  EXPECT_EQ(projectedAscent(K, N, N, w), truth);
  EXPECT_EQ(projectedAscent(K, N, N, std::vector<double>(N * N, 1.0 / N)), truth);
}

TEST(WideStarts, AscentOnASupportIsTheAscentOnTheKernelWithTheRestZeroed) {
  // The literal reference: the whole kernel with every row and column off
  // the support set to 0, multiplied in full.  Random sets, supports and
  // starts (some with weight off the support); the matchings agree exactly,
  // and so does the kernel built on the support alone.
  std::mt19937 gen(7);
  for (int trial = 0; trial < 20; ++trial) {
    const int N1 = 6 + trial % 5, N2 = 7 + trial % 4, n = N1 * N2;
    const PointRows P = randomRows(gen, N1), Q = randomRows(gen, N2);
    const std::vector<double> K = wideKernel(P, Q, 1.1, kAllowedRung, nullptr);
    std::bernoulli_distribution keep(0.15 + 0.03 * (trial % 10));
    Support S;
    S.in.assign(n, 0);
    for (int a = 0; a < n; ++a)
      if (keep(gen)) {
        S.at.push_back(a);
        S.in[a] = 1;
      }
    std::vector<double> Z = K;
    for (int a = 0; a < n; ++a)
      if (!S.in[a])
        for (int b = 0; b < n; ++b) Z[a * n + b] = Z[b * n + a] = 0.0;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x(n);
    for (int a = 0; a < n; ++a) x[a] = S.in[a] || trial % 2 ? u(gen) : 0.0;
    EXPECT_EQ(projectedAscent(K, N1, N2, x, InterruptPoll::never(), &S), projectedAscent(Z, N1, N2, x))
        << "trial " << trial;
    // The kernel built on the support alone is the zeroed one off the
    // diagonal (whose weights come from the node term, absent here).
    EXPECT_EQ(wideKernel(P, Q, 1.1, kAllowedRung, nullptr, &S), Z) << "trial " << trial;
  }
}

TEST(WideStarts, CoarseToFineFindsAStretchedCopy) {
  // 25 points and a copy sheared and stretched by 1.3 along one axis and 0.9
  // along the other, with noise, shuffled, plus 5 outliers: distances change
  // by tenths, far beyond a narrow width, yet one wide matching gets most right.
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0.0, 0.005);
  const PointRows P = randomRows(gen, 25);
  PointRows Q = randomRows(gen, 30);
  std::vector<int> perm(30);
  for (int k = 0; k < 30; ++k) perm[k] = (7 * k + 4) % 30;
  for (int k = 0; k < 25; ++k) {
    Q.x[2 * perm[k]] = 1.3 * P.row(k)[0] + 0.2 * P.row(k)[1] + noise(gen);
    Q.x[2 * perm[k] + 1] = 0.9 * P.row(k)[1] + noise(gen);
  }
  const WideMatchings wide = wideMatchings(P, Q, nullptr);
  ASSERT_EQ(wide.found.size(), wide.names.size());
  int most = 0;
  for (const Matching &x : wide.found) {
    int right = 0;
    for (int32_t c : x) right += perm[c / 30] == c % 30;
    most = std::max(most, right);
  }
  EXPECT_GE(most, 20);
  EXPECT_EQ(wide.names.front().rfind("wide plain 0.60", 0), 0u);
}

}  // namespace

// The acceptance count: the binomial tail against a direct sum, worked
// counts, and its false-match rate on unrelated sets of every size class
// under a search of many similarity hypotheses.
#include "point_matching/false_alarms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// P(Bin(n, p) >= j) summed term by term in plain doubles.
double directTail(int n, double p, int j) {
  double sum = 0.0;
  for (int i = j; i <= n; ++i) {
    double c = 1.0;
    for (int r = 1; r <= i; ++r) {
      c = c * (n - i + r) / r;
    }
    sum += c * std::pow(p, i) * std::pow(1.0 - p, n - i);
  }
  return sum;
}

TEST(FalseAlarms, BinomialTailAgreesWithTheDirectSum) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 500; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 40);
    const int j = static_cast<int>(gen() % (n + 1));
    const double p = std::pow(unit(gen), 3.0);
    const double direct = directTail(n, p, j);
    if (direct < 1e-250) {
      continue;
    }
    EXPECT_NEAR(logBinomialTail(n, p, j), std::log(direct), 1e-10) << n << " " << p << " " << j;
  }
  EXPECT_NEAR(logBinomialTail(1, 0.25, 1), std::log(0.25), 1e-15);
  EXPECT_NEAR(logBinomialTail(2, 0.25, 1), std::log(1 - 0.75 * 0.75), 1e-15);
  EXPECT_EQ(logBinomialTail(5, 0.3, 0), 0.0);
  EXPECT_EQ(logBinomialTail(5, 1.0, 5), 0.0);
  // Far below the smallest double the log stays finite: the tail of
  // Bin(1000, 1e-3) at 900 is its first term C(1000, 900) 1e-2700 0.999^100
  // times 1 + 100 / 901 x 1e-3 / 0.999 + (terms below 1e-8).
  const double lead = std::lgamma(1001.0) - std::lgamma(901.0) - std::lgamma(101.0) + 900 * std::log(1e-3) +
                      100 * std::log1p(-1e-3);
  EXPECT_NEAR(logBinomialTail(1000, 1e-3, 900), lead + std::log1p(100.0 / 901 * 1e-3 / 0.999), 1e-7);
}

TEST(FalseAlarms, WorkedCounts) {
  // Too few matches for the model: no count.
  EXPECT_TRUE(std::isinf(countFalseAlarms({0.0, 0.1}, 3, 500, 1.0, 2, 2, 0.0).logCount));
  // Three points of P against 500 under a similarity: the two of the basis
  // and one more within t; p = 500 pi t^2, choices 500 x 499, 3 values of k.
  const double t = 1e-3;
  const FalseAlarms f = countFalseAlarms({t, 0.0, 0.0}, 3, 500, 1.0, 2, 2, 0.0);
  EXPECT_EQ(f.kept, 3);
  EXPECT_NEAR(f.logCount, std::log(500.0 * 499.0 * 3.0 * 500.0 * M_PI * t * t), 1e-9);
  // The count is least where adding a far match stops paying.
  const FalseAlarms g = countFalseAlarms({0.001, 0.002, 0.001, 0.003, 0.002, 0.4}, 6, 30, 1.0, 2, 2, 0.0);
  EXPECT_EQ(g.kept, 5);
  EXPECT_DOUBLE_EQ(g.cut, 0.003);
  // In space the ball is a sphere.
  EXPECT_NEAR(ballVolume(3, 2.0), 32.0 / 3.0 * M_PI, 1e-12);
}

struct Points {
  std::vector<double> x, y;
};

Points uniformPoints(std::mt19937 &gen, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Points s;
  for (int i = 0; i < n; ++i) {
    s.x.push_back(unit(gen));
    s.y.push_back(unit(gen));
  }
  return s;
}

// The least count over hypotheses: P's first two points sent to two
// distinct points of Q fix a similarity; the other points of P are paired
// one to one with the points of Q left, the nearest pair of where the
// similarity puts a point of P and a point of Q first (as a placement by
// assignment pairs them, one to one).
double leastCount(const Points &P, const Points &Q, std::mt19937 &gen, int hypotheses, bool includeTruth) {
  const int N1 = static_cast<int>(P.x.size());
  const int N2 = static_cast<int>(Q.x.size());
  const double volume = (*std::max_element(Q.x.begin(), Q.x.end()) - *std::min_element(Q.x.begin(), Q.x.end())) *
                        (*std::max_element(Q.y.begin(), Q.y.end()) - *std::min_element(Q.y.begin(), Q.y.end()));
  double least = std::numeric_limits<double>::infinity();
  std::vector<double> resid(N1);
  for (int h = 0; h < hypotheses; ++h) {
    int a = static_cast<int>(gen() % N2);
    int b = static_cast<int>(gen() % (N2 - 1));
    if (includeTruth && h == 0) {
      a = 0;
      b = 1;
    } else if (b >= a) {
      ++b;
    }
    // The similarity z -> s z + c in complex numbers with P0 -> Qa, P1 -> Qb.
    const double px = P.x[1] - P.x[0], py = P.y[1] - P.y[0];
    const double qx = Q.x[b] - Q.x[a], qy = Q.y[b] - Q.y[a];
    const double den = px * px + py * py;
    const double sr = (qx * px + qy * py) / den, si = (qy * px - qx * py) / den;
    resid.assign(2, 0.0);
    std::vector<double> D2((N1 - 2) * N2);
    for (int i = 2; i < N1; ++i) {
      const double dx = P.x[i] - P.x[0], dy = P.y[i] - P.y[0];
      const double zx = Q.x[a] + sr * dx - si * dy, zy = Q.y[a] + sr * dy + si * dx;
      for (int j = 0; j < N2; ++j) {
        const double ex = Q.x[j] - zx, ey = Q.y[j] - zy;
        D2[(i - 2) * N2 + j] = (j == a || j == b) ? std::numeric_limits<double>::infinity() : ex * ex + ey * ey;
      }
    }
    std::vector<char> rowUsed(N1 - 2, 0), colUsed(N2, 0);
    for (int pick = 0; pick < std::min(N1 - 2, N2 - 2); ++pick) {
      int bi = -1, bj = -1;
      double best = std::numeric_limits<double>::infinity();
      for (int i = 0; i < N1 - 2; ++i) {
        if (rowUsed[i]) continue;
        for (int j = 0; j < N2; ++j) {
          if (!colUsed[j] && D2[i * N2 + j] < best) {
            best = D2[i * N2 + j];
            bi = i;
            bj = j;
          }
        }
      }
      if (bi < 0) break;
      rowUsed[bi] = 1;
      colUsed[bj] = 1;
      resid.push_back(std::sqrt(best));
    }
    least = std::min(least, countFalseAlarms(resid, N1, N2, volume, 2, 2, 0.0).logCount);
  }
  return least;
}

TEST(FalseAlarms, UnrelatedSetsPassAtMostAtTheRateInEverySizeClass) {
  // 1,000 unrelated pairs per size class, each searched over 200
  // similarity hypotheses; a pass is a false match.
  const int sizes[][2] = {{3, 500}, {4, 500}, {6, 500}, {10, 500}, {3, 30}, {10, 30}, {30, 30}, {20, 30}};
  for (const auto &size : sizes) {
    std::mt19937 gen(1000 + 31 * size[0] + size[1]);
    int passed = 0;
    for (int trial = 0; trial < 1000; ++trial) {
      const Points P = uniformPoints(gen, size[0]);
      const Points Q = uniformPoints(gen, size[1]);
      passed += leastCount(P, Q, gen, 200, false) < std::log(kFalseMatchRate);
    }
    EXPECT_LE(passed, 1) << size[0] << " vs " << size[1];
  }
}

TEST(FalseAlarms, RelatedSetsPass) {
  // P's 10 points turned, scaled and slightly moved among 490 others in Q:
  // the true hypothesis is far below the rate.
  std::mt19937 gen(5);
  std::normal_distribution<double> noise(0.0, 1e-3);
  const Points P = uniformPoints(gen, 10);
  Points Q = uniformPoints(gen, 500);
  for (int i = 0; i < 10; ++i) {
    Q.x[i] = 0.2 + 0.6 * (0.8 * P.x[i] - 0.6 * P.y[i]) + noise(gen);
    Q.y[i] = 0.5 + 0.6 * (0.6 * P.x[i] + 0.8 * P.y[i]) + noise(gen);
  }
  EXPECT_LT(leastCount(P, Q, gen, 1, true), std::log(kFalseMatchRate));
}

}  // namespace

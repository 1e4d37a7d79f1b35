// The rating of a matching by its agreeing pairs of matches: the chance of
// agreement against a literal count over every couple of distances, the
// rating against its formula, related and unrelated matchings on either
// side of the level, and the pruning of wrong matches.
#include "point_matching/false_alarms.h"
#include "point_matching/pair_agreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

PointRows randomRows(std::mt19937 &gen, int n, int d) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  PointRows R;
  R.count = n;
  R.dims = d;
  R.x.resize(static_cast<size_t>(n) * d);
  for (double &v : R.x) v = u(gen);
  return R;
}

double distance(const PointRows &X, int a, int b) {
  double s = 0.0;
  for (int c = 0; c < X.dims; ++c) {
    const double t = X.row(a)[c] - X.row(b)[c];
    s += t * t;
  }
  return std::sqrt(s);
}

bool agreesLiterally(double p, double q) { return std::fabs(p - q) / (p + q) < kPairAgreement; }

// Every couple (P pair, Q pair) tested one by one.
double literalChance(const PointRows &P, const PointRows &Q, double s) {
  double agreeing = 0.0, all = 0.0;
  for (int i = 0; i < P.count; ++i)
    for (int k = i + 1; k < P.count; ++k)
      for (int j = 0; j < Q.count; ++j)
        for (int l = j + 1; l < Q.count; ++l) {
          all += 1.0;
          if (agreesLiterally(distance(P, i, k), distance(Q, j, l) / s)) agreeing += 1.0;
        }
  return all > 0.0 ? agreeing / all : 0.0;
}

// Q = 1.3 R P + shift (a similarity) and the true matching i -> i.
struct Related {
  PointRows P, Q;
  Matching truth;
};
Related similarPair(std::mt19937 &gen, int n) {
  Related r;
  r.P = randomRows(gen, n, 2);
  r.Q = r.P;
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (int i = 0; i < n; ++i) {
    const double x = r.P.row(i)[0], y = r.P.row(i)[1];
    r.Q.x[2 * i] = 1.3 * (c * x - s * y) + 0.2;
    r.Q.x[2 * i + 1] = 1.3 * (s * x + c * y) - 0.1;
    r.truth.push_back(i * n + i);
  }
  return r;
}

TEST(PairAgreement, ChanceAgreesExactlyWithTheLiteralCount) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 40; ++trial) {
    const int n1 = 2 + static_cast<int>(gen() % 14), n2 = 2 + static_cast<int>(gen() % 14);
    PointRows P = randomRows(gen, n1, 2 + static_cast<int>(gen() % 2));
    PointRows Q = randomRows(gen, n2, P.dims);
    // Coinciding points give zero distances, which never agree.
    if (trial % 4 == 0) std::copy(P.row(0), P.row(0) + P.dims, P.x.begin() + P.dims);
    if (trial % 5 == 0) std::copy(Q.row(0), Q.row(0) + Q.dims, Q.x.begin() + Q.dims);
    const double s = std::exp(std::uniform_real_distribution<double>(-1.0, 1.0)(gen));
    EXPECT_EQ(agreementChance(P, Q, s), literalChance(P, Q, s)) << "trial " << trial;
  }
  PointRows one = randomRows(gen, 1, 2), some = randomRows(gen, 5, 2);
  EXPECT_EQ(agreementChance(one, some, 1.0), 0.0);
}

TEST(PairAgreement, RatingFollowsItsFormula) {
  std::mt19937 gen(5);
  Related r = similarPair(gen, 12);
  // Two wrong matches among ten true ones.
  Matching x(r.truth.begin(), r.truth.begin() + 10);
  x[3] = 3 * 12 + 11;
  x[7] = 7 * 12 + 10;
  const double s = pairScale(r.P, r.Q, x);
  int agreeing = 0;
  for (size_t a = 0; a < x.size(); ++a)
    for (size_t b = a + 1; b < x.size(); ++b)
      if (agreesLiterally(distance(r.P, x[a] / 12, x[b] / 12), distance(r.Q, x[a] % 12, x[b] % 12) / s)) ++agreeing;
  const double choices = std::lgamma(13.0) - std::lgamma(11.0) - std::lgamma(3.0) + std::lgamma(13.0) - std::lgamma(3.0);
  const double expected = choices + kPairTailShare * logBinomialTail(45, literalChance(r.P, r.Q, s), agreeing);
  EXPECT_NEAR(pairRating(r.P, r.Q, x), expected, 1e-9 * std::fabs(expected));
  EXPECT_NEAR(s, 1.3, 1e-12);
  EXPECT_EQ(pairRating(r.P, r.Q, Matching(x.begin(), x.begin() + kLeastPairMatches - 1)),
            std::numeric_limits<double>::infinity());
}

TEST(PairAgreement, RelatedMatchingsPassAndUnrelatedOnesDoNot) {
  std::mt19937 gen(3);
  for (int trial = 0; trial < 5; ++trial) {
    Related r = similarPair(gen, 30);
    EXPECT_LT(pairRating(r.P, r.Q, r.truth), kPairLevel);
    // Independent sets under an arbitrary matching.
    PointRows Q = randomRows(gen, 30, 2);
    EXPECT_GT(pairRating(r.P, Q, r.truth), kPairLevel);
  }
}

TEST(PairAgreement, PruningRemovesTheWrongMatchesOnly) {
  std::mt19937 gen(9);
  Related r = similarPair(gen, 24);
  Matching x(r.truth.begin(), r.truth.begin() + 20);
  // Points 20..22 of P paired with the wrong Q points.
  x.push_back(20 * 24 + 23);
  x.push_back(21 * 24 + 20);
  x.push_back(22 * 24 + 21);
  EXPECT_EQ(pruneByPairs(r.P, r.Q, x), Matching(r.truth.begin(), r.truth.begin() + 20));
  // A matching that is all true stays whole; one below the least size too.
  EXPECT_EQ(pruneByPairs(r.P, r.Q, r.truth), r.truth);
  const Matching few = {20 * 24 + 23, 21 * 24 + 20, 22 * 24 + 21, 0};
  EXPECT_EQ(pruneByPairs(r.P, r.Q, few), few);
}

}  // namespace

// The epipolar model: the fit on two pinhole pictures of points in space
// puts every match on its line, survives wrong matches, and the rating
// passes true matchings of such pictures while it rejects matchings of
// unrelated sets.
#include "point_matching/epipolar.h"
#include "point_matching/false_alarms.h"
#include "point_matching/wide_starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// n points in a unit ball seen by two pinhole cameras 4 units from its
// centre, the second turned by `turn` radians about the vertical axis:
// X and Y their pictures, row-major n x 2.
void twoPictures(std::mt19937 &gen, int n, double turn, std::vector<double> &X, std::vector<double> &Y) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  X.clear();
  Y.clear();
  for (int i = 0; i < n; ++i) {
    double w[3];
    do {
      for (double &c : w) c = u(gen);
    } while (w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > 1.0);
    for (int view = 0; view < 2; ++view) {
      const double a = view * turn, c = std::cos(a), s = std::sin(a);
      const double x = c * w[0] - s * w[1], depth = 4.0 + s * w[0] + c * w[1], z = w[2];
      std::vector<double> &out = view == 0 ? X : Y;
      out.push_back(x / depth);
      out.push_back(z / depth);
    }
  }
}

PointRows rowsOf(const std::vector<double> &X) {
  PointRows R;
  R.dims = 2;
  R.count = static_cast<int32_t>(X.size() / 2);
  R.x = X;
  return R;
}

double determinant(const std::vector<double> &F) {
  return F[0] * (F[4] * F[8] - F[5] * F[7]) - F[1] * (F[3] * F[8] - F[5] * F[6]) + F[2] * (F[3] * F[7] - F[4] * F[6]);
}

TEST(Epipolar, FitPutsEveryMatchOfTwoPicturesOnItsLine) {
  std::mt19937 gen(2);
  for (double turn : {0.2, 0.6, 1.2}) {
    std::vector<double> X, Y;
    twoPictures(gen, 30, turn, X, Y);
    const ModelMap F = fitEpipolar(X, Y, 30);
    ASSERT_TRUE(F.ok);
    double norm = 0.0;
    for (double f : F.T) norm += f * f;
    EXPECT_NEAR(norm, 1.0, 1e-12);
    EXPECT_NEAR(determinant(F.T), 0.0, 1e-12);
    for (double e : epipolarDistances(F, X, Y, 30)) EXPECT_LT(e, 1e-9) << "turn " << turn;
  }
}

TEST(Epipolar, RefitsSetWrongMatchesApart) {
  std::mt19937 gen(4);
  std::vector<double> X, Y;
  twoPictures(gen, 40, 0.5, X, Y);
  // Matches 0..3 take the Q points of others.
  for (int i = 0; i < 4; ++i) {
    Y[2 * i] = Y[2 * (20 + i)] + 0.05;
    Y[2 * i + 1] = Y[2 * (20 + i) + 1] - 0.04;
  }
  const ModelMap F = fitEpipolar(X, Y, 40);
  ASSERT_TRUE(F.ok);
  const std::vector<double> e = epipolarDistances(F, X, Y, 40);
  double worstTrue = 0.0, bestWrong = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 40; ++i) {
    if (i < 4) bestWrong = std::min(bestWrong, e[i]);
    else worstTrue = std::max(worstTrue, e[i]);
  }
  EXPECT_GT(bestWrong, 10 * worstTrue);
}

TEST(Epipolar, DegenerateFitsReportNoModel) {
  const std::vector<double> same(20, 0.5);
  EXPECT_FALSE(fitEpipolar(same, same, 10).ok);
  std::mt19937 gen(1);
  std::vector<double> X, Y;
  twoPictures(gen, 7, 0.4, X, Y);
  EXPECT_FALSE(fitEpipolar(X, Y, 7).ok);
}

TEST(Epipolar, RatingPassesTruePicturesAndRejectsUnrelatedSets) {
  std::mt19937 gen(6);
  std::uniform_real_distribution<double> u(-0.25, 0.25);
  const double level = std::log(kFalseMatchRate);
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<double> X, Y;
    twoPictures(gen, 30, 0.3 + 0.2 * trial, X, Y);
    for (double &y : Y) y += 1e-4 * u(gen);
    Matching truth;
    for (int i = 0; i < 30; ++i) truth.push_back(i * 30 + i);
    const RatedMatching r = rateEpipolar(rowsOf(X), rowsOf(Y), truth, 0.0, "truth");
    EXPECT_LT(r.logNfa, level) << "turn " << 0.3 + 0.2 * trial;
    EXPECT_EQ(r.model, PositionModel::epipolar);
    EXPECT_GE(r.x.size(), 28u);
    // Q drawn independently of P over the same box.
    std::vector<double> Z(Y.size());
    for (double &z : Z) z = u(gen);
    EXPECT_GT(rateEpipolar(rowsOf(X), rowsOf(Z), truth, 0.0, "unrelated").logNfa, level);
  }
  std::vector<double> X, Y;
  twoPictures(gen, 30, 0.4, X, Y);
  const Matching few = {0, 31, 62, 93, 124, 155, 186, 217, 248};
  EXPECT_EQ(rateEpipolar(rowsOf(X), rowsOf(Y), few, 0.0, "").logNfa, std::numeric_limits<double>::infinity());
}

TEST(Epipolar, CubicRootsAreRealRootsOnly) {
  struct Case {
    double c[4];                  // c3, c2, c1, c0
    std::vector<double> roots;    // the real roots, ascending
  };
  const std::vector<Case> cases = {
      {{1, -6, 11, -6}, {1, 2, 3}},          // three real
      {{2, 0, 2, -4}, {1}},                  // one real, two complex
      {{1, -3, 3, -1}, {1}},                 // a triple root
      {{-1, 0, 0, 8}, {2}},                  // leading negative
      {{0, 1, -5, 6}, {2, 3}},               // a quadratic
      {{1e-20, 1, 0, 1}, {}},                // nearly a quadratic without real roots
      {{0, 0, 4, -2}, {0.5}},                // a line
      {{0, 0, 0, 0}, {}},
  };
  for (const Case &k : cases) {
    std::vector<double> r = realCubicRoots(k.c[0], k.c[1], k.c[2], k.c[3]);
    std::sort(r.begin(), r.end());
    // A triple root may come back more than once: compare distinct values.
    r.erase(std::unique(r.begin(), r.end(), [](double a, double b) { return std::fabs(a - b) < 1e-5; }), r.end());
    ASSERT_EQ(r.size(), k.roots.size()) << k.c[0] << " " << k.c[1] << " " << k.c[2] << " " << k.c[3];
    for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], k.roots[i], 1e-5);
  }
}

TEST(Epipolar, SevenPointsFixTheGeometryOfTwoPictures) {
  std::mt19937 gen(8);
  for (double turn : {0.2, 0.7}) {
    std::vector<double> X, Y;
    twoPictures(gen, 30, turn, X, Y);
    const std::vector<double> X7(X.begin(), X.begin() + 14), Y7(Y.begin(), Y.begin() + 14);
    const std::vector<ModelMap> Fs = fitSevenPoints(X7, Y7);
    ASSERT_GE(Fs.size(), 1u);
    ASSERT_LE(Fs.size(), 3u);
    double bestOthers = std::numeric_limits<double>::infinity();
    for (const ModelMap &F : Fs) {
      double norm = 0.0;
      for (double f : F.T) norm += f * f;
      EXPECT_NEAR(norm, 1.0, 1e-12);
      EXPECT_NEAR(determinant(F.T), 0.0, 1e-9);
      for (double e : epipolarDistances(F, X7, Y7, 7)) EXPECT_LT(e, 1e-8);
      double worst = 0.0;
      for (double e : epipolarDistances(F, X, Y, 30)) worst = std::max(worst, e);
      bestOthers = std::min(bestOthers, worst);
    }
    // One of them is the pictures' own: every other point lies on its line.
    EXPECT_LT(bestOthers, 1e-6) << "turn " << turn;
  }
  EXPECT_TRUE(fitSevenPoints(std::vector<double>(14, 0.5), std::vector<double>(14, 0.5)).empty());
  EXPECT_TRUE(fitSevenPoints(std::vector<double>(16, 0.5), std::vector<double>(16, 0.5)).empty());
}

TEST(Epipolar, SampledFitsRateTwentyMatchesWithWrongOnes) {
  // 20 points of two pictures, 4 of them paired with others' Q points:
  // the fit on all 20 is bent by the wrong ones, a sample of right ones is
  // not, so the rating passes and keeps exactly the right matches.
  std::mt19937 gen(12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double level = std::log(kFalseMatchRate);
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<double> X, Y;
    twoPictures(gen, 20, 0.5, X, Y);
    for (double &y : Y) y += 2e-4 * u(gen);
    Matching x;
    for (int i = 0; i < 20; ++i) x.push_back(i * 20 + (i < 4 ? (i + 1) % 4 : i));
    std::sort(x.begin(), x.end());
    const RatedMatching r = rateEpipolar(rowsOf(X), rowsOf(Y), x, 0.0, "");
    EXPECT_LT(r.logNfa, level) << "trial " << trial;
    Matching right;
    for (int i = 4; i < 20; ++i) right.push_back(i * 20 + i);
    EXPECT_EQ(r.x, right) << "trial " << trial;
    // The same rating again: the samples are drawn the same way.
    EXPECT_EQ(rateEpipolar(rowsOf(X), rowsOf(Y), x, 0.0, "").logNfa, r.logNfa);
  }
}

TEST(Epipolar, LinesAllowFewPartnersAndTheirPairsTellWhich) {
  // 30 points of two pictures; a matching with 6 of its 30 partners
  // exchanged in pairs of points whose lines run near each other's
  // partners.  The rating keeps the 24 right matches and its matrix; the
  // weights allow each point the few Q points near its line, weighted by
  // their distance; found again among those, the matching is the truth.
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> X, Y;
  twoPictures(gen, 30, 0.5, X, Y);
  for (double &y : Y) y += 2e-4 * u(gen);
  const PointRows P = rowsOf(X), Q = rowsOf(Y);
  Matching truth, x;
  for (int i = 0; i < 30; ++i) truth.push_back(i * 30 + i);
  const ModelMap F = fitEpipolar(X, Y, 30);
  ASSERT_TRUE(F.ok);
  // Each of points 0, 1, 2 exchanges its partner with the point whose Q
  // point lies nearest its line.
  std::vector<int> partner(30);
  for (int i = 0; i < 30; ++i) partner[i] = i;
  for (int i = 0; i < 3; ++i) {
    int nearest = -1;
    double least = std::numeric_limits<double>::infinity();
    for (int j = 3; j < 30; ++j) {
      const std::vector<double> p(X.begin() + 2 * i, X.begin() + 2 * i + 2), q(Y.begin() + 2 * j, Y.begin() + 2 * j + 2);
      const double t = epipolarDistances(F, p, q, 1)[0];
      if (partner[j] == j && t < least) {
        least = t;
        nearest = j;
      }
    }
    std::swap(partner[i], partner[nearest]);
  }
  for (int i = 0; i < 30; ++i) x.push_back(i * 30 + partner[i]);
  const RatedMatching r = rateEpipolar(P, Q, x, 0.0, "");
  ASSERT_EQ(r.x.size(), 24u);
  const std::vector<double> w = lineWeights(P, Q, r.map, r.x);
  std::vector<double> kept;
  for (int32_t c : r.x) {
    const std::vector<double> p(X.begin() + 2 * (c / 30), X.begin() + 2 * (c / 30) + 2);
    const std::vector<double> q(Y.begin() + 2 * (c % 30), Y.begin() + 2 * (c % 30) + 2);
    kept.push_back(epipolarDistances(r.map, p, q, 1)[0]);
  }
  std::sort(kept.begin(), kept.end());
  const double m = (kept[11] + kept[12]) / 2;
  int allowed = 0;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) {
      const std::vector<double> p(X.begin() + 2 * i, X.begin() + 2 * i + 2), q(Y.begin() + 2 * j, Y.begin() + 2 * j + 2);
      const double t = epipolarDistances(r.map, p, q, 1)[0], z = t / (kLineSpread * m);
      EXPECT_DOUBLE_EQ(w[i * 30 + j], t <= kLineBand * m ? std::exp(-z * z / 2) : 0.0) << i << " " << j;
      allowed += w[i * 30 + j] > 0.0;
    }
  EXPECT_GT(w[0], 0.0);
  EXPECT_LT(allowed, 4 * 30);
  const std::vector<Matching> again = rematchAllowed(P, Q, r.x, w);
  EXPECT_NE(std::find(again.begin(), again.end(), truth), again.end());
  for (const Matching &b : again)
    for (int32_t c : b) EXPECT_GT(w[c], 0.0);
}

TEST(Epipolar, PairsNearTheirLinesJoinACoreOnOnePlane) {
  // Two walls of a box seen by the cameras of twoPictures: 20 points on
  // one wall (a core on one plane, which fixes no lines), 6 on the other,
  // and 2 outliers in each picture.  The pairs of the other wall join the
  // core, as each lies on the line that the core and the other five
  // draw; outliers paired with each other do not, alone or among them.
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  const int nA = 20, nB = 6, nOut = 2, N = nA + nB + nOut;
  std::vector<double> X, Y;
  for (int i = 0; i < nA + nB; ++i) {
    const double w[3] = {i < nA ? u(gen) : 0.5, i < nA ? -0.5 : u(gen), u(gen)};
    for (int view = 0; view < 2; ++view) {
      const double a = view * 0.3, c = std::cos(a), s = std::sin(a);
      const double x = c * w[0] - s * w[1], depth = 4.0 + s * w[0] + c * w[1];
      std::vector<double> &out = view == 0 ? X : Y;
      out.push_back(x / depth + (view == 1 ? 1e-4 * u(gen) : 0.0));
      out.push_back(w[2] / depth + (view == 1 ? 1e-4 * u(gen) : 0.0));
    }
  }
  for (int k = 0; k < nOut; ++k)
    for (std::vector<double> *out : {&X, &Y}) {
      out->push_back(0.25 * u(gen));
      out->push_back(0.25 * u(gen));
    }
  const PointRows P = rowsOf(X), Q = rowsOf(Y);
  Matching core, wall, outliers;
  for (int i = 0; i < nA; ++i) core.push_back(i * N + i);
  for (int i = nA; i < nA + nB; ++i) wall.push_back(i * N + i);
  for (int k = 0; k < nOut; ++k) outliers.push_back((nA + nB + k) * N + nA + nB + (k + 1) % nOut);
  Matching proposed = core;
  proposed.insert(proposed.end(), wall.begin(), wall.end());
  Matching expected = proposed;
  proposed.insert(proposed.end(), outliers.begin(), outliers.end());
  std::sort(proposed.begin(), proposed.end());
  EXPECT_EQ(pairedAlongLines(P, Q, core, proposed), expected);
  Matching chance = core;
  chance.insert(chance.end(), outliers.begin(), outliers.end());
  std::sort(chance.begin(), chance.end());
  EXPECT_EQ(pairedAlongLines(P, Q, core, chance), core);
}

}  // namespace

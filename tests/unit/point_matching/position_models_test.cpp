// The position models: fits that recover known maps, the robust refit, the
// placement under a model, the local prediction of a warp and the rating of
// matchings (related sets pass, unrelated ones do not).
#include "point_matching/false_alarms.h"
#include "point_matching/position_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// T applied literally to the row points X (k x d), homogeneous division.
std::vector<double> mapLiterally(const std::vector<double> &T, const std::vector<double> &X, int d) {
  const int w = d + 1, k = static_cast<int>(X.size()) / d;
  std::vector<double> Y(X.size());
  for (int r = 0; r < k; ++r) {
    double y[4];
    for (int a = 0; a < w; ++a) {
      y[a] = T[a * w + d];
      for (int b = 0; b < d; ++b) y[a] += T[a * w + b] * X[r * d + b];
    }
    for (int a = 0; a < d; ++a) Y[r * d + a] = y[a] / y[d];
  }
  return Y;
}

std::vector<double> randomPoints(std::mt19937 &gen, int k, int d) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> X(static_cast<size_t>(k) * d);
  for (double &v : X) v = u(gen);
  return X;
}

PointRows rowsOf(const std::vector<double> &X, int d) {
  PointRows R;
  R.dims = d;
  R.count = static_cast<int32_t>(X.size()) / d;
  R.x = X;
  return R;
}

struct KnownMap {
  const char *name;
  int d;
  PositionModel model;
  std::vector<double> T;
};

// A reflection with scale 1.5 and a rotation of 0.4 rad in the plane; a
// 3-D rotation about an oblique axis with scale 0.7; a shear; a homography.
std::vector<KnownMap> knownMaps() {
  const double c = std::cos(0.4), s = std::sin(0.4);
  // Rotation by 0.9 rad about (1, 2, 2) / 3.
  const double n[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, t = 0.9, ct = std::cos(t), st = std::sin(t);
  std::vector<double> R3(9);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) R3[a * 3 + b] = (a == b ? ct : 0.0) + (1 - ct) * n[a] * n[b];
  R3[1] -= st * n[2]; R3[2] += st * n[1]; R3[3] += st * n[2];
  R3[5] -= st * n[0]; R3[6] -= st * n[1]; R3[7] += st * n[0];
  std::vector<double> S3 = {0.7 * R3[0], 0.7 * R3[1], 0.7 * R3[2], 0.3, 0.7 * R3[3], 0.7 * R3[4], 0.7 * R3[5], -1.0,
                            0.7 * R3[6], 0.7 * R3[7], 0.7 * R3[8], 2.0, 0, 0, 0, 1};
  return {
      {"planar reflection", 2, PositionModel::similarity, {1.5 * c, 1.5 * s, 2.0, 1.5 * s, -1.5 * c, -1.0, 0, 0, 1}},
      {"planar rotation", 2, PositionModel::similarity, {c, -s, 0.5, s, c, 0.25, 0, 0, 1}},
      {"spatial similarity", 3, PositionModel::similarity, S3},
      {"planar shear", 2, PositionModel::affine, {1.2, 0.7, -0.3, 0.1, 0.6, 0.9, 0, 0, 1}},
      {"spatial affine", 3, PositionModel::affine, {1.1, 0.2, 0.0, 0.5, -0.3, 0.9, 0.4, 0.0, 0.2, 0.1, 1.3, -2.0, 0, 0, 0, 1}},
      {"homography", 2, PositionModel::projective, {1.0, 0.2, 0.1, -0.1, 0.9, 0.3, 0.4, -0.3, 1.0}},
  };
}

TEST(PositionModels, FitsRecoverKnownMapsDespiteAWrongMatch) {
  std::mt19937 gen(7);
  for (const KnownMap &m : knownMaps()) {
    SCOPED_TRACE(m.name);
    const std::vector<double> X = randomPoints(gen, 20, m.d);
    std::vector<double> Y = mapLiterally(m.T, X, m.d);
    const ModelMap exact = fitModel(X, Y, 20, m.d, m.model);
    ASSERT_TRUE(exact.ok);
    for (size_t k = 0; k < m.T.size(); ++k) EXPECT_NEAR(exact.T[k], m.T[k], 1e-9) << "entry " << k;
    // One match far off: the refits on the matches within the cut drop it.
    Y[0] += 5.0;
    const ModelMap robust = fitModel(X, Y, 20, m.d, m.model);
    ASSERT_TRUE(robust.ok);
    for (size_t k = 0; k < m.T.size(); ++k) EXPECT_NEAR(robust.T[k], m.T[k], 1e-9) << "entry " << k;
  }
}

TEST(PositionModels, DegenerateFitsReportNoMap) {
  // Collinear points fix no affine map in the plane, too few fix no homography.
  const std::vector<double> X = {0, 0, 1, 1, 2, 2, 3, 3}, Y = {0, 1, 1, 2, 2, 3, 3, 4};
  EXPECT_FALSE(fitModel(X, Y, 4, 2, PositionModel::affine).ok);
  EXPECT_FALSE(fitModel({0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, 3, 2, PositionModel::projective).ok);
  EXPECT_FALSE(fitModel({1, 1, 1, 1}, {0, 0, 1, 1}, 2, 2, PositionModel::similarity).ok);
}

TEST(PositionModels, LocalResidualsVanishUnderAGlobalAffineMapAndFlagAWrongMatch) {
  std::mt19937 gen(3);
  const std::vector<double> X = randomPoints(gen, 30, 2);
  std::vector<double> Y = mapLiterally({1.2, 0.7, -0.3, 0.1, 0.6, 0.9, 0, 0, 1}, X, 2);
  Y[2 * 5] += 0.5;
  const std::vector<double> r = localResiduals(X, Y, 30, 2);
  EXPECT_GT(r[5], 0.3);
  int small = 0;
  for (int k = 0; k < 30; ++k) small += r[k] < 1e-9;
  EXPECT_GE(small, 20);  // those with match 5 among their neighbours miss
  const std::vector<double> few = localResiduals(X, Y, 7, 2);
  for (double v : few) EXPECT_TRUE(std::isinf(v));
}

// P: 40 points; Q: the first 30 under an affine map with small noise, then
// 15 outliers.  Candidate c = i * N2 + j.
struct AffineProblem {
  PointRows P, Q;
};
AffineProblem affineProblem(std::mt19937 &gen) {
  const std::vector<double> X = randomPoints(gen, 40, 2);
  std::vector<double> Y = mapLiterally({1.6, 0.9, 0.0, -0.2, 0.5, 0.0, 0, 0, 1}, std::vector<double>(X.begin(), X.begin() + 60), 2);
  std::normal_distribution<double> noise(0.0, 0.002);
  for (double &v : Y) v += noise(gen);
  const std::vector<double> out = randomPoints(gen, 15, 2);
  for (double v : out) Y.push_back(2.0 * v - 0.5);
  return {rowsOf(X, 2), rowsOf(Y, 2)};
}

TEST(PositionModels, PlacementUnderTheRightModelCompletesAPartialMatching) {
  std::mt19937 gen(11);
  const AffineProblem pr = affineProblem(gen);
  const int32_t N2 = pr.Q.count;
  Matching seed;
  for (int i = 0; i < 10; ++i) seed.push_back(i * N2 + i);
  const PlacedMatching affine = placeByModel(pr.P, pr.Q, seed, PositionModel::affine);
  ASSERT_TRUE(affine.map.ok);
  int right = 0;
  for (int32_t c : affine.x) right += c / N2 == c % N2;
  EXPECT_EQ(right, 30);
  EXPECT_LE(affine.x.size(), 31u);
  // Two matches fix no affine map.
  EXPECT_FALSE(placeByModel(pr.P, pr.Q, {0, N2 + 1, 2 * N2 + 2}, PositionModel::affine).map.ok);
}

TEST(PositionModels, RatingPassesARelatedMatchingAndPrefersTheRightModel) {
  std::mt19937 gen(5);
  const AffineProblem pr = affineProblem(gen);
  const int32_t N2 = pr.Q.count;
  Matching seed;
  for (int i = 0; i < 12; ++i) seed.push_back(i * N2 + i);
  const std::vector<RatedMatching> rated = rateMatching(pr.P, pr.Q, seed, std::log(4.0 * 2), "test");
  ASSERT_FALSE(rated.empty());
  const RatedMatching *affine = nullptr, *similarity = nullptr;
  for (const RatedMatching &r : rated) {
    if (r.model == PositionModel::affine) affine = &r;
    if (r.model == PositionModel::similarity) similarity = &r;
  }
  ASSERT_NE(affine, nullptr);
  EXPECT_LT(affine->logNfa, std::log(kFalseMatchRate));
  EXPECT_GE(affine->x.size(), 29u);
  if (similarity) {
    EXPECT_LT(similarity->x.size(), affine->x.size());
  }
}

TEST(PositionModels, FreePointsArePairedWhereChanceWouldHardlyPairThem) {
  // 30 points under an affine map, 28 of them matched; the partners of the
  // free points 3 and 7 lie off the map by off3 and off7; Q may hold
  // outliers spread over its box, which leave the free pairs likelier by
  // chance.  The map given, or none (the local prediction alone).  Two near
  // misses together are less likely by chance than either alone.
  struct Case {
    const char *name;
    double off3, off7;
    int outliers;
    bool withMap;
    std::vector<int> added;  // rows of P paired, each to its own partner
  };
  const std::vector<Case> cases = {
      {"both free points near their predictions", 0.01, 0.0, 0, true, {3, 7}},
      {"by the local prediction alone", 0.01, 0.0, 0, false, {3, 7}},
      {"two near misses, together beyond chance", 0.04, 0.04, 0, true, {3, 7}},
      {"one far off: as likely by chance", 0.2, 0.0, 0, true, {7}},
      {"outliers make the near miss likely by chance", 0.04, 0.0, 30, true, {7}},
  };
  const std::vector<double> T = {1.2, 0.7, -0.3, 0.1, 0.6, 0.9, 0, 0, 1};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(17);
    const std::vector<double> X = randomPoints(gen, 30, 2);
    std::vector<double> Y = mapLiterally(T, X, 2);
    Y[2 * 3] += c.off3;
    Y[2 * 7 + 1] += c.off7;
    for (int k = 0; k < c.outliers; ++k) {
      Y.push_back(-0.3 + 1.9 * std::uniform_real_distribution<double>(0.0, 1.0)(gen));
      Y.push_back(0.9 + 0.7 * std::uniform_real_distribution<double>(0.0, 1.0)(gen));
    }
    const PointRows P = rowsOf(X, 2), Q = rowsOf(Y, 2);
    const int32_t N2 = Q.count;
    Matching x;
    for (int i = 0; i < 30; ++i)
      if (i != 3 && i != 7) x.push_back(i * N2 + i);
    ModelMap map;
    if (c.withMap) map = fitModel(X, mapLiterally(T, X, 2), 30, 2, PositionModel::affine);
    Matching want = x;
    for (int i : c.added) want.push_back(i * N2 + i);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(pairFreePoints(P, Q, x, map), want);
  }
  // Pairs are each other's nearest, so no point of Q is paired twice: point
  // 3 of P moved next to point 7 predicts a point beside point 7's partner,
  // its own partner far away; point 7 alone is paired.
  std::mt19937 gen(19);
  std::vector<double> X = randomPoints(gen, 30, 2);
  X[2 * 3] = X[2 * 7] + 0.005;
  X[2 * 3 + 1] = X[2 * 7 + 1];
  std::vector<double> Y = mapLiterally(T, X, 2);
  Y[2 * 3] = Y[2 * 3 + 1] = 10.0;
  const PointRows P = rowsOf(X, 2), Q = rowsOf(Y, 2);
  const int32_t N2 = Q.count;
  Matching x;
  for (int i = 0; i < 30; ++i)
    if (i != 3 && i != 7) x.push_back(i * N2 + i);
  Matching want = x;
  want.push_back(7 * N2 + 7);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(pairFreePoints(P, Q, x, fitModel(X, Y, 30, 2, PositionModel::affine)), want);
}

TEST(PositionModels, UnrelatedSetsDoNotPassUnderAnyModel) {
  // Small sets against large ones and equal sizes, every model, from the
  // matchings a search might give (nearest-index pairings).
  std::mt19937 gen(2024);
  const int sizes[][2] = {{3, 500}, {6, 300}, {10, 200}, {30, 30}, {25, 60}};
  int rated = 0;
  for (const auto &s : sizes)
    for (int trial = 0; trial < 8; ++trial) {
      const PointRows P = rowsOf(randomPoints(gen, s[0], 2), 2), Q = rowsOf(randomPoints(gen, s[1], 2), 2);
      Matching x;
      for (int i = 0; i < std::min(s[0], s[1]); ++i) x.push_back(i * s[1] + i);
      for (const RatedMatching &r : rateMatching(P, Q, x, std::log(4.0 * 10), "test")) {
        ++rated;
        EXPECT_GE(r.logNfa, std::log(kFalseMatchRate)) << s[0] << " x " << s[1] << " " << modelName(r.model);
      }
    }
  EXPECT_GT(rated, 20);
}

}  // namespace

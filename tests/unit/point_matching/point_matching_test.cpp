// The point-matching engine's stages, each against a literal computation or
// a worked example, and the whole engine on seeded problems.
#include "point_matching/acceptance.h"
#include "point_matching/affinity.h"
#include "point_matching/improvement.h"
#include "point_matching/point_frame.h"
#include "point_matching/point_matching.h"
#include "point_matching/position_pass.h"
#include "point_matching/scale_search.h"
#include "point_matching/scale_width.h"
#include "point_matching/starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A seeded problem of the benchmark's kind: `inliers` points uniform in the
// unit square and a copy rotated by angle, scaled, shifted and disturbed by
// Gaussian noise (noise x the scale per coordinate), each set with
// `outliers` uniform points; Q's rows are shuffled.  truth[i] is the row of
// Q matching row i of P, -1 for an outlier.  Column-major N x 2 arrays.
struct Problem {
  std::vector<double> P, Q;
  int32_t N1 = 0, N2 = 0;
  std::vector<int32_t> truth;
};

// The draws run in a fixed order (all of P, the noise, Q's outliers, the shuffle), so moving or
// adding one changes each problem that follows from a seed. P's outliers are its rows from
// `inliers` on: they are drawn like the rest but get no copy in Q. The standard leaves the
// algorithms of the distributions and of std::shuffle open, so another standard library may build
// other points from the same seed.
Problem makeProblem(uint32_t seed, int32_t inliers, int32_t outliers, double noise, double scale,
                    double angle = 0.5) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, 1.0);
  Problem pr;
  pr.N1 = pr.N2 = inliers + outliers;
  std::vector<double> px(pr.N1), py(pr.N1), qx(pr.N2), qy(pr.N2);
  const double c = std::cos(angle), s = std::sin(angle);
  for (int32_t k = 0; k < pr.N1; ++k) {
    px[k] = u(rng);
    py[k] = u(rng);
  }
  for (int32_t k = 0; k < inliers; ++k) {
    // The noise is multiplied by the scale, so it stays the same fraction of the figure at any
    // scale: noise 0.01 at scale 1.5 gives a deviation of 0.015 in Q.
    qx[k] = scale * (c * px[k] - s * py[k]) + 0.3 + noise * scale * g(rng);
    qy[k] = scale * (s * px[k] + c * py[k]) - 0.2 + noise * scale * g(rng);
  }
  for (int32_t k = inliers; k < pr.N2; ++k) {
    // The box of the outliers has about the extent of the turned square: at the default angle 0.5
    // that is cos + sin = 1.357 times the scale on each side, against 1.4 here. Outliers therefore
    // mix with the copies instead of standing apart.
    qx[k] = scale * 1.4 * u(rng) - 0.4 * scale;
    qy[k] = scale * 1.4 * u(rng);
  }
  std::vector<int32_t> perm(pr.N2);
  for (int32_t k = 0; k < pr.N2; ++k) perm[k] = k;
  std::shuffle(perm.begin(), perm.end(), rng);  // Q row r holds copy point perm[r]
  pr.truth.assign(pr.N1, -1);
  pr.P.resize(2 * pr.N1);
  pr.Q.resize(2 * pr.N2);
  for (int32_t k = 0; k < pr.N1; ++k) {
    pr.P[k] = px[k];
    pr.P[k + pr.N1] = py[k];
  }
  for (int32_t r = 0; r < pr.N2; ++r) {
    pr.Q[r] = qx[perm[r]];
    pr.Q[r + pr.N2] = qy[perm[r]];
    // This inverts the permutation: perm leads from a row of Q to a point of P, truth from P to
    // the row of Q. Points from `inliers` on are skipped and keep their -1.
    if (perm[r] < inliers) pr.truth[perm[r]] = r;
  }
  return pr;
}

// A match made at an outlier of P is compared with -1 and adds nothing, since rows of Q count from
// 0. Wrong matches lower nothing either, so a test that must exclude them has to bound the number
// of matches as well.
int32_t correctOf(const PointMatchResult &r, const Problem &pr) {
  int32_t correct = 0;
  for (size_t k = 0; k < r.matchP.size(); ++k) correct += pr.truth[r.matchP[k]] == r.matchQ[k];
  return correct;
}

PointRows rowsOf(const std::vector<double> &columnMajor, int32_t N) { return pointRows(columnMajor.data(), N, 2); }

// ---- the frame ----

TEST(PointFrame, PowersOfTwoGiveTheSameFrameBitForBitAndSpreadIsOne) {
  const Problem pr = makeProblem(3, 12, 4, 0.01, 1.3);
  const PointFrame base = makePointFrame(rowsOf(pr.P, pr.N1), rowsOf(pr.Q, pr.N2));
  ASSERT_TRUE(base.ok);
  EXPECT_NEAR(spreadOf(base.P), 1.0, 1e-14);
  // ldexp changes only the exponent, so the coordinates keep all their bits while they stay in the
  // normal range. The ends are chosen beyond what squares can hold: at 2^900 a square would
  // overflow and at 2^-1000 it would vanish, so the frame has to rescale before it squares
  // anything.
  for (int e : {-1000, -500, -1, 7, 900}) {
    std::vector<double> P = pr.P, Q = pr.Q;
    for (double &v : P) v = std::ldexp(v, e);
    for (double &v : Q) v = std::ldexp(v, e);
    const PointFrame f = makePointFrame(rowsOf(P, pr.N1), rowsOf(Q, pr.N2));
    ASSERT_TRUE(f.ok) << e;
    EXPECT_EQ(f.P.x, base.P.x) << e;
    EXPECT_EQ(f.Q.x, base.Q.x) << e;
    // Lengths must follow the units: one frame length corresponds to 2^e times the input length it
    // had, and an input length grown by 2^e has the same length in the frame.
    EXPECT_DOUBLE_EQ(f.fromFrame(1.0), std::ldexp(base.fromFrame(1.0), e));
    EXPECT_DOUBLE_EQ(f.toFrame(std::ldexp(0.25, e)), base.toFrame(0.25));
  }
}

TEST(PointFrame, CoincidentPointsHaveNoFrame) {
  // Read by columns, P is the point (2, 5) three times, while Q holds three distinct points: one
  // collapsed set is enough to leave no frame. The second call has both sets at the origin, where
  // there is no magnitude to scale by either.
  const std::vector<double> P = {2, 2, 2, 5, 5, 5}, Q = {0, 1, 2, 0, 1, 3};
  EXPECT_FALSE(makePointFrame(rowsOf(P, 3), rowsOf(Q, 3)).ok);
  const std::vector<double> zero(6, 0.0);
  EXPECT_FALSE(makePointFrame(rowsOf(zero, 3), rowsOf(zero, 3)).ok);
}

// ---- the affinity ----

using Triplet = std::tuple<int32_t, int32_t, double>;

// Sorting makes the lists comparable whatever order the two builders emit their edges in. The
// comparison of the tuples is then exact, weights included, with no tolerance.
std::vector<Triplet> upperOf(const Affinity &A) {
  std::vector<Triplet> t;
  for (const WeightedEdge &e : affinityEdges(A)) t.emplace_back(e.first, e.second, e.weight);
  std::sort(t.begin(), t.end());
  return t;
}

TEST(Affinity, EqualsThePairsScoredOneByOneBitForBit) {
  // Sizes, widths, scales and radii (infinite: every pair), each on fresh
  // random points; the rows also hold every pair in both directions.
  struct Case {
    int32_t N1, N2;
    double sigma, scale, radius;
  } cases[] = {{9, 12, 0.2, 1.7, INFINITY}, {15, 10, 0.05, 0.8, INFINITY}, {30, 30, 0.1, 1.0, 0.5},
               {20, 25, 0.3, 2.5, 0.3},     {2, 2, 0.5, 1.0, INFINITY},     {25, 5, 0.02, 1.0, INFINITY}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Case &c : cases) {
    std::vector<double> P(2 * c.N1), Q(2 * c.N2);
    for (double &v : P) v = u(rng);
    // Q is spread over a square of side c.scale, so that its distances, once divided by the scale,
    // are of the size of P's. Without this, few pairs would have similar lengths and the
    // comparison would test little.
    for (double &v : Q) v = c.scale * u(rng);
    const PointRows X = rowsOf(P, c.N1), Y = rowsOf(Q, c.N2);
    const Affinity A = buildAffinity(X, Y, c.sigma, c.scale, c.radius);
    std::vector<Triplet> literal;
    for (const WeightedEdge &e : literalAffinity(X, Y, c.sigma, c.scale, c.radius))
      literal.emplace_back(e.first, e.second, e.weight);
    std::sort(literal.begin(), literal.end());
    EXPECT_EQ(upperOf(A), literal) << c.N1 << " x " << c.N2;
    EXPECT_EQ(A.pairs(), static_cast<int64_t>(literal.size()));
    // The edge list names each pair once, but the rows must hold it from both ends: for each
    // neighbour of a there has to be an entry leading back to a with the identical weight. A
    // builder that filled one direction only would still pass the two checks above.
    for (int32_t a = 0; a < A.n; ++a)
      for (const Neighbour &e : A.rows[a]) {
        const auto &back = A.rows[e.node];
        EXPECT_TRUE(std::any_of(back.begin(), back.end(),
                                [&](const Neighbour &f) { return f.node == a && f.weight == e.weight; }));
      }
  }
}

TEST(Affinity, RadiusKeepsAboutTheNeighboursAsked) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> P(2 * 100);
  for (double &v : P) v = u(rng);
  const PointRows X = rowsOf(P, 100);
  // The slice cuts across the columns: its first 60 values serve as x and the next 60 as y. All
  // values are drawn alike, so these are still 60 random points. For a set of this size the
  // automatic radius is infinite and keeps every pair.
  EXPECT_TRUE(std::isinf(pairRadius(rowsOf(std::vector<double>(P.begin(), P.begin() + 120), 60), true)));
  for (bool automatic : {true, false}) {
    const double R = pairRadius(X, automatic);
    // Each close pair is counted from both of its ends, so within / 100 is the mean number of
    // neighbours per point. The tolerance of 0.5 allows the count to be off by 50 entries, or 25
    // pairs.
    int32_t within = 0;
    for (int32_t i = 0; i < 100; ++i)
      for (int32_t k = 0; k < 100; ++k) within += i != k && pointDistance(X, i, X, k) <= R;
    EXPECT_NEAR(within / 100.0, automatic ? kNeighboursAuto : kNeighboursRoute, 0.5);
  }
}

// ---- the similarity fit and the residual scales ----

TEST(ScaleWidth, FitRecoversAnExactSimilarityAndReflection) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (bool reflect : {false, true}) {
    const int32_t K = 10;
    std::vector<double> P(2 * K), Q(2 * K);
    const double c = std::cos(1.1), s = std::sin(1.1), scale = 0.7;
    for (int32_t k = 0; k < K; ++k) {
      P[k] = u(rng);
      P[k + K] = u(rng);
      // Negating one coordinate before the rotation makes the linear part a reflection. A fit
      // restricted to proper rotations would leave large residuals here.
      const double y = reflect ? -P[k + K] : P[k + K];
      Q[k] = scale * (c * P[k] - s * y) + 3;
      Q[k + K] = scale * (s * P[k] + c * y) - 1;
    }
    std::vector<int32_t> rows(K);
    for (int32_t k = 0; k < K; ++k) rows[k] = k;
    const PointRows X = rowsOf(P, K), Y = rowsOf(Q, K);
    const SimilarityFit fit = fitSimilarity(X, Y, rows, rows);
    EXPECT_NEAR(fit.scale, scale, 1e-12) << reflect;
    for (double r : fit.residuals) EXPECT_LT(r, 1e-12) << reflect;
    double z[2];
    // The map runs from Q back to P, whereas fit.scale is the size of Q relative to P: 0.7 here,
    // not 1 / 0.7. Code that uses both has to keep the two directions apart.
    fit.map.apply(Y.row(3), z);
    EXPECT_NEAR(z[0], X.row(3)[0], 1e-12);
    EXPECT_NEAR(z[1], X.row(3)[1], 1e-12);
  }
}

TEST(ScaleWidth, MediansAndResidualScales) {
  EXPECT_EQ(medianOf({3, 1, 2}), 2);
  // With an even count the median is the mean of the middle two, here 2 and 3. An empty list gives
  // NaN rather than a number that could pass for a scale.
  EXPECT_EQ(medianOf({4, 1, 2, 3}), 2.5);
  EXPECT_TRUE(std::isnan(medianOf({})));
  // Rayleigh residuals of scale 0.5 (planar Gaussian errors) with a few wrong
  // matches far out: both scales find about 0.5, the far ones left out.
  std::mt19937 rng(4);
  std::normal_distribution<double> g(0.0, 0.5);
  std::vector<double> r;
  for (int k = 0; k < 4000; ++k) r.push_back(std::hypot(g(rng), g(rng)));
  // The far residuals run from 50 to 249 and are about 5 % of the list. A scale taken from the
  // root mean square of all of them would come out near 25 instead of 0.5, so both estimates have
  // to resist them.
  for (int k = 0; k < 200; ++k) r.push_back(50.0 + k);
  EXPECT_NEAR(residualScale(r), 0.5, 0.03);
  EXPECT_NEAR(noiseScale(r), 0.5, 0.02);
  // Starting from a width of 0.1, a refit far below ends at the lower bound, one far above at the
  // upper bound. NaN also ends at the lower bound, so an undefined refit still leaves a usable
  // width.
  EXPECT_DOUBLE_EQ(refittedSigma(0.001, 0.1), 0.1 / kWidthShrink);
  EXPECT_DOUBLE_EQ(refittedSigma(1.0, 0.1), kWidthGrow * 0.1);
  EXPECT_DOUBLE_EQ(refittedSigma(NAN, 0.1), 0.1 / kWidthShrink);
}

// ---- improvement ----

// gains against the literal definition: a candidate's summed affinity to the
// matches less mu per match at a near P point on another Q point.
TEST(Improvement, GainsAndValueMatchTheirDefinitions) {
  const Problem pr = makeProblem(6, 10, 3, 0.01, 1.0);
  const PointRows P = rowsOf(pr.P, pr.N1), Q = rowsOf(pr.Q, pr.N2);
  const Affinity G = buildAffinity(P, Q, 0.05, 1.0, 0.6);
  Matching x;
  // A match is coded as P row times N2 plus Q row: with 13 points in each set, P point 2 on Q
  // point 5 is 2 * 13 + 5 = 31. Leaving out every third point makes the matching partial, so the
  // gains cover free points as well as matched ones.
  for (int32_t i = 0; i < pr.N1; ++i)
    if (pr.truth[i] >= 0 && i % 3 != 0) x.push_back(i * G.N2 + pr.truth[i]);
  const std::vector<double> S = gains(G, x, 1.5, affinitySupport(G, x));
  const std::vector<double> M = denseAffinity(G);
  for (int32_t a = 0; a < G.n; ++a) {
    double support = 0.0, count = 0.0;
    for (int32_t c : x) {
      support += M[a + static_cast<size_t>(G.n) * c];
      // Dividing a code by N2 gives its P row and the remainder its Q row. G.near is a table over
      // pairs of P points. A match that already uses the candidate's own Q point is not charged.
      count += c % G.N2 != a % G.N2 && G.near[static_cast<size_t>(a / G.N2) * G.N1 + c / G.N2];
    }
    EXPECT_NEAR(S[a], support - 1.5 * count, 1e-12) << a;
  }
  double value = 0.0;
  // Each pair of matches counts once. The test for distinct Q points is not needed here, because
  // the matching is one to one. The charge is kPairCharge, not the 1.5 passed to gains above.
  for (size_t k = 0; k < x.size(); ++k)
    for (size_t l = k + 1; l < x.size(); ++l)
      value += M[x[k] + static_cast<size_t>(G.n) * x[l]] -
               kPairCharge * G.near[static_cast<size_t>(x[k] / G.N2) * G.N1 + x[l] / G.N2];
  EXPECT_NEAR(matchValue(G, x), value, 1e-9);
}

TEST(Improvement, RepeatedAssignmentRepairsAStartAndDropsAWrongMatch) {
  const Problem pr = makeProblem(7, 20, 0, 0.002, 1.0);
  const PointRows P = rowsOf(pr.P, pr.N1), Q = rowsOf(pr.Q, pr.N2);
  const Affinity G = buildAffinity(P, Q, 0.02, 1.0, INFINITY);
  Matching truth, start;
  for (int32_t i = 0; i < pr.N1; ++i) truth.push_back(i * G.N2 + pr.truth[i]);
  // Half the truth, plus one wrong match between two points left out.
  for (int32_t i = 0; i < pr.N1; i += 2) start.push_back(truth[i]);
  // Points 1 and 3 are both odd and so absent from the start, which keeps it one to one with the
  // wrong match added. To reach the truth, the improvement must find the other nine matches and
  // also move point 1 off the partner of point 3.
  start.push_back(1 * G.N2 + pr.truth[3]);
  std::sort(start.begin(), start.end());
  EXPECT_EQ(dropWeak(G, improve(G, start)), truth);
  Matching wrong = truth;
  wrong[1] = 1 * G.N2 + pr.truth[3];
  // Point 3 has to give up its own match, or its Q point would be used twice. That leaves 19
  // matches with one wrong; after the drop 18 must remain, so no right match may go with it.
  wrong.erase(wrong.begin() + 3);
  const Matching kept = dropWeak(G, wrong);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), 1 * G.N2 + pr.truth[3]), 0);
  EXPECT_EQ(kept.size(), wrong.size() - 1);
}

// ---- starts ----

TEST(Starts, EveryRouteWeighsTheTrueMatchesOnACleanProblem) {
  const Problem pr = makeProblem(9, 15, 0, 0.002, 1.0);
  const PointRows P = rowsOf(pr.P, pr.N1), Q = rowsOf(pr.Q, pr.N2);
  Affinity G = buildAffinity(P, Q, 0.02, 1.0, INFINITY);
  Matching truth;
  for (int32_t i = 0; i < pr.N1; ++i) truth.push_back(i * G.N2 + pr.truth[i]);
  const auto sets = denseSets(G, 3, 20, 10);
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0], truth);
  EXPECT_FALSE(G.rows.empty());  // lent to the sweep and given back
  std::vector<double> particles;
  // The return value is asserted because the weights come back through the last argument and are
  // used just below.
  ASSERT_TRUE(particleWeights(G, 300, 10, 1.0, 1, particles));
  // Four routes with two ways of rounding weights to a matching give eight checks, each against
  // the complete truth.
  for (const std::vector<double> &w :
       {spectralWeights(G), replicatorWeights(G, 1e-9), setWeights(G, sets[0]), particles}) {
    EXPECT_EQ(discretize(G, w), truth);
    EXPECT_EQ(balancedAssignment(G, w), truth);
  }
}

// ---- position pass and acceptance ----

TEST(PositionPass, PairsByPositionAndLeavesOutliersUnmatched) {
  const Problem pr = makeProblem(10, 25, 8, 0.005, 1.2);
  const PointRows P = rowsOf(pr.P, pr.N1), Q = rowsOf(pr.Q, pr.N2);
  const Affinity G = buildAffinity(P, Q, 0.05, 1.2, INFINITY);
  Matching truth, start;
  for (int32_t i = 0; i < pr.N1; ++i)
    if (pr.truth[i] >= 0) truth.push_back(i * G.N2 + pr.truth[i]);
  // The start holds six true matches spread over the set, entries 0, 4, ..., 20 of the 25. The
  // pass has to add the other 19 and leave the 8 outliers on each side alone.
  for (size_t k = 0; k < 6; ++k) start.push_back(truth[k * 4]);
  EXPECT_EQ(placeByTransform(P, Q, G, start), truth);
  // In the plane a similarity can take any two distinct points exactly onto any two others, so two
  // matches say nothing about a relation. They come back unchanged, and their chance is 1.
  const Matching two(truth.begin(), truth.begin() + 2);
  EXPECT_EQ(placeByTransform(P, Q, G, two), two);
  EXPECT_LT(chanceOfMatching(P, Q, G, truth), 1e-12);
  EXPECT_EQ(chanceOfMatching(P, Q, G, two), 1.0);
}

TEST(Acceptance, PoissonTailMatchesOctavesGammainc) {
  // gammainc(lambda, k) as Octave computes it.
  struct Case {
    // The tail includes k itself, P(X >= k): for lambda 5 and k = 1 it is 1 - exp(-5) = 0.99326.
    // Swapping in P(X > k) would fail every row.
    double lambda;
    int32_t k;
    double p;
  } cases[] = {{2.5, 3, 4.561868841166704e-01}, {30, 3, 9.999999999549898e-01}, {0.5, 10, 1.709671293426140e-10},
               {100, 120, 2.823039396486566e-02}, {5, 1, 9.932620530009145e-01}};
  // The tolerance is relative down to p = 1e-3 and absolute at 1e-15 below that, so for the case
  // near 1.7e-10 about five digits are checked.
  for (const Case &c : cases) EXPECT_NEAR(poissonTail(c.lambda, c.k), c.p, 1e-12 * std::max(c.p, 1e-3)) << c.k;
  EXPECT_EQ(poissonTail(0.0, 4), 0.0);
}

TEST(Acceptance, ChanceExplainsAMatchingOfUnrelatedSets) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> P(60), Q(60);
  for (double &v : P) v = u(rng);
  for (double &v : Q) v = u(rng);
  const PointRows X = rowsOf(P, 30), Y = rowsOf(Q, 30);
  const Affinity G = buildAffinity(X, Y, 0.03, 1.0, INFINITY);
  // The matching is the best that the spectral start and the position pass find in these sets, not
  // an arbitrary one. The chance must allow for that fitting and still stay above the level.
  const Matching x = placeByTransform(X, Y, G, matchFromWeights(G, spectralWeights(G)));
  EXPECT_GT(chanceOfMatching(X, Y, G, x), kChanceLevel);
}

// ---- the engine ----

TEST(Engine, FindsTheInliersWithTheScaleKnownOrSearched) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Problem pr = makeProblem(seed, 30, 10, 0.01, 1.5);
    for (bool known : {true, false}) {
      PointMatchOptions o;
      // o.scale is 1.5 in both runs; only this flag tells the engine whether to use it or to
      // search.
      o.scaleGiven = known;
      o.scale = 1.5;
      const PointMatchResult r = matchPointSets(pr.P.data(), pr.N1, pr.Q.data(), pr.N2, 2, o);
      ASSERT_EQ(r.status, PointMatchStatus::ok);
      EXPECT_GE(correctOf(r, pr), 28) << seed << known;
      // Together with at least 28 correct matches, this bound allows at most three wrong ones.
      EXPECT_LE(r.matchP.size(), 31u);
      EXPECT_NEAR(r.info.scale, 1.5, 0.02);
      EXPECT_EQ(r.info.scaleSearched, !known);
      EXPECT_GE(r.info.tried.size(), 2u);
      for (double c : r.confidence) EXPECT_TRUE(c > 0 && c <= 1);
    }
  }
}

TEST(Engine, TheSameProblemInAnyUnitsGivesTheSameMatches) {
  const Problem pr = makeProblem(4, 25, 8, 0.01, 0.8);
  PointMatchOptions o;
  const PointMatchResult base = matchPointSets(pr.P.data(), pr.N1, pr.Q.data(), pr.N2, 2, o);
  ASSERT_EQ(base.status, PointMatchStatus::ok);
  // Equality with the base would mean little if the base were empty, so it must first hold most of
  // the 25 inliers.
  ASSERT_GE(base.matchP.size(), 20u);
  for (double unit : {1e-150, 1e-30, 3.7, 1e40, 1e150}) {
    std::vector<double> P = pr.P, Q = pr.Q;
    for (double &v : P) v *= unit;
    // Q is also shifted by five units. Most factors are not powers of two, so the coordinates
    // round differently from the base: the matches must still be equal, while scale and sigma get
    // a tolerance.
    for (double &v : Q) v = v * unit + 5 * unit;
    const PointMatchResult r = matchPointSets(P.data(), pr.N1, Q.data(), pr.N2, 2, o);
    ASSERT_EQ(r.status, PointMatchStatus::ok) << unit;
    EXPECT_EQ(r.matchP, base.matchP) << unit;
    EXPECT_EQ(r.matchQ, base.matchQ) << unit;
    EXPECT_NEAR(r.info.scale, base.info.scale, 1e-12);
    // Sigma is a length in the units of the input and is divided by the unit before the
    // comparison. The scale is a ratio of two lengths and needs no such step.
    EXPECT_NEAR(r.info.sigma / unit, base.info.sigma, 1e-12 * base.info.sigma);
  }
}

TEST(Engine, SeededCallsReplayAndRoutesRunByName) {
  const Problem pr = makeProblem(5, 12, 3, 0.005, 1.0);
  for (MatchMethod m : {MatchMethod::replicator, MatchMethod::dense, MatchMethod::particles, MatchMethod::spectral,
                        MatchMethod::automatic}) {
    PointMatchOptions o;
    o.method = m;
    o.scaleGiven = true;
    o.particles = 500;
    const PointMatchResult a = matchPointSets(pr.P.data(), pr.N1, pr.Q.data(), pr.N2, 2, o);
    // A second call with equal options must repeat the first, also on the particle route, so
    // nothing random may carry over from one call to the next.
    const PointMatchResult b = matchPointSets(pr.P.data(), pr.N1, pr.Q.data(), pr.N2, 2, o);
    ASSERT_EQ(a.status, PointMatchStatus::ok) << methodName(m);
    EXPECT_EQ(a.matchQ, b.matchQ) << methodName(m);
    EXPECT_GE(correctOf(a, pr), 10) << methodName(m);
    EXPECT_EQ(a.info.method, methodName(m));
  }
}

TEST(Engine, UnrelatedSetsGiveNoMatch) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> P(60), Q(60);
  for (double &v : P) v = u(rng);
  for (double &v : Q) v = u(rng);
  PointMatchOptions o;
  const PointMatchResult r = matchPointSets(P.data(), 30, Q.data(), 30, 2, o);
  // Finding no relation is a result and not a failure: the status is ok, the lists are empty and
  // the route is "none", reached after two rounds.
  ASSERT_EQ(r.status, PointMatchStatus::ok);
  EXPECT_TRUE(r.matchP.empty());
  EXPECT_EQ(r.info.route, "none");
  EXPECT_EQ(r.info.rounds, 2);
}

TEST(Engine, FailuresComeBackAsStatuses) {
  const std::vector<double> P = {0, 1, 2, 0, 1, 0}, Q = {0, 1, 2, 1, 0, 1};
  const std::vector<double> same = {1, 1, 1, 2, 2, 2}, bad = {0, NAN, 2, 0, 1, 0};
  PointMatchOptions o;
  PointMatchOptions negative;
  negative.sigmaGiven = true;
  negative.sigma = -1;
  PointMatchOptions tiny;
  tiny.sigmaGiven = true;
  tiny.sigma = 1e-320;
  PointMatchOptions particles;
  particles.method = MatchMethod::particles;
  particles.maxCandidates = 4;
  // The cases hold references, so the vectors and options above must outlive the loop. The
  // candidate limit of 4 is below the 3 x 3 = 9 candidates of three points against three, and a
  // sigma of 1e-320 is positive but subnormal, hence a bad scale and not a bad option.
  struct Case {
    const std::vector<double> &P;
    int32_t d;
    const PointMatchOptions &o;
    PointMatchStatus status;
  } cases[] = {{bad, 2, o, PointMatchStatus::badPoints},       {P, 1, o, PointMatchStatus::badDimension},
               {same, 2, o, PointMatchStatus::badScale},       {P, 2, tiny, PointMatchStatus::badScale},
               {P, 2, negative, PointMatchStatus::badOption},  {P, 2, particles, PointMatchStatus::tooLarge}};
  for (const Case &c : cases) {
    // The same six numbers serve as three points in the plane or, with d = 1, as six on a line. Q
    // has six values too, so it is long enough in both readings.
    const int32_t N = static_cast<int32_t>(c.P.size()) / c.d;
    const PointMatchResult r = matchPointSets(c.P.data(), N, Q.data(), N, c.d, c.o);
    EXPECT_EQ(r.status, c.status) << pointMatchReason(c.status);
    EXPECT_TRUE(r.matchP.empty());
  }
  // Too few points for a pair of matches: no match, no failure.
  const PointMatchResult one = matchPointSets(P.data(), 1, Q.data(), 3, 2, o);
  EXPECT_EQ(one.status, PointMatchStatus::ok);
  EXPECT_EQ(one.info.route, "none");
}

TEST(Engine, ProgressHearsEveryStageAndInterruptsEndTheCall) {
  const Problem pr = makeProblem(2, 20, 5, 0.01, 1.2);
  struct Record : PointMatchProgress {
    std::vector<std::string> stages;
    void stage(const char *s, const std::string &) override { stages.push_back(s); }
  } record;
  PointMatchOptions o;
  matchPointSets(pr.P.data(), pr.N1, pr.Q.data(), pr.N2, 2, o, record);
  // Only the presence of each stage is checked; neither their order nor a repeated stage matters.
  for (const char *s : {"frame", "scale search", "starts", "improvement", "second pass", "position pass", "acceptance"})
    EXPECT_NE(std::find(record.stages.begin(), record.stages.end(), s), record.stages.end()) << s;
  // The poll takes a plain function and a context pointer, here null because the answer never
  // depends on it. As it says yes at the first question, the call must end early with its own
  // status.
  struct Always {
    static bool ask(void *) { return true; }
  };
  InterruptPoll interrupt(&Always::ask, nullptr);
  const PointMatchResult r = matchPointSets(pr.P.data(), pr.N1, pr.Q.data(), pr.N2, 2, o, record, interrupt);
  EXPECT_EQ(r.status, PointMatchStatus::interrupted);
}

}  // namespace

TEST(Engine, SpatialSetsAndTheModelOfTheResult) {
  // 25 points in space and a copy turned about an oblique axis, scaled by
  // 1.2, shifted and reversed: every point found, the model a similarity
  // whose 4 x 4 map (input units, row-major) takes P's points onto Q's.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int32_t N = 25;
  std::vector<double> P(3 * N), Q(3 * N);
  for (double &v : P) v = u(rng);
  const double c = std::cos(0.7), s = std::sin(0.7);
  // Rotation about z by 0.7, then about x by 0.7.
  const double R[9] = {c, -s, 0, c * s, c * c, -s, s * s, s * c, c};
  for (int32_t i = 0; i < N; ++i)
    for (int32_t a = 0; a < 3; ++a) {
      double v = 5.0 * (a + 1);
      for (int32_t b = 0; b < 3; ++b) v += 1.2 * R[a * 3 + b] * P[i + N * b];
      // Row 0 of P lands in row 24 of Q, so a matching that merely kept the order of the rows
      // would fail. The shifts are 5, 10 and 15 along the three axes.
      Q[(N - 1 - i) + N * a] = v;
    }
  const PointMatchResult r = matchPointSets(P.data(), N, Q.data(), N, 3, PointMatchOptions());
  ASSERT_EQ(r.status, PointMatchStatus::ok);
  ASSERT_EQ(r.matchP.size(), size_t(N));
  for (size_t k = 0; k < r.matchP.size(); ++k) EXPECT_EQ(r.matchQ[k], N - 1 - r.matchP[k]);
  EXPECT_EQ(r.info.model, "similarity");
  ASSERT_EQ(r.info.transform.size(), 16u);
  for (int32_t a = 0; a < 3; ++a) {
    // The reported map goes from P to Q, opposite to the map of fitSimilarity above. Each of its
    // first three rows holds the scaled rotation and then the shift.
    for (int32_t b = 0; b < 3; ++b) EXPECT_NEAR(r.info.transform[a * 4 + b], 1.2 * R[a * 3 + b], 1e-9);
    EXPECT_NEAR(r.info.transform[a * 4 + 3], 5.0 * (a + 1), 1e-9);
  }
  EXPECT_EQ(r.info.transform[15], 1.0);
  // Unrelated sets: no model, a NaN map.
  std::vector<double> X(3 * N), Y(3 * N);
  for (double &v : X) v = u(rng);
  for (double &v : Y) v = u(rng);
  const PointMatchResult none = matchPointSets(X.data(), N, Y.data(), N, 3, PointMatchOptions());
  EXPECT_TRUE(none.matchP.empty());
  EXPECT_EQ(none.info.model, "none");
  for (double v : none.info.transform) EXPECT_TRUE(std::isnan(v));
}

TEST(Engine, DescriptorTermAndItsFailures) {
  // Worked example: f = (0, 1, 3) against g = (0, 2), one column.  Nearest
  // squared distances 0, 1, 1: median 1, h^2 = 2, term exp(-D2 / 4).
  const double f[] = {0, 1, 3}, g[] = {0, 2};
  // The result is laid out like the match codes, P row times the count of Q plus Q row: entry 4 is
  // f = 3 against g = 0, squared distance 9, so exp(-9 / 4).
  const std::vector<double> u = descriptorTerm(f, 3, g, 2, 1);
  const double want[] = {1, std::exp(-1.0), std::exp(-0.25), std::exp(-0.25), std::exp(-9 / 4.0), std::exp(-0.25)};
  ASSERT_EQ(u.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(u[k], want[k]) << k;
  // One set without the other, or values that are not finite.
  const std::vector<double> P = {0, 1, 2, 0, 1, 0}, bad = {0, NAN, 1};
  PointMatchOptions alone;
  alone.descriptorsP = f;
  alone.descriptorDims = 1;
  PointMatchOptions nan;
  nan.descriptorsP = bad.data();
  nan.descriptorsQ = f;
  nan.descriptorDims = 1;
  for (const PointMatchOptions &o : {alone, nan})
    EXPECT_EQ(matchPointSets(P.data(), 3, P.data(), 3, 2, o).status, PointMatchStatus::badDescriptors);
}

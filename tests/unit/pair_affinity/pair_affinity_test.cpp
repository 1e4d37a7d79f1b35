/*
 * Checks the PairScore and StretchPairList gateways by calling them as plugins through mexhost and
 * comparing their outputs with plain loops written here. The loops build a distance table per
 * point set, score pairs of candidates and lay the result out column-major, as the gateways must.
 * They take their scores from distortionScore, so it is the worked examples, with numbers written
 * out, that pin the score values themselves. callGateway is the path for calls that should
 * succeed; tests of errors, interrupts and memory caps use the plugin directly and inspect the
 * CallResult.
 */
#include "gateway_checks.h"
#include "host.h"
#include "pair_affinity/pair_affinity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace mexhost;

namespace {

// ---- literal references: the pair loops exactly as described, one pair at a time ----

std::vector<double> literalDistances(const std::vector<Point2D> &pts) {
  const size_t N = pts.size();
  std::vector<std::vector<double>> t(N, std::vector<double>(N, 0.0));
  // The bound is written r + 1 < N because N is unsigned: for an empty set N - 1 would wrap to the
  // largest size_t and the loop would run.
  for (size_t r = 0; r + 1 < N; ++r)
    for (size_t s = r + 1; s < N; ++s) {
      double dist = std::sqrt((pts[r].x - pts[s].x) * (pts[r].x - pts[s].x) + (pts[r].y - pts[s].y) * (pts[r].y - pts[s].y));
      t[r][s] = dist;
      t[s][r] = dist;
    }
  std::vector<double> flat;
  for (auto &row : t) flat.insert(flat.end(), row.begin(), row.end());
  return flat;
}

// n x n column-major, built through a separate score table as first described.
std::vector<double> literalPairScore(const std::vector<Point2D> &P, const std::vector<Point2D> &Q, double sigma) {
  // Candidate a stands for point a / N2 of P taken with point a % N2 of Q. With N2 = 2, candidate
  // 3 is point 1 of P with point 1 of Q.
  const int32_t N1 = static_cast<int32_t>(P.size()), N2 = static_cast<int32_t>(Q.size()), n = N1 * N2;
  std::vector<double> DP = literalDistances(P), DQ = literalDistances(Q);
  std::vector<std::vector<double>> score(n, std::vector<double>(n, 0.0));
  for (int32_t a = 0; a + 1 < n; ++a)
    for (int32_t b = a + 1; b < n; ++b) {
      int32_t i = a / N2, j = a % N2, i2 = b / N2, j2 = b % N2;
      // For kP1 and kQ1, candidates 0 and 1 share point 0 of P, so d = |0 - 2| = 2 and the score
      // at sigma 1 is 4.5 - 2 = 2.5. Candidates 0 and 3 compare distance 1 with 2, so d = 1 and
      // the score is 4.
      double d = std::fabs(DP[i * N1 + i2] - DQ[j * N2 + j2]);
      // When distortionScore gives no value the pair keeps the 0 the table was filled with. The
      // loops skip a == b, so the diagonal stays 0 too.
      if (auto v = distortionScore(d, sigma)) score[a][b] = score[b][a] = *v;
    }
  std::vector<double> out(static_cast<size_t>(n) * n);
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b) out[a + static_cast<size_t>(b) * n] = score[a][b];
  return out;
}

// K x 3 column-major triplets, through a growable list.
std::vector<double> literalStretch(const std::vector<Point2D> &P, const std::vector<Point2D> &Q, double sigma, double s) {
  const int32_t N1 = static_cast<int32_t>(P.size()), N2 = static_cast<int32_t>(Q.size()), n = N1 * N2;
  std::vector<double> DP = literalDistances(P), DQ = literalDistances(Q);
  std::vector<WeightedEdge> list;
  for (int32_t a = 0; a + 1 < n; ++a)
    for (int32_t b = a + 1; b < n; ++b) {
      int32_t i = a / N2, j = a % N2, i2 = b / N2, j2 = b % N2;
      // The Q distance is scaled before the subtraction, in a step of its own. Results are
      // compared bit for bit, so regrouping this arithmetic could change the last bit and make the
      // comparison fail.
      double scaled = s * DQ[j * N2 + j2];
      double diff = DP[i * N1 + i2] - scaled;
      // A pair without a score gets no row, so the number of rows depends on the data. Rows come
      // out ordered by a and then by b, and the comparison with the gateway relies on that order.
      if (auto v = distortionScore(std::fabs(diff), sigma)) list.push_back({a, b, *v});
    }
  const size_t K = list.size();
  std::vector<double> out(K * 3);
  for (size_t r = 0; r < K; ++r) {
    // Candidates count from 0 in the loops and from 1 in the output, which follows MATLAB
    // indexing.
    out[r] = list[r].first + 1;
    out[K + r] = list[r].second + 1;
    out[2 * K + r] = list[r].weight;
  }
  return out;
}

// ---- host helpers ----

Array pointMatrix(const std::vector<Point2D> &pts, size_t extraColumns = 0) {
  const size_t N = pts.size();
  // Extra columns keep the value 99, far from the coordinates used here, so a gateway that took
  // them for coordinates would give visibly different distances.
  std::vector<double> v((2 + extraColumns) * N, 99.0);
  for (size_t r = 0; r < N; ++r) {
    v[r] = pts[r].x;
    v[N + r] = pts[r].y;
  }
  return doubleMatrix(N, 2 + extraColumns, v);
}

// Bitwise equality, so NaNs at the same places compare equal.
bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
  // data() of an empty vector may be null, and memcmp must not receive a null pointer even for
  // zero bytes, so empty vectors are settled first. Unlike ==, the byte comparison also tells 0.0
  // from -0.0.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Holds for a call that silently returns nothing as well as for one that succeeds, so it leaves
// r.failed to the caller.
void expectCleanCall(const CallResult &r) {
  EXPECT_FALSE(r.escaped) << r.escapedWhat;
  EXPECT_EQ(r.scratchLeft, 0u);
  EXPECT_FALSE(r.wroteBeyondSlots);
  EXPECT_FALSE(r.inputsChanged);
  EXPECT_EQ(r.printed, "");
}

// Calls the gateway and answers output 1 with its shape.
struct Output {
  size_t m, n;
  std::vector<double> values;
};
Output callGateway(const Plugin &g, const std::vector<Point2D> &P, const std::vector<Point2D> &Q,
                   const std::vector<double> &third, int nlhs = 1) {
  // P gets a third column and Q does not, so every call made here also checks that columns after
  // the second are ignored.
  auto p = pointMatrix(P, 1), q = pointMatrix(Q), t = rowVector(third);
  auto r = g.call(nlhs, {p.get(), q.get(), t.get()});
  expectCleanCall(r);
  EXPECT_FALSE(r.failed) << r.id << ": " << r.message;
  // After a failure there is no array to read, so an empty 0 x 0 result goes back and the missing
  // output is not dereferenced.
  if (r.failed || !r.outputs[0]) return {0, 0, {}};
  const mxArray *o = r.outputs[0].get();
  EXPECT_TRUE(mxIsDouble(o) && !mxIsComplex(o) && !mxIsSparse(o));
  return {mxGetM(o), mxGetN(o), realValues(o)};
}

const std::vector<Point2D> kP1 = {{0, 0}, {1, 0}}, kQ1 = {{0, 0}, {2, 0}};

TEST(PairScore, WorkedExamples) {
  Plugin ps("PairScore");
  struct Case {
    double sigma;
    std::vector<double> expected;  // symmetric, so row- and column-major agree
  } cases[] = {
      {1.0, {0, 2.5, 4, 4, 2.5, 0, 4, 4, 4, 4, 0, 2.5, 4, 4, 2.5, 0}},
      {0.5, {0, 0, 2.5, 2.5, 0, 0, 2.5, 2.5, 2.5, 2.5, 0, 0, 2.5, 2.5, 0, 0}},
  };
  // At sigma 0.5 the cutoff 3 * sigma is 1.5. The pairs with d = 2 fall to 0, and those with d = 1
  // score 4.5 - 1 * 0.5 / 0.25 = 2.5.
  for (const Case &c : cases) {
    Output o = callGateway(ps, kP1, kQ1, {c.sigma});
    EXPECT_EQ(o.m, 4u);
    EXPECT_EQ(o.n, 4u);
    EXPECT_EQ(o.values, c.expected) << "sigma " << c.sigma;
  }
  // nlhs = 0 still fills plhs[0].
  Output o = callGateway(ps, kP1, kQ1, {1.0}, 0);
  EXPECT_EQ(o.values, cases[0].expected);
}

TEST(StretchPairList, WorkedExamples) {
  Plugin sp("StretchPairList");
  const std::vector<Point2D> P = {{0, 0}, {2, 0}}, Q = {{0, 0}, {1, 0}};
  // Scale 2 stretches the unit distance in Q to the distance 2 in P. Candidates 0 and 3 then have
  // distortion 0 and score 4.5, while 0 and 1 compare 0 with 2 and score 2.5.
  Output o = callGateway(sp, P, Q, {1, 2});
  EXPECT_EQ(o.m, 6u);
  EXPECT_EQ(o.n, 3u);
  // Column-major with K = 6: six first candidates, then six second candidates, then six weights.
  EXPECT_EQ(o.values, (std::vector<double>{1, 1, 1, 2, 2, 3, 2, 3, 4, 3, 4, 4, 2.5, 2.5, 4.5, 4.5, 2.5, 2.5}));
  o = callGateway(sp, P, Q, {0.5, 2, 77});  // elements after the second are ignored
  // Distortion 2 is past the cutoff 3 * 0.5, so the four rows of weight 2.5 drop out and the two
  // undistorted pairs remain.
  EXPECT_EQ(o.m, 2u);
  EXPECT_EQ(o.values, (std::vector<double>{1, 2, 4, 3, 4.5, 4.5}));
}

TEST(PairAffinity, WrongInputCountReturnsSilently) {
  auto p = pointMatrix(kP1), q = pointMatrix(kQ1), t = rowVector({1, 1});
  for (const char *name : {"PairScore", "StretchPairList"}) {
    Plugin g(name);
    // Zero, two and four inputs, on both sides of the three the gateways take.
    for (auto inputs : {std::vector<const mxArray *>{}, std::vector<const mxArray *>{p.get(), q.get()},
                        std::vector<const mxArray *>{p.get(), q.get(), t.get(), t.get()}}) {
      auto r = g.call(1, inputs);
      expectCleanCall(r);
      EXPECT_FALSE(r.failed) << name;
      // A wrong count is not reported as an error. The output slot exists because nlhs is 1, and
      // it has to stay empty.
      EXPECT_FALSE(r.outputs[0]) << name;
    }
  }
}

TEST(PairAffinity, DegenerateSetsAndWidths) {
  Plugin ps("PairScore"), sp("StretchPairList");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    std::vector<Point2D> P, Q;
    double sigma;
  } cases[] = {
      {{}, kQ1, 1.0},   {kP1, {}, 1.0},    {{{3, 4}}, {{1, 1}}, 1.0}, {kP1, kQ1, 0.0}, {kP1, kQ1, -2.0},
      {kP1, kQ1, inf},  {kP1, kQ1, nan},   {{{0, 0}, {nan, 0}}, kQ1, 1.0},
      {{{0, 0}, {0, 0}, {1, 1}}, {{5, 5}}, 1.0},  // coincident points: distortion 0 scores 4.5
      // Infinite coordinates: infinite distances, and inf - inf distortions that are not a number.
      {{{0, 0}, {inf, 0}, {1, 1}}, {{inf, 1}, {0, 0}, {2, 2}}, 1.0},
      {{{0, 0}, {inf, 0}, {1, 1}}, {{inf, 1}, {0, 0}, {2, 2}}, inf},
  };
  for (const Case &c : cases) {
    const size_t n = c.P.size() * c.Q.size();
    Output o = callGateway(ps, c.P, c.Q, {c.sigma});
    EXPECT_EQ(o.m, n);
    EXPECT_EQ(o.n, n);
    // Both sides may hold NaN here, which == would report as different, so the comparison is on
    // bits.
    EXPECT_TRUE(sameBits(o.values, literalPairScore(c.P, c.Q, c.sigma))) << "sigma " << c.sigma << " n " << n;
    // A candidate paired with itself has distortion 0, which would score 4.5, so the zero diagonal
    // has to come from leaving it out and not from the score.
    for (size_t a = 0; a < n; ++a) EXPECT_EQ(o.values[a + a * n], 0.0);
    Output t = callGateway(sp, c.P, c.Q, {c.sigma, 1.0});
    EXPECT_EQ(t.n, 3u);
    EXPECT_TRUE(sameBits(t.values, literalStretch(c.P, c.Q, c.sigma, 1.0)));
    // A NaN width fails this test, so for it the comparison with the literal loops is the whole
    // check.
    if (c.sigma <= 0 || n <= 1) {
      EXPECT_EQ(t.m, 0u);
    }
  }
  // An infinite width scores every pair of distinct candidates of finite points 4.5.
  Output o = callGateway(ps, kP1, kQ1, {inf});
  for (size_t a = 0; a < 4; ++a)
    for (size_t b = 0; b < 4; ++b) EXPECT_EQ(o.values[a + b * 4], a == b ? 0.0 : 4.5);
  // A large set facing an empty one: an empty output, and no distance table built.
  std::vector<Point2D> huge(1000000, Point2D{0, 0});
  // A distance table for the million points would need 10^12 doubles, or 8 TB. The two-element p2
  // suits both gateways, since PairScore must accept more than one element as well.
  auto h = pointMatrix(huge), none = doubleMatrix(0, 2), p2 = rowVector({1, 1});
  for (Plugin *g : {&ps, &sp}) {
    auto r = g->call(1, {h.get(), none.get(), p2.get()});
    // ASSERT leaves the test on failure, before the next line dereferences an output that would
    // not be there.
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
  }
  // An empty 0 x 0 point matrix is an empty set as well.
  auto e = doubleMatrix(0, 0), q = pointMatrix(kQ1), sg = rowVector({1, 1});
  for (Plugin *g : {&ps, &sp}) {
    auto r = g->call(1, {e.get(), q.get(), sg.get()});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
  }
}

// Random sets, integer and real coordinates (integer ones put distortions
// exactly at the threshold), against the literal references bit for bit.
TEST(PairAffinity, RandomSetsMatchTheLiteralLoops) {
  Plugin ps("PairScore"), sp("StretchPairList");
  std::mt19937_64 rng(42);
  // The sets all draw from the one engine captured by reference, so adding or reordering cases
  // changes the points of the cases after them.
  auto randomSet = [&](int32_t N, bool integer) {
    std::vector<Point2D> pts(N);
    std::uniform_real_distribution<double> u(-5, 5);
    std::uniform_int_distribution<int> k(0, 4);
    for (auto &p : pts) p = integer ? Point2D{double(k(rng)), double(k(rng))} : Point2D{u(rng), u(rng)};
    return pts;
  };
  struct Case {
    int32_t N1, N2;
    bool integer;
    double sigma, s;
  } cases[] = {
      {2, 7, true, 1.0, 1.0},   {7, 2, true, 1.0 / 3, 1.0}, {5, 6, false, 0.8, 1.1}, {6, 5, false, 0.5, 0.0},
      {4, 9, false, 1.2, -0.7}, {9, 4, true, 2.0, 2.0},     {1, 12, false, 1.0, 1.0}, {12, 1, true, 1.0, 0.5},
      {25, 25, false, 10.0, 1.0},  // every pair scores: about 195,000 rows, several list chunks
  };
  // Scale 0 leaves the P distance alone as the distortion, and a negative scale turns the
  // difference into a sum. With one point on a side, the distances on that side are all 0.
  for (const Case &c : cases) {
    auto P = randomSet(c.N1, c.integer), Q = randomSet(c.N2, c.integer);
    const size_t n = static_cast<size_t>(c.N1) * c.N2;
    if (n < 100) {  // the literal dense table is slow; the larger case checks the list only
      Output o = callGateway(ps, P, Q, {c.sigma});
      EXPECT_TRUE(sameBits(o.values, literalPairScore(P, Q, c.sigma))) << c.N1 << "x" << c.N2;
      for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < a; ++b) EXPECT_EQ(o.values[a + b * n], o.values[b + a * n]);
    }
    Output t = callGateway(sp, P, Q, {c.sigma, c.s});
    EXPECT_TRUE(sameBits(t.values, literalStretch(P, Q, c.sigma, c.s))) << c.N1 << "x" << c.N2 << " s " << c.s;
  }
}

// Walks the upper triangle of the dense result in row order with one cursor r into the list. A
// scored pair must be the next listed row, and a pair that is not the next row must have score 0.
TEST(PairAffinity, StretchWithUnitScaleListsWhatPairScoreScores) {
  Plugin ps("PairScore"), sp("StretchPairList");
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 3);
  std::vector<Point2D> P(8), Q(9);
  for (auto &p : P) p = {u(rng), u(rng)};
  for (auto &q : Q) q = {u(rng), u(rng)};
  Output dense = callGateway(ps, P, Q, {0.4});
  Output t = callGateway(sp, P, Q, {0.4, 1.0});
  const size_t n = 72, K = t.m;
  ASSERT_GT(K, 100u);
  size_t r = 0;
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      double v = dense.values[a + b * n];
      if (r < K && t.values[r] == a + 1 && t.values[K + r] == b + 1) {
        // Exact equality is fair because multiplying a distance by 1.0 leaves it unchanged.
        EXPECT_EQ(t.values[2 * K + r], v);
        ++r;
      } else {
        EXPECT_EQ(v, 0.0) << "pair " << a << "," << b << " scored but not listed";
      }
    }
  EXPECT_EQ(r, K);  // every row matched a pair, in order
}

TEST(PairAffinity, BadInputsGetIdentifiedErrors) {
  Plugin ps("PairScore"), sp("StretchPairList");
  auto good = pointMatrix(kP1), oneCol = doubleMatrix(2, 1, {0, 1}), single = numericArray(mxSINGLE_CLASS, {2, 2});
  auto cplx = complexMatrix(2, 2, {0, 1, 0, 0}, {1, 1, 1, 1});
  auto sparse = sparseMatrix(2, 2, {{0, 0, 1.0}, {1, 1, 2.0}});
  auto emptyD = doubleMatrix(0, 1), one = rowVector({1}), two = rowVector({1, 1}), int32 = int32Matrix(1, 2, {1, 1});
  // 216 * 216 = 46656 candidates, whose square 2,176,782,336 exceeds 2^31 - 1. Likewise 46341 is
  // the smallest number whose square exceeds it, so one set of that size is already too much for a
  // distance table.
  std::vector<Point2D> many(216, Point2D{0, 0}), huge(46341, Point2D{0, 0});
  auto big = pointMatrix(many), bigger = pointMatrix(huge), onePoint = pointMatrix({{1, 1}});
  struct Case {
    const Plugin *g;
    const mxArray *p, *q, *t;
    const char *id;
  } cases[] = {
      {&ps, oneCol.get(), good.get(), one.get(), "PairScore:badPoints"},
      {&ps, good.get(), single.get(), one.get(), "PairScore:badPoints"},
      {&ps, cplx.get(), good.get(), one.get(), "PairScore:badPoints"},
      {&ps, good.get(), sparse.get(), one.get(), "PairScore:badPoints"},
      {&ps, good.get(), good.get(), emptyD.get(), "PairScore:badSigma"},
      {&ps, good.get(), good.get(), int32.get(), "PairScore:badSigma"},
      {&ps, big.get(), big.get(), one.get(), "PairScore:tooLarge"},  // n = 46656
      {&sp, good.get(), oneCol.get(), two.get(), "StretchPairList:badPoints"},
      {&sp, sparse.get(), good.get(), two.get(), "StretchPairList:badPoints"},
      {&sp, good.get(), good.get(), one.get(), "StretchPairList:badParams"},
      {&sp, good.get(), good.get(), emptyD.get(), "StretchPairList:badParams"},
      {&sp, bigger.get(), bigger.get(), two.get(), "StretchPairList:tooLarge"},
      {&sp, bigger.get(), onePoint.get(), two.get(), "StretchPairList:tooLarge"},  // a 46341^2 table
  };
  for (const Case &c : cases) {
    auto r = c.g->call(1, {c.p, c.q, c.t});
    EXPECT_TRUE(r.failed) << c.id;
    // The identifier is compared and not just the failure, so a case refused for another reason
    // does not pass.
    EXPECT_EQ(r.id, c.id);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.scratchLeft, 0u);
  }
}

TEST(PairScore, EndsOnAnInterruptAndAdmitsItsWorkingSet) {
  Plugin ps("PairScore");
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(60), q(60);
  for (double &v : p) v = u(rng);
  for (double &v : q) v = u(rng);
  Array P = doubleMatrix(30, 2, p), Q = doubleMatrix(30, 2, q), sigma = doubleScalar(0.1);
  expectInterruptible(ps, 1, {P.get(), Q.get(), sigma.get()});
  expectWorkingSetCoversPeak(ps, 1, {P.get(), Q.get(), sigma.get()});
  // 200 x 200 points: a 12.8 GB output, refused under a 1 GB cap.
  std::vector<double> big(400, 0.5);
  // 200 * 200 = 40000 candidates, fewer than the 46656 refused as tooLarge above. The output size
  // depends on the number of points alone, so equal coordinates serve as well as random ones.
  Array B = doubleMatrix(200, 2, big);
  expectRefusedUnderCap(ps, 1, {B.get(), B.get(), sigma.get()}, uint64_t(1) << 30, 0);
}

TEST(StretchPairList, EndsOnAnInterruptAndCountsItsListBeforeFillingIt) {
  Plugin sp("StretchPairList");
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(80), q(80);
  for (double &v : p) v = u(rng);
  for (double &v : q) v = u(rng);
  Array P = doubleMatrix(40, 2, p), Q = doubleMatrix(40, 2, q), params = rowVector({0.05, 1.1});
  expectInterruptible(sp, 1, {P.get(), Q.get(), params.get()});
  expectWorkingSetCoversPeak(sp, 1, {P.get(), Q.get(), params.get()});
  // Every pair of 10000 candidates scores: 5e7 pairs, 2 GB of list and
  // output, counted and refused under a 64 MB cap before the list holds any.
  std::vector<double> big(600);
  for (double &v : big) v = u(rng);
  // The first 200 values make 100 points here, and the 600 together make 300 points below.
  Array P1 = doubleMatrix(100, 2, std::vector<double>(big.begin(), big.begin() + 200));
  // With sigma 1e6 the cutoff is 3e6 while the coordinates stay below 1, so no pair can miss it
  // and the number of rows is known in advance: 10000 * 9999 / 2 = 49,995,000.
  Array all = rowVector({1e6, 1});
  expectRefusedUnderCap(sp, 1, {P1.get(), P1.get(), all.get()}, uint64_t(64) << 20, size_t(4) << 20);
  // Of 90000 candidates about 4e9 pairs score, more than a list may hold:
  // the count tells before any pair is stored.
  Array P3 = doubleMatrix(300, 2, big);
  CallOptions options;
  options.measureCppPeak = true;
  CallResult r = sp.call(1, {P3.get(), P3.get(), all.get()}, options);
  EXPECT_EQ(r.id, "StretchPairList:tooManyPairs") << r.message;
  // Storing the pairs would take many gigabytes, so a peak of at most 4 MB shows that the error
  // came from counting.
  EXPECT_LE(r.peakBytes, size_t(4) << 20);
}

}  // namespace

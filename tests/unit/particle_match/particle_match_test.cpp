/*
 * Tests the particle matching search at three levels: the kernel run as a whole, its single record
 * operations, and the ParticleMatch gateway called through mexhost. Problems are generated from
 * two point sets, and the generators here replay fixed values or seeded streams, so a run can be
 * repeated or traced by hand. The kernel is compared with the literal search of the reference
 * header on the same stream, including the number of draws and the printed lines. Gateway tests
 * then compare a seeded call with a direct kernel run and cover input errors, interrupts and
 * memory limits.
 */
#include "gateway_checks.h"
#include "host.h"
#include "particle_match/particle_match.h"
#include "particle_match/particle_match_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <set>

using namespace mexhost;

namespace {

// ---- generators ----

// Replays a fixed list of values (cyclically) and counts the draws.
struct ReplayRandom : RandomSource {
  std::vector<int32_t> values;
  double max;
  size_t pos = 0;
  ReplayRandom(std::vector<int32_t> v, double m) : values(std::move(v)), max(m) {}
  // pos is not wrapped itself, so after a run it is the number of draws made. A value v stands for
  // the draw v / max, so 30 out of 100 is 0.3. The list must not be empty.
  int32_t next() override { return values[pos++ % values.size()]; }
  double randMax() const override { return max; }
};

// Uniform values in 0..max from a seeded engine; every `zeroEvery`-th value is 0
// and every `topEvery`-th is max, so both ends of the draw rule are exercised.
struct SeededRandom : RandomSource {
  std::mt19937 engine;
  int32_t max;
  int zeroEvery, topEvery;
  int64_t count = 0;
  SeededRandom(uint32_t seed, int32_t m, int z = 0, int t = 0) : engine(seed), max(m), zeroEvery(z), topEvery(t) {}
  int32_t next() override {
    ++count;
    // The engine advances even when a forced value replaces the result, so the forced ends do not
    // shift the rest of the stream. Zero wins where both intervals meet.
    int32_t v = std::uniform_int_distribution<int32_t>(0, max)(engine);
    if (zeroEvery && count % zeroEvery == 0) return 0;
    if (topEvery && count % topEvery == 0) return max;
    return v;
  }
  double randMax() const override { return max; }
};

// Turns the kernel's notices into the same text the reference writes, so both can be compared as
// strings, order and repetition included.
struct TextNotices : MatchNotices {
  std::string printed;
  void notice(MatchNotice what, int32_t value) override {
    switch (what) {
      case MatchNotice::groupRefError: printed += "error in groupRef\n"; break;
      case MatchNotice::setupFinished: printed += "somethig wrong!\n"; break;
      case MatchNotice::iterationLimit:
        printed += "something wrong. " + std::to_string(value) + "-th iteration \n";
        break;
      case MatchNotice::numericalProblem1: printed += "numerical problem1 in Kestrel-new\n"; break;
      case MatchNotice::numericalProblem2: printed += "numerical problem2 in Kestrel-new\n"; break;
      case MatchNotice::desampleEmpty: printed += "something wrong. in the desample function\n"; break;
    }
  }
};

// ---- matching problems ----

// Candidate a pairs point a / N2 of P with point a % N2 of Q; M(a, b) is the
// pairwise score 4.5 - d^2 * 0.5 / sigma^2 of the distortion d of the two
// distances (0 from 3 sigma on, 0 on the diagonal); group lists by P point and
// by Q point; the window of a holds the nWindow candidates of highest M(:, a).
struct Problem {
  int32_t N1 = 0, N2 = 0, n = 0, nWindow = 0;
  std::vector<double> M;
  std::vector<int32_t> group1, group2, rankM;
  int32_t nParticle = 1;
  double temperature = 1.0;

  // The pointers refer to this object's vectors, so the Problem must outlive the view and its
  // vectors must not be resized meanwhile. maxLength keeps its default.
  MatchProblem view() const {
    MatchProblem p;
    p.M = M.data();
    p.n = n;
    p.groupMat1 = group1.data();
    p.nGroup1 = N1;
    p.groupMat2 = group2.data();
    p.nGroup2 = N2;
    p.rankM = rankM.data();
    p.nWindow = nWindow;
    p.nParticle = nParticle;
    p.temperature = temperature;
    return p;
  }
  // Works on the numbering a = i * N2 + j and not on the group matrices, so it suits problems made
  // by matchingProblem. A candidate conflicts with itself.
  bool conflict(int32_t a, int32_t b) const { return a / N2 == b / N2 || a % N2 == b % N2; }
  // Recomputes a matching's score from M as an independent check, one term M(s[i], s[j]) per pair
  // with i < j.
  double score(const std::vector<int32_t> &s) const {
    double v = 0;
    for (size_t i = 0; i < s.size(); ++i)
      for (size_t j = i + 1; j < s.size(); ++j) v += M[s[i] + static_cast<size_t>(n) * s[j]];
    return v;
  }
};

using Points = std::vector<std::array<double, 2>>;

Points randomPoints(std::mt19937 &rng, int count, double spread) {
  Points p(count);
  std::uniform_real_distribution<double> u(0, spread);
  for (auto &q : p) q = {u(rng), u(rng)};
  return p;
}

Problem matchingProblem(const Points &P, const Points &Q, double sigma, int32_t nWindow) {
  Problem pr;
  pr.N1 = static_cast<int32_t>(P.size());
  pr.N2 = static_cast<int32_t>(Q.size());
  pr.n = pr.N1 * pr.N2;
  const int32_t n = pr.n;
  pr.M.assign(static_cast<size_t>(n) * n, 0.0);
  auto dist = [](const std::array<double, 2> &a, const std::array<double, 2> &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
  };
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = a + 1; b < n; ++b) {
      double d = std::fabs(dist(P[a / pr.N2], P[b / pr.N2]) - dist(Q[a % pr.N2], Q[b % pr.N2]));
      // Both triangles are set at once, so M is symmetric until a test changes it.
      if (d < 3 * sigma) pr.M[a + static_cast<size_t>(n) * b] = pr.M[b + static_cast<size_t>(n) * a] = 4.5 - d * d * 0.5 / (sigma * sigma);
    }
  // Each group matrix has n rows and one column per point, with a single 1 in every row: candidate
  // 3 with N2 = 2 is marked in column 1 of both.
  pr.group1.assign(static_cast<size_t>(n) * pr.N1, 0);
  pr.group2.assign(static_cast<size_t>(n) * pr.N2, 0);
  for (int32_t a = 0; a < n; ++a) {
    pr.group1[a + static_cast<size_t>(n) * (a / pr.N2)] = 1;
    pr.group2[a + static_cast<size_t>(n) * (a % pr.N2)] = 1;
  }
  // A window cannot list more candidates than exist, so a request of 100 simply means all of them.
  // Zero gives windows without entries.
  pr.nWindow = std::min(nWindow, n);
  pr.rankM.resize(static_cast<size_t>(pr.nWindow) * n);
  for (int32_t a = 0; a < n; ++a) {
    std::vector<int32_t> idx(n);
    for (int32_t i = 0; i < n; ++i) idx[i] = i;
    // The stable sort breaks ties by the lower candidate number, which makes the windows, and with
    // them the draws, reproducible.
    std::stable_sort(idx.begin(), idx.end(), [&](int32_t x, int32_t y) {
      return pr.M[x + static_cast<size_t>(n) * a] > pr.M[y + static_cast<size_t>(n) * a];
    });
    for (int32_t k = 0; k < pr.nWindow; ++k) pr.rankM[k + static_cast<size_t>(pr.nWindow) * a] = idx[k];
  }
  return pr;
}

struct KernelRun {
  std::vector<double> bestMatch, solSizes, solMembers;
  std::string printed;
  MatchResult result;
  // Its pointers refer to solSizes and solMembers of this struct. Moving the struct keeps those
  // buffers, but in a copy they would still point into the original.
  SolutionLists sol;
};

KernelRun runKernel(const Problem &pr, RandomSource &rng) {
  KernelRun k;
  // The kernel fills arrays that the caller provides, so they are sized and zeroed here. The zeros
  // after the last size are what listedSolutions stops at.
  k.bestMatch.assign(pr.n, 0.0);
  k.solSizes.assign(kSolSizesCapacity, 0.0);
  k.solMembers.assign(kSolMembersCapacity, 0.0);
  k.sol.sizes = k.solSizes.data();
  k.sol.members = k.solMembers.data();
  TextNotices notices;
  MatchProblem view = pr.view();
  k.result = particleMatch(view, rng, notices, k.bestMatch.data(), k.sol);
  k.printed = notices.printed;
  return k;
}

// The listed solutions as member lists.
std::vector<std::vector<int32_t>> listedSolutions(const std::vector<double> &sizes, const std::vector<double> &members) {
  std::vector<std::vector<int32_t>> out;
  size_t at = 0;
  for (double s : sizes) {
    // Sizes end at the first 0 and the members are packed without gaps: sizes {2, 1, 0} with
    // members {0, 3, 2} give {0, 3} and {2}.
    if (s == 0) break;
    std::vector<int32_t> sol;
    for (int k = 0; k < s; ++k) sol.push_back(static_cast<int32_t>(members[at++]));
    out.push_back(sol);
  }
  return out;
}

// The worked example: P = {(0,0), (1,0)}, Q = {(0,0), (2,0)}, sigma = 1,
// every candidate's window the four candidates in order.  M = [0 2.5 4 4;
// 2.5 0 4 4; 4 4 0 2.5; 4 4 2.5 0]; the two full matchings are {0, 3} and
// {1, 2}, each scoring 4.  The first draw is uniform (cdf0 = .25 .5 .75 1).
Problem workedExample(int32_t nParticle) {
  Problem pr = matchingProblem({{0, 0}, {1, 0}}, {{0, 0}, {2, 0}}, 1.0, 4);
  // Replaces the sorted windows by the plain order 0 to 3, so the example does not depend on how
  // ties are ranked.
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t k = 0; k < 4; ++k) pr.rankM[k + 4 * a] = k;
  pr.nParticle = nParticle;
  return pr;
}

TEST(ParticleMatchKernel, WorkedExampleFollowsTheDrawOrder) {
  Problem pr = workedExample(2);
  ASSERT_EQ(pr.M, (std::vector<double>{0, 2.5, 4, 4, 2.5, 0, 4, 4, 4, 4, 0, 2.5, 4, 4, 2.5, 0}));
  // Draws out of 100: first candidates 0.3 -> 1 and 0.9 -> 3; the proposals
  // are forced ({1} can only take 2, {3} only 0); resampling 0.2 -> {1, 2},
  // 0.7 -> {0, 3}.  Both finish in iteration 1 with score 4: {1, 2} is
  // listed first (the sort orders by the last member first) and stays the best on the tie.
  ReplayRandom rng({30, 90, 55, 55, 20, 70}, 100);
  KernelRun k = runKernel(pr, rng);
  // Two first draws, two proposals and two resampling draws.
  EXPECT_EQ(rng.pos, 6u);
  EXPECT_EQ(k.printed, "");
  EXPECT_EQ(k.bestMatch, (std::vector<double>{0, 1, 1, 0}));
  EXPECT_EQ(listedSolutions(k.solSizes, k.solMembers), (std::vector<std::vector<int32_t>>{{1, 2}, {0, 3}}));
  EXPECT_EQ(k.result.bestScore, 4.0);
  EXPECT_EQ(k.result.iterations, 1);

  // Both first draws on candidate 1: one record, one combination, which gets
  // weight 1 and both particles; one solution.
  ReplayRandom same({30, 30, 55, 55, 20, 70}, 100);
  k = runKernel(pr, same);
  EXPECT_EQ(same.pos, 6u);
  EXPECT_EQ(listedSolutions(k.solSizes, k.solMembers), (std::vector<std::vector<int32_t>>{{1, 2}}));

  // Initial draws, then proposals, then resampling: if the values of the
  // first two positions go to resampling instead, the outcome changes.
  ReplayRandom swapped({90, 90, 55, 55, 30, 30}, 100);
  // Both particles now start on candidate 3, whose one partner is 0, so {0, 3} is the single
  // outcome whatever the resampling values are.
  k = runKernel(pr, swapped);
  EXPECT_EQ(listedSolutions(k.solSizes, k.solMembers), (std::vector<std::vector<int32_t>>{{0, 3}}));
  EXPECT_EQ(k.bestMatch, (std::vector<double>{1, 0, 0, 1}));
}

// Runs kernel and reference on 400 random problems with equal generators and demands identical
// results. Sizes, windows, temperatures and particle counts mix ordinary and extreme values so the
// fallback branches are reached too.
TEST(ParticleMatchKernel, AgreesExactlyWithTheLiteralProcedure) {
  std::mt19937 rng(2024);
  int cases = 0, withDesample = 0, withProblem = 0;
  for (int c = 0; c < 400; ++c) {
    int N1 = 1 + static_cast<int>(rng() % 5), N2 = 1 + static_cast<int>(rng() % 5);
    double spread = (rng() % 2) ? 3.0 : 10.0;
    Points P = randomPoints(rng, N1, spread), Q = randomPoints(rng, N2, spread);
    if (rng() % 3 == 0) Q = P, N2 = N1;  // noise-free copy
    const int32_t windows[] = {0, 1, 3, 100};
    Problem pr = matchingProblem(P, Q, 0.5 + (rng() % 4) * 0.5, windows[rng() % 4]);
    if (rng() % 4 == 0)  // an asymmetric affinity, so rows and columns are not interchangeable
      for (double &m : pr.M) m += static_cast<double>(rng() % 7) * 0.25;
    // With 1e-3 a score of 4.5 becomes the exponent 4500, far beyond what exp() can hold. A
    // temperature of 1e6 makes the choices nearly uniform, and a negative one favours low scores.
    const double temps[] = {1.0, 0.3, 5.0, 1e-3, -2.0, 1e6, 1e-12};
    pr.temperature = temps[rng() % 7];
    const int32_t particles[] = {1, 2, 7, 60};
    pr.nParticle = particles[rng() % 4];
    int32_t max = (rng() % 2) ? 2147483647 : 32767;
    // Two generators with the same seed, one for each side. Sharing one would give the reference
    // the values after those the kernel used.
    SeededRandom a(static_cast<uint32_t>(c), max, 13, 17), b(static_cast<uint32_t>(c), max, 13, 17);
    KernelRun k = runKernel(pr, a);
    reference::Outputs ref;
    MatchProblem view = pr.view();
    ASSERT_TRUE(reference::particleMatch(view, b, ref));
    // Checked before the outputs: if the counts differ, the later values were used for different
    // purposes and the remaining differences explain little.
    ASSERT_EQ(a.count, ref.draws) << "case " << c;
    ASSERT_EQ(k.printed, ref.printed) << "case " << c;
    ASSERT_EQ(k.bestMatch, ref.bestMatch) << "case " << c;
    ASSERT_EQ(k.solSizes, ref.solSizes) << "case " << c;
    ASSERT_EQ(k.solMembers, ref.solMembers) << "case " << c;
    if (c % 10 == 0) {  // a second call with the same draws: nothing carries over between calls
      SeededRandom again(static_cast<uint32_t>(c), max, 13, 17);
      KernelRun k2 = runKernel(pr, again);
      ASSERT_EQ(k2.bestMatch, k.bestMatch);
      ASSERT_EQ(k2.solMembers, k.solMembers);
      ASSERT_EQ(k2.printed, k.printed);
    }
    ++cases;
    // The first removal step comes in iteration 2, so these are the cases that went through it.
    withDesample += k.result.iterations >= 2;
    withProblem += !k.printed.empty();
  }
  EXPECT_EQ(cases, 400);
  // Guards the test itself. If a change to the generator of cases made removals or diagnostics
  // rare, the comparison would still pass but would prove much less.
  EXPECT_GT(withDesample, 100);
  EXPECT_GT(withProblem, 10);
}

TEST(ParticleMatchKernel, SolutionsAreAscendingConflictFreeMaximalAndTheBestIsTheFirstOfTheHighest) {
  std::mt19937 rng(7);
  for (int c = 0; c < 30; ++c) {
    int N = 4 + static_cast<int>(rng() % 5);
    Points P = randomPoints(rng, N, 10.0), Q = P;
    std::normal_distribution<double> noise(0.0, 0.3);
    for (auto &q : Q) q = {q[0] + noise(rng), q[1] + noise(rng)};
    std::shuffle(Q.begin(), Q.end(), rng);
    Problem pr = matchingProblem(P, Q, 1.0, 1 + static_cast<int32_t>(rng() % 8));
    pr.nParticle = 50;
    pr.temperature = (c % 2) ? 1.0 : 0.2;
    SeededRandom gen(100 + c, 2147483647);
    KernelRun k = runKernel(pr, gen);
    auto sols = listedSolutions(k.solSizes, k.solMembers);
    ASSERT_FALSE(sols.empty());
    // With 50 particles the lists cannot fill up, so every finished solution must also be listed.
    EXPECT_EQ(k.sol.nFinished, static_cast<int64_t>(sols.size()));
    double top = -1e300;
    for (const auto &s : sols) {
      for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]);
      for (size_t i = 0; i < s.size(); ++i)
        for (size_t j = i + 1; j < s.size(); ++j) EXPECT_FALSE(pr.conflict(s[i], s[j]));
      for (int32_t x = 0; x < pr.n; ++x) {
        // A solution is maximal when each candidate conflicts with some member. The members pass
        // as well, since each conflicts with itself.
        bool blocked = false;
        for (int32_t m : s) blocked = blocked || pr.conflict(x, m);
        EXPECT_TRUE(blocked) << "candidate " << x << " could still be added";
      }
      top = std::max(top, pr.score(s));
    }
    const std::vector<int32_t> *firstTop = nullptr;
    for (const auto &s : sols)
      if (pr.score(s) >= top - 1e-9) {
        firstTop = &s;
        break;
      }
    std::vector<double> expect(pr.n, 0.0);
    for (int32_t m : *firstTop) expect[m] = 1.0;
    EXPECT_EQ(k.bestMatch, expect);
    EXPECT_EQ(k.result.best, *firstTop);
  }
}

TEST(ParticleMatchKernel, FindsTheTrueMatchingOfANoiseFreeCopy) {
  std::mt19937 rng(99);
  for (int c = 0; c < 10; ++c) {
    int N = 5 + c % 4;
    Points P = randomPoints(rng, N, 10.0);
    Problem pr = matchingProblem(P, P, 1.0, 10);
    pr.nParticle = 300;
    pr.temperature = 1.0;
    SeededRandom gen(7 + c, 2147483647);
    KernelRun k = runKernel(pr, gen);
    std::vector<double> truth(pr.n, 0.0);
    // Point i belongs with its own copy, which is candidate i * N + i.
    for (int i = 0; i < N; ++i) truth[i * N + i] = 1.0;
    EXPECT_EQ(k.bestMatch, truth) << "N = " << N;
    // In the true matching every pair has distortion 0 and scores 4.5, and there are N * (N - 1) /
    // 2 pairs: 45 for N = 5.
    EXPECT_DOUBLE_EQ(k.result.bestScore, 4.5 * N * (N - 1) / 2);
  }
}

TEST(ParticleMatchKernel, SingleCandidateFinishesInSetup) {
  Problem pr = matchingProblem({{0, 0}}, {{1, 1}}, 1.0, 1);
  pr.nParticle = 3;
  ReplayRandom rng({5}, 10);
  KernelRun k = runKernel(pr, rng);
  EXPECT_EQ(k.printed, "somethig wrong!\n");
  // The one candidate blocks itself, so the three particles finish at once and no proposal or
  // resampling draw follows.
  EXPECT_EQ(rng.pos, 3u);  // only the first draws
  EXPECT_EQ(k.bestMatch, (std::vector<double>{1}));
  EXPECT_EQ(listedSolutions(k.solSizes, k.solMembers), (std::vector<std::vector<int32_t>>{{0}}));
  EXPECT_EQ(k.result.iterations, 0);
}

TEST(ParticleMatchKernel, EveryPairInConflictFinishesInSetup) {
  // A first candidate with a compatible partner has one available candidate,
  // so records finish in setup only when every pair conflicts; then the
  // first draw is uniform, every particle is done at once and the call ends.
  Problem pr;
  // N1 and N2 act here just as the numbers of groups, with one group of all three candidates on
  // each side. n is not their product, so conflict() does not apply to this problem.
  pr.N1 = 1;
  pr.N2 = 1;
  pr.n = 3;
  pr.group1 = {1, 1, 1};
  pr.group2 = {1, 1, 1};
  pr.M = {0, 2, 1, 2, 0, 1, 1, 1, 0};
  pr.nWindow = 3;
  pr.rankM = {0, 1, 2, 0, 1, 2, 0, 1, 2};
  pr.nParticle = 4;
  // On the uniform table 1/3, 2/3, 1 these draws select candidates 0, 1, 2 and 1, so three records
  // form and all three are listed.
  ReplayRandom all({10, 50, 90, 50}, 100);
  KernelRun k = runKernel(pr, all);
  EXPECT_EQ(k.printed, "somethig wrong!\n");
  EXPECT_EQ(all.pos, 4u);
  EXPECT_EQ(k.result.iterations, 0);
  EXPECT_EQ(listedSolutions(k.solSizes, k.solMembers), (std::vector<std::vector<int32_t>>{{0}, {1}, {2}}));
  EXPECT_EQ(k.bestMatch, (std::vector<double>{1, 0, 0}));  // equal scores: the first stays
}

TEST(ParticleMatchKernel, LengthLimitEndsTheRunWithWhatWasRecorded) {
  std::mt19937 rng(4);
  Points P = randomPoints(rng, 6, 10.0);
  Problem pr = matchingProblem(P, P, 1.0, 36);
  pr.nParticle = 20;
  MatchProblem view = pr.view();
  // Set on the view because Problem has no field for it. The same view later goes to the
  // reference, so both sides stop at the same length.
  view.maxLength = 3;
  SeededRandom a(9, 2147483647), b(9, 2147483647);
  std::vector<double> best(pr.n), sizes(kSolSizesCapacity), members(kSolMembersCapacity);
  SolutionLists sol;
  sol.sizes = sizes.data();
  sol.members = members.data();
  TextNotices notices;
  MatchResult r = particleMatch(view, a, notices, best.data(), sol);
  EXPECT_EQ(notices.printed, "something wrong. 4-th iteration \n");
  EXPECT_EQ(r.iterations, 5);  // l is 2, 2, 3, 3, 4 after iterations 1..5
  // A full matching of six points has six members, and the records reach at most four before the
  // limit, so nothing has been listed.
  EXPECT_EQ(sol.nSol, 0);
  EXPECT_EQ(best, std::vector<double>(pr.n, 0.0));
  reference::Outputs ref;
  ASSERT_TRUE(reference::particleMatch(view, b, ref));
  EXPECT_EQ(ref.printed, notices.printed);
  // The reference must stop at the same point in the stream, not merely print the same line.
  EXPECT_EQ(ref.draws, a.count);
}

TEST(ParticleMatchKernel, ParticlesFinishedInSetupLeaveAndTheOthersIterate) {
  // Candidate 2 conflicts with 0 and 1, which are compatible, so it has
  // probability 0.  But cdf0 = p0, p0 + p1, p0 + p1 sums to 1 - 2^-53 here,
  // and a draw of exactly 1.0 finds no entry and falls back to the last
  // candidate: that particle is finished in setup while the other two go on.
  Problem pr;
  pr.N1 = 2;
  pr.N2 = 2;
  pr.n = 3;
  pr.group1 = {1, 0, 1, 0, 1, 0};  // {0, 2}, {1}
  pr.group2 = {1, 0, 0, 0, 1, 1};  // {0}, {1, 2}
  pr.M = {0, 0, 0, 0.002, 0, 0, 0, 0, 0};  // M(0, 1) = 0.002, everything else 0
  pr.nWindow = 3;
  pr.rankM = {0, 1, 2, 0, 1, 2, 0, 1, 2};
  pr.nParticle = 3;
  // Of the first draws, 1.0 falls through to candidate 2, 0.2 takes 0, and 0.5 takes 1 because p0
  // is slightly below one half. The copy is made before the run, so the reference starts at the
  // same position.
  ReplayRandom rng({100, 20, 50, 50, 50, 50, 50}, 100), again = rng;
  KernelRun k = runKernel(pr, rng);
  EXPECT_EQ(k.printed, "somethig wrong!\n");
  EXPECT_EQ(rng.pos, 7u);  // 3 first draws, then 2 proposals and 2 resampling draws
  EXPECT_EQ(listedSolutions(k.solSizes, k.solMembers), (std::vector<std::vector<int32_t>>{{2}, {0, 1}}));
  // {2} scores 0 and becomes the best first, as it is above -1. {0, 1} replaces it because the
  // lower particle, which started from 0, represents the combination and its gain is M(0, 1).
  EXPECT_EQ(k.bestMatch, (std::vector<double>{1, 1, 0}));  // {0, 1} scores 0.002 > 0
  reference::Outputs ref;
  MatchProblem view = pr.view();
  ASSERT_TRUE(reference::particleMatch(view, again, ref));
  EXPECT_EQ(ref.solMembers, k.solMembers);
  EXPECT_EQ(ref.printed, k.printed);
}

// ---- record operations ----

struct RunFixture {
  // Declared before run and filled before it, because run keeps pointers into these vectors.
  Problem pr;
  ParticleRun run;
  explicit RunFixture(Problem p) : pr(std::move(p)) {
    // The pointers must come from the member pr. The parameter p has been moved from by now.
    run.M = pr.M.data();
    run.nCandMatch = pr.n;
    run.rankM = pr.rankM.data();
    run.nWindow = pr.nWindow;
    run.nParticle = pr.nParticle;
    run.temperature = pr.temperature;
    run.confInfo.nGroup1 = pr.N1;
    run.confInfo.nGroup2 = pr.N2;
    // The result -1 is expected where each candidate has a group in both lists. The records read
    // these lists, so this has to come before setCluster.
    EXPECT_EQ(setGroupList(run, pr.group1.data(), pr.group2.data()), -1);
  }
  // Frees the group lists and nothing else. Records made with run are released by the tests
  // themselves.
  ~RunFixture() { freeGroupList(run); }
};

TEST(ParticleMatchRecords, ProposalRuleEdgeCases) {
  // 3 x 3 points: candidate a = 3i + j.
  Problem pr = matchingProblem({{0, 0}, {1, 0}, {0, 2}}, {{0, 0}, {1, 0}, {0, 2}}, 1.0, 2);
  // The window of candidate 0 lists only candidates that 0 excludes.
  pr.rankM[0] = 1;
  pr.rankM[1] = 3;
  RunFixture f(pr);
  // l is set by hand before each operation, standing in for the main loop, and has to equal the
  // number of members the new record will have.
  f.run.l = 1;
  cluster rec;
  setCluster(f.run, 0, 1, rec);
  // Available after {0}: 4, 5, 7, 8: uniform over them.
  std::vector<double> cdf(rec.cdf, rec.cdf + 9);
  EXPECT_EQ(cdf, (std::vector<double>{0, 0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1.0}));
  EXPECT_FALSE(rec.terminal);
  // A draw just below 1.0 lands on 8, where the sum reached its final value.
  ReplayRandom high({99}, 100), zero({0}, 100);
  // 0.99 is above 0.75, the value at candidate 7, so the search goes on to the last entry.
  EXPECT_EQ(sample(rec.cdf, 9, high), 8);
  // x = 0 skips the leading candidates of probability 0.
  EXPECT_EQ(sample(rec.cdf, 9, zero), 4);
  // Add 4 and 8: terminal, cdf all 1.0, a draw returns 0.
  f.run.l = 2;
  cluster two, three;
  setCluster2(f.run, 8, 1, two, rec);
  f.run.l = 3;
  // 4 is added after 8, so this also checks that a new member is inserted in the middle and not
  // appended.
  setCluster2(f.run, 4, 1, three, two);
  EXPECT_EQ(std::vector<int32_t>(three.matchList, three.matchList + 3), (std::vector<int32_t>{0, 4, 8}));
  EXPECT_TRUE(three.terminal);
  EXPECT_EQ(std::vector<double>(three.cdf, three.cdf + 9), std::vector<double>(9, 1.0));
  // With every entry at 1.0 the first index already satisfies the draw.
  EXPECT_EQ(sample(three.cdf, 9, high), 0);
  EXPECT_DOUBLE_EQ(three.score, pr.score({0, 4, 8}));
  releaseCluster(f.run, rec);
  releaseCluster(f.run, two);
  releaseCluster(f.run, three);
  // The record memory is counted as it is taken and given back, so a release that missed a part
  // would show here.
  EXPECT_EQ(f.run.recordBytesLive, 0);
}

TEST(ParticleMatchRecords, NoWindowMeansUniformAndRemovalTiesTakeTheEarliest) {
  Problem pr = matchingProblem({{0, 0}, {1, 0}, {0, 2}}, {{0, 0}, {1, 0}, {0, 2}}, 1.0, 0);
  for (double &m : pr.M) m = 1.0;  // every gain equal
  RunFixture f(pr);
  f.run.l = 1;
  std::vector<cluster> recs(1);
  setCluster(f.run, 4, 1, recs[0]);
  std::vector<double> cdf(recs[0].cdf, recs[0].cdf + 9);
  // Candidate 4 is the centre of the 3 x 3 grid and blocks 1, 3, 5 and 7 along with itself, which
  // leaves the corners 0, 2, 6 and 8 at 0.25 each.
  EXPECT_EQ(cdf, (std::vector<double>{0.25, 0.25, 0.5, 0.5, 0.5, 0.5, 0.75, 0.75, 1.0}));
  f.run.l = 2;
  cluster two;
  setCluster2(f.run, 0, 1, two, recs[0]);
  recs[0] = std::move(two);
  f.run.nNewCluster = 1;
  // Source and destination are the same vector, so the kernel must cope with removal in place. The
  // reference version needs two separate vectors.
  desample(f.run, recs, recs);
  // Equal gains: the first member, 0, is removed; 4 remains and 0 is back.
  EXPECT_EQ(recs[0].matchList[0], 4);
  EXPECT_EQ(recs[0].available[0], 1);
  EXPECT_EQ(recs[0].nAvailable, 4);
  // Removing 0 has to restore the distribution {4} had before 0 was added, down to the last bit.
  EXPECT_EQ(std::vector<double>(recs[0].cdf, recs[0].cdf + 9), cdf);
  freeClusters(f.run, recs, 1);
}

TEST(ParticleMatchRecords, GroupingAndSolutionBookkeeping) {
  std::vector<int32_t> counts;
  int32_t one = 7;
  EXPECT_EQ(countUnique(&one, 1, counts), 1);
  EXPECT_EQ(counts, (std::vector<int32_t>{1}));
  std::vector<int32_t> runs = {1, 1, 2, 5, 5, 5};
  EXPECT_EQ(countUnique(runs.data(), 6, counts), 3);
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 3}));

  Problem pr = workedExample(4);
  RunFixture f(pr);
  f.run.l = 2;
  f.run.nNewCluster = 2;
  std::vector<cluster> recs(2);
  std::vector<int32_t> particleCluster(4, -1);
  // Two finished records of two particles each, {0, 3} and {1, 2}, with equal scores.
  for (int i = 0; i < 2; ++i) {
    allocateCluster(f.run, recs[i], 4, 2);
    recs[i].terminal = true;
    recs[i].count = 2;
    recs[i].score = 4.0;
    recs[i].matchList[0] = i;
    recs[i].matchList[1] = 3 - i;
  }
  cluster best;
  best.score = 4.0;  // an equal score does not replace the best
  SolutionLists sol;
  std::vector<double> sizes(kSolSizesCapacity), members(kSolMembersCapacity);
  sol.sizes = sizes.data();
  sol.members = members.data();
  // Room for exactly one more solution of two members.
  sol.nSol = 3;
  // Three member slots are free: the first solution takes two, and the second no longer fits in
  // the one that is left.
  sol.nSolEntry = kSolMembersCapacity - 3;
  // All four particles count as finished even though one solution was not stored. None remain, so
  // particleCluster keeps its -1 entries.
  EXPECT_EQ(makeClusterId(f.run, particleCluster.data(), recs, best, sol), 4);
  EXPECT_EQ(particleCluster, std::vector<int32_t>(4, -1));
  EXPECT_EQ(best.nMatch, 0);
  EXPECT_EQ(sol.nSol, 4);
  EXPECT_EQ(sol.nSolEntry, kSolMembersCapacity - 1);
  EXPECT_TRUE(sol.full);
  // nFinished also counts the solution that was not listed, unlike nSol.
  EXPECT_EQ(sol.nFinished, 2);
  EXPECT_EQ(sizes[3], 2.0);
  EXPECT_EQ(members[kSolMembersCapacity - 3], 0.0);
  // The last slot stays 0: a solution that does not fit must not be written in part.
  EXPECT_EQ(members[kSolMembersCapacity - 2], 3.0);
  EXPECT_EQ(members[kSolMembersCapacity - 1], 0.0);
  // A higher score is still tracked when nothing more is listed.
  recs[1].score = 5.0;
  EXPECT_EQ(makeClusterId(f.run, particleCluster.data(), recs, best, sol), 4);
  EXPECT_EQ(std::vector<int32_t>(best.matchList, best.matchList + best.nMatch), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(sol.nSol, 4);
  // Solution count cap.
  SolutionLists capped;
  // The size list is full from the start, and this object is given no arrays to write to, so the
  // check has to come before any store.
  capped.nSol = kSolSizesCapacity;
  recs[0].terminal = false;
  EXPECT_EQ(makeClusterId(f.run, particleCluster.data(), recs, best, capped), 2);
  // Record 0 is no longer terminal, so its two particles are packed at the front. The returned 2
  // is the count of record 1.
  EXPECT_EQ(particleCluster, (std::vector<int32_t>{0, 0, -1, -1}));
  EXPECT_TRUE(capped.full);
  freeClusters(f.run, recs, 2);
  releaseCluster(f.run, best);
}

// Compares the kernel's sort with the bucket chains on random rows. With few distinct values and
// up to 40 rows, equal combinations are frequent, which is what puts the stability to the test.
TEST(ParticleMatchRecords, RadixSortMatchesTheBucketChains) {
  std::mt19937 rng(5);
  for (int c = 0; c < 200; ++c) {
    int32_t n = 1 + static_cast<int32_t>(rng() % 6);
    ParticleRun run;
    run.nCandMatch = n;
    run.nParticle = 1 + static_cast<int32_t>(rng() % 40);
    run.l = 1 + static_cast<int32_t>(rng() % 4);
    std::vector<int32_t> combMat(static_cast<size_t>(run.nParticle) * run.l);
    for (int32_t &x : combMat) x = static_cast<int32_t>(rng() % n);
    std::vector<int32_t> order = radixSort(run, combMat.data());
    MatchProblem view;
    view.n = n;
    view.nParticle = run.nParticle;
    ReplayRandom unused({0}, 1);
    reference::Outputs out;
    reference::Run ref(view, unused, out);
    // The constructor takes n and nParticle from the view but starts l at 1, so the length has to
    // be set separately. radixSort draws nothing, and the generator merely fills the reference
    // member.
    ref.l = run.l;
    std::vector<int> expected = ref.radixSort(std::vector<int>(combMat.begin(), combMat.end()));
    ASSERT_EQ(order, std::vector<int32_t>(expected.begin(), expected.end()));
    for (int32_t i = 1; i < run.nParticle; ++i)
      if (isEqualComb(run, combMat.data(), order[i - 1], order[i])) {
        // Equal combinations must keep ascending particle order, because the first of them later
        // supplies the parent record.
        EXPECT_LT(order[i - 1], order[i]);
      }
  }
}

TEST(ParticleMatchKernel, SeededRandomIsTheCLibrarySequenceOfItsSeed) {
  // Known values of the algorithm (seed 1: the first rand() values of glibc),
  // and on glibc the library's own sequence for seeds across the whole range.
  ::SeededRandom one(1), zero(0);
  const int32_t first[] = {1804289383, 846930886, 1681692777, 1714636915, 1957747793};
  for (int32_t v : first) {
    EXPECT_EQ(one.next(), v);
    EXPECT_EQ(zero.next(), v);
  }
  // The draw is next() / randMax(), so a wrong maximum would rescale every draw even if the
  // sequence were right.
  EXPECT_EQ(one.randMax(), 2147483647.0);
#ifdef __GLIBC__
  // The last two seeds lie above 2^31 - 1, where treating the seed as signed or unsigned can make
  // a difference.
  for (uint32_t seed : {1u, 2u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
    ::SeededRandom ours(seed);
    std::srand(seed);
    for (int k = 0; k < 2000; ++k) ASSERT_EQ(ours.next(), std::rand()) << "seed " << seed << " value " << k;
  }
  EXPECT_EQ(static_cast<double>(RAND_MAX), ::SeededRandom(1).randMax());
#endif
}

TEST(ParticleMatchKernel, OverflowingProposalsStayOnAvailableCandidates) {
  // Gains of ~4.5 per member at temperature 1e-3 overflow exp(): the
  // proposals still only draw available candidates, so solutions stay valid.
  std::mt19937 rng(11);
  Points P = randomPoints(rng, 6, 10.0);
  Problem pr = matchingProblem(P, P, 1.0, 36);
  pr.nParticle = 40;
  pr.temperature = 1e-3;
  SeededRandom gen(1, 2147483647);
  KernelRun k = runKernel(pr, gen);
  // The run may print diagnostics at this temperature, so the test looks at the validity of the
  // solutions and not at the text.
  for (const auto &s : listedSolutions(k.solSizes, k.solMembers))
    for (size_t i = 0; i < s.size(); ++i)
      for (size_t j = i + 1; j < s.size(); ++j) EXPECT_FALSE(pr.conflict(s[i], s[j]));
}

// ---- the gateway through mexhost ----

struct HostProblem {
  // Owns the six gateway inputs. inputs() hands out bare pointers to them, so the object has to
  // live until the call returns.
  Array M, g1, g2, rank, np, temp;
  explicit HostProblem(const Problem &pr)
      : M(doubleMatrix(pr.n, pr.n, pr.M)),
        g1(int32Matrix(pr.n, pr.N1, pr.group1)),
        g2(int32Matrix(pr.n, pr.N2, pr.group2)),
        rank(int32Matrix(pr.nWindow, pr.n, pr.rankM)),
        np(int32Matrix(1, 1, {pr.nParticle})),
        temp(doubleScalar(pr.temperature)) {}
  // This order is the gateway's input order, and tests replace single inputs by their position: 3
  // is the window and 5 the temperature.
  std::vector<const mxArray *> inputs() const { return {M.get(), g1.get(), g2.get(), rank.get(), np.get(), temp.get()}; }
};

// Outputs and printed lines of one call, for comparing calls.
struct Outcome {
  std::vector<double> best, sizes, members;
  std::string printed;
  bool operator==(const Outcome &o) const {
    return best == o.best && sizes == o.sizes && members == o.members && printed == o.printed;
  }
};

// Reads three outputs, so the call must have asked for all three.
Outcome outcome(const CallResult &r) {
  EXPECT_FALSE(r.failed) << r.message;
  if (r.failed) return {};
  return {realValues(r.outputs[0].get()), realValues(r.outputs[1].get()), realValues(r.outputs[2].get()), r.printed};
}

TEST(ParticleMatchGateway, SingleCandidateAndOutputShapes) {
  Plugin pm("ParticleMatch");
  Problem pr = matchingProblem({{0, 0}}, {{1, 1}}, 1.0, 1);
  pr.nParticle = 4;
  HostProblem h(pr);
  auto r = pm.call(3, h.inputs());
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_FALSE(r.escaped);
  EXPECT_FALSE(r.inputsChanged);
  EXPECT_EQ(r.scratchLeft, 0u);
  EXPECT_EQ(r.printed, "somethig wrong!\n");
  ASSERT_EQ(r.outputs.size(), 3u);
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 1u);
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{1}));
  EXPECT_EQ(mxGetM(r.outputs[1].get()), 10000u);
  EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
  EXPECT_EQ(mxGetM(r.outputs[2].get()), 500000u);
  auto sizes = realValues(r.outputs[1].get());
  EXPECT_EQ(sizes[0], 1.0);
  EXPECT_EQ(sizes[1], 0.0);
  // With no requested output the first one is still delivered, hence max(nlhs, 1) slots, and
  // nothing may be written after the requested ones.
  for (int nlhs : {0, 1, 2}) {
    auto q = pm.call(nlhs, h.inputs());
    ASSERT_FALSE(q.failed);
    EXPECT_FALSE(q.wroteBeyondSlots);
    EXPECT_EQ(q.outputs.size(), static_cast<size_t>(std::max(nlhs, 1)));
    EXPECT_EQ(realValues(q.outputs[0].get()), (std::vector<double>{1}));
  }
}

TEST(ParticleMatchGateway, RealProblemGivesValidSolutions) {
  Plugin pm("ParticleMatch");
  std::mt19937 rng(3);
  Points P = randomPoints(rng, 6, 10.0);
  Problem pr = matchingProblem(P, P, 1.0, 8);
  pr.nParticle = 200;
  HostProblem h(pr);
  // No seed is passed, so the draws vary from run to run. The expectation holds through the
  // problem itself: 200 particles on an exact copy of six points.
  auto r = pm.call(3, h.inputs());
  ASSERT_FALSE(r.failed) << r.message;
  auto sols = listedSolutions(realValues(r.outputs[1].get()), realValues(r.outputs[2].get()));
  ASSERT_FALSE(sols.empty());
  for (const auto &s : sols)
    for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]);
  std::vector<double> truth(pr.n, 0.0);
  for (int i = 0; i < 6; ++i) truth[i * 6 + i] = 1.0;
  EXPECT_EQ(realValues(r.outputs[0].get()), truth);
}

TEST(ParticleMatchGateway, PrintsTheWeightDiagnostics) {
  // Scaled copies of the worked example: all weights tiny (their sum below
  // 1e-5), or exponents above log(cap).
  Plugin pm("ParticleMatch");
  struct Case {
    double scale;
    const char *line;
  } cases[] = {{-20.0, "numerical problem2 in Kestrel-new\n"}, {200.0, "numerical problem1 in Kestrel-new\n"}};
  for (const Case &c : cases) {
    Problem pr = workedExample(10);
    // At scale -20 the best pair has exponent -80, so the weights sum to far less than 1e-5. At
    // 200 it has 800, above log(1.7e308 / u), which is at most about 709.8.
    for (double &m : pr.M) m *= c.scale;
    HostProblem h(pr);
    auto r = pm.call(3, h.inputs());
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_NE(r.printed.find(c.line), std::string::npos) << r.printed;
    auto sols = listedSolutions(realValues(r.outputs[1].get()), realValues(r.outputs[2].get()));
    ASSERT_FALSE(sols.empty());
    // The diagnostics replace weights, not matchings, so the results must still be the two full
    // matchings of the example.
    for (const auto &s : sols) EXPECT_TRUE(s == std::vector<int32_t>({0, 3}) || s == std::vector<int32_t>({1, 2}));
    // No solution scores above -1 with negative affinities: bestMatch stays 0.
    if (c.scale < 0) {
      EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>(4, 0.0));
    }
  }
}

TEST(ParticleMatchGateway, MoreSolutionsThanTheListsHoldAreCutWithAWarning) {
  // 2 x 200 points at a huge temperature: every particle ends on a pair in
  // iteration 1, and 30000 particles finish far more than 10000 distinct pairs.
  Plugin pm("ParticleMatch");
  Points P = {{0, 0}, {1, 0}}, Q;
  // The points lie on a grid 20 wide and 10 high. There are 200 * 199 = 39800 conflict-free pairs,
  // so the list of 10000 can overflow.
  for (int j = 0; j < 200; ++j) Q.push_back({static_cast<double>(j % 20), static_cast<double>(j / 20)});
  Problem pr = matchingProblem(P, Q, 1.0, 400);
  pr.nParticle = 30000;
  pr.temperature = 1e6;
  HostProblem h(pr);
  auto r = pm.call(3, h.inputs());
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_NE(r.printed.find("warning: more solutions finished than solSizes (10000)"), std::string::npos);
  auto sizes = realValues(r.outputs[1].get());
  auto members = realValues(r.outputs[2].get());
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 2.0), 10000);
  auto sols = listedSolutions(sizes, members);
  ASSERT_EQ(sols.size(), 10000u);
  // The solutions have exactly two members because P has two points, so the first two entries
  // cover each of them.
  for (const auto &s : sols) EXPECT_FALSE(pr.conflict(s[0], s[1]));
  // 10000 solutions of two members fill the first 20000 entries. Anything stored past them would
  // belong to a solution that is not in the size list.
  EXPECT_EQ(std::count_if(members.begin() + 20000, members.end(), [](double v) { return v != 0; }), 0);
  auto best = realValues(r.outputs[0].get());
  // The best matching is kept apart from the lists, so it is complete even though they were cut.
  EXPECT_EQ(std::count(best.begin(), best.end(), 1.0), 2);
}

TEST(ParticleMatchGateway, ASeedReplaysTheCall) {
  // Noisy 8-point copy; at temperature 0.5 the weights spread, and at 200
  // times the worked example's affinities every call prints problem1 lines.
  Plugin pm("ParticleMatch");
  std::mt19937 gen(11);
  Points P = randomPoints(gen, 8, 10.0), Q = P;
  std::normal_distribution<double> noise(0, 0.3);
  for (auto &q : Q) q = {q[0] + noise(gen), q[1] + noise(gen)};
  Problem noisy = matchingProblem(P, Q, 1.0, 10);
  noisy.nParticle = 300;
  noisy.temperature = 0.5;
  Problem loud = workedExample(10);
  for (double &m : loud.M) m *= 200;
  for (const Problem *pr : {&noisy, &loud}) {
    HostProblem h(*pr);
    // The same number as double and as uint32. mxGetData gives untyped storage, so the cast on the
    // next line has to match the class.
    auto seed7 = doubleScalar(7), seed7u = numericArray(mxUINT32_CLASS, {1, 1});
    *static_cast<uint32_t *>(mxGetData(seed7u.get())) = 7;
    auto inputs = h.inputs();
    inputs.push_back(seed7.get());
    Outcome a = outcome(pm.call(3, inputs)), b = outcome(pm.call(3, inputs));
    EXPECT_TRUE(a == b);
    inputs.back() = seed7u.get();
    EXPECT_TRUE(outcome(pm.call(3, inputs)) == a) << "the class of the seed does not matter";
    // The gateway hands the seed to the kernel's generator.
    Problem same = *pr;
    ::SeededRandom rng(7);
    // Builds the same run without the gateway. Equality shows that the gateway passes the inputs
    // on unchanged, takes no extra draws and prints the kernel's notices with this wording.
    KernelRun k = runKernel(same, rng);
    EXPECT_EQ(a.best, k.bestMatch);
    EXPECT_EQ(a.sizes, k.solSizes);
    EXPECT_EQ(a.members, k.solMembers);
    EXPECT_EQ(a.printed, k.printed);
    if (pr == &loud) {
      EXPECT_NE(a.printed.find("numerical problem1 in Kestrel-new\n"), std::string::npos);
    }
  }
  // Seeds change the run: over a few seeds the noisy problem's lists differ.
  HostProblem h(noisy);
  std::set<std::vector<double>> lists;
  for (double seed : {1.0, 2.0, 3.0, 4294967295.0}) {
    auto s = doubleScalar(seed);
    auto inputs = h.inputs();
    inputs.push_back(s.get());
    lists.insert(outcome(pm.call(3, inputs)).members);
  }
  // A single seed pair could agree by chance, so it is enough that four seeds give more than one
  // distinct list.
  EXPECT_GT(lists.size(), 1u);
}

#ifdef __GLIBC__
TEST(ParticleMatchGateway, SixInputsSeedFromTheClockAsTheSeedWould) {
  // A six-input call made within one second equals the call seeded with
  // that second's time (glibc's rand() is the seeded algorithm).
  Plugin pm("ParticleMatch");
  std::mt19937 gen(5);
  Points P = randomPoints(gen, 7, 10.0);
  Problem pr = matchingProblem(P, P, 2.0, 10);
  pr.nParticle = 200;
  pr.temperature = 0.5;
  HostProblem h(pr);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    Outcome clock = outcome(pm.call(3, h.inputs()));
    // If the second changed during the call, the seed could have come from either side of the
    // change, so the attempt is dropped and repeated.
    if (std::time(nullptr) != before) continue;
    // Time is reduced to 32 bits first, because the gateway rejects seeds of 2^32 and more.
    auto seed = doubleScalar(static_cast<double>(static_cast<uint32_t>(before)));
    auto inputs = h.inputs();
    inputs.push_back(seed.get());
    EXPECT_TRUE(outcome(pm.call(3, inputs)) == clock);
    return;
  }
  GTEST_SKIP() << "every call crossed a second";
}
#endif

TEST(ParticleMatchGateway, BadSeedsGetIdentifiedErrors) {
  Plugin pm("ParticleMatch");
  Problem pr = workedExample(3);
  HostProblem h(pr);
  // Makes a 1 x 1 array of the given class and writes the value into it. The C++ type of the
  // argument must match the class, as int8_t with mxINT8_CLASS, or the write would have the wrong
  // size.
  auto typed = [](mxClassID cls, auto value) {
    Array a = numericArray(cls, {1, 1});
    *static_cast<decltype(value) *>(mxGetData(a.get())) = value;
    return a;
  };
  std::vector<Array> bad;
  bad.push_back(doubleScalar(-1));
  bad.push_back(doubleScalar(1.5));
  bad.push_back(doubleScalar(NAN));
  bad.push_back(doubleScalar(INFINITY));
  // 2^32, one more than the largest seed allowed. The list of good seeds below holds 2^32 - 1
  // itself.
  bad.push_back(doubleScalar(4294967296.0));
  bad.push_back(rowVector({1, 2}));
  bad.push_back(doubleMatrix(0, 0));
  bad.push_back(complexMatrix(1, 1, {1}, {1}));
  bad.push_back(sparseMatrix(1, 1, {{0, 0, 1.0}}));
  bad.push_back(stringArray("a"));
  bad.push_back(logicalMatrix(1, 1, {true}));
  bad.push_back(cellMatrix(1, 1));
  bad.push_back(typed(mxINT8_CLASS, int8_t{-1}));
  bad.push_back(typed(mxINT64_CLASS, int64_t{-4}));
  bad.push_back(typed(mxUINT64_CLASS, uint64_t{4294967296u}));
  bad.push_back(typed(mxSINGLE_CLASS, 0.5f));
  for (const Array &seed : bad) {
    auto inputs = h.inputs();
    inputs.push_back(seed.get());
    auto r = pm.call(3, inputs);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.id, "ParticleMatch:badSeed") << mxGetClassName(seed.get());
    // A refused seed must stop the call before the search starts, so no notice may have been
    // printed.
    EXPECT_EQ(r.printed, "");
  }
  std::vector<Array> good;
  good.push_back(doubleScalar(0));
  good.push_back(typed(mxUINT64_CLASS, uint64_t{4294967295u}));
  good.push_back(typed(mxINT8_CLASS, int8_t{5}));
  good.push_back(typed(mxSINGLE_CLASS, 3.0f));
  for (const Array &seed : good) {
    auto inputs = h.inputs();
    inputs.push_back(seed.get());
    auto r = pm.call(3, inputs);
    EXPECT_FALSE(r.failed) << mxGetClassName(seed.get()) << ": " << r.message;
  }
  // The seed is checked after the other inputs; eight inputs are too many.
  auto inputs = h.inputs();
  auto zeroT = doubleScalar(0), badSeed = doubleScalar(-1);
  // Both the temperature and the seed are wrong in this call, and the error named shows which one
  // is checked first.
  inputs[5] = zeroT.get();
  inputs.push_back(badSeed.get());
  EXPECT_EQ(pm.call(3, inputs).id, "ParticleMatch:badTemperature");
  inputs = h.inputs();
  inputs.push_back(badSeed.get());
  inputs.push_back(badSeed.get());
  EXPECT_EQ(pm.call(3, inputs).id, "ParticleMatch:inputCount");
}

TEST(ParticleMatchGateway, BadInputsGetIdentifiedErrors) {
  Plugin pm("ParticleMatch");
  Problem pr = workedExample(3);
  HostProblem h(pr);
  auto rect = doubleMatrix(4, 3);
  auto empty = doubleMatrix(0, 0);
  auto nanM = doubleMatrix(4, 4, std::vector<double>(16, NAN));
  auto dblGroups = doubleMatrix(4, 2);
  auto shortGroups = int32Matrix(3, 2, std::vector<int32_t>(6, 1));
  // Candidates are numbered 0 to 3 here, so the 4 is one past the end. The next array tests the
  // lower end.
  auto rankOut = int32Matrix(1, 4, {0, 1, 4, 2});
  auto rankNeg = int32Matrix(1, 4, {0, -1, 2, 2});
  auto rankCols = int32Matrix(1, 3, {0, 1, 2});
  auto dblRank = doubleMatrix(1, 4);
  auto zeroP = int32Matrix(1, 1, {0});
  auto negP = int32Matrix(1, 1, {-5});
  auto dblP = doubleScalar(10);
  auto noP = int32Matrix(0, 0, {});
  auto zeroT = doubleScalar(0), nanT = doubleScalar(NAN), noT = doubleMatrix(0, 0);
  auto intT = int32Matrix(1, 1, {1});
  // The two columns mark candidates 0 and 1, and then candidate 2. The shape and the class are
  // right, so the gap shows up only when the groups are built.
  auto groupsMissing = int32Matrix(4, 2, {1, 1, 0, 0, 0, 0, 1, 0});  // candidate 3 has no group
  struct Case {
    int slot;
    const mxArray *value;
    const char *id;
  } cases[] = {
      {0, rect.get(), "ParticleMatch:badAffinity"},
      {0, empty.get(), "ParticleMatch:noCandidates"},
      {0, nanM.get(), "ParticleMatch:badAffinity"},
      {1, dblGroups.get(), "ParticleMatch:badGroups"},
      {2, shortGroups.get(), "ParticleMatch:badGroups"},
      {3, rankOut.get(), "ParticleMatch:badWindow"},
      {3, rankNeg.get(), "ParticleMatch:badWindow"},
      {3, rankCols.get(), "ParticleMatch:badWindow"},
      {3, dblRank.get(), "ParticleMatch:badWindow"},
      {4, zeroP.get(), "ParticleMatch:badParticleCount"},
      {4, negP.get(), "ParticleMatch:badParticleCount"},
      {4, dblP.get(), "ParticleMatch:badParticleCount"},
      {4, noP.get(), "ParticleMatch:badParticleCount"},
      {5, zeroT.get(), "ParticleMatch:badTemperature"},
      {5, nanT.get(), "ParticleMatch:badTemperature"},
      {5, noT.get(), "ParticleMatch:badTemperature"},
      {5, intT.get(), "ParticleMatch:badTemperature"},
      {2, groupsMissing.get(), "ParticleMatch:noGroup"},
  };
  for (const Case &c : cases) {
    auto inputs = h.inputs();
    // Just one input is replaced in otherwise valid arguments, so the identifier can be traced to
    // that slot.
    inputs[c.slot] = c.value;
    auto r = pm.call(3, inputs);
    EXPECT_FALSE(r.escaped);
    EXPECT_TRUE(r.failed) << c.id;
    EXPECT_EQ(r.id, c.id);
    // The missing group is reported by a printed line as well as by the error. The other cases are
    // refused without any text.
    EXPECT_EQ(r.printed, std::string(c.id) == "ParticleMatch:noGroup" ? "error in groupRef\n" : "");
    EXPECT_EQ(r.scratchLeft, 0u);
  }
  auto inputs = h.inputs();
  inputs.pop_back();
  auto r = pm.call(3, inputs);
  EXPECT_EQ(r.id, "ParticleMatch:inputCount");
  // A window of no rows is allowed: every proposal is uniform.
  auto noWindow = int32Matrix(0, 4, {});
  inputs = h.inputs();
  inputs[3] = noWindow.get();
  r = pm.call(3, inputs);
  EXPECT_FALSE(r.failed) << r.message;
}

TEST(ParticleMatchGateway, EndsOnAnInterruptAtAnyCheck) {
  // Seeded, so every run asks the same questions.
  std::mt19937 gen(11);
  Points P = randomPoints(gen, 8, 10.0), Q = P;
  std::normal_distribution<double> noise(0, 0.3);
  for (auto &q : Q) q = {q[0] + noise(gen), q[1] + noise(gen)};
  Problem pr = matchingProblem(P, Q, 1.0, 10);
  pr.nParticle = 3000;
  HostProblem h(pr);
  auto seed = doubleScalar(7);
  auto inputs = h.inputs();
  // Without the seed each run would take its draws from the clock and could differ in length, and
  // an interrupt at a given check would then not be repeatable.
  inputs.push_back(seed.get());
  expectInterruptible(Plugin("ParticleMatch"), 3, inputs);
}

TEST(ParticleMatchGateway, WorkingSetCoversThePeakAndRefusesWhatDoesNotFit) {
  Plugin pm("ParticleMatch");
  std::mt19937 gen(5);
  Points P = randomPoints(gen, 7, 10.0), Q = P;
  // Two grouped problems with proposal windows (8 and 3 wide) and one with a
  // group per candidate, whose solutions grow longest.
  Problem wide = matchingProblem(P, Q, 1.0, 8), narrow = matchingProblem(P, Q, 2.0, 3);
  // Large particle counts make the arrays that grow with the particles a substantial part of the
  // peak.
  wide.nParticle = 20000;
  narrow.nParticle = 5000;
  Problem single = workedExample(10);
  single.nParticle = 30000;
  auto seed = doubleScalar(2);
  for (const Problem *pr : {&wide, &narrow, &single}) {
    HostProblem h(*pr);
    auto inputs = h.inputs();
    inputs.push_back(seed.get());
    expectWorkingSetCoversPeak(pm, 3, inputs);
  }
  // 2^31-1 particles on three candidates: refused before the particle arrays.
  Array M = doubleMatrix(3, 3, std::vector<double>(9, 0.5));
  // The identity matrices put each candidate in a group of its own, so no two candidates conflict.
  // The problem is tiny apart from its particle count, which therefore has to be the reason for
  // the refusal.
  Array eye = int32Matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), window = int32Matrix(1, 3, {0, 1, 2});
  Array many = int32Matrix(1, 1, {2147483647}), temperature = doubleScalar(1);
  expectRefusedUnderCap(pm, 3, {M.get(), eye.get(), eye.get(), window.get(), many.get(), temperature.get()},
                        uint64_t(1) << 30, 8 << 20);
}

}  // namespace

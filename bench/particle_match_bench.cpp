// ParticleMatch on a 30 x 30 point matching problem (n = 900 candidates),
// 1,000 particles, temperature 1, against the floor of this record layout: the time
// to allocate and fill the records the run builds (one n-long int32 flag
// array and two n-long double arrays each, two generations alive at a time).
// Also: peak memory of the run against the peak of its live record arrays.
#include "bench_report.h"
#include "particle_match/particle_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Engine : RandomSource {
  std::mt19937 e;
  explicit Engine(uint32_t seed) : e(seed) {}
  int32_t next() override { return std::uniform_int_distribution<int32_t>(0, 2147483647)(e); }
  double randMax() const override { return 2147483647.0; }
};

struct Quiet : MatchNotices {
  int64_t lines = 0;
  void notice(MatchNotice, int32_t) override { ++lines; }
};

struct Problem {
  int32_t N = 30, n = 900, nWindow = 30;
  std::vector<double> M;
  std::vector<int32_t> g1, g2, rank;
};

Problem makeProblem() {
  Problem p;
  const int32_t N = p.N, n = p.n;
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(0, 30);
  std::normal_distribution<double> noise(0, 0.2);
  std::vector<std::array<double, 2>> P(N), Q(N);
  for (int i = 0; i < N; ++i) {
    P[i] = {u(rng), u(rng)};
    Q[i] = {P[i][0] + noise(rng), P[i][1] + noise(rng)};
  }
  std::shuffle(Q.begin(), Q.end(), rng);
  auto dist = [](const std::array<double, 2> &a, const std::array<double, 2> &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
  };
  const double sigma = 1.0;
  p.M.assign(static_cast<size_t>(n) * n, 0.0);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      double d = std::fabs(dist(P[a / N], P[b / N]) - dist(Q[a % N], Q[b % N]));
      if (d < 3 * sigma) p.M[a + static_cast<size_t>(n) * b] = p.M[b + static_cast<size_t>(n) * a] = 4.5 - d * d * 0.5 / (sigma * sigma);
    }
  p.g1.assign(static_cast<size_t>(n) * N, 0);
  p.g2.assign(static_cast<size_t>(n) * N, 0);
  for (int a = 0; a < n; ++a) {
    p.g1[a + static_cast<size_t>(n) * (a / N)] = 1;
    p.g2[a + static_cast<size_t>(n) * (a % N)] = 1;
  }
  p.rank.resize(static_cast<size_t>(p.nWindow) * n);
  for (int a = 0; a < n; ++a) {
    std::vector<int32_t> idx(n);
    for (int i = 0; i < n; ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) {
      return p.M[x + static_cast<size_t>(n) * a] > p.M[y + static_cast<size_t>(n) * a];
    });
    std::copy(idx.begin(), idx.begin() + p.nWindow, p.rank.begin() + static_cast<size_t>(p.nWindow) * a);
  }
  return p;
}

long statusKb(const char *field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

bool resetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  if (!f) return false;
  f << "5";
  return static_cast<bool>(f);
}

}  // namespace

int main() {
  Problem p = makeProblem();
  MatchProblem mp;
  mp.M = p.M.data();
  mp.n = p.n;
  mp.groupMat1 = p.g1.data();
  mp.nGroup1 = p.N;
  mp.groupMat2 = p.g2.data();
  mp.nGroup2 = p.N;
  mp.rankM = p.rank.data();
  mp.nWindow = p.nWindow;
  mp.nParticle = 1000;
  mp.temperature = 1.0;
  std::vector<double> bestMatch(p.n), sizes(kSolSizesCapacity), members(kSolMembersCapacity);

  MatchResult result;
  SolutionLists sol;
  auto run = [&] {
    std::fill(bestMatch.begin(), bestMatch.end(), 0.0);
    sol = SolutionLists();
    sol.sizes = sizes.data();
    sol.members = members.data();
    Engine rng(1);
    Quiet quiet;
    result = particleMatch(mp, rng, quiet, bestMatch.data(), sol);
  };
  // Peak memory first, on a fresh heap: growth of the peak resident set over
  // one run against the peak of the record arrays alive at one time.
  long before = statusKb("VmRSS:");
  bool reset = resetPeak();
  run();
  long peak = statusKb("VmHWM:");
  const double recordMb = result.recordBytesPeak / 1048576.0;
  const double runMb = reset ? (peak - before) / 1024.0 : -1;

  double ours = bestSeconds(5, run);

  // The floor: allocate and fill as many records of the same size as the run
  // built, one generation after another with the previous one
  // alive until the next is complete, as the run keeps them.  "fresh" takes
  // every block from the allocator and frees a generation when it is
  // replaced; "warm" fills the same two generations of blocks over and over
  // (no allocation, no page faults: pure write traffic).
  const int64_t built = result.recordsBuilt;
  // Records built: by the grouping steps and by every removal step (which
  // rebuilds each record in place, in its own storage).
  const int32_t gens = result.iterations + 1 + result.iterations / 2;
  const int64_t perGen = (built + gens - 1) / gens;
  const int32_t n = p.n;
  const size_t bytes = static_cast<size_t>(n) * 20 + 64;
  double sink = 0;
  auto fillRecord = [&](unsigned char *block, int64_t k) {
    double *gain = reinterpret_cast<double *>(block);
    double *cdf = gain + n;
    int32_t *avail = reinterpret_cast<int32_t *>(cdf + n);
    std::fill(avail, avail + n, 1);
    std::fill(gain, gain + n, 0.5);
    std::fill(cdf, cdf + n, 1.0);
    sink += gain[k % n] + cdf[0] + avail[1];
  };
  auto freshFloor = [&] {
    std::vector<std::unique_ptr<unsigned char[]>> prev, cur;
    for (int64_t done = 0; done < built;) {
      cur.clear();
      for (int64_t k = 0; k < perGen && done < built; ++k, ++done) {
        std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
        fillRecord(block.get(), k);
        cur.push_back(std::move(block));
      }
      prev.swap(cur);
    }
  };
  std::vector<std::unique_ptr<unsigned char[]>> pool(2 * perGen);
  for (auto &b : pool) b.reset(new unsigned char[bytes]);
  auto warmFloor = [&] {
    for (int64_t done = 0, g = 0; done < built; ++g)
      for (int64_t k = 0; k < perGen && done < built; ++k, ++done) fillRecord(pool[(g % 2) * perGen + k].get(), k);
  };
  freshFloor();
  double fresh = bestSeconds(5, freshFloor);
  warmFloor();
  double warm = bestSeconds(5, warmFloor);

  std::printf("ParticleMatch 30x30: %d iterations, %lld records built (%.1f KB each), %lld solutions, best %d members score %.3f\n",
              result.iterations, static_cast<long long>(built), result.recordBytesEach / 1024.0,
              static_cast<long long>(sol.nFinished), static_cast<int>(result.best.size()), result.bestScore);
  std::printf("ParticleMatch 30x30: peak live record arrays %.2f MB, run peak RSS growth %.2f MB (ratio %.3f)%s\n",
              recordMb, runMb, runMb / recordMb, reset ? "" : " [peak RSS not measurable]");
  if (sink == 42) std::printf("\n");
  benchReport("ParticleMatch 30x30 pts, 1000 particles, T=1", ours, "warm fill of its records", warm, 3.0);
  benchReport("ParticleMatch 30x30, same run", ours, "alloc+fill of its records", fresh, 3.0);
  benchReport("ParticleMatch peak RSS growth (MB)", runMb, "peak live record arrays (MB)", recordMb, 1.5);
  return 0;
}

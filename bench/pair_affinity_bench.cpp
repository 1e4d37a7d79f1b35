// PairScore and StretchPairList through mexhost on random point sets of
// N1 = N2 = 40 and 60 (n = 1,600 and 3,600 candidates).  PairScore is
// compared with the floor: creating the n x n output through the host and
// writing each element once, on fresh pages as PairScore's output is.
// StretchPairList (s = 1.1, sigma keeping about 10% of the pairs) is compared
// with PairScore on the same points.
#include "bench_report.h"
#include "host.h"
#include "pair_affinity/pair_affinity.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace mexhost;

namespace {

Array randomPoints(int32_t N, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> v(2 * static_cast<size_t>(N));
  for (double &x : v) x = u(rng);
  return doubleMatrix(N, 2, v);
}

std::vector<Point2D> pointsOf(const mxArray *a) {
  const size_t N = mxGetM(a);
  const double *v = mxGetPr(a);
  std::vector<Point2D> p(N);
  for (size_t r = 0; r < N; ++r) p[r] = {v[r], v[N + r]};
  return p;
}

// The width whose cut 3 * sigma keeps about `share` of the pairs with s scaling Q.
double widthKeeping(double share, const mxArray *P, const mxArray *Q, double s, std::mt19937_64 &rng) {
  auto p = pointsOf(P), q = pointsOf(Q);
  const int32_t N1 = static_cast<int32_t>(p.size()), N2 = static_cast<int32_t>(q.size());
  auto DP = distanceTable(p.data(), N1), DQ = distanceTable(q.data(), N2);
  std::uniform_int_distribution<int32_t> pick(0, N1 * N2 - 1);
  std::vector<double> d;
  while (d.size() < 400000) {
    int32_t a = pick(rng), b = pick(rng);
    if (a == b) continue;
    d.push_back(std::fabs(DP[(a / N2) * N1 + b / N2] - s * DQ[(a % N2) * N2 + b % N2]));
  }
  std::nth_element(d.begin(), d.begin() + d.size() / 10, d.end());
  return d[static_cast<size_t>(share * d.size())] / 3.0;
}

// The process's peak resident size in MB, and its reset to the current size.
double peakMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Growth of the peak resident size during one call whose outputs are kept
// until the peak is read.
template <class F>
double peakGrowthMB(F &&call) {
  resetPeak();
  double before = peakMB();
  CallResult r = call();
  double grown = peakMB() - before;
  if (r.failed) std::abort();
  return grown;
}

// Best seconds of each of two runs, taken in turn `repeats` times, so a
// machine under changing load weighs on both alike.
template <class F, class G>
std::pair<double, double> bestSecondsInTurn(int repeats, F &&f, G &&g) {
  std::pair<double, double> best{1e300, 1e300};
  for (int r = 0; r < repeats; ++r) {
    best.first = std::min(best.first, bestSeconds(1, f));
    best.second = std::min(best.second, bestSeconds(1, g));
  }
  return best;
}

}  // namespace

int main() {
  // Every large block on its own fresh pages, as the host's outputs are: a
  // fixed threshold stops malloc from recycling freed outputs through the heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::mt19937_64 rng(2024);
  Plugin pairScore("PairScore"), stretch("StretchPairList");
  volatile double sink = 0;
  CallOptions fast;
  fast.checkInputs = false;
  for (int32_t N : {40, 60}) {
    Array P = randomPoints(N, rng), Q = randomPoints(N, rng);
    const size_t n = static_cast<size_t>(N) * N;
    Array sigma = doubleScalar(widthKeeping(0.1, P.get(), Q.get(), 1.0, rng));
    Array wide = doubleScalar(1e6);
    auto callScore = [&](const Array &width) {
      return [&] {
        CallResult r = pairScore.call(1, {P.get(), Q.get(), width.get()}, fast);
        if (r.failed) std::abort();
      };
    };
    auto floorRun = [&] {
      Array out(mxCreateDoubleMatrix(n, n, mxREAL));
      double *v = mxGetPr(out.get());
      for (size_t k = 0; k < n * n; ++k) v[k] = 1.0;
      sink = sink + v[n * n / 3];
    };
    auto [ours, floor] = bestSecondsInTurn(15, callScore(sigma), floorRun);
    auto [all, floorAgain] = bestSecondsInTurn(15, callScore(wide), floorRun);
    floor = std::min(floor, floorAgain);
    std::string size = std::to_string(N) + "x" + std::to_string(N) + " points, n = " + std::to_string(n);
    benchReport("mexhost PairScore ~10% scored, " + size, ours, "create n x n + write once", floor, 1.5);
    benchReport("mexhost PairScore all scored, " + size, all, "create n x n + write once", floor, 1.5);

    Array params = rowVector({widthKeeping(0.1, P.get(), Q.get(), 1.1, rng), 1.1});
    size_t K = 0;
    auto listRun = [&] {
      CallResult r = stretch.call(1, {P.get(), Q.get(), params.get()}, fast);
      if (r.failed) std::abort();
      K = mxGetM(r.outputs[0].get());
    };
    auto [list, scoreAgain] = bestSecondsInTurn(15, listRun, callScore(sigma));
    ours = std::min(ours, scoreAgain);
    std::printf("StretchPairList %s: %zu rows (%.1f%% of the pairs)\n", size.c_str(), K,
                100.0 * K / (n * (n - 1) / 2.0));

    const double outputMB = n * n * 8.0 / (1 << 20), listMB = K * 3 * 8.0 / (1 << 20);
    const double tablesMB = 2.0 * N * N * 8.0 / (1 << 20);
    double scoreGrowth = peakGrowthMB([&] { return pairScore.call(1, {P.get(), Q.get(), sigma.get()}, fast); });
    double listGrowth = peakGrowthMB([&] { return stretch.call(1, {P.get(), Q.get(), params.get()}, fast); });
    std::printf("memory %s: PairScore peak growth %.1f MB for a %.1f MB output (%.3fx, bar 1.1x); "
                "StretchPairList %.1f MB for a %.1f MB output + %.3f MB tables (%.2fx the output, bar 2x + tables)\n",
                size.c_str(), scoreGrowth, outputMB, scoreGrowth / outputMB, listGrowth, listMB, tablesMB,
                listGrowth / listMB);
    benchReport("mexhost StretchPairList s=1.1, ~10% kept, " + size, list, "PairScore, same points", ours, 1.5);
  }
  return 0;
}

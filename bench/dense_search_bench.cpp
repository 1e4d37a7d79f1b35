// ModeSweep: 1,000 start points of 5 nodes, each in its own cluster of 10
// nodes, on a graph of 1,000,000 nodes against the same clusters (same edge
// rows, relabelled) making up a graph of 10,000 nodes.  The work should follow
// the supports and their neighbourhoods, not n.  Two rows: the whole gateway
// call through mexhost (which renumbers the used nodes first), and the
// start-point loop of the kernel alone on the input numbering (node maps of
// n entries, of which only the entries set are ever cleared).
#include "bench_report.h"
#include "dense_search/mode_sweep.h"
#include "host.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

using namespace mexhost;

namespace {

constexpr int32_t kClusters = 1000, kClusterSize = 10, kStartSize = 5;

struct Problem {
  int32_t n;
  std::vector<double> rows;  // M x 3, column-major
  size_t M;
  std::vector<std::vector<double>> starts;  // K x 2 column-major per start point
};

// The clusters on local nodes 0..9999, placed on the nodes label[0..9999] of an n-node graph.
Problem makeProblem(int32_t n, const std::vector<int32_t> &label) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> w(0.3, 1.0);
  std::vector<std::array<double, 3>> local;
  for (int32_t c = 0; c < kClusters; ++c) {
    int32_t base = c * kClusterSize;
    for (int32_t a = 0; a < kClusterSize; ++a)
      for (int32_t b = a + 1; b < kClusterSize; ++b)
        if (rng() % 10 < 6) local.push_back({double(base + a), double(base + b), w(rng)});
    int32_t next = ((c + 1) % kClusters) * kClusterSize;
    local.push_back({double(base + 7), double(next + 8), 0.05});
    local.push_back({double(base + 9), double(next + 6), 0.05});
  }
  Problem p;
  p.n = n;
  p.M = local.size();
  p.rows.resize(p.M * 3);
  for (size_t r = 0; r < p.M; ++r) {
    int32_t a = label[int32_t(local[r][0])], b = label[int32_t(local[r][1])];
    p.rows[r] = std::min(a, b) + 1;
    p.rows[r + p.M] = std::max(a, b) + 1;
    p.rows[r + 2 * p.M] = local[r][2];
  }
  for (int32_t c = 0; c < kClusters; ++c) {
    std::vector<double> sp(kStartSize * 2);
    for (int32_t i = 0; i < kStartSize; ++i) {
      sp[i] = label[c * kClusterSize + i] + 1;
      sp[i + kStartSize] = 1.0 / kStartSize;
    }
    p.starts.push_back(sp);
  }
  return p;
}

struct Timing {
  double call = 0, evolve = 0;
  std::vector<std::vector<double>> weights;
};

Timing measure(const Problem &p) {
  Timing t;
  Plugin ms("ModeSweep");
  auto edges = doubleMatrix(p.M, 3, p.rows);
  auto none = cellMatrix(0, 0);
  std::vector<Array> items;
  for (const auto &sp : p.starts) items.push_back(doubleMatrix(kStartSize, 2, sp));
  auto starts = cellMatrix(p.starts.size(), 1, std::move(items));
  auto params = rowVector({double(p.n)});
  CallResult last;
  t.call = bestSeconds(5, [&] { last = ms.call(3, {edges.get(), none.get(), starts.get(), params.get()}); });
  for (size_t i = 0; i < p.starts.size(); ++i) t.weights.push_back(realValues(mxGetCell(last.outputs[0].get(), i)));

  // The kernel alone: the start-point loop after the maps are built.
  SweepState base;
  base.in.nodeCount = p.n;
  base.in.maxAdded = p.n;
  base.in.edges = readEdgeRows(p.rows.data(), int32_t(p.M));
  for (const auto &sp : p.starts) {
    StartPoint s;
    for (int32_t i = 0; i < kStartSize; ++i) {
      s.nodes.push_back(int32_t(sp[i]) - 1);
      s.weights.push_back(sp[i + kStartSize]);
    }
    base.in.startPoints.push_back(s);
  }
  resetMaps(base);
  t.evolve = bestSeconds(5, [&] {
    base.out.weights.clear();
    base.out.nodes.clear();
    base.out.values.clear();
    for (int32_t k = 0; k < int32_t(base.in.startPoints.size()); ++k) runStartPoint(base, k);
  });
  return t;
}

}  // namespace

int main() {
  std::vector<int32_t> small(kClusters * kClusterSize);
  std::iota(small.begin(), small.end(), 0);
  std::vector<int32_t> large(1000000);
  std::iota(large.begin(), large.end(), 0);
  std::mt19937_64 rng(9);
  std::shuffle(large.begin(), large.end(), rng);
  large.resize(small.size());

  Timing t1 = measure(makeProblem(10000, small));
  Timing t2 = measure(makeProblem(1000000, large));
  bool same = t1.weights.size() == t2.weights.size();
  for (size_t i = 0; same && i < t1.weights.size(); ++i)
    same = t1.weights[i].size() == t2.weights[i].size() &&
           std::memcmp(t1.weights[i].data(), t2.weights[i].data(), t1.weights[i].size() * sizeof(double)) == 0;
  std::printf("ModeSweep: results on 1e6 and 1e4 nodes %s\n", same ? "identical" : "DIFFER");
  benchReport("ModeSweep 1000 starts, evolve only, 1e6 nodes", t2.evolve, "same on 1e4 nodes", t1.evolve, 1.5);
  benchReport("ModeSweep 1000 starts, whole call, 1e6 nodes", t2.call, "same on 1e4 nodes", t1.call, 1.5);
  return 0;
}

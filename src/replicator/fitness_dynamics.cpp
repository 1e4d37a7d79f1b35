#include "replicator/fitness_dynamics.h"

#include <cmath>

namespace {
// x_k and s_k side by side: an edge touches one cache line per end node
// instead of two.
struct NodeState {
  double x;
  double s;
};
}  // namespace

FitnessResult evolveWeights(const std::vector<WeightedEdge> &edges, int32_t n, double tolerance,
                            FitnessProgress &progress, int64_t maxSteps, InterruptPoll &interrupt) {
  const size_t N = n > 0 ? static_cast<size_t>(n) : 0u;
  FitnessResult r;
  std::vector<NodeState> v(N, NodeState{1.0 / n, 0.0});
  double previous = 0.0;
  while (r.steps < maxSteps) {
    interrupt.check(edges.size() + 3 * N);
    ++r.steps;
    for (NodeState &k : v) k.s = 0.0;
    // Supports in edge order; the nodes of an edge a little ahead are fetched
    // early, since the graph gives no locality to exploit.
    const size_t E = edges.size();
    const WeightedEdge *ed = edges.data();
    NodeState *nodes = v.data();
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < E; ++i) {
#if defined(__GNUC__)
      if (i + kAhead < E) {
        __builtin_prefetch(nodes + ed[i + kAhead].first, 1);
        __builtin_prefetch(nodes + ed[i + kAhead].second, 1);
      }
#endif
      NodeState &a = nodes[ed[i].first], &b = nodes[ed[i].second];
      a.s = a.s + ed[i].weight * b.x;
      b.s = b.s + ed[i].weight * a.x;
    }
    double total = 0.0;
    for (NodeState &k : v) {
      k.x = k.x * k.s;
      total += k.x;
    }
    bool allNaN = true;
    for (NodeState &k : v) {
      k.x = k.x / total;
      allNaN = allNaN && std::isnan(k.x);
    }
    double ratio = (total - previous) / previous;
    r.total = total;
    progress.step(previous, total, ratio);
    if (ratio < tolerance) break;
    if (std::isnan(ratio) && allNaN) break;
    previous = total;
  }
  r.weights.resize(N);
  for (size_t k = 0; k < N; ++k) r.weights[k] = v[k].x;
  return r;
}

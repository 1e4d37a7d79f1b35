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
                            FitnessProgress &progress, int64_t maxSteps) {
  const size_t N = n > 0 ? static_cast<size_t>(n) : 0u;
  FitnessResult r;
  std::vector<NodeState> v(N, NodeState{1.0 / n, 0.0});
  double previous = 0.0;
  while (r.steps < maxSteps) {
    ++r.steps;
    for (NodeState &k : v) k.s = 0.0;
    for (const WeightedEdge &e : edges) {
      NodeState &a = v[e.first], &b = v[e.second];
      a.s = a.s + e.weight * b.x;
      b.s = b.s + e.weight * a.x;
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

#include "replicator/fitness_dynamics.h"

#include <cmath>

FitnessResult evolveWeights(const std::vector<WeightedEdge> &edges, int32_t n, double tolerance,
                            FitnessProgress &progress, int64_t maxSteps) {
  const size_t N = n > 0 ? static_cast<size_t>(n) : 0u;
  FitnessResult r;
  std::vector<double> &x = r.weights;
  x.assign(N, 1.0 / n);
  std::vector<double> s(N);
  double previous = 0.0;
  while (r.steps < maxSteps) {
    ++r.steps;
    std::fill(s.begin(), s.end(), 0.0);
    for (const WeightedEdge &e : edges) {
      s[e.first] = s[e.first] + e.weight * x[e.second];
      s[e.second] = s[e.second] + e.weight * x[e.first];
    }
    double total = 0.0;
    for (size_t k = 0; k < N; ++k) {
      x[k] = x[k] * s[k];
      total += x[k];
    }
    bool allNaN = true;
    for (size_t k = 0; k < N; ++k) {
      x[k] = x[k] / total;
      allNaN = allNaN && std::isnan(x[k]);
    }
    double ratio = (total - previous) / previous;
    r.total = total;
    progress.step(previous, total, ratio);
    if (ratio < tolerance) break;
    if (std::isnan(ratio) && allNaN) break;
    previous = total;
  }
  return r;
}

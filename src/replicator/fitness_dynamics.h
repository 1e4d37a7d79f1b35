// Discrete replicator dynamics on an undirected weighted edge list.
#ifndef REPLICATOR_FITNESS_DYNAMICS_H
#define REPLICATOR_FITNESS_DYNAMICS_H

#include "common/graph_records.h"
#include "common/interrupt.h"

#include <cstdint>
#include <vector>

struct FitnessResult {
  std::vector<double> weights;  // n weights after the last step
  double total = 0.0;           // step total of the last step (x'Ax of the weights entering it)
  int64_t steps = 0;            // steps run
};

// Called once per step with (previous total, step total, ratio).
struct FitnessProgress {
  virtual void step(double previous, double total, double ratio) = 0;
  virtual ~FitnessProgress() = default;
};

// Every step caps at this count, so a tolerance that is never met still ends.
constexpr int64_t kMaxFitnessSteps = 100000;

// Runs the dynamics from x = 1/n on the n nodes (n >= 0) of `edges`, whose
// nodes must all lie in 0..n-1.  Each step: s = A x in edge order, x = x .* s,
// total = sum of x in index order, x = x / total, ratio = (total - previous) /
// previous; it stops when ratio < tolerance, after kMaxFitnessSteps steps, or
// after a step that leaves every weight not a number (no later step could
// change that, so the ratio would stay not a number for ever).  Each step
// checks `interrupt` (which throws Interrupted) before it starts.
FitnessResult evolveWeights(const std::vector<WeightedEdge> &edges, int32_t n, double tolerance,
                            FitnessProgress &progress, int64_t maxSteps = kMaxFitnessSteps,
                            InterruptPoll &interrupt = InterruptPoll::never());

#endif

// The affinity of two point sets: candidate a = i * N2 + j pairs point i of
// P with point j of Q (0-based); two candidates (i, j) and (i2, j2), i != i2
// and j != j2, form a scored pair when the P points lie within the radius
// and their distance DP matches the Q distance DQ / scale within 3 sigma:
// the pair scores 4.5 - d^2 / (2 sigma^2) for d = |DP - DQ / scale| < 3 sigma
// (the scores of PairScore and StretchPairList).  Held as a symmetric sparse
// matrix in compressed rows (both directions of every pair), never dense
// unless a route asks for it (denseAffinity).
#ifndef POINT_MATCHING_AFFINITY_H
#define POINT_MATCHING_AFFINITY_H

#include "common/graph_records.h"
#include "common/interrupt.h"
#include "common/memory_admission.h"
#include "point_matching/point_frame.h"

#include <cstdint>
#include <vector>

// The largest pair score, at d = 0: 4.5 = 3^2 / 2, so that the score falls
// to 0 at the cut d = 3 sigma.
constexpr double kLargestPairScore = 4.5;
// The cut of the distortion d in widths: beyond 3 sigma a pair is not scored.
constexpr double kDistortionCut = 3.0;
// The charge per scored pair of matches in the objective, half the largest
// score: a pair of matches pays only when its distances agree within about
// 2.1 sigma, so chance agreements do not pay.
constexpr double kPairCharge = 2.25;

struct Affinity {
  int32_t N1 = 0, N2 = 0, n = 0;
  double sigma = 0.0, scale = 1.0, radius = 0.0;  // in the frame's units
  // Row a lists the candidates that form a scored pair with a and the
  // pair's score, each pair once in each of its two rows (see buildAffinity
  // for the order): the adjacency lists that ModeSweep and CliqueHarvest
  // walk, so the dense-set starts use them as they are.
  NeighbourLists rows;
  int64_t entries = 0;  // summed row lengths, twice the pairs
  // near[i * N1 + i2] = 1 when the P pair (i, i2), i != i2, lies within the
  // radius (is scored at all).
  std::vector<uint8_t> near;
  // Empty, or per candidate a node term (the descriptors' agreement,
  // weighted) that the gains and the objective of a matching add.
  std::vector<double> node;
  int64_t pairs() const { return entries / 2; }
};

// The memory that a call's affinities may take.  buildAffinity asks it
// before each row it stores: the call's other working memory (`fixed`) and
// perEntry bytes for each entry of the affinity by then, which cover its rows
// and the copies the routes make of them (edge lists, the sweep's graph, the
// scale search's and the rounds' other affinity).  Refused, buildAffinity
// throws AffinityRefused.
struct AffinityMemory {
  GrowthAdmission admission;
  uint64_t fixed = 0;
  uint64_t perEntry = 0;
  int64_t mostEntries = 0;  // the most entries an affinity of the call reached
  AffinityMemory(const MemoryBudget &budget, uint64_t fixedBytes, uint64_t bytesPerEntry)
      : admission(budget), fixed(fixedBytes), perEntry(bytesPerEntry) {}
  // fixed + perEntry * entries.
  uint64_t bytesFor(int64_t entries) const {
    return memory_admission::sumOf(fixed, memory_admission::bytesOf(static_cast<uint64_t>(entries), perEntry));
  }
  // True when an affinity of `entries` entries is admitted.
  bool admits(int64_t entries);
  // An affinity holds `entries` entries now.
  void note(int64_t entries) {
    if (entries > mostEntries) mostEntries = entries;
  }
};
struct AffinityRefused {};

// Distance between point r of X and point s of Y: sqrt of the sum over the
// coordinates, in order, of the squared differences.
double pointDistance(const PointRows &X, int32_t r, const PointRows &Y, int32_t s);

// The longest P distance scored: every pair (infinity) for sets of up to
// kAllPairsAuto points ('auto') or kAllPairsRoute (a single route), beyond
// that the distance within which a point has about kNeighboursAuto or
// kNeighboursRoute others, so the pairs grow with the points, not with
// their square.
constexpr int32_t kAllPairsAuto = 60;
constexpr int32_t kAllPairsRoute = 80;
constexpr int32_t kNeighboursAuto = 30;
constexpr int32_t kNeighboursRoute = 40;
double pairRadius(const PointRows &P, bool automatic);

// Builds the affinity at width sigma, scale and radius (frame units), row by
// row: row (i, j) meets each P point i2 within the radius of i with the Q
// points j2 whose distance from j (sorted once per j) lies in the window
// (DP - cut, DP + cut), so the cost follows the pairs scored and each row is
// written once, in order (i2 ascending, then Q distance ascending).  Throws std::bad_alloc, and Interrupted
// from `interrupt`.
// With `memory`, each row is admitted before it is stored (AffinityMemory).
Affinity buildAffinity(const PointRows &P, const PointRows &Q, double sigma, double scale, double radius,
                       InterruptPoll &interrupt = InterruptPoll::never(), AffinityMemory *memory = nullptr);

// The same, one candidate pair at a time, for the tests: the upper triangle
// (a < b) as (a, b, w) in row order.
std::vector<WeightedEdge> literalAffinity(const PointRows &P, const PointRows &Q, double sigma, double scale,
                                          double radius);

// The upper triangle (a < b) of A, in row order and stored order within a
// row: the edge list that FitnessDynamics takes.
std::vector<WeightedEdge> affinityEdges(const Affinity &A);

// y = A x (n entries), each row summed in its stored order.
void affinityProduct(const Affinity &A, const double *x, double *y);

// The row sums of A (each row's weighted degree).
std::vector<double> affinityDegrees(const Affinity &A);

// The summed affinity of the matches to every candidate: the sum of the rows
// of the candidates `matches` (ascending), n entries.
std::vector<double> affinitySupport(const Affinity &A, const std::vector<int32_t> &matches);

// The dense n x n matrix (column-major), for ParticleMatch.
std::vector<double> denseAffinity(const Affinity &A);

#endif

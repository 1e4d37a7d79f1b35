// Multi-start dense-subgraph search on a weighted undirected graph.
//
// From each start point (nodes with weights) the sweep alternates a shrink
// step (replicator dynamics restricted to the support, then dropping light
// nodes) with an expand step (adding the outside nodes whose connection to the
// support beats its value, with an exact line search) until the value x'Ax of
// the weighted support stops growing.
//
// Everything here works on plain arrays.  Node numbers are 0-based int32;
// every node number held by the state must lie in 0..nodeCount-1 (the gateway
// checks this with checkSweepState before any step runs).  Sums and products
// run in the order written in each function's comment, left to right.
#ifndef DENSE_SEARCH_MODE_SWEEP_H
#define DENSE_SEARCH_MODE_SWEEP_H

#include "common/graph_records.h"

#include <cstdint>
#include <vector>

struct StartPoint {
  std::vector<int32_t> nodes;   // 0-based, in input order
  std::vector<double> weights;  // same length, in input order, not rescaled
};

struct GainEntry {
  int32_t node;
  double gain;
};

// Parameter defaults (a parameter takes its default when params has too few rows).
constexpr double kDefaultWeightFloor = 0.001;
constexpr double kDefaultReplicatorTol = 1e-5;
constexpr double kDefaultOuterTol = 0.001;
constexpr double kDefaultGainFloor = 1e-10;

// Safety caps.  A shrink loop or a sweep that provably repeats itself is left
// as soon as that is seen (see shrinkSupport, runStartPoint); these caps only
// bound inputs whose dynamics neither settle nor repeat.
constexpr int64_t kShrinkIterationCap = 1000000;     // per shrink step
constexpr int64_t kSweepPassCap = 100000;            // shrink steps per start point
constexpr int64_t kSweepIterationCap = 10000000;     // shrink iterations per start point

// How the latest shrink step and the latest start point ended (for tests and
// diagnostics; the results do not depend on it).
enum class ShrinkStop { tolerance, singleNode, notANumber, repeats, cap };
enum class SweepStop { nothingToAdd, tolerance, repeats, cap };

struct SweepStats {
  int64_t shrinkIterations = 0;  // iterations of the latest shrink step
  ShrinkStop shrinkStop = ShrinkStop::tolerance;
  int64_t sweepPasses = 0;       // shrink steps run for the latest start point
  int64_t sweepIterations = 0;   // shrink iterations run for the latest start point
  SweepStop sweepStop = SweepStop::nothingToAdd;
};

// Scratch reused by the steps of one call (contents are meaningless between steps).
struct SweepScratch {
  struct Pair {
    int32_t p, q;
    double w;
  };
  std::vector<Pair> pairs;
  std::vector<double> sums, entryWeights, savedWeights;
  std::vector<int32_t> candidates;
  std::vector<double> candidateSums;
  std::vector<GainEntry> gains;
  std::vector<double> direction;
  std::vector<int32_t> keptNodes;
  std::vector<double> keptWeights;
};

struct SweepState {
  std::vector<WeightedEdge> edges;                  // input row order, first < second
  // Per node, the nodes that an expand step may add.  Built from the edges
  // they would repeat the node numbers of the adjacency lists entry for
  // entry, so then candidatesFromAdjacency is set and the expand step reads
  // them from `adjacency` instead of from a copy (which at a million nodes
  // would double the memory that every call sets up).
  std::vector<std::vector<int32_t>> candidateLists;
  bool candidatesFromAdjacency = false;
  std::vector<StartPoint> startPoints;
  int32_t nodeCount = 0;                            // n
  int32_t maxAdded = 0;                             // most nodes one expand step adds (>= 0)
  double outerTol = kDefaultOuterTol;
  double replicatorTol = kDefaultReplicatorTol;
  double weightFloor = kDefaultWeightFloor;
  double gainFloor = kDefaultGainFloor;
  NeighbourLists adjacency;                         // n neighbour lists in edge order
  // Node maps, n entries each.  workMap is -1 everywhere between steps: each
  // step sets the entries it needs and clears exactly those again.
  std::vector<int32_t> workMap;
  // Position of each node in the support as of the latest rebuild, -1 for
  // other nodes.  supportPosNodes lists the nodes whose entry is set, so a
  // rebuild clears only those.
  std::vector<int32_t> supportPos;
  std::vector<int32_t> supportPosNodes;
  // When not empty, node k of the state is node originalNode[k] of the
  // input (compactNodes); otherwise the numbering is the input's.
  std::vector<int32_t> originalNode;
  std::vector<std::vector<double>> resultWeights;
  std::vector<std::vector<int32_t>> resultNodes;
  std::vector<double> resultValues;

  int64_t shrinkIterationCap = kShrinkIterationCap;
  int64_t sweepPassCap = kSweepPassCap;
  int64_t sweepIterationCap = kSweepIterationCap;
  SweepStats stats;
  SweepScratch scratch;
};

// Input faults that checkSweepState finds, in the order it looks for them.
enum class SweepFault { none, candidateCount, candidateNode, startNode, repeatedStartNode };
struct SweepCheck {
  SweepFault fault = SweepFault::none;
  int32_t list = -1;      // 0-based candidate list or start point concerned
  int32_t position = -1;  // 0-based position inside it
};

// adjacency = buildNeighbourLists(edges, n); when buildCandidates, also the
// candidate lists: n lists where each edge (a, b) in order appends b to list
// a and then a to list b, that is the node numbers of the adjacency lists
// (candidatesFromAdjacency).  Every edge node must be in 0..n-1.
void buildAdjacency(SweepState &state, bool buildCandidates);

// buildAdjacency(state, no candidate lists given), then workMap and
// supportPos set to n entries of -1.
void resetMaps(SweepState &state);

// Renumbers the nodes that the edges and the start points use as 0..u-1, in
// order of first use, and sets nodeCount = u and originalNode; each edge is
// stored with its smaller number first.  Only for candidate lists built from
// the edges (no candidate lists given), where these are all the nodes a
// support can reach.  Every step takes the same decisions on the renumbered
// graph (nothing depends on the node numbers themselves, only on list
// orders), while adjacency and maps shrink from n to u entries.  Edge nodes
// must be in 0..n-1; a start-point node outside is reported (nothing is
// renumbered then).
SweepCheck compactNodes(SweepState &state);

// Checks, after resetMaps, that there are exactly n candidate lists, that
// every candidate and start-point node is in 0..n-1 and that no start point
// lists a node twice.  Leaves workMap as it found it (all -1).
SweepCheck checkSweepState(SweepState &state);

// x'Ax of the support: every edge inside V is taken once, from its end with
// the smaller position p (q >= p), as sum = sum + (w * x[p]) * x[q] in
// adjacency order; answers 2.0 * sum.  |x| = |V|.
double supportValue(SweepState &state, const std::vector<int32_t> &V, const std::vector<double> &x);

// Replicator dynamics on the support, as positioned by supportPos:
//   repeat: s[p] = (w * x[q]) + s[p] over the support's pairs (both
//   directions, adjacency order); value = sum of x[i] = s[i] * x[i];
//   x[i] = x[i] / value; ratio = (value - prev) / prev, prev starting at 0.0;
//   until replicatorTol > ratio.
// Then nodes whose weight is not above weightFloor are dropped and, if any
// was, the kept weights are divided by their sum.  value keeps the last
// iteration's value; supportPos is not touched.  A support of at most one
// node is left unchanged.
// Loops that could never meet the stopping test end as well:
//  - an iteration whose value is not a number (no edge inside the support,
//    all weights 0, weights that are not numbers) makes every later value
//    not a number: the step then leaves V, x and value as it found them;
//  - when the iteration state (x, prev) repeats exactly, the stopping test,
//    having failed over a whole period, would fail for ever: the loop is left
//    there and the pruning runs as usual (this is what makes a replicatorTol
//    that is zero, negative or not a number settle on a fixed point);
//  - at most shrinkIterationCap iterations, then the pruning runs.
void shrinkSupport(SweepState &state, std::vector<int32_t> &V, std::vector<double> &x, double &value);

// Adds the best outside nodes to the support and moves the weights towards
// them with an exact line search.  Candidates are the nodes of the support's
// candidate lists with supportPos -1, in discovery order; candidate c's gain
// is g[c] - value with g[c] = (w * x[p]) + g[c] over the support's adjacency;
// gains above gainFloor enter the gain list, which is sorted (by
// quickSortDescending on gain) and cut to maxAdded only when it is longer.
// Answers true, changing nothing, when there is no candidate, no gain entry
// or a total gain below weightFloor; otherwise extends V and x, updates value,
// rebuilds supportPos from the new V and answers false.
bool expandSupport(SweepState &state, std::vector<int32_t> &V, std::vector<double> &x, double &value);

// Evolves start point k and appends its final weights, nodes and value to
// the result lists:
//   value = e = supportValue; supportPos from V; if expandSupport answers
//   true the final value is value; otherwise repeat: shrinkSupport, d =
//   value; if outerTol > d - e the final value is d; e = d; if expandSupport
//   answers true the final value is value.
// When the state at the top of a pass (V, x, value, e) repeats exactly, the
// sweep would go round for ever; so it may when sweepPassCap shrink steps or
// sweepIterationCap shrink iterations have run.  It then runs one last
// shrink step and ends with its value, as the tolerance test would.
void runStartPoint(SweepState &state, int32_t k);

#endif

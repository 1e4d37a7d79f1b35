// Multi-start dense-subgraph search on a weighted undirected graph.
//
// From each start point (nodes with weights) the sweep alternates a shrink
// step (replicator dynamics restricted to the support, then dropping light
// nodes) with an expand step (adding the outside nodes whose connection to the
// support beats its value, with an exact line search) until the value x'Ax of
// the weighted support stops growing.
//
// Everything here works on plain arrays.  Node numbers are 0-based int32;
// every node number held by the state must lie in 0..nodeCount-1
// (sweepStartPoints checks this with checkSweepState before any step runs).
// Sums and products run in the order written in each function's comment,
// left to right.
#ifndef DENSE_SEARCH_MODE_SWEEP_H
#define DENSE_SEARCH_MODE_SWEEP_H

#include "dense_search/dense_search_status.h"
#include "common/interrupt.h"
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

// What the call asks for.  Node numbers are 0-based; compactNodes renumbers
// the edges and start points in place (originalNode keeps the way back).
struct SweepInputs {
  std::vector<WeightedEdge> edges;                  // input row order, first < second
  // Per node, the nodes that an expand step may add; empty: the graph
  // neighbours (then the expand step reads them from the adjacency lists, see
  // SweepWorkspace::candidatesFromAdjacency).
  std::vector<std::vector<int32_t>> candidateLists;
  std::vector<StartPoint> startPoints;
  int32_t nodeCount = 0;                            // n
  int32_t maxAdded = 0;                             // most nodes one expand step adds (>= 0)
  double outerTol = kDefaultOuterTol;
  double replicatorTol = kDefaultReplicatorTol;
  double weightFloor = kDefaultWeightFloor;
  double gainFloor = kDefaultGainFloor;
  int64_t shrinkIterationCap = kShrinkIterationCap;
  int64_t sweepPassCap = kSweepPassCap;
  int64_t sweepIterationCap = kSweepIterationCap;
};

// How the latest shrink step and the latest start point ended.  The results
// do not depend on it; the tests read it to tell a loop left on a repeat or a
// cap from one that met its tolerance, which the results alone cannot show.
enum class ShrinkStop { tolerance, singleNode, notANumber, repeats, cap };
enum class SweepStop { nothingToAdd, tolerance, repeats, cap };

struct SweepStats {
  int64_t shrinkIterations = 0;  // iterations of the latest shrink step
  ShrinkStop shrinkStop = ShrinkStop::tolerance;
  int64_t sweepPasses = 0;       // shrink steps run for the latest start point
  int64_t sweepIterations = 0;   // shrink iterations run for the latest start point
  SweepStop sweepStop = SweepStop::nothingToAdd;
};

// Repeat detection for the loops of the steps (Brent's method): the state of
// a loop is (nodes, weights, a, b), without the nodes where they cannot
// change.  The saved state is the one lam steps back; when lam reaches a
// power of two it moves forward to the current state, so a loop that has
// entered a cycle of period p is seen to repeat within about 2p more steps.
// Weights and scalars match bitwise, except that any two values that are not
// numbers match: such values behave alike in every later operation.
struct RepeatWatch {
  std::vector<int32_t> nodes;
  std::vector<double> weights;
  double a = 0.0, b = 0.0;
  int64_t power = 1, lam = 0;

  void start(const std::vector<int32_t> *V, const std::vector<double> &x, double a0, double b0);
  // True when (V, x, a0, b0) equals the saved state; otherwise the state is
  // saved when due.
  bool repeats(const std::vector<int32_t> *V, const std::vector<double> &x, double a0, double b0);
  void save(const std::vector<int32_t> *V, const std::vector<double> &x, double a0, double b0);
};

// Scratch reused by the steps of one call (contents are meaningless between steps).
struct SweepScratch {
  struct Pair {
    int32_t p, q;
    double w;
  };
  std::vector<Pair> pairs;
  std::vector<double> sums, entryWeights;
  RepeatWatch shrinkWatch;
  std::vector<int32_t> candidates;
  std::vector<double> candidateSums;
  std::vector<GainEntry> gains;
  std::vector<double> direction;
  std::vector<int32_t> keptNodes;
  std::vector<double> keptWeights;
};

// What the steps build and reuse between start points.
struct SweepWorkspace {
  // Checked before every start point, sweep pass and shrink iteration (it
  // throws Interrupted); sweepStartPoints sets it for the call.
  InterruptPoll *interrupt = &InterruptPoll::never();
  // Set when the candidate lists are the graph neighbours: they would repeat
  // the node numbers of the adjacency lists entry for entry, so the expand
  // step reads those instead of a copy (which at a million nodes would double
  // the memory that every call sets up).
  bool candidatesFromAdjacency = false;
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
  SweepStats stats;
  SweepScratch scratch;
};

// One entry per start point, in start-point order; nodes in the input's
// numbering (0-based), in support order, aligned with the weights.
struct SweepResults {
  std::vector<std::vector<double>> weights;
  std::vector<std::vector<int32_t>> nodes;
  std::vector<double> values;
};

struct SweepState {
  SweepInputs in;
  SweepWorkspace work;
  SweepResults out;
};

// A fault that checkSweepState finds (SweepFault, in the order it looks for
// them) and where.
struct SweepCheck {
  SweepFault fault = SweepFault::none;
  int32_t list = -1;      // 0-based candidate list or start point concerned
  int32_t position = -1;  // 0-based position inside it
  int32_t node = -1;      // repeatedStartNode: the node, 0-based, in the input's numbering
};

// Told after each start point has been evolved, with its 0-based index.
struct SweepProgress {
  virtual void startPointDone(int32_t k) = 0;
  virtual ~SweepProgress() = default;
};

// The whole sweep over state.in, in this order: compactNodes when no
// candidate lists were given (only the nodes that the edges and start points
// name can then be reached), resetMaps, checkSweepState, and then for each
// start point k in order runStartPoint(state, k) and progress.startPointDone(k).
// A fault found on the way is answered at once, before any start point runs
// (state.out stays empty); otherwise state.out holds one result per start
// point and the answer is a check without fault.  `interrupt` is checked
// before every start point, sweep pass and shrink iteration; when it throws
// Interrupted, state.out holds the start points finished so far.
SweepCheck sweepStartPoints(SweepState &state, SweepProgress &progress,
                            InterruptPoll &interrupt = InterruptPoll::never());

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
// lists a node twice (that node is answered in the input's numbering).
// Leaves workMap as it found it (all -1).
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
//  - when the iteration state (x, prev) repeats exactly (RepeatWatch), the stopping test,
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

// Evolves start point k and appends its final weights, nodes (in the input's
// numbering) and value to state.out:
//   value = e = supportValue; supportPos from V; if expandSupport answers
//   true the final value is value; otherwise repeat: shrinkSupport, d =
//   value; if outerTol > d - e the final value is d; e = d; if expandSupport
//   answers true the final value is value.
// When the state at the top of a pass (V, x, value, e) repeats exactly
// (RepeatWatch), the sweep would go round for ever; so it may when sweepPassCap shrink steps or
// sweepIterationCap shrink iterations have run.  It then runs one last
// shrink step and ends with its value, as the tolerance test would.
void runStartPoint(SweepState &state, int32_t k);

#endif

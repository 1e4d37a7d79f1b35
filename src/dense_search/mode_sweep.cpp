/*
 * Finds dense weighted node sets by growing and trimming a support V with weights x, one start
 * point at a time. sweepStartPoints prepares and checks the state, then runStartPoint makes a
 * first expandSupport and alternates shrinkSupport with expandSupport until growth is small,
 * nothing can be added, the state repeats or a cap is hit. V, x and value pass by reference
 * through both steps, while adjacency, node maps and scratch sit in the shared workspace. Two
 * handovers hold the steps together: workMap is all -1 between them, and supportPos matches V
 * whenever shrinkSupport begins.
 */
#include "dense_search/mode_sweep.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Bitwise equality, except that any two values that are not numbers match:
// such values behave alike in every later operation and comparison.
bool sameValue(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  // Unlike ==, this tells 0.0 from -0.0, so a match means the loop would go on with identical
  // inputs.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameValues(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameValue(a[i], b[i])) return false;
  return true;
}

int32_t size32(size_t n) { return static_cast<int32_t>(n); }

// supportPos = positions of V, clearing only the entries set by the previous rebuild.
void rebuildSupportPos(SweepState &state, const std::vector<int32_t> &V) {
  // The old entries must go first: V usually shares nodes with the previous support, and clearing
  // afterwards would wipe positions just set.
  for (int32_t u : state.work.supportPosNodes) state.work.supportPos[u] = -1;
  for (int32_t p = 0; p < size32(V.size()); ++p) state.work.supportPos[V[p]] = p;
  state.work.supportPosNodes = V;
}

}  // namespace

void RepeatWatch::save(const std::vector<int32_t> *V, const std::vector<double> &x, double a0, double b0) {
  if (V) nodes = *V;
  weights = x;
  a = a0;
  b = b0;
}

void RepeatWatch::start(const std::vector<int32_t> *V, const std::vector<double> &x, double a0, double b0) {
  save(V, x, a0, b0);
  // Unmatched calls 1, 3, 7, 15 and so on move the saved state forward. For a loop cycling through
  // s0, s1, s2 from the start, call 1 saves s1, call 3 saves s0, and call 6 sees s0 again and
  // answers true.
  power = 1;
  lam = 0;
}

bool RepeatWatch::repeats(const std::vector<int32_t> *V, const std::vector<double> &x, double a0, double b0) {
  if ((!V || nodes == *V) && sameValues(weights, x) && sameValue(a, a0) && sameValue(b, b0)) return true;
  if (++lam == power) {
    save(V, x, a0, b0);
    power *= 2;
    lam = 0;
  }
  return false;
}

void buildAdjacency(SweepState &state, bool buildCandidates) {
  const int32_t n = state.in.nodeCount;
  state.work.adjacency = buildNeighbourLists(state.in.edges, n);
  state.work.candidatesFromAdjacency = buildCandidates;
  // From here on expandSupport takes its candidates from adjacency, and checkSweepState has no
  // lists to walk.
  if (buildCandidates) state.in.candidateLists.clear();
}

void resetMaps(SweepState &state) {
  buildAdjacency(state, state.work.candidatesFromAdjacency || state.in.candidateLists.empty());
  // A negative count becomes 0 here, since a direct cast to size_t would ask for a huge array.
  const size_t n = state.in.nodeCount > 0 ? static_cast<size_t>(state.in.nodeCount) : 0u;
  state.work.workMap.assign(n, -1);
  state.work.supportPos.assign(n, -1);
  state.work.supportPosNodes.clear();
}

SweepCheck compactNodes(SweepState &state) {
  const int32_t n = state.in.nodeCount;
  SweepCheck check;
  // All start nodes are checked before anything is renumbered, because renumber indexes compact
  // with them and overwrites them in place.
  for (size_t s = 0; s < state.in.startPoints.size(); ++s) {
    const std::vector<int32_t> &nodes = state.in.startPoints[s].nodes;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i] < 0 || nodes[i] >= n) {
        check.fault = SweepFault::startNode;
        check.list = size32(s);
        check.position = size32(i);
        return check;
      }
  }
  std::vector<int32_t> compact(n > 0 ? static_cast<size_t>(n) : 0u, -1);
  std::vector<int32_t> &original = state.work.originalNode;
  original.clear();
  // compact maps old to new numbers and original maps new to old. Edges (5,9) and (2,5) number 5,
  // 9, 2 as 0, 1, 2; the second edge becomes (2,0) and is stored as (0,2). The old number must be
  // recorded before u is overwritten.
  auto renumber = [&](int32_t &u) {
    int32_t &c = compact[u];
    if (c < 0) {
      c = size32(original.size());
      original.push_back(u);
    }
    u = c;
  };
  for (WeightedEdge &e : state.in.edges) {
    renumber(e.first);
    renumber(e.second);
    // Each list still receives its entries in edge order.
    if (e.first > e.second) std::swap(e.first, e.second);
  }
  for (StartPoint &sp : state.in.startPoints)
    for (int32_t &u : sp.nodes) renumber(u);
  state.in.nodeCount = size32(original.size());
  return check;
}

SweepCheck checkSweepState(SweepState &state) {
  const int32_t n = state.in.nodeCount;
  SweepCheck check;
  auto fault = [&](SweepFault f, size_t list, size_t position) {
    check.fault = f;
    check.list = size32(list);
    check.position = size32(position);
    return check;
  };
  if (!state.work.candidatesFromAdjacency && state.in.candidateLists.size() != static_cast<size_t>(n > 0 ? n : 0))
    return fault(SweepFault::candidateCount, state.in.candidateLists.size(), 0);
  for (size_t k = 0; k < state.in.candidateLists.size(); ++k)
    for (size_t i = 0; i < state.in.candidateLists[k].size(); ++i) {
      int32_t u = state.in.candidateLists[k][i];
      if (u < 0 || u >= n) return fault(SweepFault::candidateNode, k, i);
    }
  for (size_t s = 0; s < state.in.startPoints.size(); ++s) {
    const std::vector<int32_t> &nodes = state.in.startPoints[s].nodes;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i] < 0 || nodes[i] >= n) return fault(SweepFault::startNode, s, i);
    // Mark with workMap, then clear the marks whatever the outcome.
    size_t repeated = nodes.size();
    // repeated equal to nodes.size() means no repeat so far. For nodes 4, 7, 4 the third one finds
    // its mark and repeated becomes 2. The range loop above must finish first, since nodes index
    // workMap here.
    for (size_t i = 0; i < nodes.size() && repeated == nodes.size(); ++i) {
      if (state.work.workMap[nodes[i]] >= 0)
        repeated = i;
      else
        state.work.workMap[nodes[i]] = 0;
    }
    for (size_t i = 0; i < nodes.size(); ++i) state.work.workMap[nodes[i]] = -1;
    if (repeated != nodes.size()) {
      const int32_t u = nodes[repeated];
      check.node = state.work.originalNode.empty() ? u : state.work.originalNode[u];
      return fault(SweepFault::repeatedStartNode, s, repeated);
    }
  }
  return check;
}

double supportValue(SweepState &state, const std::vector<int32_t> &V, const std::vector<double> &x) {
  std::vector<int32_t> &workMap = state.work.workMap;
  const int32_t k = size32(V.size());
  for (int32_t p = 0; p < k; ++p) workMap[V[p]] = p;
  double sum = 0.0;
  for (int32_t p = 0; p < k; ++p)
    for (const Neighbour &nb : state.work.adjacency[V[p]]) {
      int32_t q = workMap[nb.node];
      // The q >= p test skips the second sighting of an edge, and the final doubling makes up for
      // it. Two nodes of weight 0.5 joined by an edge of weight 3 give 3 * 0.5 * 0.5 = 0.75, so
      // the answer is 1.5.
      if (q >= 0 && q >= p) sum = sum + (nb.weight * x[p]) * x[q];
    }
  for (int32_t p = 0; p < k; ++p) workMap[V[p]] = -1;
  return 2.0 * sum;
}

void shrinkSupport(SweepState &state, std::vector<int32_t> &V, std::vector<double> &x, double &value) {
  SweepStats &stats = state.work.stats;
  stats.shrinkIterations = 0;
  const int32_t k = size32(V.size());
  if (k <= 1) {
    stats.shrinkStop = ShrinkStop::singleNode;
    return;
  }
  SweepScratch &sc = state.work.scratch;
  // Every edge inside the support, once from each end.  A position beyond
  // the support (a supportPos left from a longer support) is never listed.
  std::vector<SweepScratch::Pair> &pairs = sc.pairs;
  // V stays fixed until the pruning, so the pairs are gathered once and each iteration runs over
  // this flat list instead of the adjacency lists.
  pairs.clear();
  for (int32_t p = 0; p < k; ++p)
    for (const Neighbour &nb : state.work.adjacency[V[p]]) {
      int32_t q = state.work.supportPos[nb.node];
      if (q >= 0 && q < k) pairs.push_back({p, q, nb.weight});
    }
  std::vector<double> &s = sc.sums;
  s.assign(static_cast<size_t>(k), 0.0);
  sc.entryWeights = x;
  const double entryValue = value;
  // With prev at 0.0 a positive first value gives an infinite ratio, so a finite tolerance cannot
  // end the loop on its first iteration.
  double prev = 0.0;
  RepeatWatch &watch = sc.shrinkWatch;  // on the iteration state (x, prev)
  watch.start(nullptr, x, prev, 0.0);
  for (;;) {
    if (stats.shrinkIterations >= state.in.shrinkIterationCap) {
      stats.shrinkStop = ShrinkStop::cap;
      break;
    }
    state.work.interrupt->check(pairs.size() + 3 * static_cast<uint64_t>(k));
    ++stats.shrinkIterations;
    std::fill(s.begin(), s.end(), 0.0);
    // All sums must be complete before any weight changes. With weights 0.25 and 0.75 and one edge
    // of weight 2, s is 1.5 and 0.5, both products are 0.375, value is 0.75, and the division
    // gives 0.5 and 0.5. So value is x'Ax of the weights the iteration began with, not of the
    // divided ones.
    for (const SweepScratch::Pair &pr : pairs) s[pr.p] = (pr.w * x[pr.q]) + s[pr.p];
    value = 0.0;
    for (int32_t i = 0; i < k; ++i) {
      x[i] = s[i] * x[i];
      value = value + x[i];
    }
    // A support without edges gets here on its second iteration: the first has value 0, the
    // division 0/0 turns the weights into NaN, and the NaN ratio fails the tolerance test.
    if (std::isnan(value)) {
      // Every later value would be NaN as well: the dynamics have nothing to work on.
      x = sc.entryWeights;
      value = entryValue;
      stats.shrinkStop = ShrinkStop::notANumber;
      return;
    }
    for (int32_t i = 0; i < k; ++i) x[i] = x[i] / value;
    double ratio = (value - prev) / prev;
    if (state.in.replicatorTol > ratio) {
      stats.shrinkStop = ShrinkStop::tolerance;
      break;
    }
    prev = value;
    // prev is updated before this call so that the compared state is exactly what the next
    // iteration would start from.
    if (watch.repeats(nullptr, x, prev, 0.0)) {
      stats.shrinkStop = ShrinkStop::repeats;
      break;
    }
  }
  // Pruning: keep the weights strictly above the floor, in order.
  std::vector<int32_t> &keptNodes = sc.keptNodes;
  std::vector<double> &keptWeights = sc.keptWeights;
  keptNodes.clear();
  keptWeights.clear();
  double sum = 0.0;
  for (int32_t i = 0; i < k; ++i)
    if (x[i] > state.in.weightFloor) {
      keptNodes.push_back(V[i]);
      keptWeights.push_back(x[i]);
      sum = sum + x[i];
    }
  // When nothing is dropped the weights keep their exact bits. When everything is dropped V and x
  // end up empty, and the next expandSupport finds no candidate. value is not recomputed for the
  // pruned support.
  if (size32(keptNodes.size()) != k) {
    for (double &w : keptWeights) w = w / sum;
    V.swap(keptNodes);
    x.swap(keptWeights);
  }
}

bool expandSupport(SweepState &state, std::vector<int32_t> &V, std::vector<double> &x, double &value) {
  std::vector<int32_t> &workMap = state.work.workMap;
  SweepScratch &sc = state.work.scratch;
  const int32_t k = size32(V.size());
  // Candidates: outside nodes of the support's candidate lists, once each, in
  // order of discovery; workMap gives each its position in C.
  std::vector<int32_t> &C = sc.candidates;
  C.clear();
  auto offer = [&](int32_t u) {
    // shrinkSupport leaves supportPos alone, so a node it has just pruned still has a position and
    // is not offered in the expand step that follows; it can return only after a later rebuild.
    if (state.work.supportPos[u] < 0 && workMap[u] < 0) {
      workMap[u] = size32(C.size());
      C.push_back(u);
    }
  };
  for (int32_t p = 0; p < k; ++p) {
    if (state.work.candidatesFromAdjacency)
      for (const Neighbour &nb : state.work.adjacency[V[p]]) offer(nb.node);
    else
      for (int32_t u : state.in.candidateLists[V[p]]) offer(u);
  }
  if (C.empty()) return true;
  std::vector<double> &g = sc.candidateSums;
  g.assign(C.size(), 0.0);
  for (int32_t p = 0; p < k; ++p)
    for (const Neighbour &nb : state.work.adjacency[V[p]]) {
      int32_t c = workMap[nb.node];
      if (c >= 0) g[c] = (nb.weight * x[p]) + g[c];
    }
  std::vector<GainEntry> &R = sc.gains;
  R.clear();
  for (size_t c = 0; c < C.size(); ++c) {
    double gain = g[c] - value;
    if (gain > state.in.gainFloor) R.push_back({C[c], gain});
  }
  // workMap held positions in C and will next hold positions in R, so it has to be all -1 in
  // between, also for the early returns below.
  for (int32_t u : C) workMap[u] = -1;
  int32_t m = size32(R.size());
  // A list that fits stays in discovery order. A cut list is sorted first so that the largest
  // gains survive; entries from m on are then ignored.
  if (m > state.in.maxAdded) {
    quickSortDescending(R.data(), 0, m - 1, [](const GainEntry &e) { return e.gain; });
    m = state.in.maxAdded;
  }
  // With no gain entry there is nothing to add, whatever weightFloor says.
  if (m <= 0) return true;
  double sum = 0.0, total = 0.0;
  for (int32_t j = 0; j < m; ++j) {
    sum = sum + R[j].gain;
    total = total + R[j].gain * R[j].gain;
  }
  if (state.in.weightFloor > sum) return true;
  for (int32_t j = 0; j < m; ++j) workMap[R[j].node] = j;
  double cross = 0.0;
  for (int32_t j = 0; j < m; ++j)
    for (const Neighbour &nb : state.work.adjacency[R[j].node]) {
      int32_t d = workMap[nb.node];
      if (d >= 0 && d >= j) cross = cross + (R[j].gain * nb.weight) * R[d].gain;
    }
  cross = cross * 2.0;
  for (int32_t j = 0; j < m; ++j) workMap[R[j].node] = -1;

  std::vector<double> &direction = sc.direction;
  direction.resize(static_cast<size_t>(k) + static_cast<size_t>(m));
  // Old weights shrink in proportion while new nodes grow by their gains. If x sums to 1 the
  // direction sums to 0, so the total weight is kept.
  for (int32_t p = 0; p < k; ++p) direction[p] = -(sum * x[p]);
  for (int32_t j = 0; j < m; ++j) direction[k + j] = R[j].gain;
  x.resize(direction.size(), 0.0);
  // Along the direction the value is value + 2 * total * t - curv * t * t. One node of weight 1
  // and value 0, with an outside neighbour over an edge of weight 2, has sum 2, total 4 and curv
  // 16; t is 0.25, the weights become 0.5 and 0.5, and value becomes 1.
  double curv = ((sum * value) * sum) + ((sum * 2.0) * total) - cross;
  // At 1 / sum the old weights reach 0, and a longer step would make them negative. When curv is
  // not positive the value has no interior peak, so this full step is taken.
  double t = 1.0 / sum;
  if (curv > 0) {
    double h = total / curv;
    if (t > h) t = h;
  }
  for (size_t i = 0; i < x.size(); ++i) x[i] = (t * direction[i]) + x[i];
  value = (((total * 2.0) * t) - ((t * curv) * t)) + value;
  // The push order must match direction[k + j], which keeps V and x aligned.
  for (int32_t j = 0; j < m; ++j) V.push_back(R[j].node);
  rebuildSupportPos(state, V);
  return false;
}

void runStartPoint(SweepState &state, int32_t k) {
  SweepStats &stats = state.work.stats;
  stats.sweepPasses = 0;
  stats.sweepIterations = 0;
  std::vector<int32_t> V = state.in.startPoints[k].nodes;
  std::vector<double> x = state.in.startPoints[k].weights;
  double value = supportValue(state, V, x);
  double e = value;
  rebuildSupportPos(state, V);
  // When this first expand finds nothing, the start point is returned with its given weights,
  // neither shrunk nor rescaled.
  if (expandSupport(state, V, x, value)) {
    stats.sweepStop = SweepStop::nothingToAdd;
  } else {
    RepeatWatch watch;  // on the state at the top of each pass
    watch.start(&V, x, value, e);
    for (;;) {
      bool last = false;
      // The first pass is skipped because watch.start saved this very state, which would match
      // itself.
      if (stats.sweepPasses > 0 && watch.repeats(&V, x, value, e)) {
        last = true;
        stats.sweepStop = SweepStop::repeats;
      }
      if (!last && (stats.sweepPasses >= state.in.sweepPassCap || stats.sweepIterations >= state.in.sweepIterationCap)) {
        last = true;
        stats.sweepStop = SweepStop::cap;
      }
      state.work.interrupt->check(4 * V.size());  // the pass's expand step scans the support's lists
      ++stats.sweepPasses;
      shrinkSupport(state, V, x, value);
      stats.sweepIterations += stats.shrinkIterations;
      double d = value;
      // e is the value after the previous shrink, or the starting value on the first pass, so the
      // difference covers one expand and one shrink together. Meeting the tolerance on a last pass
      // replaces the stop reason set above.
      if (state.in.outerTol > d - e) {
        stats.sweepStop = SweepStop::tolerance;
        break;
      }
      if (last) break;
      e = d;
      if (expandSupport(state, V, x, value)) {
        stats.sweepStop = SweepStop::nothingToAdd;
        break;
      }
    }
  }
  const std::vector<int32_t> &original = state.work.originalNode;
  if (!original.empty())
    for (int32_t &v : V) v = original[v];
  state.out.weights.push_back(std::move(x));
  state.out.nodes.push_back(std::move(V));
  state.out.values.push_back(value);
}

SweepCheck sweepStartPoints(SweepState &state, SweepProgress &progress, InterruptPoll &interrupt) {
  // The poll lives for this call only: the workspace forgets it on the way out.
  struct Forget {
    SweepWorkspace &work;
    // The destructor also runs on the fault returns and when a check throws, so the workspace does
    // not keep a pointer to the caller's poll.
    ~Forget() { work.interrupt = &InterruptPoll::never(); }
  } forget{state.work};
  state.work.interrupt = &interrupt;
  SweepCheck check;
  // Given candidate lists hold input node numbers, which compactNodes does not translate, so the
  // graph is compacted only without them.
  if (state.in.candidateLists.empty()) check = compactNodes(state);
  if (check.fault != SweepFault::none) return check;
  // This order is needed: the map sizes come from the nodeCount that compactNodes sets, and
  // checkSweepState uses workMap and candidatesFromAdjacency.
  resetMaps(state);
  check = checkSweepState(state);
  if (check.fault != SweepFault::none) return check;
  const int32_t S = size32(state.in.startPoints.size());
  for (int32_t k = 0; k < S; ++k) {
    interrupt.check(state.in.startPoints[k].nodes.size() + 1);
    runStartPoint(state, k);
    progress.startPointDone(k);
  }
  return check;
}

/*
 * Turns an affinity between candidate pairs into start weights, one entry per candidate, by
 * several independent routes: power iteration, dense node sets, replicator dynamics and a particle
 * search. The last three adapt the affinity to the input of a general solver, as borrowed sparse
 * rows, an edge list or dense arrays, and silence its progress reports. The dense-set route first
 * yields node lists, which are then turned into 0/1 weights.
 */
#include "point_matching/starts.h"

#include "dense_recovery/dense_set.h"
#include "dense_search/mode_sweep.h"
#include "particle_match/particle_match.h"
#include "replicator/fitness_dynamics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

double norm2(const std::vector<double> &v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return std::sqrt(s);
}

// The solvers report through callbacks; these three drop the reports, as the callers here have
// nowhere to show them.
struct NoSweepProgress : SweepProgress {
  void startPointDone(int32_t) override {}
};
struct NoFitnessProgress : FitnessProgress {
  void step(double, double, double) override {}
};
struct NoNotices : MatchNotices {
  void notice(MatchNotice, int32_t) override {}
};

}  // namespace

std::vector<double> spectralWeights(const Affinity &G, int32_t steps, InterruptPoll &interrupt) {
  std::vector<double> x(static_cast<size_t>(G.n), 1.0 / std::sqrt(static_cast<double>(G.n)));
  std::vector<double> y(x.size());
  for (int32_t k = 0; k < steps; ++k) {
    interrupt.check(static_cast<uint64_t>(G.entries));
    affinityProduct(G, x.data(), y.data());
    const double ny = norm2(y);
    // A zero product cannot be normalised, so the last unit vector is returned; with no affinity
    // at all that is the uniform start.
    if (ny == 0.0) return x;
    double move = 0.0;
    for (size_t a = 0; a < y.size(); ++a) {
      y[a] /= ny;
      move += (y[a] - x[a]) * (y[a] - x[a]);
    }
    // Swapping before the test means that the newest vector is returned also when the iteration
    // settles.
    x.swap(y);
    if (std::sqrt(move) < kSpectralSettled) break;
  }
  return x;
}

std::vector<std::vector<int32_t>> denseSets(Affinity &G, int32_t count, int32_t nStarts, int32_t maxAdded,
                                            InterruptPoll &interrupt) {
  std::vector<std::vector<int32_t>> sets;
  if (G.pairs() == 0) return sets;
  const std::vector<double> degree = affinityDegrees(G);
  std::vector<int32_t> order(static_cast<size_t>(G.n));
  std::iota(order.begin(), order.end(), 0);
  // Stability leaves candidates of equal degree in ascending order, so the chosen start points are
  // reproducible.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return degree[a] > degree[b]; });
  const int32_t m = std::min(nStarts, G.n);
  // ModeSweep's steps on the affinity's own rows (borrowed for the sweep and
  // given back, also when it is interrupted): every start point is a single
  // candidate in range, so the checks and the renumbering of the whole
  // sweep are not needed.
  SweepState state;
  state.in.nodeCount = G.n;
  state.in.maxAdded = maxAdded;
  state.in.startPoints.resize(static_cast<size_t>(m));
  for (int32_t k = 0; k < m; ++k) state.in.startPoints[k] = StartPoint{{order[k]}, {1.0}};
  {
    // The guard's destructor swaps the rows back at the end of this block or during unwinding. It
    // refers to state, which must therefore be declared outside the block, and G.rows must not be
    // read until the block ends.
    struct Lend {
      NeighbourLists &owner, &borrower;
      ~Lend() { owner.swap(borrower); }
    } lend{G.rows, state.work.adjacency};
    G.rows.swap(state.work.adjacency);
    state.work.candidatesFromAdjacency = true;
    state.work.workMap.assign(static_cast<size_t>(G.n), -1);
    state.work.supportPos.assign(static_cast<size_t>(G.n), -1);
    state.work.interrupt = &interrupt;
    for (int32_t k = 0; k < m; ++k) {
      interrupt.check(1);
      runStartPoint(state, k);
    }
    state.work.interrupt = &InterruptPoll::never();
  }
  std::vector<Cluster> clusters(state.out.nodes.size());
  for (size_t k = 0; k < clusters.size(); ++k) clusters[k] = Cluster{state.out.nodes[k], state.out.weights[k]};
  // The clusters hold what is needed of the sweep, so its working memory is released before the
  // harvest allocates its own.
  state = SweepState();
  std::vector<std::vector<int32_t>> found = harvestDenseSets(G.rows, G.n, clusters, interrupt);
  // Each set's summed affinity inside, every pair counted from both ends.
  std::vector<double> score(found.size(), 0.0);
  std::vector<uint8_t> in(static_cast<size_t>(G.n), 0);
  // Three nodes with pair affinities 0.5, 0.4 and 0.3 score 2.4; the doubling is the same for all
  // sets and leaves their order alone. Clearing the marks by the set's own nodes avoids a pass
  // over all n per set.
  for (size_t k = 0; k < found.size(); ++k) {
    for (int32_t v : found[k]) in[v] = 1;
    double s = 0.0;
    for (int32_t v : found[k])
      for (const Neighbour &e : G.rows[v])
        if (in[e.node]) s += e.weight;
    score[k] = s;
    for (int32_t v : found[k]) in[v] = 0;
  }
  std::vector<size_t> rank(found.size());
  std::iota(rank.begin(), rank.end(), size_t(0));
  std::stable_sort(rank.begin(), rank.end(), [&](size_t a, size_t b) { return score[a] > score[b]; });
  for (size_t k : rank) {
    // Different start points can end in the same set. Equality compares the lists element by
    // element, so it needs their nodes in the same order.
    if (std::find(sets.begin(), sets.end(), found[k]) != sets.end()) continue;
    sets.push_back(found[k]);
    // The test follows the push, so count must be at least 1 for the limit to act.
    if (static_cast<int32_t>(sets.size()) == count) break;
  }
  return sets;
}

std::vector<double> setWeights(const Affinity &G, const std::vector<int32_t> &nodes) {
  std::vector<double> w(static_cast<size_t>(G.n), 0.0);
  for (int32_t v : nodes) w[v] = 1.0;
  return w;
}

// Ends after kMaxFitnessSteps at the latest, even if the tolerance is not reached.
std::vector<double> replicatorWeights(const Affinity &G, double tolerance, InterruptPoll &interrupt) {
  NoFitnessProgress quiet;
  return evolveWeights(affinityEdges(G), G.n, tolerance, quiet, kMaxFitnessSteps, interrupt).weights;
}

bool particleWeights(const Affinity &G, int32_t particles, int32_t window, double temperature, uint32_t seed,
                     std::vector<double> &weights, InterruptPoll &interrupt, const MemoryBudget *memory,
                     uint64_t heldBytes) {
  const int32_t n = G.n;
  const std::vector<double> M = denseAffinity(G);
  std::vector<int32_t> groups1(static_cast<size_t>(n) * G.N1, 0), groups2(static_cast<size_t>(n) * G.N2, 0);
  // Both group matrices are column-major with one row per candidate. With N2 = 4, candidate 9 is
  // the pair (2, 1), so it gets a 1 in column 2 of groups1 and in column 1 of groups2.
  for (int32_t a = 0; a < n; ++a) {
    groups1[a + static_cast<size_t>(n) * (a / G.N2)] = 1;
    groups2[a + static_cast<size_t>(n) * (a % G.N2)] = 1;
  }
  // The partial sort takes w entries out of n, so the window may not exceed n.
  const int32_t w = std::min(window, n);
  std::vector<int32_t> rank(static_cast<size_t>(w) * n), order(static_cast<size_t>(n));
  for (int32_t a = 0; a < n; ++a) {
    const double *column = M.data() + static_cast<size_t>(n) * a;
    std::iota(order.begin(), order.end(), 0);
    // Descending affinity, ties by ascending candidate: a stable sort's order.
    std::partial_sort(order.begin(), order.begin() + w, order.end(), [&](int32_t p, int32_t q) {
      // partial_sort is not stable, so the tie rule has to be in the comparison; without it equal
      // affinities could fall in or out of the window arbitrarily.
      return column[p] > column[q] || (column[p] == column[q] && p < q);
    });
    std::copy(order.begin(), order.begin() + w, rank.begin() + static_cast<std::ptrdiff_t>(w) * a);
  }
  MatchProblem problem;
  // The problem holds bare pointers into M, groups1, groups2 and rank, which must stay alive and
  // unresized until particleMatch returns.
  problem.M = M.data();
  problem.n = n;
  problem.groupMat1 = groups1.data();
  problem.nGroup1 = G.N1;
  problem.groupMat2 = groups2.data();
  problem.nGroup2 = G.N2;
  problem.rankM = rank.data();
  problem.nWindow = w;
  problem.nParticle = particles;
  problem.temperature = temperature;
  problem.memory = memory;
  problem.heldBytes = heldBytes;
  SeededRandom rng(seed);
  NoNotices quiet;
  SolutionLists sol;
  // particleMatch receives a bare pointer and cannot resize, so the n entries must exist before
  // the call.
  weights.assign(static_cast<size_t>(n), 0.0);
  const MatchResult result = particleMatch(problem, rng, quiet, weights.data(), sol, interrupt);
  return result.status == MatchStatus::ok;
}

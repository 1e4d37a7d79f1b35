/*
 * Checks the growth of dense node sets from weighted clusters, both through the CliqueHarvest
 * plugin with mxArray inputs and directly through harvestDenseSets. The plugin tests cover worked
 * results, a wrong number of inputs, error identifiers, interrupts and memory caps. The direct
 * test passes all clusters of a random trial in one call and compares each set with
 * growDenseSetLiteral, which offers the nodes by descending weight and stops at the first one that
 * would lower the density.
 */
#include "common/quicksort_reference.h"
#include "dense_recovery/dense_set.h"
#include "gateway_checks.h"
#include "host.h"
#include "test_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>

using namespace mexhost;
using namespace test_cells;

namespace {

// Nodes 1, 2 and 3 are joined pairwise with weight 1, and node 4 hangs from node 3 by 0.1. Node
// numbers are 1-based.
const std::vector<std::array<double, 3>> kTriangleAndTail = {{1, 2, 1}, {2, 3, 1}, {1, 3, 1}, {3, 4, 0.1}};

// The growth written out literally: an ordered set, the whole map rebuilt for
// every cluster, the recursive sort.
std::vector<int32_t> growDenseSetLiteral(const NeighbourLists &lists, int32_t n, const Cluster &c) {
  // The cluster must hold at least one node, because the first offer is read without a check.
  const int32_t K = static_cast<int32_t>(c.nodes.size());
  std::vector<OfferEntry> offers;
  for (int32_t i = 0; i < K; ++i) offers.push_back({i, c.weights[i]});
  // The order among equal weights comes from this sort and can change which nodes get in, so the
  // kernel has to break ties the same way.
  quickSortDescendingReference(offers.data(), 0, K - 1, [](const OfferEntry &e) { return e.weight; });
  std::vector<bool> in(n, false);
  std::set<int32_t> set = {c.nodes[offers[0].position]};
  in[c.nodes[offers[0].position]] = true;
  // m counts accepted offers, not distinct nodes: a node that the cluster repeats raises m again
  // although the set holds it once.
  int32_t m = 1;
  double score = 0.0;
  for (int32_t j = 1; j < K; ++j) {
    int32_t h = c.nodes[offers[j].position];
    // Only edges to nodes already accepted add to the score, and an edge listed twice adds its
    // weight twice.
    double newScore = score;
    for (const Neighbour &nb : lists[h])
      if (in[nb.node]) newScore = newScore + nb.weight;
    // Density is the score over m squared, computed in double so that the square cannot overflow
    // an integer. An equal density lets the node in, and a NaN on either side makes the test
    // false, so growth goes on. The first refusal ends the growth; later offers are not tried.
    if (score / (double(m) * m) > newScore / (double(m + 1) * (m + 1))) break;
    set.insert(h);
    in[h] = true;
    score = newScore;
    m = m + 1;
  }
  // A std::set iterates in ascending order, so the result is sorted whatever the order of the
  // offers.
  return std::vector<int32_t>(set.begin(), set.end());
}

TEST(CliqueHarvest, WorkedClusters) {
  Plugin ch("CliqueHarvest");
  struct Case {
    std::vector<std::array<double, 3>> edges;
    std::vector<double> nodes, weights, expected;
  } cases[] = {
      // Offered 1, 2, 3, 4; scores 0, 1, 3; node 4 would give 3.1 and 3/9 > 3.1/16.
      {kTriangleAndTail, {4, 1, 2, 3}, {0.1, 0.3, 0.3, 0.3}, {1, 2, 3}},
      // Offered 3, 2, 1: all join, the output is ascending.
      {kTriangleAndTail, {3, 1, 2}, {0.5, 0.2, 0.3}, {1, 2, 3}},
      {kTriangleAndTail, {4}, {0.7}, {4}},
      // No edge between the two: 0/1 > 0/4 is false, a zero density never stops.
      {kTriangleAndTail, {4, 1}, {1, 0.5}, {1, 4}},
      {{}, {3, 1, 2, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    auto e = edgeMatrix(c.edges);
    auto nodes = columnCells({c.nodes});
    auto weights = columnCells({c.weights});
    auto n = doubleScalar(4);
    auto r = ch.call(1, {e.get(), nodes.get(), weights.get(), n.get()});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 1u);
    EXPECT_EQ(cellColumns(r.outputs[0].get()), std::vector<std::vector<double>>{c.expected});
    EXPECT_EQ(r.scratchLeft, 0u);
  }
}

TEST(CliqueHarvest, ClustersShareTheGraphAndKeepTheirOrder) {
  Plugin ch("CliqueHarvest");
  // (4,3) is dropped, (1,2) counts twice: {1,2} has score 2, density 2/4 = 0.5;
  // adding 3 gives 2+1+1 = 4, 4/9 < 0.5, so 3 stays out of the first cluster.
  auto e = edgeMatrix({{1, 2, 1}, {1, 2, 1}, {2, 3, 1}, {1, 3, 1}, {4, 3, 5}, {2, 2, 9}});
  // In the second cluster 3 and 4 share no kept edge, but a density of 0 does not stop the growth.
  // In the last one 2.9 and 3.5 truncate to 2 and 3; node 3 has the larger weight and is offered
  // first, yet the output is ascending.
  auto nodes = columnCells({{1, 2, 3}, {3, 4}, {}, {2.9, 3.5}});
  auto weights = columnCells({{3, 2, 1}, {1, 1}, {}, {0, 1}});
  auto n = rowVector({4.9, 7});
  // Even with no output requested the first slot is filled, as MATLAB uses it for ans.
  auto r = ch.call(0, {e.get(), nodes.get(), weights.get(), n.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_FALSE(r.wroteBeyondSlots);
  EXPECT_EQ(cellColumns(r.outputs[0].get()),
            (std::vector<std::vector<double>>{{1, 2}, {3, 4}, {}, {2, 3}}));
  // C = 0: a 0 x 1 cell array.
  auto none = cellMatrix(0, 0);
  r = ch.call(1, {e.get(), none.get(), none.get(), n.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
}

// Tries one input too few, one too many and none at all, against the four of a full call.
TEST(CliqueHarvest, WrongInputCountReturnsSilently) {
  Plugin ch("CliqueHarvest");
  auto e = edgeMatrix(kTriangleAndTail);
  auto c = columnCells({{1}});
  auto n = doubleScalar(4);
  for (auto inputs : {std::vector<const mxArray *>{e.get(), c.get(), c.get()},
                      std::vector<const mxArray *>{e.get(), c.get(), c.get(), n.get(), n.get()},
                      std::vector<const mxArray *>{}})
    expectSilent(ch.call(1, inputs));
}

TEST(CliqueHarvest, InputsOutsideTheContractGetIdentifiedErrors) {
  Plugin ch("CliqueHarvest");
  auto good = edgeMatrix(kTriangleAndTail);
  auto twoCols = doubleMatrix(2, 2, {1, 2, 2, 3});
  auto outside = edgeMatrix({{1, 5, 1}});
  auto nanNode = edgeMatrix({{NAN, 2, 1}});
  auto nodes = columnCells({{1, 2}});
  auto weights = columnCells({{1, 2}});
  auto shortW = columnCells({{1}});
  auto zeroNode = columnCells({{0, 1}});
  // 4.5 truncates to 4, which is allowed for n = 4, so the 5 is the entry at fault.
  auto bigNode = columnCells({{1, 4.5, 5}});
  // Clusters of three nodes need three weights; with fewer, the case could end in shortWeights
  // instead of the error it is meant to reach.
  auto bigW = columnCells({{1, 1, 1}});
  // 2.5 truncates to 2, so this cluster names node 2 twice.
  auto twice = columnCells({{2, 1, 2.5}});
  std::vector<Array> single;
  single.push_back(numericArray(mxSINGLE_CLASS, {2, 1}));
  auto singleCell = cellMatrix(1, 1, std::move(single));
  // The cell is never given an array. Used as weights for a cluster with nodes this is an error,
  // while as a node cell it stands for an empty cluster.
  std::vector<Array> missing(1);
  auto unsetCell = cellMatrix(1, 1, std::move(missing));
  auto notCell = columnVector({1, 2});
  auto rowsOnly = cellMatrix(3, 0);  // rows but no cells: reading "cell k" would leave the array
  auto noWeights = cellMatrix(0, 0);
  auto n = doubleScalar(4), negN = doubleScalar(-1), nanN = doubleScalar(NAN), emptyN = doubleMatrix(0, 0);
  // A null id marks a call that must succeed.
  struct Case {
    const mxArray *e, *nodes, *weights, *n;
    const char *id;
  } cases[] = {
      {twoCols.get(), nodes.get(), weights.get(), n.get(), "CliqueHarvest:badEdges"},
      {notCell.get(), nodes.get(), weights.get(), n.get(), "CliqueHarvest:badEdges"},
      {good.get(), notCell.get(), weights.get(), n.get(), "CliqueHarvest:badClusters"},
      {good.get(), rowsOnly.get(), weights.get(), n.get(), "CliqueHarvest:badClusters"},
      {good.get(), nodes.get(), notCell.get(), n.get(), "CliqueHarvest:badWeights"},
      {good.get(), nodes.get(), noWeights.get(), n.get(), "CliqueHarvest:badWeights"},
      {good.get(), nodes.get(), weights.get(), negN.get(), "CliqueHarvest:badNodeCount"},
      {good.get(), nodes.get(), weights.get(), nanN.get(), "CliqueHarvest:badNodeCount"},
      {good.get(), nodes.get(), weights.get(), emptyN.get(), "CliqueHarvest:badNodeCount"},
      {outside.get(), nodes.get(), weights.get(), n.get(), "CliqueHarvest:badNode"},
      {nanNode.get(), nodes.get(), weights.get(), n.get(), "CliqueHarvest:badNode"},
      {good.get(), singleCell.get(), weights.get(), n.get(), "CliqueHarvest:badClusterCell"},
      {good.get(), nodes.get(), singleCell.get(), n.get(), "CliqueHarvest:badWeightCell"},
      {good.get(), nodes.get(), unsetCell.get(), n.get(), "CliqueHarvest:badWeightCell"},
      {good.get(), nodes.get(), shortW.get(), n.get(), "CliqueHarvest:shortWeights"},
      {good.get(), zeroNode.get(), weights.get(), n.get(), "CliqueHarvest:badClusterNode"},
      {good.get(), bigNode.get(), bigW.get(), n.get(), "CliqueHarvest:badClusterNode"},
      {good.get(), twice.get(), bigW.get(), n.get(), "CliqueHarvest:repeatedNode"},
      // An unset node cell is an empty cluster, whatever its weight cell holds.
      {good.get(), unsetCell.get(), singleCell.get(), n.get(), nullptr},
  };
  for (const Case &c : cases) expectOutcome(ch.call(1, {c.e, c.nodes, c.weights, c.n}), c.id);
}

// The kernel, which clears only the flags it raised, against the literal
// growth on random graphs with repeated rows, ties, NaN weights and clusters
// that repeat nodes; clusters run one after another on one workspace.
TEST(GrowDenseSet, MatchesLiteralGrowthOnRandomClusters) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<WeightedEdge> edges;
    const int32_t n = randomGraph(rng, 30, 4, true, [&](int32_t a, int32_t b) {
      // The weights are -0.25, 0.25, 0.75 and 1.25, so a new node can lower the score as well as
      // raise it.
      double w = (rng() % 4) * 0.5 - 0.25;
      if (rng() % 50 == 0) w = NAN;
      edges.push_back({a, b, w});
    });
    NeighbourLists lists = buildNeighbourLists(edges, n);
    std::vector<Cluster> clusters(1 + rng() % 6);
    for (Cluster &c : clusters) {
      // K reaches n + 3, and a cluster longer than n must repeat a node. The plugin rejects
      // repeats, so this direct call is where they are tested.
      int32_t K = 1 + rng() % (n + 3);
      for (int32_t i = 0; i < K; ++i) {
        c.nodes.push_back(rng() % n);
        // Few distinct weights make ties frequent, which puts the sort's tie order to the test.
        c.weights.push_back((rng() % 5) * 0.25 - (rng() % 8 == 0 ? 1 : 0));
      }
    }
    // One call takes all clusters, since a flag left raised by one would show up as extra score in
    // a later one.
    auto sets = harvestDenseSets(lists, n, clusters);
    ASSERT_EQ(sets.size(), clusters.size());
    for (size_t k = 0; k < clusters.size(); ++k)
      ASSERT_EQ(sets[k], growDenseSetLiteral(lists, n, clusters[k])) << "trial " << trial << " cluster " << k;
  }
}

TEST(CliqueHarvestGateway, EndsOnAnInterruptAndAdmitsItsWorkingSet) {
  Plugin ch("CliqueHarvest");
  Array e = randomEdgeMatrix(3000, 60000, 5);
  // 40 clusters of 300 nodes each.
  std::mt19937 rng(2);
  std::vector<std::vector<double>> nodes(40), weights(40);
  for (size_t k = 0; k < nodes.size(); ++k)
    for (int i = 0; i < 300; ++i) {
      // Cluster k covers nodes 60k + 1 to 60k + 300, so neighbours in the list share 240 nodes and
      // the last ends at 2640, within the 3000.
      nodes[k].push_back(static_cast<double>(k * 60 + i + 1));
      weights[k].push_back(std::uniform_real_distribution<double>(0, 1)(rng));
    }
  Array nc = columnCells(nodes), wc = columnCells(weights), n = doubleScalar(3000);
  expectInterruptible(ch, 1, {e.get(), nc.get(), wc.get(), n.get()});
  expectWorkingSetCoversPeak(ch, 1, {e.get(), nc.get(), wc.get(), n.get()});
  // With no edges and a single one-node cluster, only the node count can push the working set past
  // the 1 GiB cap; 8e8 still fits a 32-bit integer.
  Array none = doubleMatrix(0, 3), one = columnCells({{1}}), huge = doubleScalar(8e8);
  expectRefusedUnderCap(ch, 1, {none.get(), one.get(), one.get(), huge.get()}, uint64_t(1) << 30, 0);
}

}  // namespace

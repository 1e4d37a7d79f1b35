#include "common/quicksort_reference.h"
#include "group_ranking/neighbour_rank.h"
#include "gateway_checks.h"
#include "host.h"
#include "test_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace mexhost;
using namespace test_cells;

namespace {

// The ranking written out literally: a full pass over the edges, the node
// list in node order and the recursive sort.
std::vector<int32_t> rankForGroupLiteral(const std::vector<WeightedEdge> &edges, int32_t n,
                                         const std::vector<int32_t> &members, int32_t k) {
  std::vector<double> score(n, 0.0);
  std::vector<int32_t> mark(n, -1);
  for (size_t t = 0; t < members.size(); ++t) mark[members[t]] = static_cast<int32_t>(t);
  for (const WeightedEdge &e : edges) {
    if (mark[e.first] >= 0) score[e.second] = score[e.second] + e.weight;
    if (mark[e.second] >= 0) score[e.first] = score[e.first] + e.weight;
  }
  std::vector<WeightedEdge> ranking;
  for (int32_t u = 0; u < n; ++u) ranking.push_back({u, 0, score[u]});
  quickSortDescendingReference(ranking.data(), 0, n - 1, [](const WeightedEdge &e) { return e.weight; });
  std::vector<int32_t> answer;
  for (int32_t r = 0; r < k; ++r) answer.push_back(ranking[r].first);
  return answer;
}

struct Ranked {
  size_t rows, cols;
  std::vector<double> values;
};

Ranked rank(const std::vector<std::array<double, 3>> &edges, const std::vector<std::vector<double>> &groups,
            std::vector<double> params) {
  Plugin nr("NeighbourRank");
  auto e = edgeMatrix(edges);
  auto g = columnCells(groups);
  auto p = rowVector(params);
  auto r = nr.call(1, {e.get(), g.get(), p.get()});
  EXPECT_FALSE(r.failed) << r.message;
  EXPECT_EQ(r.printed, "");
  if (r.failed) return {};
  const mxArray *out = r.outputs[0].get();
  return {mxGetM(out), mxGetN(out), realValues(out)};
}

TEST(NeighbourRank, WorkedGraph) {
  // (4,3,9) is dropped.  Group {1} scores 0, 1, 0, 3; group {2,3} scores 1, 2, 2, 0.5;
  // the empty group scores all 0, which sorts as nodes 2, 3, 4, 1.
  Ranked r = rank({{1, 2, 1}, {2, 3, 2}, {3, 4, 0.5}, {1, 4, 3}, {4, 3, 9}}, {{1}, {2, 3}, {}}, {4, 3});
  EXPECT_EQ(r.rows, 3u);
  EXPECT_EQ(r.cols, 3u);
  EXPECT_EQ(r.values, (std::vector<double>{4, 2, 3, 2, 3, 1, 2, 3, 4}));
}

TEST(NeighbourRank, TieOrderOfTheSort) {
  struct Case {
    std::vector<std::array<double, 3>> edges;
    std::vector<double> group, params, expected;
  } cases[] = {
      // Every node a member: the scores are the weighted degrees 2, 2, 2, 5, 2.
      {{{1, 4, 2}, {2, 4, 2}, {3, 4, 0.5}, {3, 5, 1.5}, {4, 5, 0.5}}, {1, 2, 3, 4, 5}, {5, 5}, {4, 3, 2, 5, 1}},
      // Scores 0, 1, 0, 1, 0, 1.
      {{{1, 2, 1}, {1, 4, 1}, {1, 6, 1}}, {1}, {6, 6}, {2, 4, 6, 5, 3, 1}},
      // All equal: only reversed rows, an untouched group, no group at all.
      {{{2, 1, 1}, {3, 2, 4}}, {1, 2}, {5, 5}, {2, 3, 4, 5, 1}},
      {{{1, 2, 1}}, {4}, {5, 3}, {2, 3, 4}},
      {{}, {}, {4, 4}, {2, 3, 4, 1}},
      // The same row twice counts twice: node 3 (2 x 1) beats node 2 (1.5).
      {{{1, 2, 1.5}, {1, 3, 1}, {1, 3, 1}}, {1}, {3, 2}, {3, 2}},
      // Negative weights rank below the untouched nodes; member 2 scores by its
      // edge to member 1 and appears in the answer.
      {{{1, 2, 2}, {1, 3, -1}, {2, 4, -3}}, {1, 2}, {4, 4}, {2, 1, 3, 4}},
      // N = 4.9 is 4 nodes and the member 2.9 is node 2.
      {{{1, 2, 1}, {2, 4, 3}}, {2.9}, {4.9, 2.5}, {4, 1}},
  };
  for (const Case &c : cases) {
    Ranked r = rank(c.edges, {c.group}, c.params);
    EXPECT_EQ(r.values, c.expected);
  }
}

TEST(NeighbourRank, ShapesOfGroupsAndOutput) {
  Plugin nr("NeighbourRank");
  auto e = edgeMatrix({{1, 2, 1}, {2, 3, 2}, {1, 3, 5}});
  auto p = rowVector({3, 2});
  // A 1 x 2 row of cells is one group (the first cell); a 1 x 2 row group is one member.
  std::vector<Array> items;
  items.push_back(rowVector({1, 2}));
  items.push_back(columnVector({3}));
  auto row = cellMatrix(1, 2, std::move(items));
  auto r = nr.call(1, {e.get(), row.get(), p.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{3, 2}));
  // k = 0 gives 0 x G; G = 0 gives k x 0; an unset or column-less cell is an empty group.
  auto zeroK = rowVector({3, 0});
  auto g2 = columnCells({{1}, {2}});
  r = nr.call(1, {e.get(), g2.get(), zeroK.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 2u);
  auto none = cellMatrix(0, 1);
  r = nr.call(1, {e.get(), none.get(), p.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 2u);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 0u);
  std::vector<Array> odd(1);
  odd.push_back(doubleMatrix(3, 0));
  auto oddCells = cellMatrix(2, 1, std::move(odd));
  r = nr.call(1, {e.get(), oddCells.get(), p.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{2, 3, 2, 3}));
}

TEST(NeighbourRank, WrongInputCountReturnsSilently) {
  Plugin nr("NeighbourRank");
  auto e = edgeMatrix({{1, 2, 1}});
  auto g = columnCells({{1}});
  auto p = rowVector({2, 1});
  for (auto inputs : {std::vector<const mxArray *>{e.get(), g.get()},
                      std::vector<const mxArray *>{e.get(), g.get(), p.get(), p.get()},
                      std::vector<const mxArray *>{}})
    expectSilent(nr.call(1, inputs));
}

TEST(NeighbourRank, InputsOutsideTheContractGetIdentifiedErrors) {
  Plugin nr("NeighbourRank");
  auto good = edgeMatrix({{1, 2, 1}, {2, 3, 1}});
  auto twoCols = doubleMatrix(1, 2, {1, 2});
  auto outside = edgeMatrix({{1, 4, 1}});
  auto nanNode = edgeMatrix({{1, NAN, 1}});
  auto g = columnCells({{1, 2}});
  auto zeroMember = columnCells({{0}});
  auto bigMember = columnCells({{1}, {3.5, 4}});
  std::vector<Array> single;
  single.push_back(int32Matrix(1, 1, {1}));
  auto intCell = cellMatrix(1, 1, std::move(single));
  auto notCell = columnVector({1});
  auto rowsOnly = cellMatrix(2, 0);  // rows but no cells: reading "cell g" would leave the array
  auto p = rowVector({3, 2}), shortP = rowVector({3}), zeroN = rowVector({0, 0}), negK = rowVector({3, -1}),
       bigK = rowVector({3, 4}), nanN = rowVector({NAN, 1}), nanK = rowVector({3, NAN});
  struct Case {
    const mxArray *e, *g, *p;
    const char *id;
  } cases[] = {
      {twoCols.get(), g.get(), p.get(), "NeighbourRank:badEdges"},
      {g.get(), g.get(), p.get(), "NeighbourRank:badEdges"},
      {good.get(), notCell.get(), p.get(), "NeighbourRank:badGroups"},
      {good.get(), rowsOnly.get(), p.get(), "NeighbourRank:badGroups"},
      {good.get(), g.get(), shortP.get(), "NeighbourRank:badParams"},
      {good.get(), g.get(), g.get(), "NeighbourRank:badParams"},
      {good.get(), g.get(), zeroN.get(), "NeighbourRank:badNodeCount"},
      {good.get(), g.get(), nanN.get(), "NeighbourRank:badNodeCount"},
      {good.get(), g.get(), negK.get(), "NeighbourRank:badCount"},
      {good.get(), g.get(), bigK.get(), "NeighbourRank:badCount"},
      {good.get(), g.get(), nanK.get(), "NeighbourRank:badCount"},
      {outside.get(), g.get(), p.get(), "NeighbourRank:badNode"},
      {nanNode.get(), g.get(), p.get(), "NeighbourRank:badNode"},
      {good.get(), zeroMember.get(), p.get(), "NeighbourRank:badMember"},
      {good.get(), bigMember.get(), p.get(), "NeighbourRank:badMember"},
      {good.get(), intCell.get(), p.get(), "NeighbourRank:badGroup"},
  };
  for (const Case &c : cases) expectOutcome(nr.call(1, {c.e, c.g, c.p}), c.id);
}

// The kernel (incidence lists, scratch reset per group, fast sort) against
// the literal ranking on random graphs with repeated rows, ties, negative and
// NaN weights, and groups that are empty or repeat a node.
TEST(RankForGroup, MatchesLiteralRankingOnRandomGraphs) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<WeightedEdge> edges;
    const int32_t n = randomGraph(rng, 40, 3, false, [&](int32_t a, int32_t b) {
      double w = (rng() % 5) * 0.5 - 0.5;
      if (rng() % 60 == 0) w = NAN;
      if (rng() % 7 == 0) w = 0.1 * (rng() % 10);  // sums that round
      edges.push_back({a, b, w});
      if (rng() % 10 == 0) edges.push_back(edges.back());
    });
    std::vector<std::vector<int32_t>> groups(rng() % 5);
    for (auto &g : groups) {
      int32_t size = rng() % 6;
      for (int32_t t = 0; t < size; ++t) g.push_back(rng() % n);
    }
    int32_t k = rng() % (n + 1);
    std::vector<int32_t> answers = rankGroups(edges, n, groups, k);
    ASSERT_EQ(answers.size(), groups.size() * k);
    for (size_t g = 0; g < groups.size(); ++g) {
      std::vector<int32_t> got(answers.begin() + g * k, answers.begin() + (g + 1) * k);
      ASSERT_EQ(got, rankForGroupLiteral(edges, n, groups[g], k)) << "trial " << trial << " group " << g;
    }
  }
}

TEST(NeighbourRankGateway, EndsOnAnInterruptAndAdmitsItsWorkingSet) {
  Plugin nr("NeighbourRank");
  Array e = randomEdgeMatrix(20000, 50000, 7);
  std::vector<std::vector<double>> groups;
  for (int g = 0; g < 30; ++g) groups.push_back({static_cast<double>(g * 17 + 1), static_cast<double>(g * 31 + 2)});
  Array gc = columnCells(groups), p = rowVector({20000, 25});
  expectInterruptible(nr, 1, {e.get(), gc.get(), p.get()});
  expectWorkingSetCoversPeak(nr, 1, {e.get(), gc.get(), p.get()});
  Array none = doubleMatrix(0, 3), one = columnCells({{1}}), huge = rowVector({5e8, 0});
  expectRefusedUnderCap(nr, 1, {none.get(), one.get(), huge.get()}, uint64_t(1) << 30, 0);
}

}  // namespace

/*
 * Exercises the ModeSweep gateway and the kernel steps beneath it. Gateway tests build host arrays
 * with 1-based node numbers, call the plugin and read back its cells, printed lines and errors;
 * kernel tests fill a SweepState with 0-based nodes and call expandSupport, shrinkSupport,
 * runStartPoint or sweepStartPoints directly. A support is held as a node list V, parallel weights
 * x, a value, and the position map in the state, and these must agree before a step is called by
 * hand. LiteralSweep serves as the reference: on random graphs the gateway must reproduce its
 * results bit for bit.
 */
#include "dense_search/dense_search_reference.h"
#include "dense_search/mode_sweep.h"
#include "gateway_checks.h"
#include "host.h"
#include "test_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

using namespace mexhost;
using namespace test_cells;

namespace {

// ---------------------------------------------------------------------------
// Host-array helpers.

// One K x 2 matrix per start point from (node, weight) pairs.
Array startCells(const std::vector<std::vector<std::pair<double, double>>> &starts) {
  std::vector<Array> items;
  for (const auto &sp : starts) {
    // Host matrices are column-major, so the K nodes come first and the K weights after them: {{2,
    // 0.7}, {1, 0.9}} becomes 2, 1, 0.7, 0.9.
    std::vector<double> v(sp.size() * 2);
    for (size_t i = 0; i < sp.size(); ++i) {
      v[i] = sp[i].first;
      v[i + sp.size()] = sp[i].second;
    }
    items.push_back(doubleMatrix(sp.size(), 2, v));
  }
  return cellMatrix(starts.size(), 1, std::move(items));
}

// Stricter than ==: it tells 0.0 from -0.0, and takes two NaNs of the same bit pattern as equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A kernel state for the graph of the given 0-based edges, ready to step.
SweepState graphState(int32_t n, const std::vector<WeightedEdge> &edges) {
  // maxAdded is set to n so that an expansion is not cut unless a test lowers it. The node count
  // and edges are filled in before resetMaps; tests may still change tolerances, caps and start
  // points on the returned state.
  SweepState st;
  st.in.nodeCount = n;
  st.in.maxAdded = n;
  st.in.edges = edges;
  resetMaps(st);
  return st;
}

// Makes the position map the inverse of V, which a test has to do before it calls expandSupport or
// shrinkSupport by hand. V = {3, 2} gives supportPos[3] = 0 and supportPos[2] = 1, with -1 for the
// nodes outside. The nodes of V must be valid indices into the map.
void setSupportPos(SweepState &st, const std::vector<int32_t> &V) {
  std::fill(st.work.supportPos.begin(), st.work.supportPos.end(), -1);
  for (size_t p = 0; p < V.size(); ++p) st.work.supportPos[V[p]] = static_cast<int32_t>(p);
  st.work.supportPosNodes = V;
}

// Records the start points the sweep reports as done.
struct Progress : SweepProgress {
  std::vector<int32_t> done;
  void startPointDone(int32_t k) override { done.push_back(k); }
};

// Used to check that a step has put its scratch map back to -1, the state the next step relies on.
// An empty map passes too.
bool allMinusOne(const std::vector<int32_t> &map) {
  return std::all_of(map.begin(), map.end(), [](int32_t v) { return v == -1; });
}

// Rows of (node, node, weight), 1-based: a triangle 1-2-3 of weight 1 with node 4 hanging on node
// 3 by 0.1.
const std::vector<std::array<double, 3>> kWorkedRows = {{1, 2, 1}, {2, 3, 1}, {1, 3, 1}, {3, 4, 0.1}};

// Runs the gateway on the worked graph with the given params, start points
// and candidate lists, asking for nlhs outputs.
CallResult callWorked(const Array &params, const Array &starts, const Array &cands = cellMatrix(0, 0), int nlhs = 3) {
  // The gateway takes its inputs in the order edges, candidate lists, start points, params. The
  // default 0 x 0 candidate cell means that the neighbours in the graph serve as candidates.
  Plugin ms("ModeSweep");
  auto e = edgeMatrix(kWorkedRows);
  return ms.call(nlhs, {e.get(), cands.get(), starts.get(), params.get()});
}

// ---------------------------------------------------------------------------

TEST(ModeSweep, WorkedExampleEndsAsTriangleAndAsPair) {
  auto r = callWorked(rowVector({4}), startCells({{{1, 1}}, {{4, 1}}}));
  ASSERT_FALSE(r.failed) << r.message;
  // The printed numbers are 0-based, unlike the node numbers in the outputs.
  EXPECT_EQ(r.printed, "Evolve from the 0 start points\nEvolve from the 1 start points\n");
  auto w = cellColumns(r.outputs[0].get());
  auto v = cellColumns(r.outputs[1].get());
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], (std::vector<double>{1.0 / 3, 1.0 / 3, 1.0 / 3}));
  EXPECT_EQ(v[0], (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(w[1], (std::vector<double>{0.5, 0.5}));
  // The order is that in which the nodes joined the support, not sorted: the start at 4 picks up
  // 3, then 2 and 1, and loses 4 and 3.
  EXPECT_EQ(v[1], (std::vector<double>{2, 1}));
  // The value counts each edge in both directions. For the triangle that is 2 * 3 * (1/3 * 1/3) =
  // 2/3, for the pair 2 * (0.5 * 0.5) = 0.5.
  EXPECT_EQ(realValues(r.outputs[2].get()), (std::vector<double>{2.0 / 3, 0.5}));
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 2u);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
  EXPECT_EQ(r.scratchLeft, 0u);
  EXPECT_FALSE(r.inputsChanged);
}

TEST(ModeSweep, WorkedSecondStartStepByStep) {
  // Node 4 (0-based 3) alone: the first expansion adds node 3, the second
  // nodes 2 and 1, the shrink then drops 4 and 3 after two iterations, and 3
  // is no candidate of the following expand step.
  SweepState st = graphState(4, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}, {2, 3, 0.1}});
  std::vector<int32_t> V = {3};
  std::vector<double> x = {1};
  double value = supportValue(st, V, x);
  // A single node without an edge to itself has no pair to count, so its value is 0.
  EXPECT_EQ(value, 0.0);
  setSupportPos(st, V);
  ASSERT_FALSE(expandSupport(st, V, x, value));
  EXPECT_EQ(V, (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(x, (std::vector<double>{0.5, 0.5}));
  // Twice the one edge inside the support: 2 * 0.5 * 0.5 * 0.1 = 0.05.
  EXPECT_NEAR(value, 0.05, 1e-17);
  shrinkSupport(st, V, x, value);  // two nodes, one edge: stays put
  ASSERT_FALSE(expandSupport(st, V, x, value));
  // New nodes are appended in discovery order. Node 2 meets its edge to 1 before its edge to 0,
  // hence 1 and then 0.
  EXPECT_EQ(V, (std::vector<int32_t>{3, 2, 1, 0}));
  // The second expansion moves practically all weight to the two new nodes; what stays on the old
  // ones is rounding residue, which the shrink step then prunes.
  EXPECT_LT(std::fabs(x[0]), 1e-15);
  EXPECT_LT(std::fabs(x[1]), 1e-15);
  shrinkSupport(st, V, x, value);
  EXPECT_EQ(st.work.stats.shrinkIterations, 2);
  EXPECT_EQ(V, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(st.work.supportPos[2], 1);  // dropped node 3 keeps its old position
  // Node 2 has links of weight 1 to both remaining nodes, so its gain would be 1 - 0.5 = 0.5. It
  // is passed over because its position is not -1; clearing positions on a drop would change this
  // result from the pair to the triangle.
  EXPECT_TRUE(expandSupport(st, V, x, value));
  EXPECT_TRUE(allMinusOne(st.work.workMap));
}

TEST(ModeSweep, WrongInputCountOrEmptyParamsReturnSilently) {
  Plugin ms("ModeSweep");
  auto e = edgeMatrix(kWorkedRows);
  auto c = cellMatrix(0, 0);
  auto s = startCells({{{1, 1}}});
  auto p = rowVector({4});
  auto noRows = doubleMatrix(0, 3);
  auto junk = stringArray("");  // 0 rows as well
  // The input counts 0, 3 and 5 are wrong; the last two lists have the right count of four but a
  // params argument without rows. Neither kind may raise an error.
  for (auto inputs : {std::vector<const mxArray *>{}, std::vector<const mxArray *>{e.get(), c.get(), s.get()},
                      std::vector<const mxArray *>{e.get(), c.get(), s.get(), p.get(), p.get()},
                      std::vector<const mxArray *>{e.get(), c.get(), s.get(), noRows.get()},
                      std::vector<const mxArray *>{junk.get(), junk.get(), junk.get(), junk.get()}})
    expectSilent(ms.call(3, inputs));
}

TEST(ModeSweep, NoStartPointsGiveEmptyColumns) {
  auto r = callWorked(rowVector({4}), cellMatrix(0, 0));
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.printed, "");
  // The outputs are still created, as 0 x 1 columns, so that a caller can index or join them like
  // any other result.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mxGetM(r.outputs[k].get()), 0u);
    EXPECT_EQ(mxGetN(r.outputs[k].get()), 1u);
  }
  EXPECT_TRUE(mxIsCell(r.outputs[0].get()));
  EXPECT_TRUE(mxIsDouble(r.outputs[2].get()));
}

TEST(ModeSweep, StartPointsWithNothingToAddComeBackUnchanged) {
  Plugin ms("ModeSweep");
  // Nodes 1, 2 joined; node 3 alone.  Weights that do not sum to 1 are kept.
  auto e = edgeMatrix({{1, 2, 2}});
  auto c = cellMatrix(0, 0);
  auto s = startCells({{{2, 0.7}, {1, 0.9}}, {{3, 1}}});
  auto p = rowVector({3});
  auto r = ms.call(3, {e.get(), c.get(), s.get(), p.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(cellColumns(r.outputs[0].get()), (std::vector<std::vector<double>>{{0.7, 0.9}, {1}}));
  EXPECT_EQ(cellColumns(r.outputs[1].get()), (std::vector<std::vector<double>>{{2, 1}, {3}}));
  // The comparison is exact, so the factors are multiplied in an order that gives the same
  // rounding as the kernel: 2 * ((2 * 0.7) * 0.9), about 2.52. The lone node 3 gives 0. Dividing
  // the weights 0.7 and 0.9 by their sum would break this and the weights check above.
  EXPECT_EQ(realValues(r.outputs[2].get()), (std::vector<double>{2.0 * ((2 * 0.7) * 0.9), 0.0}));
}

TEST(ModeSweep, OnlyTheSlotsTheHostGivesAreFilled) {
  auto s = startCells({{{1, 1}}, {{4, 1}}});
  Array full;
  // With nlhs 0 MATLAB still provides one output slot, for ans, so the first output is expected
  // there as well.
  for (int nlhs : {0, 1, 2, 3}) {
    auto r = callWorked(rowVector({4}), s, cellMatrix(0, 0), nlhs);
    ASSERT_FALSE(r.failed);
    EXPECT_FALSE(r.wroteBeyondSlots);
    // Two lines of 31 characters, newline included; the printing does not depend on how many
    // outputs are asked for.
    EXPECT_EQ(r.printed.size(), 62u);
    ASSERT_TRUE(r.outputs[0]);
    // The first result is copied because r and its outputs go away at the end of the pass; the
    // later passes are compared with that copy.
    if (!full) full = duplicate(r.outputs[0].get());
    EXPECT_TRUE(sameArray(full.get(), r.outputs[0].get()));
  }
}

TEST(ModeSweep, ParameterRowsAndDefaults) {
  // A row vector supplies n alone; a column supplies as many parameters as it has rows.
  // Graph: node 1 joined to 2..6 with distinct weights, 2..6 joined among themselves.
  std::vector<std::array<double, 3>> rows;
  // Node 1 gets weights 0.4 to 0.8 and no two of them are equal, so a limit on the added nodes has
  // a definite choice to make.
  for (int b = 2; b <= 6; ++b) rows.push_back({1, double(b), 0.2 + 0.1 * b});
  for (int a = 2; a <= 6; ++a)
    for (int b = a + 1; b <= 6; ++b) rows.push_back({double(a), double(b), 0.05 * (a + b)});
  std::vector<WeightedEdge> edges;
  // The same graph for the kernel: node numbers go from 1-based doubles to 0-based integers, and
  // the weights stay identical so that the results can be compared exactly.
  for (auto &r : rows) edges.push_back({int32_t(r[0]) - 1, int32_t(r[1]) - 1, r[2]});
  // Runs the kernel with all parameters spelled out, so the expected results do not lean on the
  // defaults stored in SweepState. Nodes 7 to 10 exist but have no edge.
  auto kernel = [&](int32_t maxAdded, double floor, double rtol, double otol, double gfloor) {
    SweepState st;
    st.in.nodeCount = 10;
    st.in.maxAdded = maxAdded;
    st.in.weightFloor = floor;
    st.in.replicatorTol = rtol;
    st.in.outerTol = otol;
    st.in.gainFloor = gfloor;
    st.in.edges = edges;
    st.in.startPoints = {{{0}, {1.0}}};
    resetMaps(st);
    runStartPoint(st, 0);
    return std::make_pair(st.out.nodes[0], st.out.weights[0]);
  };
  Plugin ms("ModeSweep");
  auto e = edgeMatrix(rows);
  auto c = cellMatrix(0, 0);
  auto s = startCells({{{1, 1}}});
  // The first two cases hold the same numbers in different shapes: as a row, 3 and 0.01 are
  // ignored and maxAdded falls back to n = 10; as a column they count. In the last case 10.9 and
  // 2.7 are truncated to 10 and 2.
  struct Case {
    Array params;
    std::pair<std::vector<int32_t>, std::vector<double>> expected;
  } cases[] = {
      {rowVector({10, 3, 0.01}), kernel(10, 0.001, 1e-5, 0.001, 1e-10)},
      {columnVector({10, 3, 0.01}), kernel(3, 0.01, 1e-5, 0.001, 1e-10)},
      {columnVector({10, 1}), kernel(1, 0.001, 1e-5, 0.001, 1e-10)},
      {columnVector({10.9, 2.7, 0.2, 1e-3, 0.01, 0.1}), kernel(2, 0.2, 1e-3, 0.01, 0.1)},
  };
  // These two checks give the comparison its force: if the parameters made no difference on this
  // graph, a gateway that ignored them would pass as well.
  EXPECT_NE(cases[0].expected, cases[1].expected);
  EXPECT_NE(cases[0].expected, cases[2].expected);
  for (const Case &k : cases) {
    auto r = ms.call(3, {e.get(), c.get(), s.get(), k.params.get()});
    ASSERT_FALSE(r.failed) << r.message;
    auto nodes = cellColumns(r.outputs[1].get())[0];
    std::vector<int32_t> got;
    for (double v : nodes) got.push_back(int32_t(v) - 1);
    EXPECT_EQ(got, k.expected.first);
    EXPECT_EQ(cellColumns(r.outputs[0].get())[0], k.expected.second);
  }
}

TEST(ModeSweep, GivenCandidateListsReplaceTheNeighbours) {
  // Start at node 1 of the worked graph.  With candidates {4} only for node 1,
  // node 4 has gain 0 - 0 (no edge to 1) and nothing is added.
  auto s = startCells({{{1, 1}}});
  auto cands = columnCells({{4}, {}, {}, {}});
  auto r = callWorked(rowVector({4}), s, cands);
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(cellColumns(r.outputs[1].get())[0], (std::vector<double>{1}));
  // Candidates 3 then 2 for node 1: gains are equal, discovery order is kept.
  cands = columnCells({{3.5, 2, 3}, {}, {}, {}});
  SweepState st = graphState(4, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}, {2, 3, 0.1}});
  // What the list {3.5, 2, 3} should turn into: 3.5 is truncated to 3, and the numbers become
  // 0-based. Node 2 is listed twice but must join the support once.
  st.in.candidateLists = {{2, 1, 2}, {}, {}, {}};
  // The state was built without lists, so the switch from neighbours to given lists is made by
  // hand here.
  st.work.candidatesFromAdjacency = false;
  std::vector<int32_t> V = {0};
  std::vector<double> x = {1};
  double value = 0;
  setSupportPos(st, V);
  ASSERT_FALSE(expandSupport(st, V, x, value));
  EXPECT_EQ(V, (std::vector<int32_t>{0, 2, 1}));
  // The gateway must arrive at the same order from the raw list: {0, 2, 1} is {1, 3, 2} in 1-based
  // numbers. The sweep ends on the triangle, so no node is dropped.
  r = callWorked(rowVector({4}), s, cands);
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(cellColumns(r.outputs[1].get())[0], (std::vector<double>{1, 3, 2}));
  // Unset cells (as MATLAB leaves them in a new cell array) are empty lists.
  std::vector<Array> first;
  first.push_back(columnVector({3.5, 2, 3}));
  // Four cells are asked for but one item is supplied, which leaves the other three unset.
  auto unset = cellMatrix(4, 1, std::move(first));
  auto r2 = callWorked(rowVector({4}), s, unset);
  ASSERT_FALSE(r2.failed) << r2.message;
  EXPECT_TRUE(sameArray(r.outputs[0].get(), r2.outputs[0].get()));
  EXPECT_TRUE(sameArray(r.outputs[1].get(), r2.outputs[1].get()));
}

TEST(ExpandSupport, GainOrderCutAndFloor) {
  // Node 0 joined to 1, 2, 3 with equal weight, and to 4 with a larger one.
  auto star = [](double w4) {
    // Starting from node 0 alone with weight 1 and value 0, the gain of a leaf is simply the
    // weight of its edge.
    return graphState(5, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, w4}});
  };
  struct Case {
    double w4;
    int32_t maxAdded;
    double weightFloor;
    bool nothingAdded;
    std::vector<int32_t> V;
  } cases[] = {
      // Three equal gains (node 4 weight 0: no gain) and maxAdded 2: the
      // second and third candidates, in that order.
      {0, 2, 0.001, false, {0, 2, 3}},
      // Four gains and maxAdded 10: no sorting, discovery order.
      {5, 10, 0.001, false, {0, 1, 2, 3, 4}},
      // maxAdded 1: the largest gain.
      {5, 1, 0.001, false, {0, 4}},
      // Total gain 3 below the floor: nothing changes.
      {0, 10, 3.5, true, {0}},
      // maxAdded 0: nothing to add.
      {5, 0, -1, true, {0}},
  };
  for (const Case &c : cases) {
    SweepState st = star(c.w4);
    st.in.maxAdded = c.maxAdded;
    // The last case uses a floor of -1 so that the floor test cannot be what stops it: a total
    // gain of 0 is not below -1, and the result must come from maxAdded 0.
    st.in.weightFloor = c.weightFloor;
    std::vector<int32_t> V = {0};
    std::vector<double> x = {1};
    double value = 0;
    setSupportPos(st, V);
    EXPECT_EQ(expandSupport(st, V, x, value), c.nothingAdded);
    EXPECT_EQ(V, c.V);
    // When nothing is added, the weights and the value must be left exactly as they came in, since
    // the sweep takes them as its result.
    if (c.nothingAdded) {
      EXPECT_EQ(x, (std::vector<double>{1}));
      EXPECT_EQ(value, 0.0);
    } else {
      double sum = 0;
      for (double w : x) sum += w;
      EXPECT_NEAR(sum, 1.0, 1e-15);
      // expandSupport extends the position map itself for the nodes it appends; the caller does
      // not rebuild it.
      EXPECT_EQ(st.work.supportPos[V.back()], int32_t(V.size()) - 1);
    }
    // Checked after both outcomes: the scratch map must be clean again on the early return as
    // well, or the next expansion would start from stale entries.
    EXPECT_TRUE(allMinusOne(st.work.workMap));
  }
}

TEST(ShrinkSupport, PrunesAfterTheLastIterationAndKeepsItsValue) {
  // Triangle 0-1-2 plus a weak pendant 3 on node 2.
  SweepState st = graphState(4, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}, {2, 3, 0.01}});
  st.in.weightFloor = 0.01;
  std::vector<int32_t> V = {0, 1, 2, 3};
  // The pendant's link sum is 0.01 * 0.3 = 0.003 against about 0.6 for the triangle nodes, so its
  // weight shrinks quickly and ends below the floor of 0.01.
  std::vector<double> x = {0.3, 0.3, 0.3, 0.1};
  double value = 0;
  setSupportPos(st, V);
  shrinkSupport(st, V, x, value);
  EXPECT_EQ(st.work.stats.shrinkStop, ShrinkStop::tolerance);
  EXPECT_EQ(V, (std::vector<int32_t>{0, 1, 2}));
  double sum = x[0] + x[1] + x[2];
  // The remaining weights are scaled back to a sum of 1 after the pruning.
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_LT(value, supportValue(st, V, x));  // value from before the pruning
  // As in the worked example, a dropped node keeps its old position and so stays out of the next
  // expansion.
  EXPECT_EQ(st.work.supportPos[3], 3);
  // One node: nothing changes, not even the value.
  V = {1};
  x = {0.25};
  value = 7;
  shrinkSupport(st, V, x, value);
  EXPECT_EQ(x, (std::vector<double>{0.25}));
  EXPECT_EQ(value, 7.0);
}

TEST(ShrinkSupport, LoopsThatCouldNeverStopEnd) {
  // Triangle: the dynamics head for the uniform weights.  A tolerance that is
  // zero, negative or not a number never stops them by itself; the step ends
  // once the iteration repeats (a fixed point here) or the ratio falls below 0.
  auto triangle = [] { return graphState(3, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}}); };
  const std::vector<int32_t> V3 = {0, 1, 2};
  // A comparison with NaN is false, so a plain tolerance test would not end the loop in that case.
  for (double tol : {0.0, -1.0, double(NAN)}) {
    SweepState st = triangle();
    st.in.replicatorTol = tol;
    std::vector<int32_t> V = V3;
    std::vector<double> x = {0.2, 0.3, 0.5};
    double value = 0;
    setSupportPos(st, V);
    shrinkSupport(st, V, x, value);
    EXPECT_TRUE(st.work.stats.shrinkStop == ShrinkStop::repeats || (tol == 0.0 && st.work.stats.shrinkStop == ShrinkStop::tolerance))
        << tol;
    EXPECT_LT(st.work.stats.shrinkIterations, 1000);
    // On the triangle the value is 1 minus the sum of squared weights, so weights that are off by
    // 1e-9 change it by only about 1e-18. The change in value can thus vanish in rounding while
    // the weights still move, and a stop by tolerance gets a looser bound than a true fixed point.
    const double near = st.work.stats.shrinkStop == ShrinkStop::repeats ? 1e-15 : 1e-9;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], 1.0 / 3, near);
    EXPECT_NEAR(value, 2.0 / 3, near);
  }
  // The cap bounds the rest.
  SweepState st = triangle();
  st.in.replicatorTol = NAN;
  st.in.shrinkIterationCap = 3;
  std::vector<int32_t> V = V3;
  std::vector<double> x = {0.2, 0.3, 0.5};
  double value = 0;
  setSupportPos(st, V);
  shrinkSupport(st, V, x, value);
  EXPECT_EQ(st.work.stats.shrinkStop, ShrinkStop::cap);
  EXPECT_EQ(st.work.stats.shrinkIterations, 3);
  // No edge inside the support: the value is 0, then not a number; the step
  // leaves the support as it was.
  st = graphState(3, {{0, 1, 1}});
  // Nodes 0 and 2 share no edge, so the value is 0 and dividing by it gives NaN. The step must
  // notice this before it overwrites x and value.
  V = {0, 2};
  x = {0.5, 0.5};
  value = 0;
  setSupportPos(st, V);
  shrinkSupport(st, V, x, value);
  EXPECT_EQ(st.work.stats.shrinkStop, ShrinkStop::notANumber);
  EXPECT_EQ(V, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(x, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(value, 0.0);
  // Weights that are not numbers: the same.
  st = triangle();
  V = {0, 1};
  x = {NAN, 0.5};
  value = 1;
  setSupportPos(st, V);
  shrinkSupport(st, V, x, value);
  EXPECT_EQ(st.work.stats.shrinkStop, ShrinkStop::notANumber);
  // Only the size is compared here: x holds a NaN, which is not equal to itself, so an exact
  // comparison of the weights would fail.
  EXPECT_EQ(V.size(), 2u);
  EXPECT_EQ(value, 1.0);
}

TEST(RunStartPoint, SweepsThatCouldNeverStopEnd) {
  const std::vector<WeightedEdge> worked = {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}, {2, 3, 0.1}};
  // On the worked graph, outer tolerances that are zero, negative or not a
  // number still end, with the result of the default tolerance.
  for (double tol : {0.0, -1.0, double(NAN)}) {
    SweepState st = graphState(4, worked);
    st.in.outerTol = tol;
    st.in.startPoints = {{{3}, {1.0}}, {{0}, {1.0}}};
    runStartPoint(st, 0);
    // Both start points run on one state, so the first run must leave the maps fit for the second.
    runStartPoint(st, 1);
    EXPECT_EQ(st.out.nodes[0], (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(st.out.nodes[1], (std::vector<int32_t>{0, 1, 2}));
  }
  // A sweep that goes round for ever (the literal one runs into its own cap):
  // the repetition of its state ends it after one last shrink step.
  const std::vector<WeightedEdge> round = {{0, 1, 0.9}, {0, 2, 0.2}, {0, 4, 0.4}, {1, 2, 1},
                                           {1, 3, 0.9}, {1, 4, 0.9}, {2, 4, 0.2}, {3, 4, 0.6}};
  SweepState st = graphState(5, round);
  st.in.maxAdded = 2;
  st.in.outerTol = -1;
  st.in.weightFloor = 0.33;
  st.in.startPoints = {{{0, 1}, {0.5, 0.5}}};
  runStartPoint(st, 0);
  EXPECT_EQ(st.work.stats.sweepStop, SweepStop::repeats);
  EXPECT_LT(st.work.stats.sweepPasses, 20);
  EXPECT_EQ(st.out.nodes[0], (std::vector<int32_t>{1, 0}));
  LiteralSweep ref;
  ref.n = 5;
  ref.maxAdded = 2;
  ref.outerTol = -1;
  ref.weightFloor = 0.33;
  std::vector<double> rows;
  // LiteralSweep reads the edges as the host stores them: all first nodes, then all second nodes,
  // then all weights, with 1-based numbers.
  for (auto &e : round) rows.push_back(e.first + 1);
  for (auto &e : round) rows.push_back(e.second + 1);
  for (auto &e : round) rows.push_back(e.weight);
  ref.read(rows, round.size(), {});
  ref.run({0, 1}, {0.5, 0.5});
  // Shows that the cycle is real: the reference, which does not look for repeated states, runs
  // until its cap. Its result depends on where it was cut off and is therefore not compared.
  EXPECT_TRUE(ref.capped);
  // The pass cap: the worked second start point needs two shrink steps.
  st = graphState(4, worked);
  st.in.sweepPassCap = 1;
  st.in.startPoints = {{{3}, {1.0}}};
  runStartPoint(st, 0);
  EXPECT_EQ(st.work.stats.sweepStop, SweepStop::cap);
  // One more than the cap of 1: reaching the cap still allows a last pass, so the result comes
  // from a completed shrink step.
  EXPECT_EQ(st.work.stats.sweepPasses, 2);
  // The iteration cap: shrink steps of at most 3 iterations, at most 2 in all
  // before the last pass.
  st = graphState(4, worked);
  st.in.replicatorTol = NAN;
  st.in.shrinkIterationCap = 3;
  st.in.sweepIterationCap = 2;
  st.in.startPoints = {{{3}, {1.0}}};
  runStartPoint(st, 0);
  EXPECT_EQ(st.work.stats.sweepStop, SweepStop::cap);
  EXPECT_EQ(st.work.stats.sweepPasses, 2);
  // The total may exceed sweepIterationCap = 2 because that cap does not cut the last pass short.
  // With two passes of at most 3 iterations the bound is 6.
  EXPECT_EQ(st.work.stats.sweepIterations, 5);
}

TEST(SweepStartPoints, SameResultsOnTheRenumberedGraph) {
  // Clusters scattered over 100,000 nodes, evolved on the input numbering and
  // on the renumbered one.
  std::mt19937_64 rng(4);
  const int32_t n = 100000;
  std::vector<int32_t> label(n);
  std::iota(label.begin(), label.end(), 0);
  std::shuffle(label.begin(), label.end(), rng);
  SweepState plain;
  plain.in.nodeCount = n;
  plain.in.maxAdded = 3;
  // Cluster c owns label[8c] to label[8c + 7]. The labels are shuffled, so the 240 cluster nodes
  // lie anywhere among the 100,000.
  for (int32_t c = 0; c < 30; ++c) {
    for (int32_t a = 0; a < 8; ++a)
      for (int32_t b = a + 1; b < 8; ++b)
        if (rng() % 3 != 0) {
          // The edges are stored with the smaller node first; the check on the renumbered edges
          // below expects that order to survive.
          int32_t u = label[c * 8 + a], v = label[c * 8 + b];
          plain.in.edges.push_back({std::min(u, v), std::max(u, v), 0.1 + double(rng() % 9) / 10});
        }
    plain.in.startPoints.push_back({{label[c * 8], label[c * 8 + 1]}, {0.5, 0.5}});
  }
  plain.in.startPoints.push_back({{label[n - 1]}, {1.0}});  // a node of no edge
  // The copies are taken before resetMaps, so they hold plain input and sweepStartPoints has to
  // prepare its own maps.
  SweepState compact = plain, badStart = plain, repeated = plain;
  resetMaps(plain);
  ASSERT_EQ(checkSweepState(plain).fault, SweepFault::none);
  for (int32_t k = 0; k < int32_t(plain.in.startPoints.size()); ++k) runStartPoint(plain, k);
  // The entry point renumbers (no candidate lists given) and answers in the
  // input's numbering.
  Progress progress;
  ASSERT_EQ(sweepStartPoints(compact, progress).fault, SweepFault::none);
  // At most the 240 cluster nodes and the lone start node remain. The lone node has no edge and
  // must be kept because a start point names it.
  EXPECT_LE(compact.in.nodeCount, 30 * 8 + 1);
  for (const WeightedEdge &e : compact.in.edges) EXPECT_LT(e.first, e.second);
  EXPECT_EQ(progress.done.size(), plain.in.startPoints.size());
  for (size_t k = 0; k < progress.done.size(); ++k) EXPECT_EQ(progress.done[k], int32_t(k));
  ASSERT_EQ(compact.out.nodes.size(), plain.out.nodes.size());
  for (size_t k = 0; k < plain.out.nodes.size(); ++k) {
    // Nodes and weights must match exactly, not just closely, so the renumbering may not change
    // the order in which candidates are found or sums are added up.
    EXPECT_EQ(compact.out.nodes[k], plain.out.nodes[k]);
    EXPECT_EQ(compact.out.weights[k], plain.out.weights[k]);
    EXPECT_TRUE(sameBits(compact.out.values[k], plain.out.values[k]));
  }
  // A start node outside 0..n-1 is reported before anything is renumbered or run.
  badStart.in.startPoints[2].nodes[1] = n;
  Progress none;
  SweepCheck check = sweepStartPoints(badStart, none);
  EXPECT_EQ(check.fault, SweepFault::startNode);
  EXPECT_EQ(check.list, 2);
  EXPECT_EQ(badStart.in.nodeCount, n);
  EXPECT_TRUE(badStart.out.nodes.empty());
  EXPECT_TRUE(none.done.empty());
  // A node listed twice is found after the renumbering and named as given.
  repeated.in.startPoints[4].nodes.push_back(label[4 * 8]);
  repeated.in.startPoints[4].weights.push_back(0.1);
  check = sweepStartPoints(repeated, none);
  EXPECT_EQ(check.fault, SweepFault::repeatedStartNode);
  EXPECT_EQ(check.list, 4);
  EXPECT_EQ(check.node, label[4 * 8]);
  EXPECT_TRUE(repeated.out.nodes.empty());
  EXPECT_TRUE(none.done.empty());
}

TEST(ModeSweep, BadInputsGetIdentifiedErrors) {
  Plugin ms("ModeSweep");
  auto e = edgeMatrix(kWorkedRows);
  auto none = cellMatrix(0, 0);
  auto s = startCells({{{1, 1}}});
  auto p = rowVector({4});
  auto twoCols = doubleMatrix(2, 2, {1, 2, 2, 3});
  auto sparseEdges = sparseMatrix(1, 3, {{0, 0, 1}, {0, 1, 2}, {0, 2, 1}});
  auto outside = edgeMatrix({{1, 5, 1}});
  auto nanRow = edgeMatrix({{NAN, 2, 1}});
  auto threeLists = columnCells({{1}, {2}, {3}});
  auto badCand = columnCells({{1}, {5}, {}, {}});
  auto zeroCand = columnCells({{0}, {}, {}, {}});
  auto nanCand = columnCells({{NAN}, {}, {}, {}});
  std::vector<Array> strItems;
  strItems.push_back(stringArray("ab"));
  for (int k = 0; k < 3; ++k) strItems.push_back(doubleMatrix(0, 0));
  auto charCand = cellMatrix(4, 1, std::move(strItems));
  auto notCell = doubleMatrix(4, 1);
  auto noColumns = cellMatrix(4, 0);
  auto startOutside = startCells({{{5, 1}}});
  // 0.5 is truncated to 0, which lies below the 1-based range.
  auto startZero = startCells({{{0.5, 1}}});
  auto startTwice = startCells({{{1, 0.5}}, {{2, 0.5}, {3, 0.2}, {2, 0.3}}});
  std::vector<Array> oneCol;
  oneCol.push_back(columnVector({1, 2}));
  auto startOneCol = cellMatrix(1, 1, std::move(oneCol));
  auto startEmpty = startCells({{{1, 1}}, {}});
  // 3e9 is above the largest int32 value, 2147483647, so it has to be refused before the
  // conversion.
  auto negN = rowVector({-1}), nanN = rowVector({NAN}), hugeN = rowVector({3e9});
  auto negMax = columnVector({4, -1}), nanMax = columnVector({4, NAN});
  auto int32P = int32Matrix(1, 1, {4});
  // It has rows, so it does not count as empty params and must give an error instead of the silent
  // return.
  auto noColP = doubleMatrix(2, 0);
  struct Case {
    // Borrowed pointers: the arrays declared above own the data and outlive the loop. A null text
    // means that the identifier alone is compared.
    const mxArray *edges, *cands, *starts, *params;
    const char *id;
    const char *text;
  } cases[] = {
      {twoCols.get(), none.get(), s.get(), p.get(), "ModeSweep:badEdges", "at least 3 columns"},
      {sparseEdges.get(), none.get(), s.get(), p.get(), "ModeSweep:badEdges", nullptr},
      {outside.get(), none.get(), s.get(), p.get(), "ModeSweep:badEdgeNode", "edge row 1 has a node number outside 1..4"},
      {nanRow.get(), none.get(), s.get(), p.get(), "ModeSweep:badEdgeNode", nullptr},
      {e.get(), threeLists.get(), s.get(), p.get(), "ModeSweep:badCandidateCount", "3 rows; it must have 0 or n = 4"},
      {e.get(), badCand.get(), s.get(), p.get(), "ModeSweep:badCandidateNode", "candidate list 2 holds a node number outside 1..4"},
      {e.get(), zeroCand.get(), s.get(), p.get(), "ModeSweep:badCandidateNode", nullptr},
      {e.get(), nanCand.get(), s.get(), p.get(), "ModeSweep:badCandidateNode", nullptr},
      {e.get(), charCand.get(), s.get(), p.get(), "ModeSweep:badCandidateLists", "candidate list 1"},
      {e.get(), notCell.get(), s.get(), p.get(), "ModeSweep:badCandidateLists", nullptr},
      {e.get(), noColumns.get(), s.get(), p.get(), "ModeSweep:badCandidateLists", nullptr},
      {e.get(), none.get(), notCell.get(), p.get(), "ModeSweep:badStartPoints", nullptr},
      {e.get(), none.get(), noColumns.get(), p.get(), "ModeSweep:badStartPoints", nullptr},
      {e.get(), none.get(), startOneCol.get(), p.get(), "ModeSweep:badStartPoint", "start point 1"},
      {e.get(), none.get(), startEmpty.get(), p.get(), "ModeSweep:badStartPoint", "start point 2"},
      {e.get(), none.get(), startOutside.get(), p.get(), "ModeSweep:badStartNode", "start point 1 holds a node number outside 1..4"},
      {e.get(), none.get(), startZero.get(), p.get(), "ModeSweep:badStartNode", nullptr},
      {e.get(), none.get(), startTwice.get(), p.get(), "ModeSweep:repeatedStartNode", "start point 2 lists node 2 twice"},
      {e.get(), none.get(), s.get(), negN.get(), "ModeSweep:badNodeCount", nullptr},
      {e.get(), none.get(), s.get(), nanN.get(), "ModeSweep:badNodeCount", nullptr},
      {e.get(), none.get(), s.get(), hugeN.get(), "ModeSweep:badNodeCount", nullptr},
      {e.get(), none.get(), s.get(), negMax.get(), "ModeSweep:badParams", "params(2)"},
      {e.get(), none.get(), s.get(), nanMax.get(), "ModeSweep:badParams", nullptr},
      {e.get(), none.get(), s.get(), int32P.get(), "ModeSweep:badParams", nullptr},
      {e.get(), none.get(), s.get(), noColP.get(), "ModeSweep:badParams", nullptr},
  };
  for (const Case &c : cases) {
    auto r = ms.call(3, {c.edges, c.cands, c.starts, c.params});
    EXPECT_FALSE(r.escaped);
    ASSERT_TRUE(r.failed) << c.id;
    EXPECT_EQ(r.id, c.id);
    if (c.text) {
      EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    }
    // No progress line may appear, so all inputs have to be checked before the first start point
    // is run, even when the fault sits in the second one.
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(r.scratchLeft, 0u);
  }
  // Inputs with no rows count as empty whatever their class.
  auto emptyDouble = doubleMatrix(0, 0);
  // A double array is accepted in place of a cell here because it has no rows; the 4 x 1 double in
  // the cases above is refused.
  auto r = ms.call(3, {emptyDouble.get(), emptyDouble.get(), emptyDouble.get(), p.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
}

// ---------------------------------------------------------------------------
// The gateway against the literal sweep on random graphs: the same printed
// lines and bit-for-bit the same outputs.

TEST(ModeSweep, MatchesLiteralSweepOnRandomGraphs) {
  Plugin ms("ModeSweep");
  std::mt19937_64 rng(20261220);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  int compared = 0, skipped = 0, sorts = 0, prunes = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int32_t n = pick(2, 14);
    const size_t M = static_cast<size_t>(pick(0, 3 * n));
    const bool ties = pick(0, 2) == 0;  // weights 0.5 and 1 only: many equal gains
    std::vector<double> rows(M * 3);
    for (size_t r = 0; r < M; ++r) {
      // The added 0.7 is cut off again by the gateway, so the node stays within 1..n. Both ends of
      // a row may turn out to be the same node.
      rows[r] = pick(1, n) + (pick(0, 3) == 0 ? 0.7 : 0.0);  // truncated
      rows[r + M] = pick(1, n);
      // Without ties, one row in ten on average gets weight 0, to cover edges that contribute
      // nothing.
      rows[r + 2 * M] = ties ? 0.5 * pick(1, 2) : pick(0, 9) == 0 ? 0.0 : uni(0.05, 1.0);
    }
    if (M > 1 && pick(0, 2) == 0) {  // a repeated row
      rows[1] = rows[0];
      rows[1 + M] = rows[M];
      rows[1 + 2 * M] = rows[2 * M];
    }
    std::vector<std::vector<double>> cands;
    // About a quarter of the trials give candidate lists. They may be empty, name a node twice or
    // name the node itself.
    if (pick(0, 3) == 0) {
      cands.resize(n);
      for (auto &l : cands)
        for (int k = pick(0, 4); k > 0; --k) l.push_back(pick(1, n));
    }
    std::vector<std::vector<std::pair<double, double>>> starts(pick(0, 4));
    for (auto &sp : starts) {
      std::vector<int32_t> nodes(n);
      for (int32_t i = 0; i < n; ++i) nodes[i] = i + 1;
      // Taking the first K nodes of a shuffled list keeps them distinct, since a repeated start
      // node would be an error.
      std::shuffle(nodes.begin(), nodes.end(), rng);
      int32_t K = pick(1, std::min<int32_t>(4, n));
      // With ties the weights sum to 1; otherwise the sum is in general below 1, which covers
      // starts that are not normalised.
      for (int32_t i = 0; i < K; ++i) sp.push_back({double(nodes[i]), ties ? 1.0 / K : uni(0.1, 1.0) / K});
    }
    const std::vector<double> floors = {0.001, 0.01, 0.05}, rtols = {1e-5, 1e-3, 1e-9},
                              otols = {0.001, 1e-6, 0.05}, gfloors = {1e-10, 0.01, 0.1};
    // Half of the draws limit maxAdded to 1 or 2, so that the cut by gain comes up often.
    std::vector<double> params = {double(n), double(pick(0, 1) ? pick(1, n) : pick(1, 2)), floors[pick(0, 2)], rtols[pick(0, 2)],
                                  otols[pick(0, 2)], gfloors[pick(0, 2)]};
    // Cuts the list to a random length, so the trailing parameters fall back to their defaults. A
    // length of 3 supplies n, maxAdded and the weight floor.
    params.resize(pick(1, 6));

    LiteralSweep ref;
    ref.n = n;
    ref.maxAdded = params.size() >= 2 ? int32_t(params[1]) : n;
    if (params.size() >= 3) ref.weightFloor = params[2];
    if (params.size() >= 4) ref.replicatorTol = params[3];
    if (params.size() >= 5) ref.outerTol = params[4];
    if (params.size() >= 6) ref.gainFloor = params[5];
    ref.read(rows, M, cands);
    for (const auto &sp : starts) {
      std::vector<int32_t> V;
      std::vector<double> x;
      for (auto &q : sp) {
        V.push_back(int32_t(q.first) - 1);
        x.push_back(q.second);
      }
      ref.run(V, x);
    }
    // Where the reference ran into its cap there is no settled result to compare with, so the
    // whole trial is left out.
    if (ref.capped) {
      ++skipped;
      continue;
    }
    auto e = doubleMatrix(M, 3, rows);
    auto c = cands.empty() ? cellMatrix(0, 0) : columnCells(cands);
    auto s = startCells(starts);
    // A column, because a row would pass on n alone.
    auto p = columnVector(params);
    auto r = ms.call(3, {e.get(), c.get(), s.get(), p.get()});
    ASSERT_FALSE(r.failed) << r.message;
    std::string lines;
    for (size_t i = 0; i < starts.size(); ++i) lines += "Evolve from the " + std::to_string(i) + " start points\n";
    ASSERT_EQ(r.printed, lines);
    auto w = cellColumns(r.outputs[0].get());
    auto v = cellColumns(r.outputs[1].get());
    auto values = realValues(r.outputs[2].get());
    for (size_t i = 0; i < starts.size(); ++i) {
      ASSERT_EQ(w[i].size(), ref.resultWeights[i].size()) << "trial " << trial;
      for (size_t j = 0; j < w[i].size(); ++j) {
        // Compared by bits, so a change in the order of the floating-point operations in the
        // kernel shows up here even if it is mathematically neutral.
        ASSERT_TRUE(sameBits(w[i][j], ref.resultWeights[i][j])) << "trial " << trial;
        ASSERT_EQ(v[i][j], ref.resultNodes[i][j] + 1.0) << "trial " << trial;
      }
      ASSERT_TRUE(sameBits(values[i], ref.resultValues[i])) << "trial " << trial;
    }
    sorts += ref.sorts;
    prunes += ref.prunes;
    ++compared;
  }
  // Guards against a run that passes without testing much: with fewer than 10 of the 1500 trials
  // skipped, at least 1491 are compared, and the sorting and pruning paths must each have been
  // taken more than 300 times.
  EXPECT_GT(compared, 1400);
  EXPECT_LT(skipped, 10);
  EXPECT_GT(sorts, 300);
  EXPECT_GT(prunes, 300);
}

TEST(ModeSweep, EndsOnAnInterruptAtAnyCheck) {
  // 40 start points of 20 nodes on a random graph of 2000 nodes.
  Plugin ms("ModeSweep");
  Array e = randomEdgeMatrix(2000, 40000, 13), c = cellMatrix(0, 0), p = rowVector({2000});
  std::vector<std::vector<std::pair<double, double>>> starts(40);
  // Start point k takes nodes 40k + 1 to 40k + 20, so the start points do not overlap and the
  // highest node is 1580, within the 2000. Twenty weights of 0.05 sum to 1.
  for (int k = 0; k < 40; ++k)
    for (int i = 0; i < 20; ++i) starts[k].push_back({static_cast<double>(k * 40 + i + 1), 0.05});
  Array s = startCells(starts);
  expectInterruptible(ms, 3, {e.get(), c.get(), s.get(), p.get()});
}

}  // namespace

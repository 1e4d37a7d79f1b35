/*
 * Checks an iteration that shifts weight between the nodes of an edge list until the relative
 * growth of its total is small enough or a step cap is reached. Direct calls to evolveWeights take
 * 0-based edges and report their steps to a Recorder. Calls through Plugin take 1-based edge rows
 * and a row of node count and tolerance, and are judged by printed text, outputs and error
 * identifiers. The last test covers interrupts and memory limits.
 */
#include "gateway_checks.h"
#include "host.h"
#include "replicator/fitness_dynamics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mexhost;

namespace {

// Keeps one entry per reported step, so the size of lines can be held against the step count.
struct Recorder : FitnessProgress {
  std::vector<std::array<double, 3>> lines;
  void step(double p, double t, double r) override { lines.push_back({p, t, r}); }
};

TEST(FitnessDynamics, TriangleStaysUniformAndStopsOnTheSecondStep) {
  Plugin fd("FitnessDynamics");
  auto e = edgeMatrix({{1, 2, 1}, {2, 3, 1}, {1, 3, 1}});
  auto p = rowVector({3, 1e-9});
  auto r = fd.call(2, {e.get(), p.get()});
  ASSERT_FALSE(r.failed) << r.message;
  // Weights of 1/3 give 6 * 1/9 = 2/3, and another step leaves them unchanged. Ratio is (CurValue
  // - PreValue) / PreValue: the first divides by 0, the second is 0 and ends the run.
  EXPECT_EQ(r.printed,
            "PreValue:0.000000,CurValue:0.666667,Ratio:inf\n"
            "PreValue:0.666667,CurValue:0.666667,Ratio:0.000000\n");
  for (double w : realValues(r.outputs[0].get())) EXPECT_DOUBLE_EQ(w, 1.0 / 3);
  EXPECT_DOUBLE_EQ(mxGetScalar(r.outputs[1].get()), 2.0 / 3);
}

TEST(FitnessDynamics, PathPrintsThreeLines) {
  Plugin fd("FitnessDynamics");
  auto e = edgeMatrix({{1, 2, 1}, {2, 3, 1}});
  // Weights of 1/3 give 4/9; they become 1/4, 1/2, 1/4 and the total 0.5, a growth of 0.125. That
  // meets 0.2, while 0.01 takes a third step without growth.
  for (double tol : {0.01, 0.2}) {
    auto p = rowVector({3, tol});
    auto r = fd.call(2, {e.get(), p.get()});
    ASSERT_FALSE(r.failed);
    std::string expected =
        "PreValue:0.000000,CurValue:0.444444,Ratio:inf\n"
        "PreValue:0.444444,CurValue:0.500000,Ratio:0.125000\n";
    if (tol == 0.01) expected += "PreValue:0.500000,CurValue:0.500000,Ratio:0.000000\n";
    EXPECT_EQ(r.printed, expected);
    EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(mxGetScalar(r.outputs[1].get()), 0.5);
  }
}

TEST(FitnessDynamics, WrongInputCountReturnsSilently) {
  Plugin fd("FitnessDynamics");
  auto e = edgeMatrix({{1, 2, 1}});
  auto p = rowVector({2, 0.1});
  for (auto inputs : {std::vector<const mxArray *>{e.get()},
                      std::vector<const mxArray *>{e.get(), p.get(), p.get()}, std::vector<const mxArray *>{}}) {
    auto r = fd.call(2, inputs);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.printed, "");
    EXPECT_FALSE(r.outputs[0]);
    EXPECT_FALSE(r.outputs[1]);
  }
}

TEST(FitnessDynamics, DroppedRowsDuplicatesAndTruncation) {
  // (2,2) and (3,1) are dropped; (1,2) twice doubles that edge; n = 4.9 is 4 nodes.
  Recorder a, b;
  std::vector<WeightedEdge> dup = {{0, 1, 1}, {0, 1, 1}, {1, 2, 1}};
  std::vector<WeightedEdge> weighted = {{0, 1, 2}, {1, 2, 1}};
  auto ra = evolveWeights(dup, 4, 1e-12, a);
  auto rb = evolveWeights(weighted, 4, 1e-12, b);
  EXPECT_EQ(ra.weights, rb.weights);
  EXPECT_EQ(ra.weights[3], 0.0);  // isolated node

  Plugin fd("FitnessDynamics");
  // The kept rows, shifted to 0-based nodes, equal dup, so the gateway must reproduce ra's weights
  // exactly.
  auto e = edgeMatrix({{1, 2, 1}, {1, 2, 1}, {2, 3, 1}, {2, 2, 5}, {3, 1, 7}});
  auto p = rowVector({4.9, 1e-12});
  auto r = fd.call(1, {e.get(), p.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(realValues(r.outputs[0].get()), ra.weights);
  EXPECT_EQ(r.outputs.size(), 1u);  // only the slot the host gave
}

TEST(FitnessDynamics, EveryCallEnds) {
  Recorder none, zero, capped;
  // No kept edge: the first step's total is 0 and the weights become 0/0.
  auto r = evolveWeights({}, 3, 0.1, none);
  EXPECT_EQ(r.steps, 1);
  EXPECT_TRUE(std::isnan(r.weights[0]));
  EXPECT_EQ(r.total, 0.0);
  r = evolveWeights({}, 0, 0.1, zero);
  EXPECT_EQ(r.steps, 1);
  EXPECT_TRUE(r.weights.empty());
  // A tolerance that is never met stops at the step cap.
  r = evolveWeights({{0, 1, 1}, {1, 2, 1}}, 3, -1.0, capped, 50);
  // Growth on this path settles at 0, still above -1, so the last argument is what ends the run.
  EXPECT_EQ(r.steps, 50);
  EXPECT_EQ(capped.lines.size(), 50u);
}

TEST(FitnessDynamics, BadInputsGetIdentifiedErrors) {
  Plugin fd("FitnessDynamics");
  auto good = edgeMatrix({{1, 2, 1}});
  auto twoCols = doubleMatrix(1, 2, {1, 2});
  auto outside = edgeMatrix({{1, 4, 1}});
  auto zeroNode = edgeMatrix({{0, 2, 1}});
  auto nanNode = edgeMatrix({{NAN, 2, 1}});
  // NaN compares false with everything, so a plain n < 0 test would not catch nanN.
  auto p = rowVector({3, 0.1}), shortP = rowVector({3}), negN = rowVector({-1, 0.1}), nanN = rowVector({NAN, 1});
  auto single = numericArray(mxSINGLE_CLASS, {1, 3});
  auto emptyEdges = doubleMatrix(0, 0);
  struct Case {
    const mxArray *edges, *params;
    const char *id;
  } cases[] = {
      {twoCols.get(), p.get(), "FitnessDynamics:badEdges"},
      {single.get(), p.get(), "FitnessDynamics:badEdges"},
      {good.get(), shortP.get(), "FitnessDynamics:badParams"},
      {good.get(), negN.get(), "FitnessDynamics:badNodeCount"},
      {good.get(), nanN.get(), "FitnessDynamics:badNodeCount"},
      {outside.get(), p.get(), "FitnessDynamics:badNode"},
      {zeroNode.get(), p.get(), "FitnessDynamics:badNode"},
      {nanNode.get(), p.get(), "FitnessDynamics:badNode"},
      {emptyEdges.get(), p.get(), nullptr},
  };
  // A null id marks the accepted case: a 0 x 0 array counts as no edges. Refused inputs must print
  // nothing, so checking has to finish before the first step is reported.
  for (const Case &c : cases) {
    auto r = fd.call(2, {c.edges, c.params});
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.failed, c.id != nullptr) << (c.id ? c.id : "ok");
    if (c.id) {
      EXPECT_EQ(r.id, c.id);
      EXPECT_EQ(r.printed, "");
    }
  }
}

TEST(FitnessDynamics, EndsOnAnInterruptAndAdmitsItsWorkingSet) {
  Plugin fd("FitnessDynamics");
  Array e = randomEdgeMatrix(2000, 30000, 3), p = rowVector({2000, 1e-12});
  expectInterruptible(fd, 2, {e.get(), p.get()});
  expectWorkingSetCoversPeak(fd, 2, {e.get(), p.get()});
  // 9e8 nodes need 29 GB: refused under a 1 GB cap before anything is held.
  Array none = doubleMatrix(0, 3), huge = rowVector({9e8, 1e-9});
  // The edge list is empty, so the size comes from the node count alone: 9e8 nodes at 32 bytes are
  // 28.8e9 bytes.
  expectRefusedUnderCap(fd, 2, {none.get(), huge.get()}, uint64_t(1) << 30, 0);
}

}  // namespace

/*
 * Each test loads the probe plug-in, passes it a command string as the first input, and checks the
 * record that comes back from the call. That string picks the branch of the probe's mexFunction to
 * run, and the inputs after it are that branch's arguments. The number given to call is the nlhs
 * the plug-in sees. Besides the outputs, the record tells how the call ended, what it printed and
 * what it left behind or disturbed.
 */
#include "host.h"

#include <gtest/gtest.h>

using namespace mexhost;

namespace {

TEST(Mexhost, EchoesArraysOfEveryKind) {
  Plugin probe("mexhost_probe");
  auto cmd = stringArray("echo");
  std::vector<Array> items;
  items.push_back(doubleScalar(3));
  items.push_back(int32Matrix(1, 2, {4, -5}));
  auto cell = cellMatrix(1, 2, std::move(items));
  // Entries are zero-based row, column, real and imaginary part. The two at (2, 1) add up: 1.5 + 1
  // = 2.5, which lands at column-major index 1 * 3 + 2 = 5 of the dense values checked below.
  auto sp = sparseMatrix(3, 2, {{2, 1, 1.5, 0}, {0, 0, -2, 0}, {2, 1, 1, 0}});
  auto z = complexMatrix(1, 2, {1, 2}, {3, 4});
  auto r = probe.call(3, {cmd.get(), cell.get(), sp.get(), z.get()});
  ASSERT_FALSE(r.failed);
  ASSERT_EQ(r.outputs.size(), 3u);
  EXPECT_TRUE(sameArray(r.outputs[0].get(), cell.get()));
  EXPECT_TRUE(sameArray(r.outputs[1].get(), sp.get()));
  EXPECT_EQ(denseValues(sp.get()), (std::vector<double>{-2, 0, 0, 0, 0, 2.5}));
  EXPECT_EQ(imagValues(r.outputs[2].get()), (std::vector<double>{3, 4}));
  EXPECT_FALSE(r.inputsChanged);
  EXPECT_EQ(r.scratchLeft, 0u);
}

TEST(Mexhost, ErrorsEndTheCallAndReleaseScratch) {
  Plugin probe("mexhost_probe");
  auto cmd = stringArray("error");
  auto r = probe.call(0, {cmd.get()});
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.id, "probe:failed");
  EXPECT_EQ(r.message, "value 42");
  auto plain = stringArray("plain");
  r = probe.call(0, {plain.get()});
  EXPECT_TRUE(r.failed);
  // mexErrMsgTxt carries no identifier, so the id must come back empty and not keep the one from
  // the call before.
  EXPECT_EQ(r.id, "");
  EXPECT_EQ(r.message, "plain failure");
}

TEST(Mexhost, DetectsMisbehaviour) {
  Plugin probe("mexhost_probe");
  auto beyond = stringArray("beyond"), leak = stringArray("leak"), modify = stringArray("modify"),
       thr = stringArray("throw");
  // One output slot is usable even when nlhs is 0, so the probe writes plhs[1] here and plhs[2] in
  // the next call, each the first slot past the usable ones.
  EXPECT_TRUE(probe.call(0, {beyond.get()}).wroteBeyondSlots);
  EXPECT_TRUE(probe.call(2, {beyond.get()}).wroteBeyondSlots);
  // The probe makes two blocks and frees the mxCalloc one, so just the mxMalloc block is counted.
  EXPECT_EQ(probe.call(1, {leak.get()}).scratchLeft, 1u);
  auto x = doubleScalar(1);
  EXPECT_TRUE(probe.call(1, {modify.get(), x.get()}).inputsChanged);
  // The probe throws a plain int, so catching std::exception alone would not be enough to report
  // it.
  auto r = probe.call(1, {thr.get()});
  EXPECT_TRUE(r.escaped);
}

TEST(Mexhost, CapturesPrintedTextAndKeepsCells) {
  Plugin probe("mexhost_probe");
  auto print = stringArray("print"), cell = stringArray("cell");
  EXPECT_EQ(probe.call(0, {print.get()}).printed, "a=7,x\nb\n");
  auto r = probe.call(1, {cell.get()});
  // Stop here if the output is null, since the lines below read its cells.
  ASSERT_TRUE(r.outputs[0]);
  EXPECT_EQ(mxGetScalar(mxGetCell(r.outputs[0].get(), 0)), 5.0);
  EXPECT_TRUE(mxIsChar(mxGetCell(r.outputs[0].get(), 1)));
}

TEST(Mexhost, CallsTheRegisteredHostFunctions) {
  Plugin probe("mexhost_probe");
  auto cmd = stringArray("call"), name = stringArray("ones");
  auto two = doubleScalar(2), cls = stringArray("int16");
  {
    RecordingFunction ones("ones");
    auto r = probe.call(1, {cmd.get(), name.get(), two.get(), cls.get()});
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(ones.calls().size(), 1u);
    EXPECT_EQ(ones.calls()[0].nlhs, 1);
    // These are pointer comparisons: the arrays must reach the fake uncopied and in order, with
    // the command and function name stripped by the probe.
    EXPECT_EQ(ones.calls()[0].inputs, (std::vector<const mxArray *>{two.get(), cls.get()}));
    EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>{1.0});
    // The fake's error reaches the caller as raised, and the call's scratch is released.
    ones.failWith("Octave:invalid-input-type", "ones: invalid class name 'int16'");
    r = probe.call(1, {cmd.get(), name.get(), two.get(), cls.get()});
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.id, "Octave:invalid-input-type");
    EXPECT_EQ(r.message, "ones: invalid class name 'int16'");
    EXPECT_EQ(ones.calls().size(), 2u);
  }
  // Gone with its fake: nothing is registered by default.
  auto r = probe.call(1, {cmd.get(), name.get(), two.get()});
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.id, "MATLAB:UndefinedFunction");
}

TEST(Mexhost, InterruptFlagAnswersFromTheArmedQuestion) {
  Plugin probe("mexhost_probe");
  auto cmd = stringArray("poll");
  auto steps = doubleScalar(10), work = doubleScalar(1e9);  // every check asks the host
  auto r = probe.call(1, {cmd.get(), steps.get(), work.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 10.0);
  EXPECT_EQ(r.interruptQuestions, 10);
  // The check that gets the interrupt throws before its step is counted: with at = 4, three steps
  // complete and the fourth question is the last.
  for (int64_t at : {1, 4}) {
    CallOptions options;
    options.interruptAt = at;
    r = probe.call(1, {cmd.get(), steps.get(), work.get()}, options);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "probe:interrupted");
    EXPECT_EQ(r.message, "interrupted after " + std::to_string(at - 1) + " steps");
    EXPECT_EQ(r.interruptQuestions, at);
  }
  // Small steps are counted, not asked about: the first check asks, then
  // every InterruptPoll::kDefaultWorkPerCheck units.
  auto many = doubleScalar(3 * 65536), one = doubleScalar(1);
  // With a period of 65536 units, checks 1, 65537 and 131073 ask; the next would be 196609, one
  // past the last check.
  r = probe.call(1, {cmd.get(), many.get(), one.get()});
  EXPECT_EQ(r.interruptQuestions, 3);
}

TEST(Mexhost, RecordsThePeakOfTheCall) {
  Plugin probe("mexhost_probe");
  auto cmd = stringArray("peak");
  CallOptions options;
  options.measureCppPeak = true;
  auto r = probe.call(1, {cmd.get()}, options);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.cppBlocksLeft, 0u);
  // The peak is the larger of two phases, not their sum: 1000 doubles take 8000 bytes and are
  // freed before the 400 + 800 host bytes are allocated.
  if (countsCppAllocations())
    EXPECT_EQ(r.peakBytes, 8000u);
  else  // a sanitizer's operator new stands in front: only host blocks count
    EXPECT_EQ(r.peakBytes, 1200u);
  // Without measureCppPeak the vector goes uncounted, leaving the 1200 host bytes.
  EXPECT_EQ(probe.call(1, {cmd.get()}).peakBytes, 1200u);
}

TEST(Mexhost, MemoryCapAndWorkingSetReachThePlugin) {
  Plugin probe("mexhost_probe");
  auto cmd = stringArray("admit"), bytes = doubleScalar(3e6);
  CallOptions options;
  options.memoryCap = 2500000;
  auto r = probe.call(0, {cmd.get(), bytes.get()}, options);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.id, "probe:outOfMemory");
  EXPECT_EQ(r.message, "the probe needs 3.0 MB of working memory but 2.5 MB are available");
  // The requested size is recorded even though the request was refused.
  EXPECT_EQ(r.workingSet, 3000000u);
  // A cap exactly equal to the need is enough.
  options.memoryCap = 3000000;
  EXPECT_FALSE(probe.call(0, {cmd.get(), bytes.get()}, options).failed);
}

}  // namespace

// GoogleTest checks shared by the room tests: a gateway's behaviour when the
// host reports an interrupt, and its working-set estimate against the peak
// the host records.
#ifndef MEXHOST_GATEWAY_CHECKS_H
#define MEXHOST_GATEWAY_CHECKS_H

#include "host.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mexhost {

// An m x 3 edge matrix of random rows: 1-based nodes of 1..n, first below
// second, weights in (0, 1].
inline Array randomEdgeMatrix(int n, int m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> node(1, n);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  std::vector<double> v(static_cast<size_t>(m) * 3);
  for (int r = 0; r < m; ++r) {
    int a = node(rng), b = node(rng);
    while (b == a) b = node(rng);
    v[r] = a < b ? a : b;
    v[r + m] = a < b ? b : a;
    v[r + 2 * m] = 1.0 - weight(rng);
  }
  return doubleMatrix(m, 3, v);
}

// Runs the call once to count the plug-in's interrupt questions (at least
// `minQuestions`, so that a later question exists), then interrupted at the
// first, a middle and the last of them: each ends with "<gateway>:interrupted",
// with no output, no C++ block left and nothing escaping (the sanitizer build
// also sees leaks).
inline void expectInterruptible(const Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs,
                                int64_t minQuestions = 2) {
  CallOptions plain;
  plain.measureCppPeak = true;
  CallResult r = plugin.call(nlhs, inputs, plain);
  ASSERT_FALSE(r.failed) << r.id << ": " << r.message;
  const int64_t questions = r.interruptQuestions;
  ASSERT_GE(questions, minQuestions) << plugin.name() << " asks too rarely for this input";
  for (int64_t at : {int64_t(1), (questions + 1) / 2, questions}) {
    CallOptions options;
    options.measureCppPeak = true;
    options.interruptAt = at;
    CallResult i = plugin.call(nlhs, inputs, options);
    SCOPED_TRACE(plugin.name() + " interrupted at question " + std::to_string(at) + " of " +
                 std::to_string(questions));
    EXPECT_TRUE(i.failed);
    EXPECT_EQ(i.id, plugin.name() + ":interrupted");
    EXPECT_EQ(i.message, "the call was interrupted");
    EXPECT_EQ(i.interruptQuestions, at);
    EXPECT_FALSE(i.escaped) << i.escapedWhat;
    EXPECT_FALSE(i.wroteBeyondSlots);
    EXPECT_FALSE(i.inputsChanged);
    EXPECT_EQ(i.cppBlocksLeft, 0u);
  }
}

// The call succeeds and the working set the plug-in checked for admission is
// at least the peak of what it held (C++ blocks counted where this host can).
inline void expectWorkingSetCoversPeak(const Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs) {
  CallOptions options;
  options.measureCppPeak = true;
  CallResult r = plugin.call(nlhs, inputs, options);
  ASSERT_FALSE(r.failed) << r.id << ": " << r.message;
  EXPECT_GT(r.workingSet, 0u) << plugin.name() << " checked no working set";
  EXPECT_GE(r.workingSet, r.peakBytes) << plugin.name() << (countsCppAllocations() ? "" : " (host blocks only)");
}

// Under a cap far below what the call needs, it ends with
// "<gateway>:outOfMemory" before holding more than `maxHeld` bytes, and the
// message states both sizes.
inline void expectRefusedUnderCap(const Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs,
                                  uint64_t cap, size_t maxHeld) {
  CallOptions options;
  options.measureCppPeak = true;
  options.memoryCap = cap;
  CallResult r = plugin.call(nlhs, inputs, options);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.id, plugin.name() + ":outOfMemory") << r.message;
  EXPECT_NE(r.message.find("of working memory but"), std::string::npos) << r.message;
  EXPECT_LE(r.peakBytes, maxHeld);
}

}  // namespace mexhost

#endif

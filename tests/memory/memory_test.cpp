// The working set each plug-in admits before it allocates, held against what
// its call really takes, and the refusals that must come before the memory
// is touched.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace mexhost;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // shadow memory and quarantine make resident sizes meaningless
#else
constexpr bool kSanitized = false;
#endif

std::string run(const std::string &command) {
  std::string out;
  if (std::FILE *p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

struct Probe {
  unsigned long long admitted = 0;
  long long measured = -1;
  double over = 0;
  std::string outcome, message, raw;
};

// One case of memory_probe, in a process of its own (under the test host's
// memory cap `cap` when not 0).
Probe probe(const std::string &name, unsigned long long cap = 0) {
  Probe p;
  p.raw = run(std::string(MEMORY_PROBE) + " " + name + (cap ? " " + std::to_string(cap) : "") + " 2>&1");
  std::istringstream in(p.raw);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 8, "message=") == 0) {
      p.message = line.substr(8);
      continue;
    }
    char outcome[256] = "";
    if (std::sscanf(line.c_str(), "admitted=%llu measured=%lld outcome=%255s over=%lf", &p.admitted, &p.measured,
                    outcome, &p.over) >= 3)
      p.outcome = outcome;
  }
  return p;
}

constexpr long long kMB = 1 << 20;

// Every case: the call succeeds; what it admitted covers the peak it reached
// (up to 4 MB of the allocator's and host's own), and is no more than twice
// the peak plus 16 MB (the case's own factor where its estimate is a bound the
// shape cannot reach), so an estimate that counts a table twice or a size that
// does not exist shows too.
TEST(AdmittedWorkingSet, MatchesTheMeasuredPeakOnLopsidedShapes) {
  if (kSanitized) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
  std::istringstream names(run(std::string(MEMORY_PROBE) + " --list"));
  std::string name;
  int cases = 0;
  while (std::getline(names, name)) {
    if (name.empty()) continue;
    ++cases;
    Probe p = probe(name);
    SCOPED_TRACE(name + ": " + p.raw);
    ASSERT_EQ(p.outcome, "ok");
    ASSERT_GT(p.measured, 0);
    const long long admitted = static_cast<long long>(p.admitted);
    std::printf("memory     %-34s admitted %8.1f MB, measured peak %8.1f MB\n", name.c_str(),
                static_cast<double>(admitted) / kMB, static_cast<double>(p.measured) / kMB);
    EXPECT_GE(admitted + 4 * kMB, p.measured) << "the call took more than it admitted";
    EXPECT_LE(static_cast<double>(admitted), p.over * static_cast<double>(p.measured + 16 * kMB))
        << "the estimate is far above what the call took";
  }
  EXPECT_GE(cases, 10);
}

// Every case again, under a cap of half what it admitted: the call ends with
// "<Gateway>:outOfMemory", the message stating both sizes, and its peak stays
// below the cap, so the refusal comes before the memory is touched.
TEST(AdmittedWorkingSet, EveryCaseIsRefusedUnderHalfItsWorkingSet) {
  if (kSanitized) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
  std::istringstream names(run(std::string(MEMORY_PROBE) + " --list"));
  std::string name;
  while (std::getline(names, name)) {
    if (name.empty()) continue;
    const Probe full = probe(name);
    ASSERT_EQ(full.outcome, "ok") << name << ": " << full.raw;
    const unsigned long long cap = full.admitted / 2;
    Probe p = probe(name, cap);
    SCOPED_TRACE(name + " under " + std::to_string(cap) + " bytes: " + p.raw);
    const std::string suffix = ":outOfMemory";
    EXPECT_TRUE(p.outcome.size() > suffix.size() &&
                p.outcome.compare(p.outcome.size() - suffix.size(), suffix.size(), suffix) == 0);
    EXPECT_NE(p.message.find(" of working memory but "), std::string::npos);
    EXPECT_LT(p.measured, static_cast<long long>(cap));
  }
}

// hungarianAssign(zeros(1, 2e7)) and its transpose: the exact-order solver's
// copy and records would take over 6 GB.  Under a cap of 256 MB the call is
// refused before the copy is made, holding nothing.
TEST(AdmittedWorkingSet, HungarianAssignRefusesALongLineBeforeItsCopy) {
  Plugin plugin("hungarianAssign");
  for (const auto &shape : {std::make_pair(size_t(1), size_t(20000000)), std::make_pair(size_t(20000000), size_t(1))}) {
    Array costs = doubleMatrix(shape.first, shape.second);
    CallOptions options;
    options.checkInputs = false;
    options.measureCppPeak = true;
    options.memoryCap = 256u << 20;
    CallResult r = plugin.call(2, {costs.get()}, options);
    SCOPED_TRACE(std::to_string(shape.first) + " x " + std::to_string(shape.second));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "hungarianAssign:outOfMemory");
    EXPECT_EQ(r.message.find("the assignment of these costs needs "), 0u) << r.message;
    EXPECT_NE(r.message.find(" of working memory but "), std::string::npos) << r.message;
    EXPECT_GT(r.workingSet, 20000000ull * 8 + (shape.second > 1 ? 20000000ull * 300 : 20000000ull * 80));
    EXPECT_LT(r.peakBytes, size_t(1) << 20);
  }
}

// point_match_engine on 400 + 400 points reaches 16 GB without a cap, its
// affinities' entries known only as they are stored.  Under a 1 GB cap the
// first affinity that outgrows it is refused while it is built.
TEST(AdmittedWorkingSet, PointMatchEngineRefusesAnAffinityAsItGrows) {
  if (kSanitized) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
  const long long cap = 1024 * kMB;
  Probe p = probe("point_match_engine_400_400", cap);
  SCOPED_TRACE(p.raw);
  EXPECT_EQ(p.outcome, "point_match_engine:outOfMemory");
  EXPECT_EQ(p.message.find("the affinity needs "), 0u);
  EXPECT_NE(p.message.find(" of working memory but "), std::string::npos);
  EXPECT_GT(p.measured, 0);
  EXPECT_LT(p.measured, cap);
}

// 300 x 300 points with a width that scores every pair: about 4e9 pairs,
// more than any list may hold.  The pairs are counted before the list is
// filled, so the call is refused having touched little more than its tables.
TEST(AdmittedWorkingSet, StretchPairListRefusesBeforeFillingTheList) {
  if (kSanitized) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
  Probe p = probe("StretchPairList_every_pair_scores");
  SCOPED_TRACE(p.raw);
  EXPECT_TRUE(p.outcome == "StretchPairList:outOfMemory" || p.outcome == "StretchPairList:tooManyPairs");
  EXPECT_GT(p.measured, 0);
  EXPECT_LT(p.measured, 64 * kMB);
}

// A 1 x 1 matrix with tolerance 0 runs to the cap, one history entry per
// iteration: the history grows under the admission, so a cap it cannot fit
// ends with sinkhorn_balance:outOfMemory within the memory allowed.
TEST(AdmittedWorkingSet, SinkhornHistoryGrowsUnderTheAdmission) {
  Plugin plugin("sinkhorn_balance");
  Array A = doubleMatrix(1, 1, {2});
  Array tol = doubleScalar(0);
  struct Row {
    double cap;
    uint64_t memoryCap;
  } rows[] = {{134217728.0, 64u << 20}, {2147483647.0, 256u << 20}};
  for (const Row &row : rows) {
    Array cap = doubleScalar(row.cap);
    CallOptions options;
    options.measureCppPeak = true;
    options.memoryCap = row.memoryCap;
    CallResult r = plugin.call(2, {A.get(), tol.get(), cap.get()}, options);
    SCOPED_TRACE("maxIter " + std::to_string(row.cap));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "sinkhorn_balance:outOfMemory");
    EXPECT_EQ(r.message.find("the iteration history needs "), 0u) << r.message;
    EXPECT_NE(r.message.find(" of working memory but "), std::string::npos) << r.message;
    EXPECT_LE(r.peakBytes, row.memoryCap);
  }
  // Under a cap it fits, the same long run succeeds, its history as long as the cap.
  Array cap = doubleScalar(1 << 20);
  CallOptions options;
  options.memoryCap = 64u << 20;
  CallResult r = plugin.call(2, {A.get(), tol.get(), cap.get()}, options);
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(mxGetNumberOfElements(r.outputs[1].get()), size_t(1) << 20);
}

}  // namespace

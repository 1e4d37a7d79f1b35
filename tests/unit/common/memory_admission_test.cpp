/*
 * Checks how working-set sizes add up and read as text, what a budget reports under a cap or an
 * address-space limit, and when a growing list is refused. The address-space limit is set in a
 * forked child, since it holds for a whole process.
 */
#include "common/memory_admission.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(MemoryAdmission, SumsSaturateAndSizesReadPlainly) {
  WorkingSet w;
  // 2^62 items of 8 bytes are 2^65 bytes, more than 64 bits hold; the later 5 must not move the
  // saturated sum.
  w.add(3, 8).add(uint64_t(1) << 62, 8).add(5);
  EXPECT_EQ(w.bytes(), memory_admission::kUnknown);
  char text[128];
  struct Case {
    uint64_t bytes;
    const char *shown;
  };
  for (const Case &c : {Case{512, "512 bytes"}, Case{2500, "2.5 kB"}, Case{12000000, "12.0 MB"},
                        Case{1520000000, "1.52 GB"}}) {
    memory_admission::formatBytes(c.bytes, text, sizeof text);
    EXPECT_STREQ(text, c.shown);
  }
  memory_admission::describeShortage("the list", 3000000000ull, 2000000, text, sizeof text);
  EXPECT_STREQ(text, "the list needs 3.00 GB of working memory but 2.0 MB are available");
}

TEST(MemoryAdmission, AvailableMemoryHonoursACapAndTheAddressSpaceLimit) {
  const uint64_t system = MemoryBudget().available();
  ASSERT_GT(system, 0u);
  EXPECT_EQ(MemoryBudget(1000).available(), 1000u);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for an address-space limit";
#else
  // A child process with 200 MB of address space beyond what it uses.
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fd[0]);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = memory_admission::addressSpaceUsed() + (uint64_t(200) << 20);
    uint64_t seen = setrlimit(RLIMIT_AS, &limit) == 0 ? MemoryBudget().available() : 0;
    ssize_t written = write(fd[1], &seen, sizeof seen);
    // _exit skips the exit handlers and stream buffers that the child inherited from the test
    // process.
    _exit(written == sizeof seen ? 0 : 1);
  }
  // With this end open, the read below would wait forever if the child died before writing.
  close(fd[1]);
  uint64_t seen = 0;
  ASSERT_EQ(read(fd[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_LE(seen, uint64_t(200) << 20);
  // The lower bound also catches the 0 sent when setrlimit fails.
  EXPECT_GT(seen, uint64_t(150) << 20);
#endif
}

TEST(MemoryAdmission, GrowingListsAskAgainOnlyNearTheLimit) {
  // Under a 100 MB cap a list that will cost twice what it holds is refused
  // once what it still needs exceeds what is left.
  GrowthAdmission growth{MemoryBudget(uint64_t(100) << 20)};
  uint64_t held = 0;
  const uint64_t step = uint64_t(1) << 20;
  while (growth.admits(held, 2 * (held + step))) held += step;
  // The final size is put at twice the current one, so it meets the 100 MB cap at about 50 MB
  // held.
  EXPECT_GE(held, uint64_t(40) << 20);
  EXPECT_LE(held, uint64_t(60) << 20);
  EXPECT_GT(growth.needed(), growth.available() - held);
}

}  // namespace

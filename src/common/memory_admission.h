// Memory admission: a call compares its working set with the memory the
// system can give it now, before it allocates, so that an absurd size ends
// with an error instead of an allocation that the system grants lazily and
// then kills the whole process for touching.
//
// Contract:
//  - The working set of a call is what it holds at its peak: its scratch,
//    the lists it grows and the outputs it creates (inputs are not counted,
//    they exist already).  Callers add it up with WorkingSet, whose sums
//    saturate at UINT64_MAX instead of wrapping, from the sizes of the data
//    structures they really allocate.
//  - MemoryBudget::available() is what the system can give now: on Linux the
//    kernel's MemAvailable, lowered to the room left under the process's
//    address-space limit (RLIMIT_AS) when one is set; on Windows the smaller
//    of the available physical memory and the free virtual address space;
//    elsewhere the physical memory.  A budget may carry a cap on top (the
//    test host sets one).  When nothing can be learnt the answer is
//    UINT64_MAX and every request is admitted: the allocator decides.
//  - A list that grows during the call checks as it grows with
//    GrowthAdmission: it asks the system again each time the list has used
//    half the room left at the last question (at least 1 MB), so the
//    questions cost nothing next to the filling until the limit is near.
//  - The queries read /proc and call getrlimit: host-free, usable by kernels
//    and gateways alike, thread-safe, no state kept.
//  - describeShortage() writes the one message every refusal uses:
//    "<what> needs <N> of working memory but <M> are available".
#ifndef COMMON_MEMORY_ADMISSION_H
#define COMMON_MEMORY_ADMISSION_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace memory_admission {

constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

// count * size, or UINT64_MAX when that does not fit.
inline uint64_t bytesOf(uint64_t count, uint64_t size) {
  if (size != 0 && count > kUnknown / size) return kUnknown;
  return count * size;
}
inline uint64_t sumOf(uint64_t a, uint64_t b) { return a > kUnknown - b ? kUnknown : a + b; }

#if defined(__linux__)
// The value in kB of the /proc/meminfo line `key`, in bytes, or kUnknown.
inline uint64_t meminfoBytes(const char *key) {
  std::FILE *f = std::fopen("/proc/meminfo", "r");
  if (!f) return kUnknown;
  char line[256];
  uint64_t value = kUnknown;
  const size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':' &&
        std::sscanf(line + keyLength + 1, "%llu", &kb) == 1) {
      value = bytesOf(kb, 1024);
      break;
    }
  }
  std::fclose(f);
  return value;
}

// Address space the process uses now (VmSize), or kUnknown.
inline uint64_t addressSpaceUsed() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (!f) return kUnknown;
  unsigned long long pages = 0;
  const bool ok = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  long pageSize = sysconf(_SC_PAGESIZE);
  return ok && pageSize > 0 ? bytesOf(pages, static_cast<uint64_t>(pageSize)) : kUnknown;
}
#endif

// What the system can give this process now (see the contract above).
inline uint64_t systemAvailable() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return kUnknown;
  uint64_t phys = status.ullAvailPhys, virt = status.ullAvailVirtual;
  return phys < virt ? phys : virt;
#else
  uint64_t available = kUnknown;
#if defined(__linux__)
  available = meminfoBytes("MemAvailable");
#endif
  if (available == kUnknown) {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) available = bytesOf(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageSize));
  }
#if defined(__linux__)
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const uint64_t used = addressSpaceUsed();
    if (used != kUnknown) {
      const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
      const uint64_t room = cap > used ? cap - used : 0;
      if (room < available) available = room;
    }
  }
#endif
  return available;
#endif
}

// Writes "1.52 GB", "12.0 MB", "512 bytes" (decimal units) into out.
inline void formatBytes(uint64_t bytes, char *out, size_t size) {
  if (bytes == kUnknown)
    std::snprintf(out, size, "more than 18 EB");
  else if (bytes >= 1000000000ull)
    std::snprintf(out, size, "%.2f GB", static_cast<double>(bytes) / 1e9);
  else if (bytes >= 1000000ull)
    std::snprintf(out, size, "%.1f MB", static_cast<double>(bytes) / 1e6);
  else if (bytes >= 1000ull)
    std::snprintf(out, size, "%.1f kB", static_cast<double>(bytes) / 1e3);
  else
    std::snprintf(out, size, "%llu bytes", static_cast<unsigned long long>(bytes));
}

// "<what> needs <needed> of working memory but <available> are available".
inline void describeShortage(const char *what, uint64_t needed, uint64_t available, char *out, size_t size) {
  char n[32], a[32];
  formatBytes(needed, n, sizeof n);
  formatBytes(available, a, sizeof a);
  std::snprintf(out, size, "%s needs %s of working memory but %s %s available", what, n, a,
                available == 1 ? "is" : "are");
}

}  // namespace memory_admission

// A running sum of the bytes a call will hold at its peak.
class WorkingSet {
 public:
  WorkingSet &add(uint64_t count, uint64_t size) {
    bytes_ = memory_admission::sumOf(bytes_, memory_admission::bytesOf(count, size));
    return *this;
  }
  WorkingSet &add(uint64_t bytes) {
    bytes_ = memory_admission::sumOf(bytes_, bytes);
    return *this;
  }
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t bytes_ = 0;
};

// The memory a call may take: the system's available memory, under an
// optional cap.
class MemoryBudget {
 public:
  MemoryBudget() = default;
  explicit MemoryBudget(uint64_t cap) : cap_(cap) {}

  uint64_t available() const {
    const uint64_t system = memory_admission::systemAvailable();
    return system < cap_ ? system : cap_;
  }
  bool admits(uint64_t bytes) const { return bytes <= available(); }
  uint64_t cap() const { return cap_; }

 private:
  uint64_t cap_ = memory_admission::kUnknown;
};

// Admission for a list that grows while the call runs.  Before each growth
// the caller asks admits(held, needed): `held` is what the call has already
// allocated and filled (the system's available memory no longer includes it),
// `needed` what the call will hold at its peak if the list grows no further
// than this step (the list, its scratch and the outputs it will fill).  It is
// admitted while needed <= held + the system's available memory, and within
// the budget's cap.  The system is asked again only once `needed` has passed
// half of the room left at the last question, so the questions stay rare
// until the limit is near.
class GrowthAdmission {
 public:
  explicit GrowthAdmission(const MemoryBudget &budget) : budget_(budget) {}

  bool admits(uint64_t held, uint64_t needed) {
    if (needed < nextQuestion_) return true;
    // The system's memory left comes on top of what the call holds; the cap
    // bounds the call's whole working set.
    available_ = memory_admission::sumOf(held, memory_admission::systemAvailable());
    if (budget_.cap() < available_) available_ = budget_.cap();
    needed_ = needed;
    if (needed > available_) return false;
    uint64_t step = (available_ - needed) / 2;
    if (step < (uint64_t(1) << 20)) step = uint64_t(1) << 20;
    nextQuestion_ = memory_admission::sumOf(needed, step);
    return true;
  }

  // At the last question: the bytes needed and the bytes the call could have
  // had (what it held plus what the system had available).
  uint64_t needed() const { return needed_; }
  uint64_t available() const { return available_; }

 private:
  MemoryBudget budget_;
  uint64_t nextQuestion_ = 0;
  uint64_t needed_ = 0;
  uint64_t available_ = 0;
};

#endif

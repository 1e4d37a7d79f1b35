// Zeroed memory for large buffers, on 2 MB pages where the system gives them.
//
// A fresh buffer of many megabytes that is written once costs one page fault
// per 4 KB page on first touch, and as much again to unmap; on threads the
// faults contend for the process's memory map.  On Linux a buffer of 2 MB or
// more is mapped directly, aligned to 2 MB and asked to be backed by huge
// pages (a hint: it works without), so that it takes one fault per 2 MB.
// Smaller buffers and other systems use calloc, whose untouched pages cost
// nothing until written.
#ifndef COMMON_LARGE_PAGES_H
#define COMMON_LARGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

constexpr size_t kLargePage = size_t(1) << 21;

// `bytes` zeroed bytes, freed by releaseLarge(p, bytes); nullptr when the
// memory cannot be had.
inline void *mapLarge(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargePage) {
    if (bytes > std::numeric_limits<size_t>::max() - kLargePage) return nullptr;
    const size_t span = bytes + kLargePage;
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Keep the 2 MB-aligned part; the rest goes back at once.
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t(kLargePage) - 1);
    const size_t head = aligned - start;
    if (head) munmap(p, head);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const uintptr_t page = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
    const uintptr_t end = (aligned + bytes + page - 1) & ~(page - 1);
    if (end < start + span) munmap(reinterpret_cast<void *>(end), start + span - end);
    madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
  }
#endif
  return std::calloc(bytes ? bytes : 1, 1);
}

inline void releaseLarge(void *p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargePage) {
    munmap(p, bytes);
    return;
  }
#endif
  (void)bytes;
  std::free(p);
}

// An array of `count` zeroed T (trivial types) from mapLarge, released when
// destroyed; empty when the memory cannot be had.
template <class T>
class LargeArray {
 public:
  LargeArray() = default;
  explicit LargeArray(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return;
    bytes_ = count * sizeof(T);
    data_ = static_cast<T *>(mapLarge(bytes_));
  }
  ~LargeArray() {
    if (data_) releaseLarge(data_, bytes_);
  }
  LargeArray(const LargeArray &) = delete;
  LargeArray &operator=(const LargeArray &) = delete;
  LargeArray(LargeArray &&o) noexcept : data_(o.data_), bytes_(o.bytes_) { o.data_ = nullptr; }
  LargeArray &operator=(LargeArray &&o) noexcept {
    if (this != &o) {
      if (data_) releaseLarge(data_, bytes_);
      data_ = o.data_;
      bytes_ = o.bytes_;
      o.data_ = nullptr;
    }
    return *this;
  }
  explicit operator bool() const { return data_ != nullptr; }
  T *get() const { return data_; }
  T &operator[](size_t k) const { return data_[k]; }

 private:
  T *data_ = nullptr;
  size_t bytes_ = 0;
};

#endif

// Global operator new on malloc, so that a request the allocator refuses
// throws std::bad_alloc as it does in a release build inside Octave.  (The
// sanitizer's own operator new ends the process instead, which would hide the
// gateways' out-of-memory paths.)  Large requests are refused through
// ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=...
// Linked into every fuzzing executable.
#include <cstdlib>
#include <new>

void *operator new(size_t n) {
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

// Size checks at the boundary between a host and the kernels, shared by both
// faces: the kernels count with 32-bit signed integers, so every count that
// arrives from a host (rows, columns, elements, entries) and every product of
// counts is held against INT32_MAX before a kernel sees it.
//
// API (stable):
//   fitsInt32(v)                 0 <= v <= INT32_MAX, for any integer type
//   productFitsInt32(a, b)       a and b fit, and so does a * b
//   productFitsInt32(a, b, out)  the same, and on success out = a * b
#ifndef COMMON_SIZE_CHECKS_H
#define COMMON_SIZE_CHECKS_H

#include <cstdint>
#include <limits>
#include <type_traits>

constexpr int64_t kMaxInt32Size = std::numeric_limits<int32_t>::max();

// True when the integer v is a 32-bit signed size: 0 <= v <= INT32_MAX.  A
// negative v of a signed type never fits; an unsigned v is compared as it is.
template <class T>
constexpr bool fitsInt32(T v) {
  static_assert(std::is_integral_v<T>, "fitsInt32 takes an integer");
  if constexpr (std::is_signed_v<T>)
    return v >= 0 && static_cast<int64_t>(v) <= kMaxInt32Size;
  else
    return static_cast<uint64_t>(v) <= static_cast<uint64_t>(kMaxInt32Size);
}

// True when a, b and a * b are 32-bit signed sizes (the product is never
// formed when it could overflow).
template <class A, class B>
constexpr bool productFitsInt32(A a, B b) {
  if (!fitsInt32(a) || !fitsInt32(b)) return false;
  const int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
  return x == 0 || y <= kMaxInt32Size / x;
}

// The same; when it answers true, out holds a * b.
template <class A, class B>
constexpr bool productFitsInt32(A a, B b, int32_t &out) {
  if (!productFitsInt32(a, b)) return false;
  out = static_cast<int32_t>(static_cast<int64_t>(a) * static_cast<int64_t>(b));
  return true;
}

#endif

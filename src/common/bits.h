// Bit scans that compile on every host's compiler.
#ifndef COMMON_BITS_H
#define COMMON_BITS_H

#include <cstdint>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// Index of the lowest set bit of a non-zero word.
inline int lowestSetBit(uint64_t bits) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward64(&index, bits);
  return static_cast<int>(index);
#else
  return __builtin_ctzll(bits);
#endif
}

#endif

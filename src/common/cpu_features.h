// What the processor can run, asked once, for kernels that carry a form
// compiled for a wider instruction set beside their baseline one.
#ifndef COMMON_CPU_FEATURES_H
#define COMMON_CPU_FEATURES_H

// True when the processor runs AVX2 instructions; the question is asked on
// GCC and Clang for x86, and elsewhere the answer is false.
inline bool cpuHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  static const bool have = [] {
    __builtin_cpu_init();  // the processor's features may not be read yet in a freshly loaded library
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
#else
  return false;
#endif
}

#endif

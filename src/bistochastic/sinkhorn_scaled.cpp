#include "bistochastic/sinkhorn_scaled.h"

#include "common/cpu_features.h"
#include "common/thread_team.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SCALED_SSE2 1
#endif

namespace {

// Nonzero (and NaN) sums become their reciprocal, a zero sum stays zero.
inline double invertFactor(double sum) { return sum != 0.0 ? 1.0 / sum : sum; }

// A sum whose factor keeps the vectors meaningful: zero (the line stays
// zero) or a finite positive number with a finite reciprocal.
inline bool usableSum(double s) {
  const double top = std::numeric_limits<double>::max();
  return s == 0.0 || (s > 0.0 && s <= top && 1.0 / s <= top);
}

// True when some element of the line is negative or NaN.
bool hasNegativeOrNaN(const double *x, size_t K) {
  size_t k = 0;
#ifdef SCALED_SSE2
  const __m128d zero = _mm_setzero_pd();
  __m128d bad = zero;
  for (; k + 2 <= K; k += 2) bad = _mm_or_pd(bad, _mm_cmpnge_pd(_mm_loadu_pd(x + k), zero));
  if (_mm_movemask_pd(bad) != 0) return true;
#endif
  for (; k < K; ++k)
    if (!(x[k] >= 0.0)) return true;
  return false;
}

// Sum of x[k] * g[k] in the order of sinkhornBalanceScaled's contract.
double lineDot(const double *x, const double *g, size_t K) {
  size_t k = 0;
  double total;
#ifdef SCALED_SSE2
  __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
  for (; k + 4 <= K; k += 4) {
    s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(x + k), _mm_loadu_pd(g + k)));
    s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(x + k + 2), _mm_loadu_pd(g + k + 2)));
  }
  const __m128d s = _mm_add_pd(s0, s1);  // (p0 + p2, p1 + p3)
  total = _mm_cvtsd_f64(s) + _mm_cvtsd_f64(_mm_unpackhi_pd(s, s));
#else
  double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
  for (; k + 4 <= K; k += 4) {
    p0 = p0 + x[k] * g[k];
    p1 = p1 + x[k + 1] * g[k + 1];
    p2 = p2 + x[k + 2] * g[k + 2];
    p3 = p3 + x[k + 3] * g[k + 3];
  }
  total = (p0 + p2) + (p1 + p3);
#endif
  for (; k < K; ++k) total = total + x[k] * g[k];
  return total;
}

// The elements k .. K-1 of a line's second sweep (below) one at a time,
// after its four-wide loop, added to `total`.
template <bool Acc, bool First, bool Change>
inline double sweepRest(const double *x, size_t k, size_t K, double *acc, double f, const double *g1,
                        const double *g0, double f1, double f0, double total) {
  for (; k < K; ++k) {
    if (Acc) acc[k] = First ? x[k] * f : acc[k] + x[k] * f;
    if (Change) {
      const double d = x[k] * (f1 * g1[k] - f0 * g0[k]);
      total = total + d * d;
    }
  }
  return total;
}

// One line's second sweep: acc[k] = x[k] * f (First) or acc[k] + x[k] * f
// when Acc; returns the line's sum of (x[k] * (f1 * g1[k] - f0 * g0[k]))^2
// when Change (else 0), in the order of the contract.
template <bool Acc, bool First, bool Change>
double lineSweep(const double *x, size_t K, double *acc, double f, const double *g1, const double *g0, double f1,
                 double f0) {
  size_t k = 0;
  double total = 0.0;
#ifdef SCALED_SSE2
  const __m128d ff = _mm_set1_pd(f), ff1 = _mm_set1_pd(f1), ff0 = _mm_set1_pd(f0);
  __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
  for (; k + 4 <= K; k += 4) {
    const __m128d x0 = _mm_loadu_pd(x + k), x1 = _mm_loadu_pd(x + k + 2);
    if (Acc) {
      const __m128d p0 = _mm_mul_pd(x0, ff), p1 = _mm_mul_pd(x1, ff);
      if (First) {
        _mm_storeu_pd(acc + k, p0);
        _mm_storeu_pd(acc + k + 2, p1);
      } else {
        _mm_storeu_pd(acc + k, _mm_add_pd(_mm_loadu_pd(acc + k), p0));
        _mm_storeu_pd(acc + k + 2, _mm_add_pd(_mm_loadu_pd(acc + k + 2), p1));
      }
    }
    if (Change) {
      const __m128d d0 = _mm_mul_pd(
          x0, _mm_sub_pd(_mm_mul_pd(ff1, _mm_loadu_pd(g1 + k)), _mm_mul_pd(ff0, _mm_loadu_pd(g0 + k))));
      const __m128d d1 = _mm_mul_pd(
          x1, _mm_sub_pd(_mm_mul_pd(ff1, _mm_loadu_pd(g1 + k + 2)), _mm_mul_pd(ff0, _mm_loadu_pd(g0 + k + 2))));
      s0 = _mm_add_pd(s0, _mm_mul_pd(d0, d0));
      s1 = _mm_add_pd(s1, _mm_mul_pd(d1, d1));
    }
  }
  if (Change) {
    const __m128d s = _mm_add_pd(s0, s1);
    total = _mm_cvtsd_f64(s) + _mm_cvtsd_f64(_mm_unpackhi_pd(s, s));
  }
#else
  double p[4] = {0.0, 0.0, 0.0, 0.0};
  for (; k + 4 <= K; k += 4) {
    for (size_t r = 0; r < 4; ++r) {
      if (Acc) acc[k + r] = First ? x[k + r] * f : acc[k + r] + x[k + r] * f;
      if (Change) {
        const double d = x[k + r] * (f1 * g1[k + r] - f0 * g0[k + r]);
        p[r] = p[r] + d * d;
      }
    }
  }
  if (Change) total = (p[0] + p[2]) + (p[1] + p[3]);
#endif
  return sweepRest<Acc, First, Change>(x, k, K, acc, f, g1, g0, f1, f0, total);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SCALED_AVX2 1
#include <immintrin.h>

// The same sums on processors with AVX2: the four partial sums are the four
// lanes of one register, each added in the same order as above, and no
// multiply-add is fused, so the bits are those of lineDot and lineSweep.
__attribute__((target("avx2"))) double lineDotWide(const double *x, const double *g, size_t K) {
  size_t k = 0;
  __m256d s = _mm256_setzero_pd();
  for (; k + 4 <= K; k += 4) s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_loadu_pd(x + k), _mm256_loadu_pd(g + k)));
  const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));  // (p0 + p2, p1 + p3)
  double total = _mm_cvtsd_f64(h) + _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
  for (; k < K; ++k) total = total + x[k] * g[k];
  return total;
}

template <bool Acc, bool First, bool Change>
__attribute__((target("avx2"))) double lineSweepWide(const double *x, size_t K, double *acc, double f,
                                                     const double *g1, const double *g0, double f1, double f0) {
  size_t k = 0;
  double total = 0.0;
  const __m256d ff = _mm256_set1_pd(f), ff1 = _mm256_set1_pd(f1), ff0 = _mm256_set1_pd(f0);
  __m256d s = _mm256_setzero_pd();
  for (; k + 4 <= K; k += 4) {
    const __m256d xx = _mm256_loadu_pd(x + k);
    if (Acc) {
      const __m256d p = _mm256_mul_pd(xx, ff);
      _mm256_storeu_pd(acc + k, First ? p : _mm256_add_pd(_mm256_loadu_pd(acc + k), p));
    }
    if (Change) {
      const __m256d d = _mm256_mul_pd(
          xx, _mm256_sub_pd(_mm256_mul_pd(ff1, _mm256_loadu_pd(g1 + k)), _mm256_mul_pd(ff0, _mm256_loadu_pd(g0 + k))));
      s = _mm256_add_pd(s, _mm256_mul_pd(d, d));
    }
  }
  if (Change) {
    const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
    total = _mm_cvtsd_f64(h) + _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
  }
  return sweepRest<Acc, First, Change>(x, k, K, acc, f, g1, g0, f1, f0, total);
}

std::atomic<bool> baselineOnly{false};

bool haveWide() {
  return cpuHasAvx2() && !baselineOnly.load(std::memory_order_relaxed);
}
#endif

using SweepFn = double (*)(const double *, size_t, double *, double, const double *, const double *, double, double);

SweepFn sweepFor(bool acc, bool first, bool change) {
#ifdef SCALED_AVX2
  if (haveWide()) {
    if (acc) {
      if (first) return change ? &lineSweepWide<true, true, true> : &lineSweepWide<true, true, false>;
      return change ? &lineSweepWide<true, false, true> : &lineSweepWide<true, false, false>;
    }
    return change ? &lineSweepWide<false, false, true> : &lineSweepWide<false, false, false>;
  }
#endif
  if (acc) {
    if (first) return change ? &lineSweep<true, true, true> : &lineSweep<true, true, false>;
    return change ? &lineSweep<true, false, true> : &lineSweep<true, false, false>;
  }
  return change ? &lineSweep<false, false, true> : &lineSweep<false, false, false>;
}

using DotFn = double (*)(const double *, const double *, size_t);

DotFn dotFor() {
#ifdef SCALED_AVX2
  if (haveWide()) return &lineDotWide;
#endif
  return &lineDot;
}

// What one sweep over the lines does.
struct Sweep {
  bool check = false;            // refuse negative and NaN elements
  const double *dotWith = nullptr;  // line factors: inv(line . dotWith), written to fOut; nullptr: factor 1
  double *fOut = nullptr;
  bool accumulate = false;       // the blocks' sums of line * factor, for the next cross vector
  const double *g1 = nullptr, *g0 = nullptr;  // the change, when g1 is set: cross vectors now and before
  const double *f1 = nullptr, *f0 = nullptr;  // and line factors now and before
};

// Waits until `counter` reaches `target`: spins briefly, then yields (the
// machine may be busier than the thread count: a long spin would keep a
// descheduled thread from the core it waits for).  With `interrupt` (the
// calling thread), the interrupt is asked while waiting too.
inline void waitFor(const std::atomic<int64_t> &counter, int64_t target, InterruptPoll *interrupt) {
  for (int spin = 0; counter.load(std::memory_order_acquire) < target; ++spin) {
    if (spin < 256) {
#ifdef SCALED_SSE2
      _mm_pause();
#endif
    } else {
      if (interrupt) interrupt->check(256);
      std::this_thread::yield();
    }
  }
}

}  // namespace

bool sinkhornScaledBaselineOnly(bool on) {
#ifdef SCALED_AVX2
  baselineOnly.store(on);
  return cpuHasAvx2();
#else
  (void)on;
  return false;
#endif
}

int32_t sinkhornScaledBlocks(int64_t lines, int64_t length) {
  int64_t b = std::min<int64_t>(60, lines / 8);
  b = std::min<int64_t>(b, lines * length / 32768);
  return static_cast<int32_t>(std::max<int64_t>(1, b));
}

bool sinkhornBalanceScaled(const double *a, int32_t m32, int32_t n32, bool rowMajor, double tol, int32_t cap,
                           int threads, double *out, std::vector<double> &history, InterruptPoll &interrupt) {
  history.clear();
  if (m32 <= 0 || n32 <= 0) return false;
  const size_t m = static_cast<size_t>(m32), n = static_cast<size_t>(n32);
  if (cap <= 0) {
    if (out != a) std::memcpy(out, a, m * n * sizeof(double));
    return true;
  }
  // Lines are the contiguous runs: L lines of K values; f is the line
  // factor vector (v for columns, u for rows), g the cross one.
  const size_t L = rowMajor ? m : n, K = rowMajor ? n : m;
  const size_t B = static_cast<size_t>(sinkhornScaledBlocks(static_cast<int64_t>(L), static_cast<int64_t>(K)));
  const int count = static_cast<int>(std::min<size_t>(B, static_cast<size_t>(std::max(threads, 1))));

  // Three generations of each vector, by iteration number mod 3; generation
  // 0 starts as ones (u_0 = v_0 = 1).
  std::vector<double> fStore(3 * L, 1.0), gStore(3 * K, 1.0), partial(B * K), blockChange(B, 0.0);
  history.reserve(static_cast<size_t>(std::min<int32_t>(cap, 1 << 16)));
  double *F[3] = {fStore.data(), fStore.data() + L, fStore.data() + 2 * L};
  double *G[3] = {gStore.data(), gStore.data() + K, gStore.data() + 2 * K};
  auto lineBegin = [&](size_t b) { return L * b / B; };

  // Sweep number s and what it does.  Columns: sweep 0 sums the rows
  // (u_1); sweep t >= 1 finds v_t, sums for u_{t+1} (unless t is the cap) and
  // measures change t.  Rows: sweep t >= 1 finds u_t and sums for v_t (up to
  // the cap) and measures change t-1 (from t = 2).
  auto sweepOf = [&](int64_t s) {
    Sweep w;
    const size_t now = static_cast<size_t>(s % 3), before = static_cast<size_t>((s + 2) % 3),
                 older = static_cast<size_t>((s + 1) % 3);
    if (!rowMajor) {
      w.check = s == 0;
      w.accumulate = s < cap;
      if (s >= 1) {
        w.dotWith = G[now];
        w.fOut = F[now];
        w.g1 = G[now], w.g0 = G[before], w.f1 = F[now], w.f0 = F[before];
      }
    } else {
      w.check = s == 1;
      if (s <= cap) {
        w.dotWith = G[before];
        w.fOut = F[now];
        w.accumulate = true;
      }
      if (s >= 2) w.g1 = G[before], w.g0 = G[older], w.f1 = F[before], w.f0 = F[older];
    }
    return w;
  };
  // The cross vector a sweep's sums become.
  auto crossOut = [&](int64_t s) { return G[static_cast<size_t>((rowMajor ? s : s + 1) % 3)]; };
  // The iteration whose change sweep s measures (0: none).
  auto measured = [&](int64_t s) { return rowMajor ? s - 1 : s; };

  // The work is a sequence of rounds, one per sweep: B block items (the
  // lines of one block), then the reduce items (row chunks of the cross
  // sums, item 0 also adding the change and deciding the stop; one item when
  // the sweep sums nothing).  Threads take tickets from one counter, in
  // order, and an item starts once every item of the phase before it is
  // done (`done` counts finished items, and phases finish in order), so a
  // thread the system holds back delays the others only while it holds an
  // item.  What is computed does not depend on who computes it.  After the
  // stop the block items of the next round write the result and its reduce
  // tickets end the threads; after a failure every thread ends at its next
  // item.
  constexpr size_t kChunk = 512;
  const int64_t chunks = static_cast<int64_t>((K + kChunk - 1) / kChunk);
  const int64_t firstSweep = rowMajor ? 1 : 0;
  auto reduceItems = [&](int64_t round) { return sweepOf(firstSweep + round).accumulate ? chunks : int64_t(1); };
  std::atomic<int64_t> ticket{0}, done{0};
  std::atomic<bool> failed{false};  // an interrupt, no memory, or a matrix the vectors cannot hold
  std::atomic<bool> refused{false};
  std::atomic<int64_t> writeRound{-1};  // the round whose block items write the result
  int64_t last = 0;                     // the iteration the result belongs to
  std::exception_ptr failure;
  std::atomic<bool> failureTaken{false};
  auto fail = [&](std::exception_ptr e) {
    if (e && !failureTaken.exchange(true)) failure = e;
    failed.store(true, std::memory_order_release);
  };
  auto refuse = [&] {
    refused.store(true, std::memory_order_relaxed);
    failed.store(true, std::memory_order_release);
  };

  const DotFn dot = dotFor();
  auto blockItem = [&](int t, const Sweep &w, size_t b) {
    const bool change = w.g1 != nullptr;
    double *acc = partial.data() + b * K;
    double sum = 0.0;
    for (size_t l = lineBegin(b); l < lineBegin(b + 1); ++l) {
      if (t == 0) interrupt.check(2 * K + 1);
      const double *x = a + l * K;
      if (w.check && hasNegativeOrNaN(x, K)) return refuse();
      double f = 1.0;
      if (w.dotWith) {
        const double d = dot(x, w.dotWith, K);
        if (!usableSum(d)) return refuse();
        f = invertFactor(d);
        w.fOut[l] = f;
      }
      const SweepFn sweep = sweepFor(w.accumulate, l == lineBegin(b), change);
      sum = sum + sweep(x, K, acc, f, w.g1, w.g0, change ? w.f1[l] : 0.0, change ? w.f0[l] : 0.0);
    }
    blockChange[b] = sum;
  };

  auto reduceItem = [&](int64_t round, const Sweep &w, int64_t item) {
    if (w.accumulate) {
      double *g = crossOut(firstSweep + round);
      const size_t k0 = static_cast<size_t>(item) * kChunk, k1 = std::min(K, k0 + kChunk);
      for (size_t k = k0; k < k1; ++k) g[k] = partial[k];
      for (size_t b = 1; b < B; ++b) {
        const double *p = partial.data() + b * K;
        for (size_t k = k0; k < k1; ++k) g[k] = g[k] + p[k];
      }
      for (size_t k = k0; k < k1; ++k) {
        if (!usableSum(g[k])) return refuse();
        g[k] = invertFactor(g[k]);
      }
    }
    if (item == 0 && w.g1 != nullptr) {
      double sum = 0.0;
      for (size_t b = 0; b < B; ++b) sum = sum + blockChange[b];
      const double c = std::sqrt(sum);
      history.push_back(c);  // capacity reserved up to 2^16; beyond, it may throw
      const int64_t iteration = measured(firstSweep + round);
      if (tol > c || iteration >= cap) {
        last = iteration;
        writeRound.store(round + 1, std::memory_order_relaxed);
      }
    }
  };

  auto writeItem = [&](size_t b) {
    // The result: B(i, j) = (a(i, j) * u[i]) * v[j].
    const double *f = F[static_cast<size_t>(last % 3)], *g = G[static_cast<size_t>(last % 3)];
    for (size_t l = lineBegin(b); l < lineBegin(b + 1); ++l) {
      const double *x = a + l * K;
      double *o = out + l * K;
      const double fl = f[l];
      if (rowMajor) {
        for (size_t k = 0; k < K; ++k) o[k] = (x[k] * fl) * g[k];
      } else {
        for (size_t k = 0; k < K; ++k) o[k] = (x[k] * g[k]) * fl;
      }
    }
  };

  auto work = [&](int t) {
    const int64_t blocks = static_cast<int64_t>(B);
    int64_t round = 0, base = 0;  // the round the last ticket fell in, and its first ticket
    // A ticket is counted in `done` once resolved: its item done, or given up
    // after a failure (a waiter that wakes early then sees the failure too).
    // Tickets past the last item are not counted: nothing waits for them.
    InterruptPoll *poll = t == 0 ? &interrupt : nullptr;
    for (;;) {
      const int64_t T = ticket.fetch_add(1, std::memory_order_relaxed);
      bool inBlocks = false;
      try {
        while (T >= base + blocks + reduceItems(round)) {
          // The failure or the stop that came before this round is known
          // once every earlier item is done.
          waitFor(done, base, poll);
          if (failed.load(std::memory_order_acquire)) {
            done.fetch_add(1, std::memory_order_release);
            return;
          }
          if (writeRound.load(std::memory_order_relaxed) == round) return;  // past the last item
          base += blocks + reduceItems(round);
          ++round;
        }
        inBlocks = T < base + blocks;
        waitFor(done, inBlocks ? base : base + blocks, poll);
      } catch (...) {  // an interrupt while waiting
        fail(std::current_exception());
      }
      if (failed.load(std::memory_order_acquire)) {
        done.fetch_add(1, std::memory_order_release);
        return;
      }
      const bool writing = writeRound.load(std::memory_order_relaxed) == round;
      if (writing && !inBlocks) return;  // past the last item
      try {
        if (writing) {
          writeItem(static_cast<size_t>(T - base));
        } else {
          const Sweep w = sweepOf(firstSweep + round);
          if (inBlocks)
            blockItem(t, w, static_cast<size_t>(T - base));
          else
            reduceItem(round, w, T - base - blocks);
        }
      } catch (...) {
        fail(std::current_exception());
      }
      done.fetch_add(1, std::memory_order_release);
    }
  };

  // Threads that cannot start: the call runs on this thread alone (same
  // blocks, same result).
  if (!runTogether(count, work))
    return sinkhornBalanceScaled(a, m32, n32, rowMajor, tol, cap, 1, out, history, interrupt);
  if (failure) std::rethrow_exception(failure);
  return !refused.load();
}

#include "bistochastic/sinkhorn_threaded.h"

#include "bistochastic/sinkhorn.h"
#include "common/thread_team.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SINKHORN_SSE2 1
#endif

namespace {

// Nonzero (and NaN) sums become their reciprocal, a zero sum stays zero.
inline double invertFactor(double sum) { return sum != 0.0 ? 1.0 / sum : sum; }

constexpr double kTwo52 = 4503599627370496.0;
constexpr double kTwo53 = 9007199254740992.0;
// Binades tried per column group: the one the guessed running sum lies in
// and its neighbour on the nearer side.
constexpr int kCandidates = 2;
// Binades whose ulp scale factors 2^(52 - e) and 2^(e - 52) are both normal
// doubles; a running sum outside them is added element by element.
constexpr int kLowestBinade = -960, kHighestBinade = 1000;
// Elements per column group, at least (whole columns).
constexpr size_t kGroupElements = 16384;

// The binade e of a positive normal double: 2^e <= x < 2^(e+1).
inline int binadeOf(double x) {
  int e2 = 0;
  std::frexp(x, &e2);
  return e2 - 1;
}

inline bool usableBinade(double x) {
  if (!(x >= 2.2250738585072014e-308) || !(x <= 1.7976931348623157e308)) return false;
  const int e = binadeOf(x);
  return e >= kLowestBinade && e <= kHighestBinade;
}

// The least even integer >= x, for integer-valued 0 <= x < 2^53.
inline double evenUp(double x) { return x + std::fmod(x, 2.0); }

// A stretch of terms taken in storage order, as its effect on S.  A term
// y = x / ulp that is not tied adds t = round(y); a tied term y = b + 1/2
// makes s + y round to even: S -> evenUp(S + b).  Since evenUp(S) + ... keeps
// S even, once a tie has occurred the rest no longer depends on S:
// the stretch is S -> S + A (tied false) or S -> evenUp(S + A) + B.
struct Steps {
  double A = 0.0, B = 0.0;
  bool tied = false;
};

inline void addTerm(Steps &s, double t, bool tie, double base) {
  if (!tie) {
    if (s.tied)
      s.B = s.B + t;
    else
      s.A = s.A + t;
  } else if (s.tied) {
    s.B = evenUp(s.B + base);
  } else {
    s.A = s.A + base;
    s.tied = true;
  }
}

// `first` followed by `second`.
inline Steps compose(const Steps &first, const Steps &second) {
  Steps r;
  if (!first.tied) {
    r.A = first.A + second.A;
    r.B = second.B;
    r.tied = second.tied;
  } else {
    r.A = first.A;
    r.B = second.tied ? evenUp(first.B + second.A) + second.B : first.B + second.A;
    r.tied = true;
  }
  return r;
}

// A column group's share of the change sum, as computed by its thread.
struct Group {
  double total = 0.0;   // sum of its squared changes in any order (zero test, NaN test)
  double prefix = 0.0;  // the exact change sum before the group, last iteration
  double lastTotal = 0.0;  // `total` of the last iteration
  int count = 0;        // binades tried
  int binade[kCandidates] = {};
  // For binade q, the group's effect on the running sum S counted in ulps
  // (an integer in [2^52, 2^53)): S -> S + A when no term is tied, else
  // S -> evenUp(S + A) + B (see Steps).
  Steps steps[kCandidates];
  bool broken[kCandidates] = {};  // a running value left the exact integer range
};

// Squared changes of the rewrite of column `col` (factors r, c), the serial
// kernel's operations element by element; returns their plain total.
double squaresOf(const double *col, const double *r, size_t m, double c, double *xs) {
  double total = 0.0;
  size_t i = 0;
#ifdef SINKHORN_SSE2
  const __m128d cc = _mm_set1_pd(c);
  __m128d t0 = _mm_setzero_pd(), t1 = _mm_setzero_pd();
  for (; i + 4 <= m; i += 4) {
    const __m128d o0 = _mm_loadu_pd(col + i), o1 = _mm_loadu_pd(col + i + 2);
    const __m128d d0 = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(o0, _mm_loadu_pd(r + i)), cc), o0);
    const __m128d d1 = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(o1, _mm_loadu_pd(r + i + 2)), cc), o1);
    const __m128d x0 = _mm_mul_pd(d0, d0), x1 = _mm_mul_pd(d1, d1);
    _mm_storeu_pd(xs + i, x0);
    _mm_storeu_pd(xs + i + 2, x1);
    t0 = _mm_add_pd(t0, x0);
    t1 = _mm_add_pd(t1, x1);
  }
  double lanes[2];
  _mm_storeu_pd(lanes, _mm_add_pd(t0, t1));
  total = lanes[0] + lanes[1];
#endif
  for (; i < m; ++i) {
    const double old = col[i];
    const double v = (old * r[i]) * c;
    const double d = v - old;
    xs[i] = d * d;
    total = total + xs[i];
  }
  return total;
}

// Values below this keep every sum and evenUp above exact.
constexpr double kExactLimit = 1125899906842624.0;  // 2^50

// Computes, for each binade q, the effect of the len squared changes xs on
// the running sum in ulps of that binade (y = x * 2^(52 - e); round(y) is
// (y + 2^52) - 2^52, exact for 0 <= y < 2^52; larger y give values beyond
// kExactLimit, which fail).  The terms are cut into kSegments stretches in
// order, taken side by side (two vector lanes each, several vectors, so that
// their dependency chains overlap) and composed at the end.
constexpr int kVectors = 3, kSegments = 2 * kVectors;

void rateTerms(const double *xs, size_t len, const double *scale, int count, Group &g) {
  const size_t piece = len / kSegments;
  for (int q = 0; q < count; ++q) {
    Steps part[kSegments];
    size_t i = 0;
#ifdef SINKHORN_SSE2
    {
      const __m128d big = _mm_set1_pd(kTwo52), halfUlp = _mm_set1_pd(0.5), quarter = _mm_set1_pd(0.25);
      const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
      const __m128d sc = _mm_set1_pd(scale[q]);
      __m128d A[kVectors], B[kVectors], T[kVectors];
      for (int v = 0; v < kVectors; ++v) A[v] = B[v] = T[v] = _mm_setzero_pd();
      for (; i < piece; ++i) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 4
#endif
        for (int v = 0; v < kVectors; ++v) {
          const __m128d x = _mm_set_pd(xs[(2 * v + 1) * piece + i], xs[2 * v * piece + i]);
          const __m128d y = _mm_mul_pd(x, sc);
          const __m128d t = _mm_sub_pd(_mm_add_pd(y, big), big);
          const __m128d tie = _mm_cmpeq_pd(_mm_and_pd(_mm_sub_pd(y, t), magnitude), halfUlp);
          const __m128d base = _mm_sub_pd(y, halfUlp);
          // not tied: A += t before the first tie, B += t after it
          const __m128d plainA = _mm_add_pd(A[v], _mm_andnot_pd(T[v], t));
          const __m128d plainB = _mm_add_pd(B[v], _mm_and_pd(T[v], t));
          // tied: the first tie adds its base to A; a later one makes B = evenUp(B + base)
          const __m128d sum = _mm_add_pd(B[v], base);
          const __m128d h = _mm_add_pd(_mm_mul_pd(sum, halfUlp), quarter);
          const __m128d up = _mm_add_pd(_mm_sub_pd(_mm_add_pd(h, big), big), _mm_sub_pd(_mm_add_pd(h, big), big));
          const __m128d tieA = _mm_or_pd(_mm_and_pd(T[v], A[v]), _mm_andnot_pd(T[v], _mm_add_pd(A[v], base)));
          const __m128d tieB = _mm_and_pd(T[v], up);
          A[v] = _mm_or_pd(_mm_and_pd(tie, tieA), _mm_andnot_pd(tie, plainA));
          B[v] = _mm_or_pd(_mm_and_pd(tie, tieB), _mm_andnot_pd(tie, plainB));
          T[v] = _mm_or_pd(T[v], tie);
        }
      }
      for (int v = 0; v < kVectors; ++v) {
        double a[2], b[2], tt[2];
        _mm_storeu_pd(a, A[v]);
        _mm_storeu_pd(b, B[v]);
        _mm_storeu_pd(tt, T[v]);
        for (int l = 0; l < 2; ++l) {
          part[2 * v + l].A = a[l];
          part[2 * v + l].B = b[l];
          part[2 * v + l].tied = std::isnan(tt[l]);  // all ones
        }
      }
    }
#endif
    for (; i < piece; ++i) {
      for (int k = 0; k < kSegments; ++k) {
        const double y = xs[k * piece + i] * scale[q];
        const double t = (y + kTwo52) - kTwo52;
        addTerm(part[k], t, std::fabs(y - t) == 0.5, y - 0.5);
      }
    }
    for (size_t k = kSegments * piece; k < len; ++k) {
      const double y = xs[k] * scale[q];
      const double t = (y + kTwo52) - kTwo52;
      addTerm(part[kSegments - 1], t, std::fabs(y - t) == 0.5, y - 0.5);
    }
    // Every running value only grows, so the final ones bound them all; NaN fails too.
    bool broken = false;
    Steps all = part[0];
    for (int k = 0; k < kSegments; ++k) {
      broken = broken || !(part[k].A < kExactLimit && part[k].B < kExactLimit);
      if (k > 0) all = compose(all, part[k]);
    }
    g.steps[q] = all;
    g.broken[q] = broken || !(all.A < kExactLimit && all.B < kExactLimit);
  }
}

// Factors of columns j0..j1-1: each column's sum of a(i, j) * r[i] in row
// order from 0, inverted.  Four columns at a time, so that four independent
// additions are in flight.
void columnFactors(const double *a, const double *r, size_t m, size_t j0, size_t j1, double *factor) {
  size_t j = j0;
  for (; j + 4 <= j1; j += 4) {
    const double *c0 = a + j * m, *c1 = c0 + m, *c2 = c1 + m, *c3 = c2 + m;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (size_t i = 0; i < m; ++i) {
      const double ri = r[i];
      s0 = s0 + c0[i] * ri;
      s1 = s1 + c1[i] * ri;
      s2 = s2 + c2[i] * ri;
      s3 = s3 + c3[i] * ri;
    }
    factor[j] = invertFactor(s0);
    factor[j + 1] = invertFactor(s1);
    factor[j + 2] = invertFactor(s2);
    factor[j + 3] = invertFactor(s3);
  }
  for (; j < j1; ++j) {
    const double *col = a + j * m;
    double sum = 0.0;
    for (size_t i = 0; i < m; ++i) sum = sum + col[i] * r[i];
    factor[j] = invertFactor(sum);
  }
}

// The change sum s continued over column `col`, one element after the other,
// with exactly the serial kernel's operations.
inline double addColumnSquares(double s, const double *col, const double *r, size_t m, double c) {
  for (size_t i = 0; i < m; ++i) {
    const double old = col[i];
    const double v = (old * r[i]) * c;
    const double d = v - old;
    s = s + d * d;
  }
  return s;
}

// Sense-reversing barrier: spins briefly, then yields (the machine may be
// busier than the thread count).
class Barrier {
 public:
  explicit Barrier(int count) : count_(count) {}
  void wait() {
    const unsigned generation = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) {
      arrived_.store(0, std::memory_order_relaxed);
      generation_.store(generation + 1, std::memory_order_release);
      return;
    }
    for (int spin = 0; generation_.load(std::memory_order_acquire) == generation; ++spin) {
      if (spin < 256) {
#ifdef SINKHORN_SSE2
        _mm_pause();
#endif
      } else {
        std::this_thread::yield();
      }
    }
  }

 private:
  const int count_;
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> generation_{0};
};

}  // namespace

std::vector<double> sinkhornBalanceParallel(double *a, int32_t m32, int32_t n32, double tol, int32_t cap,
                                            int threads, InterruptPoll &interrupt, SinkhornParallelStats *stats) {
  if (stats) *stats = SinkhornParallelStats{};
  const size_t m = m32 > 0 ? static_cast<size_t>(m32) : 0, n = n32 > 0 ? static_cast<size_t>(n32) : 0;
  const size_t width = std::max<size_t>(1, (kGroupElements + std::max<size_t>(m, 1) - 1) / std::max<size_t>(m, 1));
  const size_t groups = (n + width - 1) / width;
  const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), groups));
  if (cap <= 0 || m == 0 || count < 2) {
    if (stats) stats->threads = 1;
    return sinkhornBalance(a, m32, n32, tol, cap, interrupt);
  }

  std::vector<double> history;
  std::vector<double> rowSum(m, 0.0), rowFactor(m, 0.0), colFactor(n, 0.0);
  std::vector<Group> group(groups);
  // Each thread's squared changes of one column group.
  std::vector<std::vector<double>> terms(static_cast<size_t>(count), std::vector<double>(width * m));
  Barrier barrier(count);
  std::atomic<bool> abort{false};
  // Written by thread 0 before the barrier that follows the resolve step and
  // read by all after it, so that every thread leaves the loop together.
  bool stop = false, quit = false;
  bool havePrefixes = false;
  double rho = 1.0;
  double firstShare = 0.0;  // the change sum over thread 0's groups
  std::exception_ptr failure;
  int64_t resolved = 0, replayed = 0;

  // Thread 0 adds its squares one by one after each column sum, with one
  // add per element; every other thread stores its squares and rates them
  // as integer steps in two binades, several times the work per element.
  // So thread 0 takes four times the share of each other thread.
  constexpr size_t kFirstWeight = 8;  // in halves of another thread's share
  auto groupBegin = [&](int t) {
    if (t == 0) return size_t(0);
    return groups * (kFirstWeight + 2 * static_cast<size_t>(t - 1)) / (kFirstWeight + 2 * static_cast<size_t>(count - 1));
  };
  auto bandBegin = [&](int t) {
    return t == count ? m : std::min(m, (m * static_cast<size_t>(t) / static_cast<size_t>(count)) & ~size_t(7));
  };

  // Thread 0 (the caller) walks the groups of the other threads in order and
  // finishes the change sum.
  auto resolve = [&]() {
    double s = firstShare;
    for (size_t k = groupBegin(1); k < groups; ++k) {
      Group &g = group[k];
      g.prefix = s;
      bool done = false;
      if (std::isnan(s)) {
        done = true;  // NaN stays NaN
      } else if (s == 0.0 && g.total == 0.0) {
        done = true;  // only zero terms
      } else if (std::isinf(s)) {
        s = std::isnan(g.total) ? g.total : s;
        done = true;
      } else if (usableBinade(s)) {
        const int e = binadeOf(s);
        for (int q = 0; q < g.count; ++q) {
          if (g.binade[q] != e || g.broken[q]) continue;
          const double ulps = std::ldexp(s, 52 - e);  // an integer in [2^52, 2^53)
          // S + A, evenUp and + B stay exact integers while the result
          // stays below 2^53, which the tests make sure of.
          const Steps &st = g.steps[q];
          if (st.A <= (kTwo53 - 1.0) - ulps) {
            double end = ulps + st.A;
            bool fits = true;
            if (st.tied) {
              end = evenUp(end);
              fits = st.B <= (kTwo53 - 1.0) - end;
              end = end + st.B;
            }
            if (fits) {
              s = std::ldexp(end, e - 52);
              done = true;
            }
          }
          break;
        }
      }
      if (done) {
        ++resolved;
        continue;
      }
      ++replayed;
      const size_t j1 = std::min(n, (k + 1) * width);
      for (size_t j = k * width; j < j1; ++j) {
        interrupt.check(m + 1);
        s = addColumnSquares(s, a + j * m, rowFactor.data(), m, colFactor[j]);
      }
    }
    const double change = std::sqrt(s);
    history.push_back(change);
    const size_t t = history.size();
    rho = 1.0;
    if (t >= 2 && history[t - 2] > 0.0) {
      const double q = history[t - 1] / history[t - 2];
      if (std::isfinite(q) && q > 0.0) rho = q * q;
    }
    havePrefixes = true;
    if (tol > change || static_cast<int32_t>(t) >= cap) stop = true;
  };

  auto work = [&](int t) {
    const size_t g0 = groupBegin(t), g1 = groupBegin(t + 1);
    const size_t i0 = bandBegin(t), i1 = bandBegin(t + 1);
    double *s = rowSum.data();
    double *r = rowFactor.data();
    auto poll = [&](uint64_t units) {
      if (t == 0) interrupt.check(units);
    };
    auto guarded = [&](auto &&step) {
      // Thread 0's failures (interrupt, memory) end every thread at the
      // next barrier.
      if (abort.load(std::memory_order_relaxed)) return;
      if (t != 0) {
        step();
        return;
      }
      try {
        step();
      } catch (...) {
        failure = std::current_exception();
        abort.store(true);
      }
    };
    // The row sums of the input, then the first row factors.
    guarded([&] {
      for (size_t j = 0; j < n; ++j) {
        const double *col = a + j * m;
        for (size_t i = i0; i < i1; ++i) s[i] = s[i] + col[i];
        poll(i1 - i0 + 1);
      }
      for (size_t i = i0; i < i1; ++i) {
        r[i] = invertFactor(s[i]);
        s[i] = 0.0;
      }
    });
    barrier.wait();
    for (;;) {
      // Column factors and the change sum's share of each column group.
      guarded([&] {
        poll(m + 1);
        const bool estimate = havePrefixes;
        double exact = 0.0, nowSoFar = 0.0, thenSoFar = 0.0;
        double *xs = terms[static_cast<size_t>(t)].data();
        for (size_t k = g0; k < g1; ++k) {
          Group &g = group[k];
          const size_t j0 = k * width, j1 = std::min(n, (k + 1) * width);
          columnFactors(a, r, m, j0, j1, colFactor.data());
          if (t == 0) {
            for (size_t j = j0; j < j1; ++j) {
              exact = addColumnSquares(exact, a + j * m, r, m, colFactor[j]);
              poll(2 * m + 1);
            }
            continue;
          }
          g.lastTotal = g.total;
          g.total = 0.0;
          for (size_t j = j0; j < j1; ++j) g.total = g.total + squaresOf(a + j * m, r, m, colFactor[j], xs + (j - j0) * m);
          g.count = 0;
          if (!estimate) continue;
          // This iteration's prefix, guessed from the last one scaled by how
          // much this thread's share has shrunk so far.
          nowSoFar = nowSoFar + g.total;
          thenSoFar = thenSoFar + g.lastTotal;
          double ratio = nowSoFar / thenSoFar;
          if (!(ratio > 0.0 && ratio < 1e300)) ratio = rho;
          const double guess = g.prefix * ratio;
          double scale[kCandidates];
          if (usableBinade(guess)) {
            // The guessed binade and its neighbour on the nearer side.
            const int e = binadeOf(guess);
            const int other = std::ldexp(guess, -e) >= 1.5 ? e + 1 : e - 1;
            for (int b : {e, other}) {
              if (g.count == kCandidates) break;
              if (b < kLowestBinade || b > kHighestBinade) continue;
              g.binade[g.count] = b;
              scale[g.count] = std::ldexp(1.0, 52 - b);
              ++g.count;
            }
          }
          if (g.count > 0) rateTerms(xs, (j1 - j0) * m, scale, g.count, g);
        }
        if (t == 0) firstShare = exact;
      });
      barrier.wait();
      if (t == 0) {
        guarded(resolve);
        quit = abort.load();
      }
      barrier.wait();
      if (quit) break;
      // The rewrite and the next row sums, rows split.
      guarded([&] {
        for (size_t j = 0; j < n; ++j) {
          double *col = a + j * m;
          const double c = colFactor[j];
          size_t i = i0;
#ifdef SINKHORN_SSE2
          const __m128d cc = _mm_set1_pd(c);
          for (; i + 2 <= i1; i += 2) {
            const __m128d v = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(col + i), _mm_loadu_pd(r + i)), cc);
            _mm_storeu_pd(col + i, v);
            _mm_storeu_pd(s + i, _mm_add_pd(_mm_loadu_pd(s + i), v));
          }
#endif
          for (; i < i1; ++i) {
            const double v = (col[i] * r[i]) * c;
            col[i] = v;
            s[i] = s[i] + v;
          }
          poll(i1 - i0 + 1);
        }
        for (size_t i = i0; i < i1; ++i) {
          r[i] = invertFactor(s[i]);
          s[i] = 0.0;
        }
      });
      barrier.wait();
      if (stop) break;
    }
  };

  if (!runTogether(count, work)) {  // threads could not start: the serial kernel runs
    if (stats) stats->threads = 1;
    return sinkhornBalance(a, m32, n32, tol, cap, interrupt);
  }
  if (failure) std::rethrow_exception(failure);
  if (stats) {
    stats->threads = count;
    stats->chunksResolved = resolved;
    stats->chunksReplayed = replayed;
  }
  return history;
}

#include "sparse_products/symmetric_product_threaded.h"

#include "common/large_pages.h"
#include "common/memory_admission.h"
#include "common/thread_team.h"
#include "sparse_products/compressed_columns.h"
#include "sparse_products/symmetric_product.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PARALLEL_PRODUCT_PAUSE() _mm_pause()
#else
#define PARALLEL_PRODUCT_PAUSE() ((void)0)
#endif

namespace {

// Below this many stored entries the threads cost more than they save.
constexpr int64_t kThreadedEntries = int64_t(1) << 18;
// At most this many blocks: the counts take blocks^2 entries.
constexpr int kMostBlocks = 256;

// How a threaded run ended.
enum class Outcome { done, unsound, notStarted, noBuffer };

// The phases of a call, in order; every thread runs every phase, taking its
// items one at a time, and starts a phase only when every thread has ended
// the one before.
enum Phase { kCount, kPlan, kFill, kApply, kPhases };

template <class Index>
struct Product {
  int n, shift, blocks;
  int64_t stored;  // the entries ir and w hold
  double const *w;
  Index const *ir, *jc;
  double const *x;
  double *y;

  std::vector<int64_t> counts;   // [s * (blocks + 1) + t]: entries of column block s in row block t
  std::vector<int64_t> offsets;  // [s * blocks + t]: where those go in the buffer (t-major, then s)
  std::vector<int> order[kPhases];  // the items of each phase, largest first
  LargeArray<uint32_t> rowOf;  // a buffered contribution's row within its block
  LargeArray<double> valueOf;  // and its value w * x[c]
  bool noBuffer = false;              // the buffer could not be had
  std::atomic<bool> unsound{false};   // a column start or a row index outside the arrays

  Product(int n_, int shift_, int blocks_, int64_t stored_, double const *w_, Index const *ir_, Index const *jc_,
          double const *x_, double *y_)
      : n(n_), shift(shift_), blocks(blocks_), stored(stored_), w(w_), ir(ir_), jc(jc_), x(x_), y(y_) {}

  int64_t firstRow(int b) const { return static_cast<int64_t>(b) << shift; }
  int64_t endRow(int b) const { return std::min<int64_t>(n, firstRow(b + 1)); }
  // (Wrapped around where the column starts are not sound yet: only the
  // order of the items and the interrupt's counts take it before the check.)
  int64_t entriesOf(int b) const {
    return static_cast<int64_t>(static_cast<uint64_t>(jc[endRow(b)]) - static_cast<uint64_t>(jc[firstRow(b)]));
  }
  int items(int phase) const { return phase == kPlan ? 1 : blocks; }

  // Counts the entries of column block s by row block, after checking that
  // its column starts rise within 0..stored; a row outside 0..n-1 falls in
  // the extra count `blocks` and makes the matrix unsound.
  void count(int s) {
    const int64_t c0 = firstRow(s), c1 = endRow(s);
    const int64_t k0 = static_cast<int64_t>(jc[c0]), k1 = static_cast<int64_t>(jc[c1]);
    bool rising = k0 >= 0 && k1 <= stored;
    for (int64_t c = c0; c < c1 && rising; ++c) rising = jc[c + 1] >= jc[c];
    if (!rising) {
      unsound.store(true, std::memory_order_relaxed);
      return;
    }
    int64_t *tally = counts.data() + static_cast<size_t>(s) * (blocks + 1);
    const uint64_t rows = static_cast<uint64_t>(n), outside = static_cast<uint64_t>(blocks);
    for (int64_t k = k0; k < k1; ++k) {
      const uint64_t r = static_cast<uint64_t>(static_cast<int64_t>(ir[k]));
      ++tally[r < rows ? r >> shift : outside];
    }
    if (tally[blocks] != 0) unsound.store(true, std::memory_order_relaxed);
  }

  int64_t countOf(size_t s, size_t t) const { return counts[s * (blocks + 1) + t]; }

  void plan() {
    if (unsound.load(std::memory_order_relaxed)) return;
    const size_t B = static_cast<size_t>(blocks);
    // The work of row block t: the contributions it receives and its own columns.
    std::vector<int64_t> work(B, 0);
    int64_t at = 0;
    for (size_t t = 0; t < B; ++t) {
      const int64_t first = at;
      for (size_t s = 0; s < B; ++s) {
        if (s == t) continue;
        offsets[s * B + t] = at;
        at += countOf(s, t);
      }
      work[t] = (at - first) + entriesOf(static_cast<int>(t));
    }
    order[kApply] = largestFirst(work);
    // A buffer the system could only give lazily would end the process when
    // touched: without the room for it, the one-thread loop runs instead.
    const size_t total = static_cast<size_t>(at);
    if (MemoryBudget().admits(WorkingSet().add(total, sizeof(uint32_t) + sizeof(double)).bytes())) {
      rowOf = LargeArray<uint32_t>(total);
      valueOf = LargeArray<double>(total);
    }
    if (!rowOf || !valueOf) {
      rowOf = LargeArray<uint32_t>();
      valueOf = LargeArray<double>();
      noBuffer = true;
    }
  }

  void fill(int s, int64_t *cursor) {
    const size_t B = static_cast<size_t>(blocks);
    std::copy(offsets.begin() + s * B, offsets.begin() + (s + 1) * B, cursor);
    for (int64_t c = firstRow(s); c < endRow(s); ++c) {
      const double xc = x[c];
      const int64_t k1 = static_cast<int64_t>(jc[c + 1]);
      for (int64_t k = static_cast<int64_t>(jc[c]); k < k1; ++k) {
        const int64_t r = static_cast<int64_t>(ir[k]);
        const int t = static_cast<int>(r >> shift);
        if (t == s) continue;
        const int64_t p = cursor[t]++;
        rowOf[p] = static_cast<uint32_t>(r - firstRow(t));
        valueOf[p] = w[k] * xc;  // the stored position's term, as the serial loop forms it
      }
    }
  }

  void receive(double *yb, int t, int s0, int s1) const {
    const size_t B = static_cast<size_t>(blocks);
    for (int s = s0; s < s1; ++s) {
      const int64_t p0 = offsets[s * B + t], p1 = p0 + countOf(s, t);
      for (int64_t p = p0; p < p1; ++p) yb[rowOf[p]] = yb[rowOf[p]] + valueOf[p];
    }
  }

  void apply(int t) const {
    const int64_t a = firstRow(t), b = endRow(t);
    double *yb = y + a;
    std::fill(yb, y + b, 0.0);
    receive(yb, t, 0, t);
    const uint64_t size = static_cast<uint64_t>(b - a);
    for (int64_t i = a; i < b; ++i) {
      const double xi = x[i];
      double acc = y[i];
      int64_t k = static_cast<int64_t>(jc[i]);
      const int64_t end = static_cast<int64_t>(jc[i + 1]);
      if (k < end && static_cast<int64_t>(ir[k]) == i) {
        acc = acc + w[k] * xi;
        ++k;
      }
      for (; k < end; ++k) {
        const int64_t r = static_cast<int64_t>(ir[k]);
        const double v = w[k];
        if (static_cast<uint64_t>(r - a) < size) yb[r - a] = yb[r - a] + v * xi;  // stored position (r, i)
        acc = acc + x[r] * v;                                                       // mirrored position (i, r)
      }
      y[i] = acc;
    }
    receive(yb, t, t + 1, blocks);
  }

  static std::vector<int> largestFirst(const std::vector<int64_t> &work) {
    std::vector<int> o(work.size());
    std::iota(o.begin(), o.end(), 0);
    std::stable_sort(o.begin(), o.end(), [&](int u, int v) { return work[u] > work[v]; });
    return o;
  }

  // Runs the call on `threads` threads.
  Outcome run(int threads, InterruptPoll &interrupt) {
    const size_t B = static_cast<size_t>(blocks);
    counts.assign(B * (B + 1), 0);
    offsets.assign(B * B, 0);
    std::vector<int64_t> columnWork(B);
    for (int s = 0; s < blocks; ++s) columnWork[s] = entriesOf(s);
    order[kCount] = order[kFill] = largestFirst(columnWork);
    order[kPlan] = {0};

    std::atomic<int> ticket[kPhases], ended[kPhases];
    for (int p = 0; p < kPhases; ++p) ticket[p] = 0, ended[p] = 0;
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
      if (!failed.exchange(true)) failure = e;
    };

    auto work = [&](int self) {
      InterruptPoll *poll = self == 0 ? &interrupt : nullptr;
      int64_t cursor[kMostBlocks];
      for (int phase = 0; phase < kPhases; ++phase) {
        for (;;) {
          const int item = ticket[phase].fetch_add(1, std::memory_order_relaxed);
          if (item >= items(phase)) break;
          if (failed.load(std::memory_order_relaxed) ||
              (phase > kCount && (noBuffer || unsound.load(std::memory_order_relaxed))))
            continue;
          const int b = order[phase][static_cast<size_t>(item)];
          switch (phase) {
            case kCount: count(b); break;
            case kPlan: plan(); break;
            case kFill: fill(b, cursor); break;
            default: apply(b); break;
          }
          if (poll) {
            try {
              poll->check(static_cast<uint64_t>(phase == kPlan ? B * B : entriesOf(b)) * 4 + 1);
            } catch (...) {
              fail(std::current_exception());
            }
          }
        }
        // Wait for the others; the plan's results and the buffer they wrote
        // are seen through the acquire on `ended`.
        ended[phase].fetch_add(1, std::memory_order_acq_rel);
        for (int spin = 0; ended[phase].load(std::memory_order_acquire) < threads;
             ++spin) {
          if (spin < 256) {
            PARALLEL_PRODUCT_PAUSE();
            continue;
          }
          if (poll && !failed.load(std::memory_order_relaxed)) {
            try {
              poll->check(256);
            } catch (...) {
              fail(std::current_exception());
            }
          }
          std::this_thread::yield();
        }
      }
    };

    if (!runTogether(threads, work)) return Outcome::notStarted;
    if (failure) std::rethrow_exception(failure);
    if (unsound.load()) return Outcome::unsound;
    return noBuffer ? Outcome::noBuffer : Outcome::done;
  }
};

template <class Index>
bool runProduct(int n, double const *w, Index const *ir, Index const *jc, int64_t stored, double const *x,
                double *y, int threads, int shift, InterruptPoll &interrupt) {
  if (jc[0] != 0 || static_cast<uint64_t>(jc[n]) > static_cast<uint64_t>(stored)) return false;
  if (n <= 0) return true;
  const int64_t blocks = ((static_cast<int64_t>(n) - 1) >> shift) + 1;
  threads = static_cast<int>(std::min<int64_t>(threads, blocks));
  bool checked = false;
  if (threads > 1 && blocks <= kMostBlocks) {
    Product<Index> p(n, shift, static_cast<int>(blocks), stored, w, ir, jc, x, y);
    switch (p.run(threads, interrupt)) {
      case Outcome::done: return true;
      case Outcome::unsound: return false;
      case Outcome::noBuffer: checked = true; break;
      case Outcome::notStarted: break;
    }
  }
  if (!checked && !(columnStartsSound(jc, n, stored) && rowsInRange(ir, 0, static_cast<int64_t>(jc[n]), n)))
    return false;
  CSRsymm_VecMult_CAB_double_tril(n, w, ir, jc, x, y, interrupt);
  return true;
}

}  // namespace

template <class Index>
bool symmetricProductParallelBlocks(int n, double const *w, Index const *ir, Index const *jc, int64_t stored,
                                    double const *x, double *y, int threads, int shift, InterruptPoll &interrupt) {
  return runProduct(n, w, ir, jc, stored, x, y, threads, std::min(std::max(shift, 0), 30), interrupt);
}

template <class Index>
bool symmetricProductParallel(int n, double const *w, Index const *ir, Index const *jc, int64_t stored,
                              double const *x, double *y, int threads, InterruptPoll &interrupt) {
  if (n <= 0 || static_cast<uint64_t>(jc[n]) < static_cast<uint64_t>(kThreadedEntries)) threads = 1;
  // Some eight blocks a thread, so that uneven blocks even out, of at least
  // 4096 rows.
  const int64_t aim = std::min<int64_t>(kMostBlocks, std::max(2, 8 * std::max(threads, 1)));
  int shift = 12;
  while (shift < 30 && ((static_cast<int64_t>(n) - 1) >> shift) + 1 > aim) ++shift;
  return runProduct(n, w, ir, jc, stored, x, y, threads, shift, interrupt);
}

#define SYMMETRIC_PRODUCT_PARALLEL_FOR(Index)                                                                  \
  template bool symmetricProductParallel<Index>(int, double const *, Index const *, Index const *, int64_t,    \
                                                double const *, double *, int, InterruptPoll &);              \
  template bool symmetricProductParallelBlocks<Index>(int, double const *, Index const *, Index const *,      \
                                                      int64_t, double const *, double *, int, int,            \
                                                      InterruptPoll &);
SYMMETRIC_PRODUCT_PARALLEL_FOR(long)
SYMMETRIC_PRODUCT_PARALLEL_FOR(int)
SYMMETRIC_PRODUCT_PARALLEL_FOR(unsigned long)

/*
 * Runs the balancing kernels beside literal reference procedures on the same generated input and
 * compares the results bit by bit, then adds small cases worked by hand. The gateway tests go one
 * layer out: they load a plugin by name, pass it MATLAB arrays and hold its outputs against the
 * references, or its error identifiers against a table. EntryList and SlackInputs carry one set of
 * inputs from the generators to a kernel or a plugin. The rewriting kernels overwrite their
 * matrix, so a test copies or refills the input before each run it compares.
 */
#include "gateway_checks.h"
#include "host.h"
#include "bistochastic/bistoc_norm.h"
#include "bistochastic/bistoc_norm_reference.h"
#include "bistochastic/sinkhorn.h"
#include "bistochastic/sinkhorn_threaded.h"
#include "bistochastic/sinkhorn_reference.h"
#include "bistochastic/sinkhorn_scaled.h"
#include "bistochastic/sinkhorn_scaled_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

using namespace mexhost;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Identical bits element by element (so signed zeros count), except that any
// two NaNs are equal: which NaN an operation on two NaNs returns depends on
// the operand order the compiler picks for a commutative operation.
bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
  // The sizes must agree before the loop, which indexes b by the length of a.
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::memcmp(&a[k], &b[k], sizeof(double)) != 0 && !(std::isnan(a[k]) && std::isnan(b[k]))) return false;
  return true;
}

// "!! Assert '<expression>' failed on line <positive number> in file '<file>'\n"
bool isAssertionMessage(const std::string &message, const std::string &expression, const std::string &file) {
  const std::string head = "!! Assert '" + expression + "' failed on line ", tail = " in file '" + file + "'\n";
  // The message must be longer than head and tail together. That leaves at least one character for
  // the line number, and it keeps the unsigned subtractions here and in the substr below from
  // wrapping round.
  if (message.size() <= head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
      message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string line = message.substr(head.size(), message.size() - head.size() - tail.size());
  return line[0] != '0' && line.find_first_not_of("0123456789") == std::string::npos;
}

// A refused input has to come back as a reported failure, not as an exception that leaves the
// plugin. The line number in the message is left open, so edits to the asserting source do not
// break the tests.
void expectAssertion(const CallResult &r, const std::string &expression, const std::string &file) {
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.escaped);
  EXPECT_EQ(r.id, "MATLAB:error");
  EXPECT_TRUE(isAssertionMessage(r.message, expression, file)) << r.message;
}

// ---------------------------------------------------------------- sinkhorn

TEST(IterationCap, TruncatesTowardZeroAndMapsTheRestToTheMostNegative) {
  // The lowest value plays two parts: it is the proper result for -2147483648.9, which truncates
  // into range, and the marker for whatever does not fit, such as 2147483648.0, -2147483649.0 or
  // NaN.
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{3.9, 3},        {-3.9, -3},         {0.5, 0},          {-0.5, 0},           {2147483647.9, 2147483647},
               {2147483648.0, lowest}, {-2147483648.9, lowest}, {-2147483649.0, lowest}, {kNaN, lowest},
               {kInf, lowest},  {-kInf, lowest},    {1e300, lowest}};
  for (const Case &c : cases) EXPECT_EQ(iterationCap(c.in), c.out) << c.in;
}

// Fused kernel against the literal procedure: identical bits, including the
// zero, negative, NaN and infinite elements and the degenerate shapes.
TEST(SinkhornKernel, MatchesTheLiteralProcedureExactly) {
  // The fixed seed makes a failing matrix come back on the next run of the same build.
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int shapes[][2] = {{0, 0}, {0, 3}, {4, 0}, {1, 1}, {1, 7}, {7, 1}, {2, 2}, {5, 3}, {3, 5}, {17, 13}, {64, 64}};
  int runs = 0;
  for (auto shape : shapes) {
    for (int kind = 0; kind < 6; ++kind) {
      const int32_t m = shape[0], n = shape[1];
      // One factor is widened first, so the product is formed in size_t and not in 32 bits.
      std::vector<double> a(static_cast<size_t>(m) * n);
      for (double &x : a) {
        // p is drawn for each element whether or not the kind uses it. It selects the special
        // values, while a separate draw supplies the ordinary ones, so the two stay independent.
        double p = u(rng);
        switch (kind) {
          case 0: x = u(rng); break;                                 // positive
          case 1: x = p < 0.3 ? 0.0 : u(rng); break;                  // zeros, zero rows likely
          case 2: x = u(rng) - 0.5; break;                            // mixed signs
          case 3: x = p < 0.05 ? kNaN : p < 0.1 ? kInf : u(rng); break;  // non-finite
          // floor(u * 4) is 0 to 3, so the elements are -1, 0, 1 or 2 and rows or columns can sum
          // to exactly 0.
          case 4: x = std::floor(u(rng) * 4) - 1; break;              // small integers, exact cancellations
          // The exponent runs from -100 to 99, so that sums mix terms of very different size and
          // the order of additions shows in the last bits.
          default: x = std::ldexp(u(rng), static_cast<int>(u(rng) * 200) - 100); break;  // wide range
        }
      }
      for (double tol : {0.0, 1e-6, 0.5}) {
        // Both procedures work in place, so each gets its own copy of the same matrix.
        std::vector<double> ours = a, theirs = a;
        auto h1 = sinkhornBalance(ours.data(), m, n, tol, 25);
        auto h2 = sinkhornReference(theirs, m, n, tol, 25);
        EXPECT_TRUE(sameBits(ours, theirs)) << m << "x" << n << " kind " << kind << " tol " << tol;
        EXPECT_TRUE(sameBits(h1, h2)) << m << "x" << n << " kind " << kind << " tol " << tol;
        ++runs;
      }
    }
  }
  // The count proves that no shape, kind or tolerance was skipped: 11 * 6 * 3 = 198 comparisons.
  EXPECT_EQ(runs, 11 * 6 * 3);
}

TEST(SinkhornKernel, WorkedCases) {
  // Zero row stays zero; a mixed-sign row summing to exactly 0 becomes 0.
  std::vector<double> a = {0, 1, 1, 0, 2, -2, 0, 3, 1};  // 3 x 3, columns
  // With tolerance 0 the change never falls below the limit, so all 4 iterations run and the
  // history has 4 entries.
  auto h = sinkhornBalance(a.data(), 3, 3, 0.0, 4);
  EXPECT_EQ(h.size(), 4u);
  // Storage is column-major, so row 0 sits at positions 0, 3 and 6.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(a[0 + 3 * j], 0.0);
  // A doubly stochastic matrix: first change 0, stops after one iteration.
  std::vector<double> b = {0.5, 0.5, 0.5, 0.5};
  h = sinkhornBalance(b.data(), 2, 2, 1e-12, 100);
  EXPECT_EQ(h, std::vector<double>{0.0});
  // Empty matrices: every change is 0.
  h = sinkhornBalance(nullptr, 0, 5, 1e-3, 100);
  EXPECT_EQ(h, std::vector<double>{0.0});
  // A change of 0 is not below a tolerance of 0, so the cap of 3 ends this run. The 0 x 5 case
  // above stopped after one iteration because 0 is below 1e-3.
  h = sinkhornBalance(nullptr, 0, 0, 0.0, 3);
  EXPECT_EQ(h, (std::vector<double>{0.0, 0.0, 0.0}));
  // A NaN change never stops: only the cap does.
  std::vector<double> c = {kNaN, 1, 1, 1};
  // The tolerance of 1.0 is generous on purpose: a finite change would soon fall below it, but a
  // NaN compares false each time, so the history fills up to the cap of 6.
  h = sinkhornBalance(c.data(), 2, 2, 1.0, 6);
  EXPECT_EQ(h.size(), 6u);
  EXPECT_TRUE(std::isnan(h[5]));
}

// The threaded driver against the serial kernel: identical matrix and
// history for every shape, kind of element and thread count, with both ways
// of finishing the change sum (integer steps and element replay) in use.
TEST(SinkhornParallel, MatchesTheSerialKernelExactly) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int shapes[][2] = {{0, 0}, {0, 9}, {6, 0}, {1, 1}, {1, 9000}, {9000, 1}, {3, 5000},
                           {5000, 3}, {300, 200}, {64, 900}, {1000, 40}, {37, 1500}, {4097, 4}};
  // These totals run over all shapes, kinds and thread counts. They are checked at the end, since
  // bit equality alone would also hold if one of the two ways of finishing the sum were never
  // taken.
  int64_t resolved = 0, replayed = 0;
  for (auto shape : shapes) {
    const int32_t m = shape[0], n = shape[1];
    for (int kind = 0; kind < 6; ++kind) {
      std::vector<double> a(static_cast<size_t>(m) * n);
      // u is below 1, so the row lies in 0 to m - 1. Without rows there is nothing to pick and the
      // value goes unused.
      const int32_t nanRow = m > 0 ? static_cast<int32_t>(u(rng) * m) : 0;
      // For m = 0 the array is empty and the body does not run, so the k % m below never divides
      // by zero.
      for (size_t k = 0; k < a.size(); ++k) {
        double &x = a[k];
        const double p = u(rng);
        switch (kind) {
          case 0: x = u(rng) + 0.01; break;                                  // positive
          // Rows 2, 7, 12 and so on are zero throughout; elsewhere about one element in five is
          // zero as well.
          case 1: x = (k % static_cast<size_t>(m)) % 5 == 2 || p < 0.2 ? 0.0 : u(rng); break;  // zero rows
          // NaN fills one whole row, so every column contains one and no part of the matrix summed
          // by columns is free of it.
          case 2: x = static_cast<int32_t>(k % static_cast<size_t>(m)) == nanRow ? kNaN : u(rng); break;  // a NaN row
          case 3: x = u(rng) - 0.5; break;                                   // mixed signs
          case 4: x = std::floor(u(rng) * 4) - 1; break;                     // small integers, exact steps
          default: x = std::ldexp(u(rng), static_cast<int>(u(rng) * 120) - 60); break;  // wide range
        }
      }
      // The thread counts go beyond the rows or columns of the small shapes, so some threads may
      // have nothing to do.
      for (int threads : {1, 2, 3, 8, 16}) {
        for (double tol : {0.0, 1e-7}) {
          std::vector<double> ours = a, serial = a;
          SinkhornParallelStats stats;
          auto h1 = sinkhornBalanceParallel(ours.data(), m, n, tol, 12, threads, InterruptPoll::never(), &stats);
          // The serial run is repeated on a fresh copy for each thread count, so both sides start
          // from the same bits.
          auto h2 = sinkhornBalance(serial.data(), m, n, tol, 12);
          const std::string what = std::to_string(m) + "x" + std::to_string(n) + " kind " + std::to_string(kind) +
                                   " threads " + std::to_string(threads) + " tol " + std::to_string(tol);
          // ASSERT rather than EXPECT: after the first mismatch the remaining combinations would
          // only repeat the report.
          ASSERT_TRUE(sameBits(ours, serial)) << what;
          ASSERT_TRUE(sameBits(h1, h2)) << what;
          // The driver may use fewer threads than it was offered, but not more.
          EXPECT_LE(stats.threads, std::max(threads, 1)) << what;
          resolved += stats.chunksResolved;
          replayed += stats.chunksReplayed;
        }
      }
    }
  }
  // Both ways of finishing the change sum were exercised.
  EXPECT_GT(resolved, 1000);
  // The replay path is the rarer one, so a single use is enough here, while the integer path must
  // have been taken more than 1000 times.
  EXPECT_GT(replayed, 0);
}

// An interrupt from the calling thread's poll ends every thread and comes out
// of the call.
TEST(SinkhornParallel, InterruptEndsTheCall) {
  // ask answers no for the first `left` calls and yes from then on. With left = 3 the counter goes
  // 2, 1, 0 and the fourth call, at -1, asks for the interrupt; with left = 0 the first call does.
  struct Countdown {
    int left;
    static bool ask(void *self) { return --static_cast<Countdown *>(self)->left < 0; }
  };
  std::vector<double> a(500 * 400, 1.0);
  // The elements become 1 to 7, so the matrix does not start out balanced.
  for (size_t k = 0; k < a.size(); ++k) a[k] += static_cast<double>(k % 7);
  for (int left : {0, 3, 40}) {
    Countdown c{left};
    InterruptPoll poll(&Countdown::ask, &c, 1);
    std::vector<double> b = a;
    // Tolerance 0 and a cap of a million iterations keep the call from ending by itself in any
    // reasonable time, so the exception has to come from the poll.
    EXPECT_THROW(sinkhornBalanceParallel(b.data(), 500, 400, 0.0, 1000000, 4, poll), Interrupted) << left;
  }
}

// The scaling-vector sweeps against their one-thread reference: the same
// bits for every shape, storage order and thread count; and against the
// rewriting kernel within rounding.
TEST(SinkhornScaled, MatchesItsReferenceExactlyAndTheRewritingKernelClosely) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int shapes[][2] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {2, 9000}, {9000, 2}, {300, 200},
                           {203, 301}, {64, 900}, {1000, 40}, {37, 1501}};
  for (auto shape : shapes) {
    const int32_t m = shape[0], n = shape[1];
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<double> a(static_cast<size_t>(m) * n);
      for (size_t k = 0; k < a.size(); ++k) {
        // Row and column are taken from the column-major reading of k. With rowMajor below, the
        // same buffer is read in the other order and so stands for a different matrix.
        const size_t i = k % static_cast<size_t>(m), j = k / static_cast<size_t>(m);
        switch (kind) {
          case 0: a[k] = u(rng) + 0.01; break;                                         // positive
          case 1: a[k] = i % 5 == 2 || j % 7 == 3 || u(rng) < 0.3 ? 0.0 : u(rng); break;  // zero lines
          // The factor lies in 0.5 to 1.5 and the exponent in -40 to 39, so no element is 0 and
          // the scaling vectors can still carry the range.
          default: a[k] = std::ldexp(u(rng) + 0.5, static_cast<int>(u(rng) * 80) - 40); break;  // wide range
        }
      }
      for (bool rowMajor : {false, true}) {
        for (double tol : {0.0, 1e-7}) {
          std::vector<double> expected, expectedHistory;
          // The reference runs once for each storage order and tolerance, and its result serves
          // all thread counts below. It must accept the matrix, otherwise there would be nothing
          // to compare with.
          const bool refOk = sinkhornScaledReference(a, m, n, rowMajor, tol, 12, expected, expectedHistory);
          ASSERT_TRUE(refOk);
          for (int threads : {1, 2, 3, 7, 16}) {
            // the wide loops where the processor has them, and the baseline ones
            for (bool baseline : {false, true}) {
              // The call selects the loops and also tells whether wide ones exist. Without them
              // the baseline pass would repeat the run just made, so it is skipped.
              const bool wide = sinkhornScaledBaselineOnly(baseline);
              if (baseline && !wide) continue;
              const std::string what = std::to_string(m) + "x" + std::to_string(n) + " kind " + std::to_string(kind) +
                                       (rowMajor ? " rows" : " columns") + " threads " + std::to_string(threads) +
                                       " tol " + std::to_string(tol) + (baseline ? " baseline" : "");
              // No balanced element here can be negative, so an element the sweeps failed to write
              // would stand out as -1.
              std::vector<double> out(a.size(), -1.0), history;
              const bool ok = sinkhornBalanceScaled(a.data(), m, n, rowMajor, tol, 12, threads, out.data(), history);
              // The switch goes back before the assertions, because a failing ASSERT leaves the
              // test at once and would carry the baseline setting into later tests.
              sinkhornScaledBaselineOnly(false);
              ASSERT_TRUE(ok) << what;
              ASSERT_TRUE(sameBits(out, expected)) << what;
              ASSERT_TRUE(sameBits(history, expectedHistory)) << what;
            }
          }
          // The rewriting kernel on the same matrix (stored column-major).
          std::vector<double> exact(a.size());
          for (size_t k = 0; k < a.size(); ++k) {
            const size_t i = k % static_cast<size_t>(m), j = k / static_cast<size_t>(m);
            // Row-major element (i, j) moves to its column-major place. For m = 3 and n = 5, k = 4
            // is i = 1, j = 1 and is read from 1 * 5 + 1 = 6.
            exact[k] = a[rowMajor ? i * static_cast<size_t>(n) + j : k];
          }
          const std::vector<double> h = sinkhornBalance(exact.data(), m, n, tol, 12);
          // Equal lengths mean that both kernels stopped at the same iteration; the loop below
          // relies on it when it indexes both histories.
          ASSERT_EQ(h.size(), expectedHistory.size());
          // The allowance grows with the first change, not with h[t]: later changes can shrink
          // towards 0 while the rounding error they inherit does not.
          for (size_t t = 0; t < h.size(); ++t) EXPECT_NEAR(h[t], expectedHistory[t], 1e-12 * (1.0 + h[0]));
          for (size_t k = 0; k < a.size(); ++k) {
            const size_t i = k % static_cast<size_t>(m), j = k / static_cast<size_t>(m);
            const double ours = expected[rowMajor ? i * static_cast<size_t>(n) + j : k];
            // The bound is relative, about 1e-13 of the element, with a tiny absolute part that
            // takes over where the element is zero or next to it.
            ASSERT_NEAR(ours, exact[k], 1e-13 * std::fabs(exact[k]) + 1e-300) << m << "x" << n << " " << k;
          }
        }
      }
    }
  }
}

// Elements the scaling vectors cannot carry are refused, so that the caller
// runs the rewriting kernel instead.
TEST(SinkhornScaled, RefusesWhatTheVectorsCannotHold) {
  // `what` names the case in a failure message. 1e308 overflows as soon as two elements are added,
  // since 2e308 is beyond the largest double. A row of forty 1e-320 sums to about 4e-319, whose
  // reciprocal, about 2.5e318, is not finite either.
  struct Case {
    const char *what;
    double value;  // at element 5 of a 30 x 40 matrix of ones
    bool line;     // or in all of row 3 (with "huge": everywhere)
  } cases[] = {{"negative", -0.5, false}, {"NaN", kNaN, false}, {"infinite", kInf, false},
               {"huge: sums overflow", 1e308, true}, {"tiny row: no finite reciprocal", 1e-320, true}};
  for (const Case &c : cases) {
    for (bool rowMajor : {false, true}) {
      std::vector<double> a(30 * 40, 1.0);
      a[5] = c.value;
      // Row 3 is contiguous in row-major order, positions 120 to 159, and has a stride of 30 in
      // column-major order: 3, 33, 63 and so on.
      if (c.line)
        for (size_t k = 0; k < 40; ++k) a[rowMajor ? 40 * 3 + k : 3 + 30 * k] = c.value;
      if (c.value == 1e308) std::fill(a.begin(), a.end(), c.value);
      std::vector<double> out(a.size()), history, refOut, refHistory;
      // The threaded sweeps and the reference must refuse the same inputs, or the two could not
      // stand in for each other in the test above.
      EXPECT_FALSE(sinkhornBalanceScaled(a.data(), 30, 40, rowMajor, 0.0, 5, 4, out.data(), history)) << c.what;
      EXPECT_FALSE(sinkhornScaledReference(a, 30, 40, rowMajor, 0.0, 5, refOut, refHistory)) << c.what;
    }
  }
  // No iteration: the input comes back; empty matrices are left to the rewriting kernel.
  std::vector<double> a = {1, 2, 3, 4}, out(4), history;
  // Zero iterations still count as success: the output is a plain copy and the history is empty.
  EXPECT_TRUE(sinkhornBalanceScaled(a.data(), 2, 2, false, 0.0, 0, 2, out.data(), history));
  EXPECT_EQ(out, a);
  EXPECT_TRUE(history.empty());
  // False is no error here. It tells the caller to take the other kernel, which handles empty
  // shapes.
  EXPECT_FALSE(sinkhornBalanceScaled(a.data(), 0, 2, false, 0.0, 5, 2, out.data(), history));
}

// The same countdown as in the threaded driver's test, now for both storage orders. The input is
// not copied for each run, because the result goes to a separate buffer.
TEST(SinkhornScaled, InterruptEndsTheCall) {
  struct Countdown {
    int left;
    static bool ask(void *self) { return --static_cast<Countdown *>(self)->left < 0; }
  };
  std::vector<double> a(500 * 400, 1.0), out(a.size());
  for (size_t k = 0; k < a.size(); ++k) a[k] += static_cast<double>(k % 7);
  for (bool rowMajor : {false, true}) {
    // 400 lets the call get well past its first polls before the interrupt is asked for.
    for (int left : {0, 3, 400}) {
      Countdown c{left};
      InterruptPoll poll(&Countdown::ask, &c, 1);
      std::vector<double> history;
      EXPECT_THROW(sinkhornBalanceScaled(a.data(), 500, 400, rowMajor, 0.0, 1000000, 4, out.data(), history, poll),
                   Interrupted)
          << left;
    }
  }
}

TEST(SinkhornGateway, BalancesEveryAcceptedClassExactly) {
  Plugin p("sinkhorn_balance");
  // Each value is a small non-negative integer, so storing it as uint8 or single loses nothing and
  // one expected result serves all classes but logical.
  const std::vector<double> values = {1, 2, 0, 3, 4, 1};  // 2 x 3, exact in every class
  auto tol = doubleScalar(1e-10), cap = doubleScalar(200);
  for (mxClassID cls : {mxLOGICAL_CLASS, mxDOUBLE_CLASS, mxSINGLE_CLASS, mxUINT8_CLASS, mxUINT16_CLASS,
                        mxINT32_CLASS, mxUINT32_CLASS}) {
    Array A = cls == mxLOGICAL_CLASS ? logicalMatrix(2, 3) : numericArray(cls, {2, 3});
    for (size_t k = 0; k < values.size(); ++k) {
      double v = values[k];
      void *d = mxGetData(A.get());
      switch (cls) {
        case mxLOGICAL_CLASS: static_cast<mxLogical *>(d)[k] = v != 0; break;
        case mxDOUBLE_CLASS: static_cast<double *>(d)[k] = v; break;
        case mxSINGLE_CLASS: static_cast<float *>(d)[k] = static_cast<float>(v); break;
        case mxUINT8_CLASS: static_cast<uint8_t *>(d)[k] = static_cast<uint8_t>(v); break;
        case mxUINT16_CLASS: static_cast<uint16_t *>(d)[k] = static_cast<uint16_t>(v); break;
        case mxINT32_CLASS: static_cast<int32_t *>(d)[k] = static_cast<int32_t>(v); break;
        default: static_cast<uint32_t *>(d)[k] = static_cast<uint32_t>(v); break;
      }
    }
    std::vector<double> expected = values;
    // Logical storage keeps only zero or nonzero, so 2, 3 and 4 all arrive as 1.
    if (cls == mxLOGICAL_CLASS) expected = {1, 1, 0, 1, 1, 1};
    // The reference overwrites `expected` with the balanced matrix, so this must follow the
    // logical substitution.
    auto expectedHistory = sinkhornReference(expected, 2, 3, 1e-10, 200);
    auto r = p.call(2, {A.get(), tol.get(), cap.get()});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.scratchLeft, 0u);
    EXPECT_FALSE(r.inputsChanged);
    const mxArray *out = r.outputs[0].get();
    EXPECT_EQ(mxGetClassID(out), mxDOUBLE_CLASS);
    EXPECT_EQ(mxGetM(out), 2u);
    EXPECT_EQ(mxGetN(out), 3u);
    EXPECT_EQ(mxGetM(r.outputs[1].get()), expectedHistory.size());
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
    EXPECT_TRUE(sameBits(realValues(out), expected)) << mxGetClassName(A.get());
    EXPECT_TRUE(sameBits(realValues(r.outputs[1].get()), expectedHistory));
  }
}

TEST(SinkhornGateway, ExtremeElementValuesConvertExactly) {
  Plugin p("sinkhorn_balance");
  auto tol = doubleScalar(0), cap = doubleScalar(0);  // no iteration: output = converted input
  // The largest uint32 would come out as -1 if it were read as signed.
  auto u32 = numericArray(mxUINT32_CLASS, {1, 2});
  static_cast<uint32_t *>(mxGetData(u32.get()))[0] = 4294967295u;
  auto i32 = numericArray(mxINT32_CLASS, {1, 2});
  static_cast<int32_t *>(mxGetData(i32.get()))[0] = std::numeric_limits<int32_t>::min();
  auto sgl = numericArray(mxSINGLE_CLASS, {1, 2});
  static_cast<float *>(mxGetData(sgl.get()))[0] = 0.1f;
  struct Case {
    const mxArray *A;
    // The single 0.1f is compared with its own widened value, which differs from the double 0.1.
    // The second element was not set and must come out as 0.
    double first;
  } cases[] = {{u32.get(), 4294967295.0}, {i32.get(), -2147483648.0}, {sgl.get(), static_cast<double>(0.1f)}};
  for (const Case &c : cases) {
    auto r = p.call(2, {c.A, tol.get(), cap.get()});
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{c.first, 0.0}));
    // No iteration gives a 0 x 1 history, not a 0 x 0 one.
    EXPECT_EQ(mxGetM(r.outputs[1].get()), 0u);
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
  }
}

TEST(SinkhornGateway, CapAndToleranceDecideTheIterationCount) {
  Plugin p("sinkhorn_balance");
  auto A = doubleMatrix(2, 2, {1, 3, 2, 5});
  auto E = doubleMatrix(0, 4);
  // The expected count is the cap after truncation, unless the tolerance stops the run first. 5.9
  // gives 5 and 0.99 gives 0; NaN, infinity and 3e9 become the most negative integer and so give 0
  // too. The empty matrix has change 0, which ends the run after one iteration for 1e-3 but not
  // for 0.
  struct Case {
    const mxArray *A;
    double tol, cap;
    size_t iterations;
  } cases[] = {
      {A.get(), 1e-3, 0, 0},    {A.get(), 1e-3, -4, 0},   {A.get(), 1e-3, 0.99, 0}, {A.get(), 1e-3, kNaN, 0},
      {A.get(), 1e-3, kInf, 0}, {A.get(), 1e-3, 3e9, 0},  {A.get(), 0, 37, 37},     {A.get(), -1, 5.9, 5},
      {E.get(), 1e-3, 50, 1},   {E.get(), 0, 4, 4},
  };
  for (const Case &c : cases) {
    auto tol = doubleScalar(c.tol), cap = doubleScalar(c.cap);
    auto r = p.call(2, {c.A, tol.get(), cap.get()});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(mxGetM(r.outputs[1].get()), c.iterations) << c.tol << " " << c.cap;
    for (double h : realValues(r.outputs[1].get())) {
      if (c.A == E.get()) {
        EXPECT_EQ(h, 0.0);
      }
    }
    // Without an iteration the matrix must come back unchanged.
    if (c.iterations == 0) {
      EXPECT_EQ(realValues(r.outputs[0].get()), realValues(c.A));
    }
    EXPECT_EQ(mxGetM(r.outputs[0].get()), mxGetM(c.A));
    EXPECT_EQ(mxGetN(r.outputs[0].get()), mxGetN(c.A));
  }
}

TEST(SinkhornGateway, OneOutputSlotGetsOnlyTheMatrix) {
  Plugin p("sinkhorn_balance");
  auto A = doubleMatrix(2, 2, {1, 3, 2, 5}), tol = doubleScalar(1e-9), cap = doubleScalar(100);
  // MATLAB provides one output slot even when the caller asks for none, so both counts must yield
  // the matrix and leave the history unwritten.
  for (int nlhs : {0, 1}) {
    auto r = p.call(nlhs, {A.get(), tol.get(), cap.get()});
    ASSERT_FALSE(r.failed);
    EXPECT_FALSE(r.wroteBeyondSlots);
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_TRUE(r.outputs[0]);
  }
}

TEST(SinkhornGateway, RefusedInputsFailTheAssertion) {
  Plugin p("sinkhorn_balance");
  auto tol = doubleScalar(1e-3), cap = doubleScalar(10);
  // This matrix has class double, so a check of the class alone would accept it; it is refused by
  // an assertion with its own text.
  auto sparse = sparseMatrix(2, 2, {{0, 0, 1.0}, {1, 1, 2.0}});
  auto r = p.call(2, {sparse.get(), tol.get(), cap.get()});
  expectAssertion(r, "!mxIsSparse(A)", "Matrix.cpp");
  EXPECT_FALSE(r.outputs[0]);
  std::vector<Array> refused;
  // These classes, like text and cells, share the assertion whose expression is a plain 0.
  for (mxClassID cls : {mxINT8_CLASS, mxINT16_CLASS, mxINT64_CLASS, mxUINT64_CLASS})
    refused.push_back(numericArray(cls, {2, 2}));
  refused.push_back(stringArray("ab"));
  refused.push_back(cellMatrix(1, 1));
  for (const Array &A : refused) {
    r = p.call(2, {A.get(), tol.get(), cap.get()});
    expectAssertion(r, "0", "Matrix.cpp");
    EXPECT_EQ(r.scratchLeft, 0u);
  }
  // Complex input, a missing argument and a bad scalar are reported under the plugin's own
  // identifiers, not as assertions.
  auto cplx = complexMatrix(1, 1, {1}, {1});
  r = p.call(2, {cplx.get(), tol.get(), cap.get()});
  EXPECT_EQ(r.id, "sinkhorn_balance:complexInput");
  auto A = doubleMatrix(1, 1, {1});
  r = p.call(2, {A.get(), tol.get()});
  EXPECT_EQ(r.id, "sinkhorn_balance:inputCount");
  auto empty = doubleMatrix(0, 0), text = stringArray("3");
  // The first list spoils the tolerance with an empty array, the second spoils the cap with text.
  for (auto args : {std::vector<const mxArray *>{A.get(), empty.get(), cap.get()},
                    std::vector<const mxArray *>{A.get(), tol.get(), text.get()}}) {
    r = p.call(2, args);
    EXPECT_EQ(r.id, "sinkhorn_balance:badScalar");
    EXPECT_FALSE(r.outputs[0]);
  }
}

// ---------------------------------------------------------------- bistocNorm

struct EntryList {
  int n = 0;
  std::vector<double> x;
  // idx1[k] is the position in x of the k-th entry along ordering 1, and id1[k] is its group; idx2
  // and id2 do the same for ordering 2. The last identifiers double as slack counts: id2.back()
  // for mode 1, id1.back() for mode 2.
  std::vector<int> idx1, id1, idx2, id2;
};

// An r x c match matrix as a column-major entry list: domain 1 the rows, domain
// 2 the columns; the last `slack` entries form the slack block.
EntryList matchMatrix(int r, int c, std::mt19937 &rng) {
  EntryList e;
  e.n = r * c;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int k = 0; k < e.n; ++k) e.x.push_back(u(rng));
  // Ordering 1 walks the matrix row by row, so each row forms one run of equal identifiers. For r
  // = 3 and c = 2, idx1 is 0, 3, 1, 4, 2, 5 and id1 is 0, 0, 1, 1, 2, 2.
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) {
      e.idx1.push_back(i + j * r);
      e.id1.push_back(i);
    }
  // Storage order already runs column by column, so ordering 2 is the identity and k / r is the
  // column: 0, 0, 0, 1, 1, 1 for the same matrix.
  for (int k = 0; k < e.n; ++k) {
    e.idx2.push_back(k);
    e.id2.push_back(k / r);
  }
  return e;
}

// Random orderings (not always permutations) and random group runs,
// including non-adjacent repeats of an identifier.
EntryList randomList(int n, std::mt19937 &rng, bool permutation) {
  EntryList e;
  e.n = n;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // About one entry in twenty is 0. The others lie in -0.2 to 0.8, so groups may nearly cancel.
  for (int k = 0; k < n; ++k) e.x.push_back(u(rng) < 0.05 ? 0.0 : u(rng) - 0.2);
  for (auto *idx : {&e.idx1, &e.idx2}) {
    idx->resize(n);
    std::iota(idx->begin(), idx->end(), 0);
    std::shuffle(idx->begin(), idx->end(), rng);
    // About a fifth of the positions are drawn anew, so some entries occur twice and others not at
    // all. u stays below 1, which keeps each position below n.
    if (!permutation)
      for (int &p : *idx)
        if (u(rng) < 0.2) p = static_cast<int>(u(rng) * n);
  }
  for (auto *id : {&e.id1, &e.id2}) {
    int g = 0;
    for (int k = 0; k < n; ++k) {
      // Groups are runs of adjacent equal identifiers, so 1, 1, 2, 1 makes three groups and not
      // two.
      if (u(rng) < 0.3) g = static_cast<int>(u(rng) * 4);  // small ids repeat non-adjacently
      id->push_back(g);
    }
  }
  return e;
}

TEST(BistocNorm, MatchesTheLiteralProcedureExactly) {
  std::mt19937 rng(5);
  std::vector<EntryList> lists;
  for (int n : {1, 2, 3, 8, 40, 300}) {
    lists.push_back(randomList(n, rng, true));
    lists.push_back(randomList(n, rng, false));
  }
  lists.push_back(matchMatrix(7, 5, rng));
  lists.push_back(matchMatrix(30, 40, rng));
  int compared = 0;
  for (EntryList &e : lists) {
    // 1.5 equals neither 1 nor 2, so it scales no slack, just like 0.
    for (double mode : {0.0, 1.0, 2.0, 1.5}) {
      for (double tol : {0.0, 1e-9, 0.3, kNaN}) {
        for (int cap : {0, 1, 3, 60}) {
          // The identifiers are clamped in a copy. With n = 1 and a last identifier of 3, the
          // reference would start its slack loop at 1 - 3 = -2.
          EntryList w = e;
          // Slack counts within 0..n so that the literal loop stays inside X.
          w.id1.back() = std::min(w.id1.back(), w.n);
          w.id2.back() = std::min(w.id2.back(), w.n);
          // The kernel updates its input and also fills `out`; the -7 shows an output element that
          // was never written. Both are compared, even for cap 0 or a NaN tolerance, where no
          // round runs.
          std::vector<double> ours = w.x, theirs = w.x, out(w.n, -7.0);
          double t = tol, m = mode, f = 0.7;
          bistocNorm(ours.data(), w.n, w.idx1.data(), w.id1.data(), w.idx2.data(), w.id2.data(), &t, &m, &f, &cap,
                     out.data());
          bistocNormReference(theirs, w.n, w.idx1.data(), w.id1.data(), w.idx2.data(), w.id2.data(), tol, mode, 0.7,
                              cap);
          EXPECT_TRUE(sameBits(ours, theirs)) << "n " << w.n << " mode " << mode << " tol " << tol << " cap " << cap;
          EXPECT_TRUE(sameBits(out, theirs));
          ++compared;
        }
      }
    }
  }
  // Six sizes with two lists each plus two match matrices make 14 lists, and 14 * 64 = 896
  // comparisons.
  EXPECT_EQ(compared, 14 * 4 * 4 * 4);
}

TEST(BistocNorm, WorkedCases) {
  double tol = 0, mode = 0, factor = 1;
  // A cap of 1 limits each call below to a single round, so the results can be followed by hand.
  int cap = 1;
  // Two groups in domain 1 ({0,1} and {2}), one group in domain 2 with the
  // identifier 5 repeated non-adjacently after a 6: three groups.
  std::vector<double> x = {1, 3, 2};
  std::vector<int> idx1 = {0, 1, 2}, id1 = {0, 0, 1}, idx2 = {0, 1, 2}, id2 = {5, 6, 5};
  // The same array is passed as input and output, so the kernel has to work when the two coincide.
  bistocNorm(x.data(), 3, idx1.data(), id1.data(), idx2.data(), id2.data(), &tol, &mode, &factor, &cap, x.data());
  EXPECT_EQ(x, (std::vector<double>{1, 1, 1}));  // domain 1: 1/4, 3/4, 1; domain 2: single entries
  // A single-entry group of 0 becomes NaN; the others stay finite.
  x = {0, 2, 2};
  // Domain 1 gives 0/2, 2/2 and 2/2. Domain 2 then divides each entry by itself, so the first
  // becomes 0/0.
  bistocNorm(x.data(), 3, idx1.data(), id1.data(), idx2.data(), id2.data(), &tol, &mode, &factor, &cap, x.data());
  EXPECT_TRUE(std::isnan(x[0]));
  EXPECT_EQ(x[2], 1.0);
  // Slack mode 1 scales the last id2[N-1] = 5 entries; here N = 3, so clamp:
  // use id2 ending in 1 and mode 1 with factor 0.5.
  x = {1, 3, 2};
  id2 = {5, 6, 1};
  // Mode, factor and id2 keep their new values for the calls that follow, while x has to be
  // refilled because each call overwrites it.
  mode = 1;
  factor = 0.5;
  bistocNorm(x.data(), 3, idx1.data(), id1.data(), idx2.data(), id2.data(), &tol, &mode, &factor, &cap, x.data());
  EXPECT_EQ(x, (std::vector<double>{1, 1, 1}));  // the scaled last entry is renormalised by domain 2
  mode = 2;  // s2 = id1[N-1] = 1: after domain 2 the last entry is halved
  x = {1, 3, 2};
  // The slack scaling of mode 2 is the last step of the round, so no division follows to undo the
  // factor of 0.5.
  bistocNorm(x.data(), 3, idx1.data(), id1.data(), idx2.data(), id2.data(), &tol, &mode, &factor, &cap, x.data());
  EXPECT_EQ(x, (std::vector<double>{1, 1, 0.5}));
  // N = 0 reads nothing.
  bistocNorm(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &tol, &mode, &factor, &cap, nullptr);
}

// ---------------------------------------------------------------- balanceWithSlack gateway

struct SlackInputs {
  // The struct owns the arrays. The pointers from all() are valid only while it lives and until a
  // member is replaced, so a test changes its inputs first and calls all() afterwards.
  Array x, idx1, id1, idx2, id2, tol, mode, factor, cap;
  std::vector<const mxArray *> all() const {
    // The order is the argument order of the plugin.
    return {x.get(), idx1.get(), id1.get(), idx2.get(), id2.get(), tol.get(), mode.get(), factor.get(), cap.get()};
  }
};

SlackInputs slackInputs(const EntryList &e, double tol, double mode, double factor, int cap) {
  // The iteration cap travels as int32 while the other three parameters are doubles, as the
  // plugin's class checks demand.
  return {columnVector(e.x),          int32Matrix(e.n, 1, e.idx1), int32Matrix(e.n, 1, e.id1),
          int32Matrix(e.n, 1, e.idx2), int32Matrix(e.n, 1, e.id2), doubleScalar(tol),
          doubleScalar(mode),          doubleScalar(factor),        int32Matrix(1, 1, {cap})};
}

TEST(BalanceWithSlackGateway, BalancesACopyLikeTheKernel) {
  Plugin p("balanceWithSlack");
  std::mt19937 rng(9);
  EntryList e = matchMatrix(6, 4, rng);
  // The changed identifier also splits a group: ordering 1 now ends in 5, 5, 5, 3, so the last
  // entry stands alone. Mode 1 has 3 slack entries too, since id2 ends in 23 / 6 = 3.
  e.id1.back() = 3;  // the last 3 entries are slack for mode 2
  for (double mode : {0.0, 1.0, 2.0}) {
    SlackInputs in = slackInputs(e, 1e-12, mode, 0.25, 100);
    auto r = p.call(1, in.all());
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_FALSE(r.inputsChanged);
    EXPECT_EQ(r.scratchLeft, 0u);
    std::vector<double> expected = e.x;
    bistocNormReference(expected, e.n, e.idx1.data(), e.id1.data(), e.idx2.data(), e.id2.data(), 1e-12, mode, 0.25,
                        100);
    // 6 * 4 = 24 entries come back as a column.
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 24u);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
    EXPECT_TRUE(sameBits(realValues(r.outputs[0].get()), expected));
  }
  // X as a row counts as N = 1: only its first value, output 1 x 1.
  SlackInputs in = slackInputs(e, 0, 0, 1, 5);
  // The lists still hold 24 entries, more than N = 1 needs, which is accepted. The single value is
  // divided by itself, 4/4 = 1.
  in.x = rowVector({4, 5, 6});
  auto r = p.call(1, in.all());
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>{1.0});
  // Empty X: a 0 x 1 result, whatever the (empty) lists hold.
  EntryList none;
  // 5 x 0 has five rows but no element, and the result must still be 0 x 1.
  for (auto shape : {std::vector<size_t>{0, 0}, std::vector<size_t>{5, 0}, std::vector<size_t>{0, 3}}) {
    SlackInputs z = slackInputs(none, 0, 1, 1, 5);
    z.x = numericArray(mxDOUBLE_CLASS, shape);
    r = p.call(1, z.all());
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
  }
}

TEST(BalanceWithSlackGateway, InputsOutsideTheContractGetIdentifiedErrors) {
  Plugin p("balanceWithSlack");
  std::mt19937 rng(2);
  EntryList e = matchMatrix(3, 2, rng);  // N = 6, id1 ends in 2, id2 ends in 1
  struct Case {
    // A null identifier marks the case that must succeed.
    const char *id;
    std::function<void(SlackInputs &)> spoil;
  } cases[] = {
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.x = int32Matrix(1, 1, {1}); }},
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.x = sparseMatrix(6, 1, {{0, 0, 1.0}}); }},
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.x = complexMatrix(1, 1, {1}, {1}); }},
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.idx1 = columnVector({0, 1, 2, 3, 4, 5}); }},
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.id2 = numericArray(mxUINT32_CLASS, {6, 1}); }},
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.tol = int32Matrix(1, 1, {0}); }},
      {"balanceWithSlack:badClass", [](SlackInputs &in) { in.cap = doubleScalar(10); }},
      {"balanceWithSlack:shortList", [](SlackInputs &in) { in.id1 = int32Matrix(5, 1, {0, 0, 1, 1, 2}); }},
      {"balanceWithSlack:shortList", [](SlackInputs &in) { in.idx2 = int32Matrix(0, 0, {}); }},
      {"balanceWithSlack:emptyParameter", [](SlackInputs &in) { in.factor = doubleMatrix(0, 1); }},
      {"balanceWithSlack:emptyParameter", [](SlackInputs &in) { in.cap = int32Matrix(0, 1, {}); }},
      {"balanceWithSlack:badPosition", [](SlackInputs &in) { in.idx1 = int32Matrix(6, 1, {0, 1, 2, 3, 4, 6}); }},
      {"balanceWithSlack:badPosition", [](SlackInputs &in) { in.idx2 = int32Matrix(6, 1, {0, -1, 2, 3, 4, 5}); }},
      {"balanceWithSlack:badSlackCount",
       [](SlackInputs &in) {
         // Mode 1 reads its slack count from the end of id2, and 7 exceeds the 6 entries.
         in.mode = doubleScalar(1);
         in.id2 = int32Matrix(6, 1, {0, 0, 0, 1, 1, 7});
       }},
      {"balanceWithSlack:badSlackCount",
       [](SlackInputs &in) {
         // Mode 2 reads the end of id1 instead, here 9.
         in.mode = doubleScalar(2);
         in.id1 = int32Matrix(6, 1, {0, 0, 1, 1, 2, 9});
       }},
      // An unused slack count may exceed N, and positions may repeat.
      {nullptr,
       [](SlackInputs &in) {
         // In mode 2 the 70 at the end of id2 is an ordinary group identifier, and the count in
         // use is the 2 at the end of id1.
         in.mode = doubleScalar(2);
         in.id2 = int32Matrix(6, 1, {0, 0, 0, 1, 1, 70});
         in.idx1 = int32Matrix(6, 1, {0, 0, 0, 5, 5, 5});
       }},
  };
  for (const Case &c : cases) {
    // Each case starts from fresh, valid inputs, so the one change made by spoil is the cause of
    // the error.
    SlackInputs in = slackInputs(e, 1e-9, 0, 0.5, 20);
    c.spoil(in);
    auto r = p.call(1, in.all());
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.failed, c.id != nullptr) << (c.id ? c.id : "ok") << ": " << r.message;
    if (c.id) {
      EXPECT_EQ(r.id, c.id) << r.message;
      // A failed call must leave its output slot empty.
      EXPECT_FALSE(r.outputs[0]);
    }
  }
  SlackInputs in = slackInputs(e, 1e-9, 0, 0.5, 20);
  auto all = in.all();
  // Without the cap, eight of the nine arguments remain.
  all.pop_back();
  EXPECT_EQ(p.call(1, all).id, "balanceWithSlack:inputCount");
}

TEST(BistochasticGateways, EndOnAnInterruptAtAnyCheck) {
  std::mt19937 rng(4);
  std::vector<double> values(300 * 300);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double &v : values) v = u(rng);
  // With tolerance 0 a finite change cannot end the run early, so the plugin keeps working through
  // its 50 iterations and passes many interrupt checks.
  Array A = doubleMatrix(300, 300, values), tol = doubleScalar(0), cap = doubleScalar(50);
  expectInterruptible(Plugin("sinkhorn_balance"), 2, {A.get(), tol.get(), cap.get()});
  EntryList e = matchMatrix(200, 100, rng);
  // Tolerance 0 has the same purpose here, with 20000 entries and up to 30 rounds.
  SlackInputs in = slackInputs(e, 0, 0, 1, 30);
  expectInterruptible(Plugin("balanceWithSlack"), 1, in.all());
}

}  // namespace

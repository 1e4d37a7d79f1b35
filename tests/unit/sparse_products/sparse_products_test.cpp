#include "gateway_checks.h"
#include "host.h"
#include "sparse_products/symmetric_product_threaded.h"
#include "sparse_products/symmetric_product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace mexhost;

namespace {

// A sparse matrix as the kernel sees it (host index type, which is unsigned long here).
struct Csc {
  int n = 0;
  std::vector<double> w;
  std::vector<unsigned long> ir, jc;
};

// Compressed columns from (row, col, value) triplets already in column order, rows ascending.
Csc csc(int n, const std::vector<Triplet> &t) {
  Csc a;
  a.n = n;
  a.jc.assign(n + 1, 0);
  for (const Triplet &e : t) {
    a.w.push_back(e.re);
    a.ir.push_back(e.row);
    ++a.jc[e.col + 1];
  }
  for (int j = 0; j < n; ++j) a.jc[j + 1] += a.jc[j];
  return a;
}

std::vector<double> symmetricProduct(const Csc &a, const std::vector<double> &x) {
  std::vector<double> y(a.n, -7.0);  // the kernel clears y itself
  CSRsymm_VecMult_CAB_double_tril(a.n, a.w.data(), a.ir.data(), a.jc.data(), x.data(), y.data());
  return y;
}

// Every stored (r, c, w): r != c adds w x[c] to y[r] and w x[r] to y[c]; r == c adds w x[r] once.
std::vector<double> mirroredReference(int n, const std::vector<Triplet> &t, const std::vector<double> &x) {
  std::vector<double> y(n, 0.0);
  for (const Triplet &e : t) {
    y[e.row] += e.re * x[e.col];
    if (e.row != e.col) y[e.col] += e.re * x[e.row];
  }
  return y;
}

TEST(SymmetricProduct, WorkedCases) {
  const std::vector<double> x = {1, 2, 3};
  // No stored entry; only the diagonal.
  EXPECT_EQ(symmetricProduct(csc(3, {}), x), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(symmetricProduct(csc(3, {{0, 0, 2}, {2, 2, 5}}), x), (std::vector<double>{2, 0, 15}));
  // S = [4 1 0; 1 5 2; 0 2 6]: its lower triangle gives S x.
  std::vector<Triplet> lower = {{0, 0, 4}, {1, 0, 1}, {1, 1, 5}, {2, 1, 2}, {2, 2, 6}};
  EXPECT_EQ(symmetricProduct(csc(3, lower), x), (std::vector<double>{6, 17, 22}));
  // Both triangles stored: off-diagonal values count twice, the diagonal once.
  std::vector<Triplet> full = {{0, 0, 4}, {1, 0, 1}, {0, 1, 1}, {1, 1, 5}, {2, 1, 2}, {1, 2, 2}, {2, 2, 6}};
  EXPECT_EQ(symmetricProduct(csc(3, full), x), (std::vector<double>{8, 24, 26}));
  // n = 0.
  EXPECT_TRUE(symmetricProduct(csc(0, {}), {}).empty());
}

TEST(SymmetricProduct, UpperEntryAndDiagonalNotFirstCountAsMirrored) {
  // Column 1 holds (0,1) = 3 above its diagonal (1,1) = 5: the diagonal's own
  // update of y[1] is overwritten, and the running value holds it once.
  const std::vector<double> x = {2, 7};
  std::vector<Triplet> t = {{0, 0, 1}, {0, 1, 3}, {1, 1, 5}};
  EXPECT_EQ(symmetricProduct(csc(2, t), x), (std::vector<double>{1 * 2 + 3 * 7, 3 * 2 + 5 * 7}));
  // Only an upper entry.
  EXPECT_EQ(symmetricProduct(csc(2, {{0, 1, 3}}), x), (std::vector<double>{21, 6}));
}

// Random patterns of lower, upper and diagonal entries with small integer
// values, so every order of summation is exact.
std::vector<Triplet> randomPattern(std::mt19937 &rng, int n, int count, bool lowerOnly) {
  std::uniform_int_distribution<int> node(0, n - 1), value(-9, 9);
  std::vector<std::vector<bool>> used(n, std::vector<bool>(n, false));
  for (int k = 0; k < count; ++k) {
    int r = node(rng), c = node(rng);
    if (lowerOnly && r < c) std::swap(r, c);
    used[c][r] = true;
  }
  std::vector<Triplet> t;
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r)
      if (used[c][r]) t.push_back({size_t(r), size_t(c), double(value(rng))});
  return t;
}

TEST(SymmetricProduct, RandomPatternsMatchTheMirroredSum) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + trial % 23;
    auto t = randomPattern(rng, n, n * (1 + trial % 4), trial % 2 == 0);
    std::vector<double> x(n);
    for (double &v : x) v = double(int(rng() % 19) - 9);
    EXPECT_EQ(symmetricProduct(csc(n, t), x), mirroredReference(n, t, x)) << "trial " << trial;
  }
}

// A random pattern with values in (-1, 1), and a vector of such values.
Csc randomMatrix(std::mt19937 &rng, int n, int count, bool lowerOnly) {
  std::uniform_real_distribution<double> u(-1, 1);
  auto t = randomPattern(rng, n, count, lowerOnly);
  for (Triplet &e : t) e.re = u(rng);
  return csc(n, t);
}

std::vector<double> randomVector(std::mt19937 &rng, int n) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> x(n);
  for (double &v : x) v = u(rng);
  return x;
}

// A lower triangle of n columns, each holding its diagonal and an entry at
// a random distance within each of the given ranges (first, span) below it.
Csc bandedMatrix(std::mt19937 &rng, int n, const std::vector<std::pair<int, int>> &ranges) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Triplet> t;
  for (int c = 0; c < n; ++c) {
    t.push_back({size_t(c), size_t(c), u(rng)});
    for (const auto &range : ranges) {
      const int r = c + range.first + int(rng() % range.second);
      if (r < n) t.push_back({size_t(r), size_t(c), u(rng)});
    }
  }
  return csc(n, t);
}

// The literal loop's y.
std::vector<double> literalProduct(const Csc &a, const std::vector<double> &x) {
  std::vector<double> y(a.n);
  symmetric_product_detail::productOnVectors(a.n, a.w.data(), a.ir.data(), a.jc.data(), x.data(), y.data());
  return y;
}

TEST(SymmetricProduct, RowPairCopyGivesTheSameBitsAsTheLiteralLoop) {
  using namespace symmetric_product_detail;
  std::mt19937 rng(11);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 1 + trial * 3;
    const Csc a = randomMatrix(rng, n, n * (1 + trial % 5), trial % 3 != 0);
    const std::vector<double> x = randomVector(rng, n), literal = literalProduct(a, x);
    std::vector<double> paired(n);
    std::vector<RowPair> rows(n, RowPair{NAN, NAN});
    productOnRowPairs(n, a.w.data(), a.ir.data(), a.jc.data(), x.data(), paired.data(), rows.data());
    ASSERT_EQ(0, std::memcmp(literal.data(), paired.data(), n * sizeof(double))) << "trial " << trial;
  }
  // A size that takes the row-pair copy inside the public kernel.
  const int n = 70000;
  const Csc a = bandedMatrix(rng, n, {{1, 50}, {60, 9000}});
  const std::vector<double> x = randomVector(rng, n), literal = literalProduct(a, x);
  std::vector<double> y = symmetricProduct(a, x);
  EXPECT_EQ(0, std::memcmp(literal.data(), y.data(), n * sizeof(double)));
}

// The threaded product against the literal loop, bit for bit: blocks of a
// few rows so that small matrices cross many blocks, patterns with entries
// above the diagonal, diagonals not first in their column, and rows out of
// order or repeated within a column; then one matrix large enough for the
// public entry to split it.
TEST(SymmetricProductParallel, GivesTheLiteralLoopsBitsForEveryThreadCount) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 120; ++trial) {
    const int n = 1 + trial * 2;
    Csc a = randomMatrix(rng, n, n * (1 + trial % 6), trial % 3 != 0);
    if (trial % 4 == 1) {  // shuffle the rows within each column and repeat one
      for (int c = 0; c < n; ++c) {
        const size_t k0 = a.jc[c], k1 = a.jc[c + 1];
        for (size_t k = k0 + 1; k < k1; ++k) {
          const size_t j = k0 + rng() % (k - k0 + 1);
          std::swap(a.ir[k], a.ir[j]);
          std::swap(a.w[k], a.w[j]);
        }
        if (k1 > k0 + 1) a.ir[k1 - 1] = a.ir[k0];
      }
    }
    const std::vector<double> x = randomVector(rng, n), literal = literalProduct(a, x);
    for (int threads : {1, 2, 3, 8})
      for (int shift : {0, 1, 3}) {
        std::vector<double> y(n, NAN);
        ASSERT_TRUE(symmetricProductParallelBlocks(n, a.w.data(), a.ir.data(), a.jc.data(), a.ir.size(), x.data(),
                                                   y.data(), threads, shift));
        ASSERT_EQ(0, std::memcmp(literal.data(), y.data(), n * sizeof(double)))
            << "trial " << trial << ", " << threads << " threads, blocks of " << (1 << shift);
      }
  }
  const int n = 120000;
  const Csc a = bandedMatrix(rng, n, {{1, 40}, {50, 5000}, {6000, 100000}});
  ASSERT_GE(a.jc[n], size_t(1) << 18);
  const std::vector<double> x = randomVector(rng, n), literal = literalProduct(a, x);
  for (int threads : {2, 7, 16}) {
    std::vector<double> y(n, NAN);
    ASSERT_TRUE(symmetricProductParallel(n, a.w.data(), a.ir.data(), a.jc.data(), a.ir.size(), x.data(), y.data(),
                                         threads));
    EXPECT_EQ(0, std::memcmp(literal.data(), y.data(), n * sizeof(double))) << threads << " threads";
  }
}

// Index arrays from outside are checked as they are read, on one thread and
// on several: a start not at 0, a falling start (in the first block or a
// later one), more entries than the arrays hold, a row outside 0..n-1.
TEST(SymmetricProductParallel, RefusesIndexArraysThatReachOutside) {
  const int n = 61;  // the last block is short: row n lies inside its span
  std::vector<Triplet> t;
  for (int c = 0; c < n; ++c)
    for (int r = c; r < n; r += 5) t.push_back({size_t(r), size_t(c), 1.0});
  const Csc sound = csc(n, t);
  struct Case {
    const char *what;
    void (*spoil)(Csc &);
  };
  const Case cases[] = {
      {"first start not 0", [](Csc &a) { a.jc[0] = 1; }},
      {"falling start in the first block", [](Csc &a) { a.jc[2] = a.jc[1] - 1; }},
      {"falling start in a later block", [](Csc &a) { a.jc[50] = a.jc[51] + 1; }},
      {"start past the entries", [](Csc &a) { a.jc[40] = a.ir.size() + 7; }},
      {"more entries than stored", [](Csc &a) { a.jc[a.n] = a.ir.size() + 1; }},
      {"row n", [](Csc &a) { a.ir[a.ir.size() / 2] = a.n; }},
      {"row far outside", [](Csc &a) { a.ir[3] = ~0UL; }},
  };
  std::vector<double> x(n, 1.0), y(n);
  for (int threads : {1, 4})
    for (const Case &c : cases) {
      Csc a = sound;
      c.spoil(a);
      EXPECT_FALSE(symmetricProductParallelBlocks(n, a.w.data(), a.ir.data(), a.jc.data(), sound.ir.size(),
                                                  x.data(), y.data(), threads, 3))
          << c.what << ", " << threads << " threads";
    }
  EXPECT_TRUE(symmetricProductParallelBlocks(n, sound.w.data(), sound.ir.data(), sound.jc.data(), sound.ir.size(),
                                             x.data(), y.data(), 4, 3));
}

// An interrupt from the calling thread's poll, in any phase, ends every
// thread and comes out of the call.
TEST(SymmetricProductParallel, InterruptEndsTheCall) {
  struct Countdown {
    int left;
    static bool ask(void *self) { return --static_cast<Countdown *>(self)->left < 0; }
  };
  const int n = 4000;
  std::vector<Triplet> t;
  for (int c = 0; c < n; ++c)
    for (int r = c; r < n; r += 1 + c % 97) t.push_back({size_t(r), size_t(c), 1.0});
  Csc a = csc(n, t);
  std::vector<double> x(n, 1.0), y(n);
  for (int left : {0, 2, 9, 30}) {
    Countdown c{left};
    InterruptPoll poll(&Countdown::ask, &c, 1);
    EXPECT_THROW(
        symmetricProductParallelBlocks(n, a.w.data(), a.ir.data(), a.jc.data(), a.ir.size(), x.data(), y.data(), 4,
                                       4, poll),
        Interrupted)
        << left;
  }
}

TEST(LowerhalfProduct, GatewayGivesTheKernelsColumn) {
  Plugin p("lowerhalf_product");
  std::mt19937 rng(9);
  const int n = 40;
  auto t = randomPattern(rng, n, 200, true);
  for (Triplet &e : t) e.re = std::uniform_real_distribution<double>(-1, 1)(rng);
  std::vector<double> x(n + 3);  // longer than n: the rest is not read
  for (double &v : x) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  auto W = sparseMatrix(n, n, t, false, 5);
  auto xv = columnVector(x);
  auto r = p.call(1, {xv.get(), W.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_FALSE(r.inputsChanged);
  const mxArray *y = r.outputs[0].get();
  EXPECT_EQ(mxGetM(y), size_t(n));
  EXPECT_EQ(mxGetN(y), 1u);
  EXPECT_EQ(realValues(y), symmetricProduct(csc(n, t), x));

  auto empty = sparseMatrix(0, 0, {});
  auto none = doubleMatrix(0, 0);
  r = p.call(0, {none.get(), empty.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
}

TEST(LowerhalfProduct, InputsOutsideTheContractAreRefused) {
  Plugin p("lowerhalf_product");
  auto W = sparseMatrix(3, 3, {{0, 0, 1}, {2, 1, 1}});
  auto x3 = columnVector({1, 2, 3}), x2 = rowVector({1, 2});
  auto xc = complexMatrix(3, 1, {1, 2, 3}, {0, 1, 0});
  auto xi = int32Matrix(3, 1, {1, 2, 3});
  auto xs = sparseMatrix(3, 1, {{0, 0, 1}});
  auto dense = doubleMatrix(3, 3);
  auto wide = sparseMatrix(3, 4, {{0, 0, 1}});
  auto wc = sparseMatrix(3, 3, {{0, 0, 1, 1}}, true);
  Array logical(mxCreateSparseLogicalMatrix(3, 3, 1));
  struct Case {
    std::vector<const mxArray *> in;
    const char *id;
  } cases[] = {
      {{x3.get()}, "lowerhalf_product:wrongNumInputs"},
      {{x3.get(), dense.get()}, "lowerhalf_product:badMatrix"},
      {{x3.get(), wc.get()}, "lowerhalf_product:badMatrix"},
      {{x3.get(), logical.get()}, "lowerhalf_product:badMatrix"},
      {{x3.get(), wide.get()}, "lowerhalf_product:notSquare"},
      {{xc.get(), W.get()}, "lowerhalf_product:badVector"},
      {{xi.get(), W.get()}, "lowerhalf_product:badVector"},
      {{xs.get(), W.get()}, "lowerhalf_product:badVector"},
      {{x2.get(), W.get()}, "lowerhalf_product:shortVector"},
  };
  for (const Case &c : cases) {
    auto r = p.call(1, c.in);
    EXPECT_TRUE(r.failed) << c.id;
    EXPECT_EQ(r.id, c.id);
    EXPECT_FALSE(r.outputs[0]);
  }
  auto r = p.call(1, {x3.get(), W.get(), dense.get()});  // a third input is ignored
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{1, 3, 2}));
}

// ---- diagSandwich ----

// diag(d1) * A * diag(d2) entry by entry, multiplied in the gateway's order.
std::vector<double> scaledReference(const std::vector<Triplet> &t, const std::vector<double> &d1,
                                    const std::vector<double> &d2, bool imag) {
  std::vector<double> v;
  for (const Triplet &e : t) {
    double a = imag ? e.im : e.re;
    if (!d1.empty()) a = a * d1[e.row];
    if (!d2.empty()) a = a * d2[e.col];
    v.push_back(a);
  }
  return v;
}

std::vector<Triplet> randomEntries(std::mt19937 &rng, size_t m, size_t n, int count, bool complex) {
  std::uniform_real_distribution<double> u(-2, 2);
  std::vector<std::vector<bool>> used(n, std::vector<bool>(m, false));
  for (int k = 0; k < count; ++k) used[rng() % n][rng() % m] = true;
  std::vector<Triplet> t;
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < m; ++r)
      if (used[c][r]) t.push_back({r, c, u(rng), complex ? u(rng) : 0.0});
  return t;
}

std::vector<double> randomVector(std::mt19937 &rng, size_t len) {
  std::vector<double> v(len);
  for (double &x : v) x = std::uniform_real_distribution<double>(-3, 3)(rng);
  return v;
}

TEST(DiagSandwich, ScalesEveryStoredEntryAndKeepsStructureAndCapacity) {
  Plugin p("diagSandwich");
  std::mt19937 rng(3);
  const size_t m = 7, n = 5;
  for (bool complex : {false, true}) {
    auto t = randomEntries(rng, m, n, 20, complex);
    auto A = sparseMatrix(m, n, t, complex, 4);
    auto d1 = randomVector(rng, m), d2 = randomVector(rng, n);
    struct Side {
      std::vector<double> d1, d2;
    } sides[] = {{d1, d2}, {{}, d2}, {d1, {}}, {{}, {}}};
    for (const Side &s : sides) {
      auto D1 = s.d1.empty() ? doubleMatrix(0, 0) : columnVector(s.d1);
      auto D2 = s.d2.empty() ? doubleMatrix(1, 0) : rowVector(s.d2);
      auto r = p.call(1, {A.get(), D1.get(), D2.get()});
      ASSERT_FALSE(r.failed) << r.message;
      EXPECT_FALSE(r.inputsChanged);
      const mxArray *Y = r.outputs[0].get();
      ASSERT_TRUE(mxIsSparse(Y));
      EXPECT_EQ(mxIsComplex(Y), complex);
      EXPECT_EQ(mxGetM(Y), m);
      EXPECT_EQ(mxGetN(Y), n);
      EXPECT_EQ(mxGetNzmax(Y), mxGetNzmax(A.get()));
      const size_t nnz = mxGetJc(A.get())[n];
      EXPECT_TRUE(std::equal(mxGetJc(A.get()), mxGetJc(A.get()) + n + 1, mxGetJc(Y)));
      EXPECT_TRUE(std::equal(mxGetIr(A.get()), mxGetIr(A.get()) + nnz, mxGetIr(Y)));
      EXPECT_EQ(std::vector<double>(mxGetPr(Y), mxGetPr(Y) + nnz), scaledReference(t, s.d1, s.d2, false));
      if (complex) {
        EXPECT_EQ(std::vector<double>(mxGetPi(Y), mxGetPi(Y) + nnz), scaledReference(t, s.d1, s.d2, true));
      }
      if (s.d1.empty() && s.d2.empty()) {
        EXPECT_TRUE(sameArray(Y, A.get()));  // a plain copy
      }
    }
  }
}

TEST(DiagSandwich, ZeroFactorsEmptyMatricesAndFactorShapes) {
  Plugin p("diagSandwich");
  // A factor of 0 leaves a stored zero.
  auto A = sparseMatrix(3, 2, {{0, 0, 1}, {2, 0, 2}, {1, 1, 3}});
  auto d1 = rowVector({2, 0, 4}), d2 = columnVector({1, 10});
  auto r = p.call(1, {A.get(), d1.get(), d2.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(mxGetJc(r.outputs[0].get())[2], 3u);
  EXPECT_EQ(std::vector<double>(mxGetPr(r.outputs[0].get()), mxGetPr(r.outputs[0].get()) + 3),
            (std::vector<double>{2, 8, 0}));
  // A 2 x 3 array serves as a factor of length 3, read in storage order; zero
  // outputs requested still fill the first slot.
  auto d1block = doubleMatrix(2, 3, {2, 0, 4, 9, 9, 9});
  r = p.call(0, {A.get(), d1block.get(), d2.get()});
  ASSERT_FALSE(r.failed) << r.message;
  ASSERT_TRUE(r.outputs[0]);
  EXPECT_EQ(mxGetPr(r.outputs[0].get())[1], 8.0);
  // No stored entries: an all-zero Y of the same size and capacity.
  auto none = sparseMatrix(4, 6, {}, false, 3);
  auto e = doubleMatrix(0, 0);
  r = p.call(1, {none.get(), e.get(), e.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 4u);
  EXPECT_EQ(mxGetN(r.outputs[0].get()), 6u);
  EXPECT_EQ(mxGetNzmax(r.outputs[0].get()), mxGetNzmax(none.get()));
  EXPECT_EQ(mxGetJc(r.outputs[0].get())[6], 0u);
}

TEST(DiagSandwich, ChecksRunInOrderWithTheirMessages) {
  Plugin p("diagSandwich");
  auto A = sparseMatrix(3, 2, {{0, 0, 1}});
  auto dense = doubleMatrix(3, 2);
  auto d3 = columnVector({1, 2, 3}), d2 = columnVector({1, 2}), d4 = columnVector({1, 2, 3, 4});
  auto s3 = sparseMatrix(3, 1, {{0, 0, 1}});
  auto e = doubleMatrix(0, 0);
  auto i3 = int32Matrix(3, 1, {1, 2, 3});
  auto i0 = int32Matrix(0, 0, {});
  Array logical(mxCreateSparseLogicalMatrix(3, 2, 1));
  struct Case {
    int nlhs;
    std::vector<const mxArray *> in;
    const char *id;
    const char *message;
  } cases[] = {
      {2, {A.get(), d3.get()}, "", "Three input arguments required"},
      {2, {dense.get(), s3.get(), d4.get()}, "", "Too many output arguments."},
      {1, {dense.get(), s3.get(), d4.get()}, "", "Input argument #1 must be of type sparse"},
      {1, {A.get(), e.get(), s3.get()}, "", "Input argument #2 & #3 must be of type full"},
      {1, {A.get(), d4.get(), d4.get()}, "", "Row multiplication dimension mismatch."},
      {1, {A.get(), d3.get(), d3.get()}, "", "Column multiplication dimension mismatch."},
      {1, {logical.get(), d3.get(), d2.get()}, "diagSandwich:notDouble", nullptr},
      {1, {A.get(), i3.get(), d2.get()}, "diagSandwich:factorNotDouble", nullptr},
  };
  for (const Case &c : cases) {
    auto r = p.call(c.nlhs, c.in);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, c.id);
    if (c.message) {
      EXPECT_EQ(r.message, c.message);
    }
    EXPECT_FALSE(r.outputs[0]);
  }
  // An empty factor is not read, whatever its class or shape: 1 x 0 and 0 x 3
  // mean no scaling, also where their larger dimension equals A's size.
  auto oneByZero = doubleMatrix(1, 0), zeroBy3 = doubleMatrix(0, 3);
  auto col = sparseMatrix(3, 1, {{0, 0, 5}});
  for (auto in : {std::vector<const mxArray *>{A.get(), i0.get(), d2.get()},
                  std::vector<const mxArray *>{A.get(), zeroBy3.get(), oneByZero.get()},
                  std::vector<const mxArray *>{col.get(), zeroBy3.get(), oneByZero.get()}}) {
    auto r = p.call(1, in);
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(mxGetPr(r.outputs[0].get())[0], in[0] == col.get() ? 5.0 : 1.0);
  }
}

TEST(SparseGateways, EndOnAnInterruptAtAnyCheck) {
  // 20000 columns of five entries: lower triangle for the product, any rows for the scaling.
  std::mt19937 rng(6);
  const size_t n = 20000;
  std::vector<Triplet> lower, any;
  for (size_t c = 0; c < n; ++c)
    for (size_t k = 0; k < 5; ++k) {
      lower.push_back({c + (rng() % (n - c)), c, 1.0 + static_cast<double>(k)});
      any.push_back({rng() % n, c, 0.5});
    }
  auto W = sparseMatrix(n, n, lower), x = columnVector(std::vector<double>(n, 1.0));
  expectInterruptible(Plugin("lowerhalf_product"), 1, {x.get(), W.get()});
  auto A = sparseMatrix(n, n, any), d1 = columnVector(std::vector<double>(n, 2.0)), d2 = rowVector(std::vector<double>(n, 3.0));
  expectInterruptible(Plugin("diagSandwich"), 1, {A.get(), d1.get(), d2.get()});
}

}  // namespace

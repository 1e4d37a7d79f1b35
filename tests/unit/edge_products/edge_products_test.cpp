/*
 * Checks the sparse-dense product G * X * H, where G and H are lists of the positions of their
 * ones, and its masked, weighted and trace variants. The first tests call the kernels directly:
 * conversion from 1-based doubles to 0-based pairs, then the products, compared with a plain
 * double loop or with hand-worked numbers. The later tests go through the plugin host, where a
 * call must either give the expected result or fail with a known id and message, and leave its
 * inputs unchanged. The random tests use fixed seeds.
 */
#include "gateway_checks.h"
#include "host.h"
#include "edge_products/edge_product.h"
#include "edge_products/index_coded.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace mexhost;

// Stands outside the unnamed namespace because std::vector's == finds it by argument-dependent
// lookup, which does not look into an unnamed namespace. EXPECT_EQ on vectors of pairs depends on
// it.
static bool operator==(const IndexPair &a, const IndexPair &b) { return a.row == b.row && a.col == b.col; }

namespace {

// The product written as the plain double loop over both pair lists.
std::vector<double> literalProduct(const std::vector<IndexPair> &g, int32_t rowsG, const std::vector<double> &x,
                                   int32_t xRows, const std::vector<IndexPair> &h, int32_t colsH) {
  // The cast comes before the multiplication, so the element count is computed in size_t and not
  // in 32 bits.
  std::vector<double> y(static_cast<size_t>(rowsG) * colsH, 0.0);
  // G's pairs are the outer loop and H's the inner one. This nesting fixes the order in which
  // terms reach an output element, and with it the rounding, so swapping the loops would change
  // the reference. A pair listed twice adds its term twice.
  for (const IndexPair &pg : g)
    for (const IndexPair &ph : h) y[pg.row + ph.col * rowsG] = y[pg.row + ph.col * rowsG] + x[pg.col + ph.row * xRows];
  return y;
}

// Compares bytes, not values: a NaN matches a NaN with the same bits, which == would reject, and
// 0.0 differs from -0.0, which == would accept.
bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A 2 x (K+1) coded array from 1-based positions and the size.
Array coded(const std::vector<std::pair<double, double>> &ones, double rows, double cols) {
  std::vector<double> v;
  for (auto &p : ones) v.insert(v.end(), {p.first, p.second});
  // The size goes in as the last column, after the ones. With no ones the array still has this one
  // column, which separates an all-zero matrix from the column-less identity form.
  v.insert(v.end(), {rows, cols});
  return doubleMatrix(2, ones.size() + 1, v);
}

std::vector<IndexPair> convert(const Array &a, int32_t identity, int32_t &rows, int32_t &cols) {
  // The last column holds the size, so K ones come from K + 1 columns. An array without columns
  // gives -1, the count that selects the identity.
  int32_t count = static_cast<int32_t>(mxGetN(a.get())) - 1;
  return indDou2Int(mxGetPr(a.get()), count, identity, rows, cols);
}

TEST(IndDou2Int, IdentitySizeOnlyTruncationAndUnrepresentableValues) {
  int32_t count = -1, rows = 0, cols = 0;
  // The null pointer shows that no data is read when the count is -1. The count is passed by
  // reference and comes back as 3, the number of diagonal pairs made.
  auto id = indDou2Int(nullptr, count, 3, rows, cols);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(id, (std::vector<IndexPair>{{0, 0}, {1, 1}, {2, 2}}));

  auto sizeOnly = coded({}, 4.9, 2);
  // The identity size 7 must be ignored here: a size column is present, so the rows come from 4.9,
  // truncated to 4.
  auto none = convert(sizeOnly, 7, rows, cols);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cols, 2);

  // 2.7 truncates to 2 (1 after the shift); -0.5 truncates to 0 (-1).  Values
  // that do not fit 32 bits, infinities and NaN all become -1 before the shift.
  auto odd = coded({{2.7, 1}, {-0.5, 3e9}, {NAN, -INFINITY}, {2147483647, -2147483648.0}}, NAN, 3e9);
  auto p = convert(odd, 0, rows, cols);
  // The last value, -2147483648, does fit 32 bits but is expected as -2 like the unrepresentable
  // ones; subtracting 1 from it would overflow.
  EXPECT_EQ(p, (std::vector<IndexPair>{{1, 0}, {-1, -2}, {-2, -2}, {2147483646, -2}}));
  // Sizes are converted without the shift, so NaN and 3e9 both give -1 and not -2.
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(cols, -1);
  // The result is the 0-based index of the first pair outside the size, or -1 if there is none.
  // Pair 0 is (1, 0) and fits 3 x 3; pair 1 has row -1.
  EXPECT_EQ(firstPairOutside(p, 3, 3), 1);
  EXPECT_EQ(firstPairOutside({{0, 0}, {2, 1}}, 3, 2), -1);
  EXPECT_EQ(firstPairOutside({{0, 0}, {2, 2}}, 3, 2), 1);
}

TEST(AssignedIndices, BelowOneIsEmptyBeyondOrNaNIsReported) {
  std::vector<int32_t> out;
  std::vector<double> v = {1, 2.7, 0.9, 0, -5, -INFINITY, 3.99};
  EXPECT_EQ(assignedIndices(v.data(), 7, 3, out), -1);
  // Truncation comes before the test against one: 0.9 becomes 0 and counts as empty, while 3.99
  // becomes 3, still within the limit of 3, and is stored as 2.
  EXPECT_EQ(out, (std::vector<int32_t>{0, 1, -1, -1, -1, -1, 2}));
  // Negative infinity passed above as empty, but positive infinity must be reported like 4.0. The
  // return value 1 is the 0-based index of the bad element.
  for (double bad : std::vector<double>{4.0, INFINITY, NAN}) {
    std::vector<double> w = {1, bad};
    EXPECT_EQ(assignedIndices(w.data(), 2, 3, out), 1) << bad;
  }
}

// The grouped, side-by-side loop adds every entry's terms in exactly the
// literal loop's order: values of wildly different magnitudes make any other
// order round differently.
TEST(CodedProduct, MatchesTheLiteralLoopBitForBit) {
  std::mt19937 rng(5);
  // Gives 0 to n - 1. The argument must be positive, since n = 0 would be a remainder by zero.
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<unsigned>(n)); };
  for (int trial = 0; trial < 300; ++trial) {
    const int size = trial < 200 ? 9 : 30;  // larger cases have long runs of rows with equal counts
    const int32_t rowsG = 1 + pick(size), xRows = 1 + pick(size), xCols = 1 + pick(size), colsH = 1 + pick(size);
    std::vector<double> x(static_cast<size_t>(xRows) * xCols);
    // Whole numbers from -1000 to 1000 scaled by 2^-60 to 2^59. The exponents span far more than
    // the 53 bits of a double, so a sum depends on the order of its terms.
    for (double &v : x) v = std::ldexp(static_cast<double>(pick(2001) - 1000), pick(120) - 60);
    if (trial % 7 == 0) x[pick(static_cast<int>(x.size()))] = NAN;
    // Either list can come out empty, in which case the product has to stay at zero.
    std::vector<IndexPair> g(pick(5 * size)), h(pick(5 * size));
    for (auto &p : g) p = {pick(rowsG), pick(xRows)};
    for (auto &p : h) p = {pick(xCols), pick(colsH)};
    // The copy goes to the end of the list, usually away from the first one, so grouping by row
    // must still keep the list order of the terms. The emptiness test protects front().
    if (!g.empty() && trial % 3 == 0) g.push_back(g.front());  // a one listed twice
    std::vector<double> y(static_cast<size_t>(rowsG) * colsH, 0.0);
    codedProduct(g, rowsG, x.data(), xRows, h, colsH, y.data());
    ASSERT_TRUE(sameBits(y, literalProduct(g, rowsG, x, xRows, h, colsH))) << "trial " << trial;
  }
}

TEST(MaskedProduct, OneLoopThreeForms) {
  // X 2 x 3; G rows select X rows {2, none, 1}; H columns select X columns {3, 1}.
  std::vector<double> x = {1, 2, 3, 4, 5, 6};
  // Indexed by output row and output column, and 0-based: output row 0 reads X row 1, output row 1
  // reads nothing, and output column 0 reads X column 2.
  std::vector<int32_t> rowOfX = {1, -1, 0}, colOfX = {2, 0};
  std::vector<IndexPair> s = {{0, 0}, {1, 1}, {2, 1}, {2, 1}, {0, 1}};
  std::vector<double> q = {10, 20, 30, 40, 50, 60};
  MaskedOperands in;
  in.x = x.data();
  in.xRows = 2;
  in.rowOfX = rowOfX.data();
  in.colOfX = colOfX.data();
  in.pattern = s.data();
  in.patternCount = 5;
  in.q = q.data();
  // Both y and q are 3 x 2 and stored by columns, so entry (2,1) lies at 2 + 1 * 3 = 5.
  in.outRows = 3;
  // The trace form writes a single sum, so its output needs one element where the other two need
  // six.
  std::vector<double> y(6, 0.0), w(6, 0.0), t(1, 0.0);
  maskedProduct(MaskedForm::masked, in, y.data());
  maskedProduct(MaskedForm::weighted, in, w.data());
  maskedProduct(MaskedForm::trace, in, t.data());
  // (0,0): X(1,2) = 6; (1,1): empty row; (2,1) twice: 2 * X(0,0); (0,1): X(1,0) = 2.
  EXPECT_EQ(y, (std::vector<double>{6, 0, 0, 2, 0, 2}));
  // Each term is multiplied by Q at the output position, not at the X position: 6 * 10 at (0,0), 2
  // * 40 at (0,1), and 1 * 60 added twice at (2,1).
  EXPECT_EQ(w, (std::vector<double>{60, 0, 0, 80, 0, 120}));
  EXPECT_EQ(t[0], 60 + 60 + 60 + 80);
}

// ---- the gateways through the host ----

struct Gateways {
  Plugin product{"edgeProduct"}, masked{"edgeProductMasked"}, weighted{"edgeProductMaskedWeighted"},
      trace{"edgeProductMaskedTrace"};
};

// Applies to failed calls as well as successful ones, so it does not look at r.failed; callers
// test that themselves.
void expectClean(const CallResult &r) {
  EXPECT_EQ(r.scratchLeft, 0u);
  EXPECT_FALSE(r.wroteBeyondSlots);
  EXPECT_FALSE(r.inputsChanged);
  EXPECT_FALSE(r.escaped) << r.escapedWhat;
}

TEST(EdgeProductGateway, WorkedCases) {
  Gateways gw;
  auto x = doubleMatrix(2, 3, {1, 2, 3, 4, 5, 6});
  auto empty = doubleMatrix(0, 0);
  // Empty G and H: identities of sizes 2 and 3, so Y = X.
  auto r = gw.product.call(1, {empty.get(), x.get(), empty.get()});
  ASSERT_FALSE(r.failed) << r.message;
  expectClean(r);
  EXPECT_TRUE(sameArray(r.outputs[0].get(), x.get()));
  // Only the size column: an all-zero 4 x 2 G and 3 x 5 H.
  auto g0 = coded({}, 4, 2), h0 = coded({}, 3, 5);
  r = gw.product.call(1, {g0.get(), x.get(), h0.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(mxGetM(r.outputs[0].get()), 4u);
  // Twenty values together with the 4 rows checked above also fix the column count at 5.
  EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>(20, 0.0));
  // G = [0 1; 1 0] with (1,2) listed twice (and 2.7 truncating to 2); H = column sums.
  auto g = coded({{1, 2.7}, {2, 1}, {1, 2}}, 2, 2), h = coded({{1, 1}, {2, 1}, {3, 1}}, 3, 1);
  r = gw.product.call(1, {g.get(), x.get(), h.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{2 * (2 + 4 + 6), 1 + 3 + 5}));
  // The row count of a coded array is not checked: a 4 x 2 array is read as
  // the pairs (1,2) and (2,2), the rest ignored.
  auto tall = doubleMatrix(4, 2, {1, 2, 2, 2, 99, 99, 99, 99});
  r = gw.product.call(1, {tall.get(), x.get(), empty.get()});
  ASSERT_FALSE(r.failed) << r.message;
  // Two columns mean one position and the size, so G is 2 x 2 with a single one at (1,2). Output
  // row 1 is therefore X's row 2, which is 2, 4, 6, and row 2 stays zero.
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{2, 0, 4, 0, 6, 0}));
}

TEST(MaskedGateways, WorkedCases) {
  Gateways gw;
  auto x = doubleMatrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  auto q = doubleMatrix(3, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3});
  // After truncation g is 3, none, 1 and h is 2, 1, 3. On the diagonal this picks X(3,2) = 6,
  // nothing, and X(1,3) = 7.
  auto g = columnVector({3, 0, 1.5}), h = rowVector({2.7, 1, 3});
  auto empty = doubleMatrix(0, 0);
  // Empty S: the 3 x 3 identity pattern; g(2) = 0 leaves (2,2) at 0.
  auto r = gw.masked.call(1, {g.get(), x.get(), h.get(), empty.get()});
  ASSERT_FALSE(r.failed) << r.message;
  expectClean(r);
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{6, 0, 0, 0, 0, 0, 0, 0, 7}));
  r = gw.weighted.call(1, {g.get(), x.get(), h.get(), empty.get(), q.get()});
  ASSERT_FALSE(r.failed);
  // Column c of Q holds the value c, so the entries become 6 * 1 and 7 * 3; the trace below is
  // their sum, 27.
  EXPECT_EQ(realValues(r.outputs[0].get()), (std::vector<double>{6, 0, 0, 0, 0, 0, 0, 0, 21}));
  r = gw.trace.call(1, {g.get(), x.get(), h.get(), empty.get(), q.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>{27});
  // A pattern without entries: zeros, and a trace of 0.
  auto none = coded({}, 3, 3);
  r = gw.trace.call(1, {g.get(), x.get(), h.get(), none.get(), q.get()});
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>{0});
  r = gw.masked.call(1, {g.get(), x.get(), h.get(), none.get()});
  EXPECT_EQ(realValues(r.outputs[0].get()), std::vector<double>(9, 0.0));
  // g as a row has m = 1: a 3 x 3 pattern no longer fits.
  auto gRow = rowVector({3, 0, 1.5});
  r = gw.masked.call(1, {gRow.get(), x.get(), h.get(), empty.get()});
  EXPECT_TRUE(r.failed);
  // The dimension error carries no identifier, so it can be recognised by its message alone.
  EXPECT_EQ(r.id, "");
  EXPECT_EQ(r.message, "incorrect dimension");
}

TEST(Gateways, ErrorsInTheirOrder) {
  Gateways gw;
  auto x = doubleMatrix(2, 3, {1, 2, 3, 4, 5, 6});
  auto empty = doubleMatrix(0, 0);
  auto gOk = coded({{1, 1}}, 1, 2), hOk = coded({{3, 1}}, 3, 1);
  auto gWrongCols = coded({{1, 1}}, 1, 3), hWrongRows = coded({{1, 1}}, 2, 1);
  // The first pair of hOutside truncates to (3, 1) and is valid, so the error has to name column
  // 2.
  auto gOutside = coded({{2, 1}}, 1, 2), hOutside = coded({{3, 1.5}, {4, 1}}, 3, 1);
  // The 0 x 1 array has a column, so it is not the identity form and must fail the shape check.
  auto gNanRows = coded({{1, 1}}, NAN, 2), oneRow = doubleMatrix(1, 2, {1, 1}), noRows = doubleMatrix(0, 1);
  // Each array is just a size column, so the 70000 x 70000 case needs little memory. The product,
  // 4.9e9 elements, is over 2^31-1.
  auto big = coded({}, 70000, 2), bigH = coded({}, 3, 70000);
  auto single = numericArray(mxSINGLE_CLASS, {2, 3});
  auto cplx = complexMatrix(2, 3, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 1});
  auto sp = sparseMatrix(2, 3, {{0, 0, 1}});
  // Wrong in class and, used as G or S, also in shape, having one row. The expected notDouble
  // error therefore requires the class check to come before the shape check.
  auto logical = logicalMatrix(1, 1, {true});

  auto col = columnVector({1, 0}), row = rowVector({3, 1, 0});
  auto s23 = coded({{1, 1}, {2, 3}}, 2, 3), sOutside = coded({{1, 1}, {3, 1}}, 2, 3);
  // Both have six elements, so q32 can be rejected only by comparing its dimensions, not its
  // element count.
  auto q23 = doubleMatrix(2, 3), q32 = doubleMatrix(3, 2);
  auto colBeyond = columnVector({1, 3}), colNan = columnVector({NAN, 1}), rowBeyond = rowVector({3, 1, 4});
  auto gNoCols = doubleMatrix(2, 0), hNoRows = doubleMatrix(0, 3);

  struct Case {
    const Plugin *p;
    // Borrowed pointers: the arrays declared above own the data and must outlive the loop over the
    // cases.
    std::vector<const mxArray *> in;
    const char *id, *message;
  } cases[] = {
      {&gw.product, {gOk.get(), x.get()}, "edgeProduct:inputCount", "edgeProduct needs 3 inputs (G, X, H)"},
      {&gw.product, {gOk.get(), single.get(), hOk.get()}, "edgeProduct:notDouble", "X must be a real, full double array"},
      {&gw.product, {logical.get(), x.get(), hOk.get()}, "edgeProduct:notDouble", "G must be a real, full double array"},
      {&gw.product, {gOk.get(), cplx.get(), hOk.get()}, "edgeProduct:notDouble", "X must be a real, full double array"},
      {&gw.product, {gOk.get(), x.get(), sp.get()}, "edgeProduct:notDouble", "H must be a real, full double array"},
      {&gw.product, {oneRow.get(), x.get(), hOk.get()}, "edgeProduct:badShape",
       "G must have 2 rows (positions, then the size) or no columns"},
      {&gw.product, {gOk.get(), x.get(), noRows.get()}, "edgeProduct:badShape",
       "H must have 2 rows (positions, then the size) or no columns"},
      {&gw.product, {gWrongCols.get(), x.get(), hOk.get()}, "", "incorrect dimension"},
      {&gw.product, {gOk.get(), x.get(), hWrongRows.get()}, "", "incorrect dimension"},
      {&gw.product, {empty.get(), x.get(), hWrongRows.get()}, "", "incorrect dimension"},
      {&gw.product, {gNanRows.get(), x.get(), hOk.get()}, "edgeProduct:badSize",
       "the row count of G and the column count of H must be from 0 to 2^31-1"},
      {&gw.product, {big.get(), x.get(), bigH.get()}, "edgeProduct:tooLarge",
       "the 70000 x 70000 output has more than 2^31-1 elements"},
      {&gw.product, {gOutside.get(), x.get(), hOk.get()}, "edgeProduct:positionOutOfRange",
       "G column 1 holds position (2, 1), outside its 1 x 2 size"},
      {&gw.product, {gOk.get(), x.get(), hOutside.get()}, "edgeProduct:positionOutOfRange",
       "H column 2 holds position (4, 1), outside its 3 x 1 size"},

      {&gw.masked, {col.get(), x.get(), row.get()}, "edgeProductMasked:inputCount",
       "edgeProductMasked needs 4 inputs (g, X, h, S)"},
      {&gw.weighted, {col.get(), x.get(), row.get(), s23.get()}, "edgeProductMaskedWeighted:inputCount",
       "edgeProductMaskedWeighted needs 5 inputs (g, X, h, S, Q)"},
      {&gw.masked, {col.get(), x.get(), row.get(), logical.get()}, "edgeProductMasked:notDouble",
       "S must be a real, full double array"},
      {&gw.trace, {col.get(), x.get(), row.get(), s23.get(), single.get()}, "edgeProductMaskedTrace:notDouble",
       "Q must be a real, full double array"},
      {&gw.masked, {gNoCols.get(), x.get(), row.get(), s23.get()}, "edgeProductMasked:badShape",
       "g has 2 rows but no values"},
      {&gw.masked, {col.get(), x.get(), hNoRows.get(), s23.get()}, "edgeProductMasked:badShape",
       "h has 3 columns but no values"},
      {&gw.masked, {col.get(), x.get(), row.get(), oneRow.get()}, "edgeProductMasked:badShape",
       "S must have 2 rows (positions, then the size) or no columns"},
      {&gw.masked, {col.get(), x.get(), row.get(), empty.get()}, "", "incorrect dimension"},
      {&gw.trace, {col.get(), x.get(), row.get(), hOk.get(), q23.get()}, "", "incorrect dimension"},
      {&gw.masked, {col.get(), x.get(), row.get(), sOutside.get()}, "edgeProductMasked:positionOutOfRange",
       "S column 2 holds position (3, 1), outside its 2 x 3 size"},
      {&gw.weighted, {col.get(), x.get(), row.get(), s23.get(), q32.get()}, "edgeProductMaskedWeighted:weightSize",
       "Q must be 2 x 3, the size of the masked product"},
      {&gw.trace, {colBeyond.get(), x.get(), row.get(), s23.get(), q23.get()},
       "edgeProductMaskedTrace:assignmentOutOfRange", "g(2) = 3 exceeds the 2 rows of X"},
      {&gw.masked, {colNan.get(), x.get(), row.get(), s23.get()}, "edgeProductMasked:assignmentOutOfRange",
       "g(1) is NaN"},
      {&gw.weighted, {col.get(), x.get(), rowBeyond.get(), s23.get(), q23.get()},
       "edgeProductMaskedWeighted:assignmentOutOfRange", "h(3) = 4 exceeds the 3 columns of X"},
  };
  for (const Case &c : cases) {
    auto r = c.p->call(1, c.in);
    EXPECT_TRUE(r.failed) << c.message;
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(r.outputs[0]) << c.message;
    expectClean(r);
  }
}

// Well-formed inputs, and the same with one value or one shape spoiled: every
// call either succeeds with an output of the documented size or fails with one
// of the gateway's own errors, and never touches memory outside its arrays
// (the sanitizer build runs the same test).
TEST(Gateways, RandomInputsStayInsideTheirArrays) {
  Gateways gw;
  std::mt19937 rng(9);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The spoiling step picks from this list with pick(11), so that number must change with the
  // length of the list.
  const double odd[] = {0, -1, 0.5, 2.7, 5, NAN, INFINITY, -INFINITY, 3e9, -3e9, 1e300};
  // A coded rows x cols matrix with a few ones (or the identity form when allowed).
  auto codedRandom = [&](int rows, int cols, bool identity) {
    // Varies the row count from 0 to 2, since having no columns is what marks the identity,
    // whatever the number of rows.
    if (identity) return doubleMatrix(pick(3), 0);
    // Without rows or columns there is no valid position, and pick(0) would divide by zero.
    int k = rows > 0 && cols > 0 ? pick(6) : 0;
    std::vector<std::pair<double, double>> ones;
    for (int i = 0; i < k; ++i) ones.push_back({1.0 + pick(rows), 1.0 + pick(cols)});
    return coded(ones, rows, cols);
  };
  auto vectorRandom = [&](size_t m, size_t n, int limit) {
    std::vector<double> v(m * n);
    // Values run from -1 to limit, so an assignment vector mixes empty entries (-1 and 0) with
    // valid indices and never exceeds the limit until it is spoiled.
    for (double &e : v) e = pick(limit + 2) - 1;
    return doubleMatrix(m, n, v);
  };
  int succeeded = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const int M = pick(4), N = pick(4), rows = pick(4), cols = pick(4);
    const int form = trial % 4;
    std::vector<Array> in;
    if (form == 0) {
      in.push_back(codedRandom(rows, M, pick(4) == 0));
      in.push_back(vectorRandom(M, N, 9));
      in.push_back(codedRandom(N, cols, pick(4) == 0));
    } else {
      const bool identity = pick(4) == 0;
      // An identity pattern is square, so both output dimensions are set to the same N.
      const int m = identity ? N : rows, n = identity ? N : cols;
      in.push_back(vectorRandom(m, 1, M));
      in.push_back(vectorRandom(M, N, 9));
      in.push_back(vectorRandom(1, n, N));
      in.push_back(codedRandom(m, n, identity));
      if (form != 1) in.push_back(vectorRandom(m, n, 9));
    }
    if (pick(2) == 0) {  // spoil one input
      Array &victim = in[pick(static_cast<int>(in.size()))];
      size_t count = mxGetNumberOfElements(victim.get());
      if (count > 0 && pick(3) != 0)
        mxGetPr(victim.get())[pick(static_cast<int>(count))] = odd[pick(11)];
      else
        victim = vectorRandom(pick(4), pick(4), 4);
    }
    // Collected after the spoiling step, which may replace a whole array; pointers taken earlier
    // could refer to the replaced one.
    std::vector<const mxArray *> args;
    for (auto &a : in) args.push_back(a.get());
    const Plugin &p = form == 0 ? gw.product : form == 1 ? gw.masked : form == 2 ? gw.weighted : gw.trace;
    auto r = p.call(1, args);
    expectClean(r);
    if (r.failed) {
      if (r.id.empty())
        EXPECT_EQ(r.message, "incorrect dimension");
      else
        EXPECT_EQ(r.id.rfind(p.name() + ":", 0), 0u) << r.id;
      continue;
    }
    ASSERT_TRUE(r.outputs[0]);
    ++succeeded;
    if (form == 3) {
      EXPECT_EQ(mxGetNumberOfElements(r.outputs[0].get()), 1u);
    } else if (form != 0) {
      // The size is taken from the arguments actually passed, so it also holds for a call that
      // succeeded with a spoiled input.
      EXPECT_EQ(mxGetM(r.outputs[0].get()), mxGetM(args[0]));
      EXPECT_EQ(mxGetN(r.outputs[0].get()), mxGetN(args[2]));
    }
  }
  // About half of the 4000 trials are left unspoiled, so 1500 leaves a margin while still catching
  // a gateway that rejects nearly everything.
  EXPECT_GT(succeeded, 1500);  // the success paths are reached too
}

TEST(Gateways, EndOnAnInterruptAtAnyCheck) {
  Gateways gw;
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> row(1, 300);
  std::vector<double> xv(300 * 300);
  for (double &v : xv) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  auto x = doubleMatrix(300, 300, xv);
  // G: 400 x 300 with 2000 ones; H: 300 x 300 with two ones per column.
  std::vector<std::pair<double, double>> gOnes, hOnes, sOnes;
  // The row cycles through 1 to 400, giving each row of G exactly five ones in random columns.
  for (int k = 0; k < 2000; ++k) gOnes.push_back({1 + k % 400, row(rng)});
  for (int c = 1; c <= 300; ++c) hOnes.insert(hOnes.end(), {{row(rng), c}, {row(rng), c}});
  auto g = coded(gOnes, 400, 300), h = coded(hOnes, 300, 300);
  expectInterruptible(gw.product, 1, {g.get(), x.get(), h.get()});
  // The masked forms: 50000 pattern entries over a 300 x 300 product.
  std::vector<double> gm(300), hm(300), q(300 * 300, 0.5);
  // g and h get the same values, each from 1 to 300, so no pattern entry is skipped for want of a
  // row or column of X.
  for (int k = 0; k < 300; ++k) gm[k] = hm[k] = row(rng);
  for (int k = 0; k < 50000; ++k) sOnes.push_back({row(rng), row(rng)});
  auto ga = columnVector(gm), ha = rowVector(hm), s = coded(sOnes, 300, 300), qa = doubleMatrix(300, 300, q);
  expectInterruptible(gw.masked, 1, {ga.get(), x.get(), ha.get(), s.get()});
  expectInterruptible(gw.weighted, 1, {ga.get(), x.get(), ha.get(), s.get(), qa.get()});
  expectInterruptible(gw.trace, 1, {ga.get(), x.get(), ha.get(), s.get(), qa.get()});
}

}  // namespace

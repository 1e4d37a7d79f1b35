/*
 * Describes the gateways to be fuzzed, one FuzzTarget per gateway, and hands them out as a list. A
 * target holds a name, a test that marks inputs as too costly to run, a set of valid or borderline
 * example calls, and usually a check of the outputs against the inputs. A check returns an empty
 * string when its rules hold and otherwise a message naming the broken one. The checks look mostly
 * at shapes, ranges and structure; a few recompute the result. One target also has a prepare step,
 * which must run before its check.
 */
#include "fuzz_cases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

using namespace mexhost;

namespace {

// Builds one example call from the wanted output count and the inputs in argument order. Arrays
// are forwarded, so a temporary or moved array ends up owned by the example.
template <class... A>
FuzzExample example(int nlhs, A &&...inputs) {
  FuzzExample e{nlhs, {}};
  (e.inputs.push_back(std::forward<A>(inputs)), ...);
  return e;
}

// A call with the wrong input count must return without outputs.
std::string silentOnWrongCount(size_t expected, const std::vector<const mxArray *> &in, const CallResult &r) {
  // An empty string stands both for a right count and for a wrong count handled silently. Callers
  // therefore test in.size() again before they index the inputs.
  if (in.size() == expected) return "";
  for (const auto &o : r.outputs)
    if (o) return "returned an output on a wrong input count";
  if (!r.printed.empty()) return "printed on a wrong input count";
  return "";
}

// Element `e` of input `k` as a double, when that input is a full real
// numeric array holding it.
bool elementValue(const std::vector<const mxArray *> &in, size_t k, size_t e, double &v) {
  // Sparse arrays are refused because their data holds only the stored entries, so position e
  // there would not be element e.
  if (k >= in.size() || !mxIsNumeric(in[k]) || mxIsSparse(in[k]) || mxGetNumberOfElements(in[k]) <= e) return false;
  switch (mxGetClassID(in[k])) {
    case mxDOUBLE_CLASS: v = mxGetPr(in[k])[e]; return true;
    case mxINT32_CLASS: v = static_cast<const int32_t *>(mxGetData(in[k]))[e]; return true;
    // mxGetScalar reads the first element whatever the class, so for the other classes the value
    // counts only when e is 0.
    default: v = mxGetScalar(in[k]); return e == 0;
  }
}

// A count (nodes, particles, iterations) taken as a value sizes the work: one
// above `limit` is costly.  Counts of 2^31 and more are refused by the
// gateways before any work, and a count near 2^31 asks for more memory than
// the sanitized run grants, so both are kept: they test the refusals.
bool countAbove(const std::vector<const mxArray *> &in, size_t k, size_t e, double limit) {
  // Left unset on purpose: the && below reads it only after elementValue has filled it.
  double v;
  // With a limit of 1e6, the value 1000000 runs, 1000001 is costly, and 2147483647 runs again. NaN
  // fails the first comparison and so is not costly.
  return elementValue(in, k, e, v) && v > limit && v < 2147483647.0;
}

// For gateways whose work is sized by their arrays alone, which the driver
// keeps small.
bool sizedByArrays(const std::vector<const mxArray *> &) { return false; }

FuzzTarget fitnessDynamics() {
  FuzzTarget t;
  t.name = "FitnessDynamics";
  // params = [n tol]: n nodes.
  t.tooCostly = [](const std::vector<const mxArray *> &in) { return countAbove(in, 1, 0, 1e6); };
  t.examples = [] {
    // The three calls cover a closed triangle on 3 nodes, a path 1-2-3 with one output only, and a
    // list without edges for 4 nodes.
    std::vector<FuzzExample> v;
    v.push_back(example(2, doubleMatrix(3, 3, {1, 2, 1, 2, 3, 3, 1, 1, 1}), rowVector({3, 1e-6})));
    v.push_back(example(1, doubleMatrix(2, 3, {1, 2, 2, 3, 1, 1}), rowVector({3, 0.01})));
    v.push_back(example(2, doubleMatrix(0, 0), rowVector({4, 0.1})));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(2, in, r);
    // Stops here on a wrong count, since outputs[0] is expected only from a call with both inputs.
    if (!s.empty() || in.size() != 2) return s;
    if (!r.outputs[0] || mxGetN(r.outputs[0].get()) != 1) return "weights missing or not a column";
    return "";
  };
  return t;
}

Array column(const std::vector<double> &v) { return columnVector(v); }

// Packs the given arrays into an n x 1 cell array, in argument order and taking ownership of them.
template <class... A>
Array cells(A &&...items) {
  std::vector<Array> v;
  (v.push_back(std::forward<A>(items)), ...);
  // Read before the call below: the order in which arguments are evaluated is not fixed, so
  // v.size() inside the call could see a vector that was already moved from.
  size_t n = v.size();
  return cellMatrix(n, 1, std::move(v));
}

// Read column by column, the rows are (1, 2, 1), (2, 3, 1), (1, 3, 1) and (3, 4, 0.1): a triangle
// on nodes 1 to 3 with node 4 hanging on by a weak edge.
Array triangleEdges() { return doubleMatrix(4, 3, {1, 2, 1, 3, 2, 3, 3, 4, 1, 1, 1, 0.1}); }

// 1-based node numbers returned as doubles must lie in 1..n.
std::string nodesWithin(const mxArray *a, double n) {
  if (!a || !mxIsDouble(a)) return "missing or not double";
  // The range tests come first because converting NaN or a huge value to long long is undefined.
  // Written as a negated condition, the test also fails for NaN. The round trip through long long
  // then rejects fractions: 2.5 becomes 2 and differs.
  for (double v : realValues(a))
    if (!(v >= 1 && v <= n && v == static_cast<double>(static_cast<long long>(v)))) return "node number outside 1..n";
  return "";
}

FuzzTarget cliqueHarvest() {
  FuzzTarget t;
  t.name = "CliqueHarvest";
  // The node count is the fourth input, so index 3 is tested.
  t.tooCostly = [](const std::vector<const mxArray *> &in) { return countAbove(in, 3, 0, 1e6); };
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(example(1, triangleEdges(), cells(column({4, 1, 2, 3})), cells(column({0.1, 0.3, 0.3, 0.3})),
                        doubleScalar(4)));
    // Three sets of different sizes, each with a weight list of the same length; node 4 appears in
    // two of them and node 1 too.
    v.push_back(example(1, triangleEdges(), cells(column({3, 1, 2}), column({4}), column({4, 1})),
                        cells(column({0.5, 0.2, 0.3}), column({0.7}), column({1, 0.5})), doubleScalar(4)));
    v.push_back(example(1, doubleMatrix(0, 0), cells(column({1, 2})), cells(column({1, 1})), doubleScalar(2)));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(4, in, r);
    if (!s.empty() || in.size() != 4) return s;
    const mxArray *sets = r.outputs[0].get();
    if (!sets || !mxIsCell(sets)) return "sets missing or not a cell array";
    // Cuts a fractional node count, so 4.7 allows nodes 1 to 4.
    double n = std::trunc(mxGetScalar(in[3]));
    for (size_t k = 0; k < mxGetNumberOfElements(sets); ++k) {
      const mxArray *c = mxGetCell(sets, k);
      // An unset slot is an error, while a set slot holding an empty array passes the size test
      // below.
      if (!c) return "an empty cell slot in sets";
      if (mxGetNumberOfElements(c) > 0) {
        std::string e = nodesWithin(c, n);
        // k counts from 0, the message from 1 as MATLAB users count cells.
        if (!e.empty()) return "set " + std::to_string(k + 1) + ": " + e;
      }
    }
    return "";
  };
  return t;
}

FuzzTarget neighbourRank() {
  FuzzTarget t;
  t.name = "NeighbourRank";
  // params = [n k]: n nodes.
  t.tooCostly = [](const std::vector<const mxArray *> &in) { return countAbove(in, 2, 0, 1e6); };
  t.examples = [] {
    std::vector<FuzzExample> v;
    // The third group is empty on purpose, next to groups of one and two nodes.
    v.push_back(example(1, triangleEdges(), cells(column({1}), column({2, 3}), column({})), rowVector({4, 2})));
    // Repeats node 4 within a group and asks for k = 5 with n = 5, although node 5 is in no edge.
    v.push_back(example(1, triangleEdges(), cells(column({4, 4})), rowVector({5, 5})));
    // No edges at all and k = 0, so an empty answer is a natural outcome.
    v.push_back(example(1, doubleMatrix(0, 3), cells(column({1})), rowVector({3, 0})));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(3, in, r);
    if (!s.empty() || in.size() != 3) return s;
    const mxArray *o = r.outputs[0].get();
    if (!o || !mxIsDouble(o)) return "output missing";
    // An empty output passes; params is read only when there are node numbers to compare with n.
    return mxGetNumberOfElements(o) ? nodesWithin(o, std::trunc(mxGetPr(in[2])[0])) : "";
  };
  return t;
}

FuzzTarget lowerhalfProduct() {
  FuzzTarget t;
  t.name = "lowerhalf_product";
  // No input is a count here: n is the size of the matrix itself.
  t.tooCostly = sizedByArrays;
  t.examples = [] {
    std::vector<FuzzExample> v;
    // With x = (1, 2, 3) the check below expects y = (2*1 + 1*2, 1*1 - 1*3, -1*2 + 4*3) = (4, -2,
    // 10).
    v.push_back(example(1, column({1, 2, 3}), sparseMatrix(3, 3, {{0, 0, 2}, {1, 0, 1}, {2, 1, -1}, {2, 2, 4}})));
    // Entry (0, 1) lies above the diagonal and still counts at both positions: with x = (1, -1), y
    // = (5 - 3, 3 - 1) = (2, 2).
    v.push_back(example(1, column({1, -1}), sparseMatrix(2, 2, {{0, 1, 3}, {1, 1, 1}, {0, 0, 5}})));
    v.push_back(example(1, column({}), sparseMatrix(0, 0, {})));
    return v;
  };
  // y must equal the symmetric product: each stored off-diagonal entry at both
  // mirrored positions, each diagonal entry once (sums compared loosely, the
  // order of additions is the kernel's own).
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *W = in[1], *y = r.outputs[0].get();
    if (!y) return "y missing";
    size_t n = mxGetN(W);
    // scale sums the absolute values of the terms that expect sums with sign; it measures how much
    // rounding the additions can cause.
    std::vector<double> expect(n, 0.0), scale(n, 0.0);
    const double *x = mxGetPr(in[0]), *pr = mxGetPr(W);
    const mwIndex *ir = mxGetIr(W), *jc = mxGetJc(W);
    for (size_t j = 0; j < n; ++j)
      for (mwIndex k = jc[j]; k < jc[j + 1]; ++k) {
        size_t i = ir[k];
        expect[i] += pr[k] * x[j];
        scale[i] += std::fabs(pr[k] * x[j]);
        // A diagonal entry is its own mirror image; without this test it would count twice.
        if (i != j) {
          expect[j] += pr[k] * x[i];
          scale[j] += std::fabs(pr[k] * x[i]);
        }
      }
    std::vector<double> got = realValues(y);
    if (got.size() != n) return "y has the wrong length";
    for (size_t i = 0; i < n; ++i) {
      // Such rows are left out: a NaN cannot be compared, and where the absolute sum overflows,
      // the result may depend on the order of the additions.
      if (std::isnan(expect[i]) || std::isinf(scale[i])) continue;
      // The tolerance follows scale and not expect, because terms may cancel. For 1e10 - 1e10 the
      // expected sum is 0 but scale is 2e10, which allows about 20. The added 1 keeps a floor of
      // 1e-9 for rows that sum to nothing.
      if (std::fabs(got[i] - expect[i]) > 1e-9 * (1 + scale[i])) return "y differs from the symmetric product";
    }
    return "";
  };
  return t;
}

FuzzTarget diagSandwich() {
  FuzzTarget t;
  t.name = "diagSandwich";
  t.tooCostly = sizedByArrays;
  t.examples = [] {
    std::vector<FuzzExample> v;
    // The vectors fit the 2 x 3 matrix: two values for the rows, three for the columns. The next
    // two calls pass empty arrays in their place.
    v.push_back(example(1, sparseMatrix(2, 3, {{0, 0, 1}, {1, 2, 2}, {0, 1, -3}}), column({2, 3}), rowVector({1, 2, 3})));
    v.push_back(example(1, sparseMatrix(2, 2, {{0, 0, 1, 1}, {1, 1, 2, -2}}, true), doubleMatrix(0, 0), column({4, 5})));
    v.push_back(example(1, sparseMatrix(3, 1, {{2, 0, 7}}, false, 2), doubleMatrix(0, 0), doubleMatrix(0, 0)));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *A = in[0], *Y = r.outputs[0].get();
    if (!Y || !mxIsSparse(Y)) return "Y missing or not sparse";
    // Equal sizes have to be established first, since the comparison below reads n + 1 column
    // starts from both matrices.
    if (mxGetM(Y) != mxGetM(A) || mxGetN(Y) != mxGetN(A)) return "Y has another size than A";
    size_t n = mxGetN(A);
    if (std::memcmp(mxGetJc(Y), mxGetJc(A), (n + 1) * sizeof(mwIndex)) != 0) return "Y has another structure than A";
    // The column starts are equal by now, so this count taken from A also holds for Y and bounds
    // the row comparison in both. Values are not compared.
    size_t nnz = mxGetJc(A)[n];
    if (std::memcmp(mxGetIr(Y), mxGetIr(A), nnz * sizeof(mwIndex)) != 0) return "Y has other row indices than A";
    return "";
  };
  return t;
}

FuzzTarget paletteToRgb() {
  FuzzTarget t;
  t.name = "palette_to_rgb";
  t.tooCostly = sizedByArrays;
  t.examples = [] {
    std::vector<FuzzExample> v;
    // Pixels 0 and 9 lie outside the two colours of the map, on either side.
    v.push_back(example(1, doubleMatrix(2, 2, {1, 2, 0, 9}), doubleMatrix(2, 3, {0, 1, 0.5, 0.25, 1, 0})));
    Array u8 = numericArray(mxUINT8_CLASS, {1, 3});
    static_cast<uint8_t *>(mxGetData(u8.get()))[1] = 1;
    // Pixel 200 is far past the single colour of the map, whose last intensity, 2, is above the
    // usual range 0 to 1.
    static_cast<uint8_t *>(mxGetData(u8.get()))[2] = 200;
    v.push_back(example(1, std::move(u8), doubleMatrix(1, 3, {0.2, 0.4, 2})));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *o = r.outputs[0].get();
    // Three values per pixel: a 2 x 2 image must give 12 elements. The colours themselves are not
    // checked.
    if (!o || !mxIsUint8(o) || mxGetNumberOfElements(o) != 3 * mxGetNumberOfElements(in[0]))
      return "RGB missing, not uint8 or of the wrong size";
    return "";
  };
  return t;
}

// unitFill passes each output's call on to the host's ones; here ones is a
// recording stand-in, so any input is cheap and the check can see the calls.
// (What the real ones does with the inputs is tested inside Octave.)
FuzzTarget unitFill() {
  FuzzTarget t;
  t.name = "unitFill";
  t.tooCostly = sizedByArrays;
  // Static, so that prepare and check share one recorder that outlives this function. It is null
  // until prepare has run.
  static std::unique_ptr<RecordingFunction> ones;
  t.prepare = [] { ones.reset(new RecordingFunction("ones")); };
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(example(2, doubleScalar(2), doubleScalar(3), stringArray("int16")));
    v.push_back(example(1, rowVector({2, 1, 3})));
    // Three outputs and no input: expects three calls of ones, each without arguments.
    v.push_back(example(3));
    return v;
  };
  t.check = [](int nlhs, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::vector<RecordingFunction::Call> calls = ones->calls();
    // Cleared before the first possible return, so that a failed check leaves no calls behind to
    // be counted in the next run.
    ones->clear();
    if (calls.size() != static_cast<size_t>(nlhs)) return "not one call of ones per output";
    for (int k = 0; k < nlhs; ++k) {
      // Compares array pointers, not contents: the gateway has to pass on the very arrays it was
      // given, in the same order.
      if (calls[k].nlhs != 1 || calls[k].inputs != in) return "ones was not called with the gateway's inputs";
      const mxArray *o = r.outputs[k].get();
      if (!o || mxGetScalar(o) != k + 1.0) return "output " + std::to_string(k + 1) + " is not its call's result";
    }
    return "";
  };
  return t;
}

FuzzTarget pairScore() {
  FuzzTarget t;
  t.name = "PairScore";
  t.tooCostly = sizedByArrays;
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(example(1, doubleMatrix(2, 2, {0, 1, 0, 0}), doubleMatrix(2, 2, {0, 2, 0, 0}), doubleScalar(1)));
    // Three points against one, both coordinates of the latter being 5; the affinity must be 3 x
    // 3.
    v.push_back(example(1, doubleMatrix(3, 2, {0, 1, 2, 0, 1, 0}), doubleMatrix(1, 2, {5, 5}), doubleScalar(0.5)));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(3, in, r);
    if (!s.empty() || in.size() != 3) return s;
    const mxArray *o = r.outputs[0].get();
    // One row and column per pair of a point from each set: 2 and 2 points give a 4 x 4 matrix.
    size_t n = mxGetM(in[0]) * mxGetM(in[1]);
    if (!o || mxGetM(o) != n || mxGetN(o) != n) return "affinity is not n x n";
    return "";
  };
  return t;
}

FuzzTarget stretchPairList() {
  FuzzTarget t;
  t.name = "StretchPairList";
  t.tooCostly = sizedByArrays;
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(example(1, doubleMatrix(2, 2, {0, 2, 0, 0}), doubleMatrix(2, 2, {0, 1, 0, 0}), rowVector({1, 2})));
    // Three points in both sets, so pair numbers may run up to 9.
    v.push_back(example(1, doubleMatrix(3, 2, {0, 1, 2, 0, 1, 1}), doubleMatrix(3, 2, {0, 1, 2, 0, 0, 1}),
                        rowVector({1.1, 1})));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(3, in, r);
    if (!s.empty() || in.size() != 3) return s;
    const mxArray *o = r.outputs[0].get();
    // An empty result passes whatever its shape, since no pair has to qualify.
    if (!o || (mxGetNumberOfElements(o) && mxGetN(o) != 3)) return "triplets are not K x 3";
    size_t K = mxGetM(o);
    const double *p = mxGetPr(o);
    double n = static_cast<double>(mxGetM(in[0]) * mxGetM(in[1]));
    // Columns lie one after another, so p[k] and p[k + K] are the first two values of row k. The
    // strict a < b rules out the diagonal and a pair listed in both orders as (b, a). The third
    // column is not checked.
    for (size_t k = 0; k < K; ++k)
      if (!(p[k] >= 1 && p[k] < p[k + K] && p[k + K] <= n)) return "a triplet row is not 1 <= a < b <= n";
    return "";
  };
  return t;
}

// The four index-coded products: G (or g), X, H (or h), [S, [Q]].
FuzzTarget edgeProductTarget(const std::string &name) {
  FuzzTarget t;
  t.name = name;
  t.tooCostly = sizedByArrays;
  // Both flags come from the name: the plain product takes three inputs, a masked one four, and a
  // weighted one five. A new name counts as masked but not weighted unless it is added here.
  bool masked = name != "edgeProduct";
  bool weighted = name == "edgeProductMaskedWeighted" || name == "edgeProductMaskedTrace";
  // The flags are captured by value because the lambda is called after this function has returned.
  t.examples = [masked, weighted] {
    std::vector<FuzzExample> v;
    Array X = doubleMatrix(2, 3, {1, 2, 3, 4, 5, 6});
    if (!masked) {
      // Each example owns its inputs, so X is copied for every call; S and Q below are lambdas for
      // the same reason.
      v.push_back(example(1, doubleMatrix(2, 3, {1, 2, 2, 1, 2, 2}), duplicate(X.get()),
                          doubleMatrix(2, 3, {1, 2, 3, 1, 3, 2})));
      v.push_back(example(1, doubleMatrix(0, 0), duplicate(X.get()), doubleMatrix(0, 0)));
    } else {
      auto S = [] { return doubleMatrix(2, 3, {1, 1, 2, 2, 2, 2}); };
      auto Q = [] { return doubleMatrix(2, 2, {1, 2, 3, 4}); };
      if (weighted) {
        v.push_back(example(1, column({1, 2}), duplicate(X.get()), rowVector({3, 1}), S(), Q()));
        // Indices 0 and -1 point at no column or row; they stand beside valid ones, with a mask of
        // a single column.
        v.push_back(example(1, column({0, 2}), duplicate(X.get()), rowVector({3, -1}), doubleMatrix(2, 1, {2, 2}), Q()));
      } else {
        v.push_back(example(1, column({1, 2}), duplicate(X.get()), rowVector({3, 1}), S()));
        v.push_back(example(1, column({0, 2}), duplicate(X.get()), rowVector({3, -1}), doubleMatrix(2, 1, {2, 2})));
      }
    }
    return v;
  };
  // Returned without a check, so this target states no rule of its own about the product's values.
  return t;
}

FuzzTarget modeSweep() {
  FuzzTarget t;
  t.name = "ModeSweep";
  // params(1) is the node count n.
  t.tooCostly = [](const std::vector<const mxArray *> &in) { return countAbove(in, 3, 0, 1e6); };
  t.examples = [] {
    std::vector<FuzzExample> v;
    // The second input is an empty cell array here, while the next example fills it with four
    // groups.
    v.push_back(example(3, triangleEdges(), cellMatrix(0, 0), cells(doubleMatrix(2, 2, {1, 2, 0.5, 0.5})),
                        doubleScalar(4)));
    v.push_back(example(3, triangleEdges(), cells(column({2, 3}), column({1}), column({1, 2, 4}), column({3})),
                        cells(doubleMatrix(1, 2, {3, 1}), doubleMatrix(2, 2, {4, 1, 0.9, 0.1})),
                        column({4, 2, 0.001, 1e-5, 0.001, 1e-10})));
    // Two outputs only, no edges, and a params vector with two values instead of one or six.
    v.push_back(example(2, doubleMatrix(0, 3), cellMatrix(0, 0), cells(doubleMatrix(1, 2, {1, 1})), rowVector({2, 5})));
    return v;
  };
  t.check = [](int nlhs, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(4, in, r);
    // A call that gave no first output ends the check without complaint.
    if (!s.empty() || in.size() != 4 || !r.outputs[0]) return s;
    // The second output is looked at only when the call asked for it and it was delivered.
    if (nlhs >= 2 && r.outputs.size() >= 2 && r.outputs[1]) {
      const mxArray *nodes = r.outputs[1].get();
      double n = std::trunc(mxGetPr(in[3])[0]);
      for (size_t k = 0; k < mxGetNumberOfElements(nodes); ++k) {
        const mxArray *c = mxGetCell(nodes, k);
        // Unset and empty slots are both accepted here, unlike in the check of CliqueHarvest.
        if (c && mxGetNumberOfElements(c)) {
          std::string e = nodesWithin(c, n);
          if (!e.empty()) return "nodes of start point " + std::to_string(k + 1) + ": " + e;
        }
      }
    }
    return "";
  };
  return t;
}

// A 2 x 2 point matching: candidate a = i * 2 + j pairs point i with point j.
FuzzExample particleExample(int32_t particles, double temperature, size_t window) {
  std::vector<double> M(16, 0.0);
  // Fills a symmetric matrix, since the value depends on a + b only: entries (1, 2) and (2, 1) are
  // both 1 + 3 % 3 = 1. The diagonal stays 0.
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) M[a + 4 * b] = (a == b) ? 0.0 : 1.0 + ((a + b) % 3);
  // Membership tables of 4 candidates by 2 points, column by column. Candidates 0 and 1 share
  // point 0 of the first set, candidates 0 and 2 point 0 of the second.
  std::vector<int32_t> g1 = {1, 1, 0, 0, 0, 0, 1, 1}, g2 = {1, 0, 1, 0, 0, 1, 0, 1};
  std::vector<int32_t> rank;
  // Column a lists the next `window` candidates after a, wrapping round: for a = 3 and window 2
  // these are 0 and 1. Up to window 3 a candidate never lists itself; window 0 gives a 0 x 4
  // matrix.
  for (int a = 0; a < 4; ++a)
    for (size_t w = 0; w < window; ++w) rank.push_back(static_cast<int32_t>((a + 1 + w) % 4));
  return example(3, doubleMatrix(4, 4, M), int32Matrix(4, 2, g1), int32Matrix(4, 2, g2),
                 int32Matrix(window, 4, rank), int32Matrix(1, 1, {particles}), doubleScalar(temperature));
}

FuzzTarget particleMatch() {
  FuzzTarget t;
  t.name = "ParticleMatch";
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(particleExample(10, 1.0, 2));
    v.push_back(particleExample(3, 0.5, 0));
    // Adds the optional seventh input to an otherwise ordinary call.
    FuzzExample seeded = particleExample(6, 1.0, 3);
    seeded.inputs.push_back(doubleScalar(12345));
    v.push_back(std::move(seeded));
    // The smallest problem: one candidate, one point on each side and an empty ranking.
    v.push_back(example(3, doubleMatrix(1, 1, {0}), int32Matrix(1, 1, {1}), int32Matrix(1, 1, {1}),
                        int32Matrix(0, 1, {}), int32Matrix(1, 1, {2}), doubleScalar(1)));
    return v;
  };
  // Tests the int32 particle count directly. Unlike countAbove it has no upper end, so the largest
  // int32 is costly too; inputs of another class are let through.
  t.tooCostly = [](const std::vector<const mxArray *> &in) {
    return in.size() >= 5 && mxIsInt32(in[4]) && mxGetNumberOfElements(in[4]) >= 1 &&
           static_cast<const int32_t *>(mxGetData(in[4]))[0] > 100000;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *best = r.outputs[0].get();
    if (!best || mxGetM(best) != mxGetM(in[0])) return "bestMatch missing or not n x 1";
    // The result is a selection, one flag per candidate; NaN differs from both values and is
    // refused.
    for (double v : realValues(best))
      if (v != 0.0 && v != 1.0) return "bestMatch holds a value other than 0 and 1";
    return "";
  };
  return t;
}

FuzzTarget sinkhornBalance() {
  FuzzTarget t;
  t.name = "sinkhorn_balance";
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(example(2, doubleMatrix(2, 3, {1, 2, 3, 4, 0, 6}), doubleScalar(1e-6), doubleScalar(50)));
    // The first column is all zero, so no scaling can give it a positive sum; with tolerance 0 the
    // cap of 7 iterations bounds the run.
    v.push_back(example(2, doubleMatrix(2, 2, {0, 0, 1, 2}), doubleScalar(0), doubleScalar(7)));
    Array u8 = numericArray(mxUINT8_CLASS, {2, 2});
    static_cast<uint8_t *>(mxGetData(u8.get()))[0] = 3;
    // A uint8 matrix together with NaN as the iteration cap.
    v.push_back(example(2, std::move(u8), doubleScalar(0.1), doubleScalar(NAN)));
    return v;
  };
  // A NaN cap fails the comparison and so runs. The upper end is 2^31 itself, hence 2147483647 is
  // costly here while countAbove would keep it; from 2147483648 on calls run again.
  t.tooCostly = [](const std::vector<const mxArray *> &in) {
    // The cap is what the caller asked for: a billion iterations is valid work.
    return in.size() >= 3 && mxIsNumeric(in[2]) && mxGetNumberOfElements(in[2]) >= 1 &&
           mxGetScalar(in[2]) > 100000 && mxGetScalar(in[2]) < 2147483648.0;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *b = r.outputs[0].get();
    if (!b || !mxIsDouble(b) || mxGetNumberOfElements(b) != mxGetNumberOfElements(in[0])) return "balanced has the wrong size";
    return "";
  };
  return t;
}

FuzzTarget balanceWithSlack() {
  FuzzTarget t;
  t.name = "balanceWithSlack";
  t.examples = [] {
    std::vector<FuzzExample> v;
    // A 2 x 2 match list: entries (0,0), (0,1), (1,0), (1,1) in X's order.
    auto withSlack = [](double mode) {
      // The first index pair lists the entries row by row: 0, 1 in row 0 and 2, 3 in row 1. The
      // second lists the same entries column by column: 0, 2 in column 0 and 1, 3 in column 1.
      // Both must describe the same matches.
      return example(1, column({1, 2, 3, 4}), int32Matrix(4, 1, {0, 1, 2, 3}), int32Matrix(4, 1, {0, 0, 1, 1}),
                     int32Matrix(4, 1, {0, 2, 1, 3}), int32Matrix(4, 1, {0, 0, 1, 1}), doubleScalar(1e-9),
                     doubleScalar(mode), doubleScalar(0.5), int32Matrix(1, 1, {20}));
    };
    v.push_back(withSlack(0));
    v.push_back(withSlack(1));
    v.push_back(withSlack(2));
    return v;
  };
  // The ninth input is the int32 count that sizes the work; 100000 still runs, 100001 does not.
  t.tooCostly = [](const std::vector<const mxArray *> &in) {
    return in.size() >= 9 && mxIsInt32(in[8]) && mxGetNumberOfElements(in[8]) >= 1 &&
           static_cast<const int32_t *>(mxGetData(in[8]))[0] > 100000;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *b = r.outputs[0].get();
    size_t N = mxGetNumberOfElements(in[0]) ? mxGetM(in[0]) : 0;  // an empty X gives 0 x 1
    if (!b || mxGetM(b) != N) return "balanced is not N x 1";
    return "";
  };
  return t;
}

FuzzTarget hungarianAssign() {
  FuzzTarget t;
  t.name = "hungarianAssign";
  t.tooCostly = sizedByArrays;
  t.examples = [] {
    std::vector<FuzzExample> v;
    // Read by rows the costs are (4, 1, 3), (2, 0, 6), (8, 5, 1). The cheapest choice is columns
    // 2, 1, 3 at 1 + 2 + 1 = 4.
    v.push_back(example(2, doubleMatrix(3, 3, {4, 2, 8, 1, 0, 5, 3, 6, 1})));
    // Three rows for two columns, so at least one row must stay unassigned, with infinite costs of
    // both signs in the way.
    v.push_back(example(2, doubleMatrix(3, 2, {1, INFINITY, 2, 3, 0, -INFINITY})));
    // More columns than rows and nothing but ties.
    v.push_back(example(2, doubleMatrix(2, 4, {0, 0, 0, 0, 0, 0, 0, 0})));
    return v;
  };
  // Every row gets a distinct column in 1..nCols or 0; the cost is the sum of
  // the chosen finite costs.
  t.check = [](int nlhs, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *a = r.outputs[0].get();
    size_t m = mxGetM(in[0]), n = mxGetN(in[0]);
    if (!a || mxGetM(a) != m) return "assignment is not nRows x 1";
    std::vector<bool> used(n, false);
    double cost = 0.0;
    for (size_t i = 0; i < m; ++i) {
      double c = mxGetPr(a)[i];
      // 0 marks a row without a column; it adds no cost and may occur in several rows.
      if (c == 0) continue;
      // The range test stands before the lookup so that used[] is never indexed outside 1..n; NaN
      // fails it as well.
      if (!(c >= 1 && c <= static_cast<double>(n)) || used[static_cast<size_t>(c) - 1])
        return "assignment holds a column outside 1..nCols or twice";
      used[static_cast<size_t>(c) - 1] = true;
      // Costs are stored by columns: row 0 with column 2 of a 3-row matrix is element 0 + 1 * 3.
      // That the total is the least possible is not checked.
      cost += mxGetPr(in[0])[i + (static_cast<size_t>(c) - 1) * m];
    }
    // With an infinite or NaN sum the difference below would mean nothing, so only finite totals
    // are compared.
    if (nlhs >= 2 && r.outputs.size() >= 2 && r.outputs[1] && std::isfinite(cost) &&
        std::fabs(mxGetScalar(r.outputs[1].get()) - cost) > 1e-9 * (1 + std::fabs(cost)))
      return "totalCost is not the cost of the assignment";
    return "";
  };
  return t;
}


// ---- The main job's engine (point_match_engine) ----

// Two small plane point sets: Q is P turned a quarter and moved, so every
// route has a matching to find.
FuzzExample engineExample(size_t N1, size_t N2, const char *method, int nlhs) {
  std::vector<double> P(2 * N1), Q(2 * N2);
  for (size_t i = 0; i < N1; ++i) {
    // The points lie on a spiral, 1.3 radians apart and with a radius growing by 0.1, which keeps
    // them distinct. The first N1 values are the x coordinates, the next N1 the y coordinates.
    P[i] = std::cos(1.3 * static_cast<double>(i)) * (1 + 0.1 * static_cast<double>(i));
    P[i + N1] = std::sin(1.3 * static_cast<double>(i)) * (1 + 0.1 * static_cast<double>(i));
  }
  for (size_t j = 0; j < N2; ++j) {
    // When Q is larger than P its extra points repeat the first ones: with 4 and 6 points, j = 4
    // and 5 copy points 0 and 1. N1 must not be 0.
    const size_t i = j % N1;
    // Maps (x, y) to (-y + 2, x - 1); the first point (1, 0) goes to (2, 0).
    Q[j] = -P[i + N1] + 2;
    Q[j + N2] = P[i] - 1;
  }
  // sigma, scale, maxCandidates, seed, starts, maxAdded, particles, window,
  // temperature, tolerance, verbose
  Array settings = rowVector({NAN, NAN, 2500, 1, 8, 3, 50, 4, 1, 1e-9, 0});
  return example(nlhs, doubleMatrix(N1, 2, P), doubleMatrix(N2, 2, Q), std::move(settings), stringArray(method));
}

FuzzTarget pointMatchEngine() {
  FuzzTarget t;
  t.name = "point_match_engine";
  t.examples = [] {
    std::vector<FuzzExample> v;
    // The examples go through five method names, output counts from 1 to 5, and sets where P is
    // equal, smaller or larger.
    v.push_back(engineExample(5, 5, "auto", 4));
    v.push_back(engineExample(4, 6, "replicator", 5));
    v.push_back(engineExample(6, 4, "dense", 2));
    v.push_back(engineExample(5, 4, "particles", 3));
    v.push_back(engineExample(3, 3, "spectral", 1));
    return v;
  };
  // settings = [.. maxCandidates seed starts maxAdded particles window ..]:
  // the counts of starts, added candidates, particles and the window size the work.
  t.tooCostly = [](const std::vector<const mxArray *> &in) {
    return countAbove(in, 2, 4, 200) || countAbove(in, 2, 5, 200) || countAbove(in, 2, 6, 5000) ||
           countAbove(in, 2, 7, 200);
  };
  // matches is K x 2 of 1-based rows of P and Q, confidence K x 1.
  t.check = [](int nlhs, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    const mxArray *m = r.outputs[0].get();
    if (!m || !mxIsDouble(m) || (mxGetNumberOfElements(m) && mxGetN(m) != 2)) return "matches is not K x 2";
    const size_t K = mxGetM(m);
    const double N1 = static_cast<double>(mxGetM(in[0])), N2 = static_cast<double>(mxGetM(in[1]));
    // The element count is tested too, because a K x 0 result has rows but no data to read.
    for (size_t k = 0; k < K && mxGetNumberOfElements(m); ++k) {
      const double a = mxGetPr(m)[k], b = mxGetPr(m)[k + K];
      // Both numbers must be whole and within their own set. Whether a row is matched twice is not
      // checked.
      if (!(a >= 1 && a <= N1 && b >= 1 && b <= N2 && a == std::floor(a) && b == std::floor(b)))
        return "a match outside the rows of P and Q";
    }
    // The confidences need one row per match, so K = 0 asks for an array without rows.
    if (nlhs >= 2 && r.outputs.size() >= 2 && (!r.outputs[1] || mxGetM(r.outputs[1].get()) != K))
      return "confidence is not K x 1";
    return "";
  };
  return t;
}

}  // namespace

// A function above becomes a target only by being listed here. Each call builds new targets, but
// the recorder of unitFill is shared among them.
std::vector<FuzzTarget> fuzzTargets() {
  std::vector<FuzzTarget> targets;
  targets.push_back(fitnessDynamics());
  targets.push_back(modeSweep());
  targets.push_back(cliqueHarvest());
  targets.push_back(neighbourRank());
  targets.push_back(lowerhalfProduct());
  targets.push_back(diagSandwich());
  targets.push_back(paletteToRgb());
  targets.push_back(unitFill());
  targets.push_back(particleMatch());
  targets.push_back(hungarianAssign());
  targets.push_back(sinkhornBalance());
  targets.push_back(balanceWithSlack());
  targets.push_back(pairScore());
  targets.push_back(stretchPairList());
  // These four share one builder, which tells them apart by exactly these spellings.
  for (const char *name : {"edgeProduct", "edgeProductMasked", "edgeProductMaskedWeighted", "edgeProductMaskedTrace"})
    targets.push_back(edgeProductTarget(name));
  targets.push_back(pointMatchEngine());
  return targets;
}

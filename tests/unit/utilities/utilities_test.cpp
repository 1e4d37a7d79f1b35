#include "host.h"
#include "utilities/palette_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace mexhost;

namespace {

// ---- palette_to_rgb ----

// The index rule for double pixels as written: 1-based colour k.
int literalColour(double x, int P) {
  // NaN has to be caught by name, since x < 1 and x > P are both false for it. Both limits are
  // applied before the cast because converting NaN, an infinity or an out-of-range double to int
  // is undefined. With P = 5, 2.5 gives floor(3.0) = 3, 2.4 gives floor(2.9) = 2, and 6 gives 5.
  if (std::isnan(x) || x < 1) return 1;
  if (x > P) return P;
  return static_cast<int>(std::floor(x + 0.5));
}

TEST(PaletteImage, ChannelTable) {
  const std::vector<double> v = {0, 0.5, 1, 1.2, -0.1, NAN, 0.2, 1e-9, INFINITY, -INFINITY};
  std::vector<uint8_t> t(v.size());
  // A channel value is clamped to 0..1, scaled by 255 and rounded half up: 0.5 gives 127.5 and so
  // 128, 0.2 gives 51, 1.2 and INFINITY give 255. NaN becomes 0, like the negative values.
  buildChannelTable(v.data(), int32_t(v.size()), t.data());
  EXPECT_EQ(t, (std::vector<uint8_t>{0, 128, 255, 255, 0, 0, 51, 0, 255, 0}));
}

// Colour k of this map is k in every channel shifted: red k, green k + 100, blue 255 - k.
struct Map {
  std::vector<uint8_t> r, g, b;
  explicit Map(int P) {
    for (int k = 0; k < P; ++k) {
      // The casts wrap modulo 256, which lets a map have more than 255 colours; red then no longer
      // identifies a colour uniquely.
      r.push_back(uint8_t(k + 1));
      g.push_back(uint8_t(k + 101));
      b.push_back(uint8_t(254 - k));
    }
  }
  // Hands out pointers into this Map's own vectors, so the Map must outlive the tables.
  PaletteTables tables() const { return {r.data(), g.data(), b.data(), int32_t(r.size())}; }
};

struct Planes {
  std::vector<uint8_t> r, g, b;
  // The fill 0xEE (238) differs from the values expected in the tests below, so a pixel the kernel
  // skipped shows up as a mismatch.
  explicit Planes(size_t n) : r(n, 0xEE), g(n, 0xEE), b(n, 0xEE) {}
  RgbPlanes out() { return {r.data(), g.data(), b.data()}; }
};

TEST(PaletteImage, IntegerIndicesAreZeroBasedAndClampToTheLastColour) {
  const Map map(4);
  // With four colours, index 3 is the last valid one; 4 is the first to be clamped and 255 the
  // largest the type can hold.
  const std::vector<uint8_t> x8 = {0, 1, 3, 4, 255};
  const std::vector<uint16_t> x16 = {0, 2, 3, 4, 65535};
  const std::vector<int32_t> x32 = {0, 3, 2, 4, 2147483647};
  const std::vector<int> colour = {1, 2, 4, 4, 4};
  const std::vector<int> colour16 = {1, 3, 4, 4, 4};
  const std::vector<int> colour32 = {1, 4, 3, 4, 4};
  Planes a(5), b(5), d(5);
  paletteUint8ToRgb(x8.data(), 5, map.tables(), a.out());
  paletteUint16ToRgb(x16.data(), 5, map.tables(), b.out());
  paletteInt32ToRgb(x32.data(), 5, map.tables(), d.out());
  for (size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(a.r[p], colour[p]);
    EXPECT_EQ(a.b[p], 255 - colour[p]);
    EXPECT_EQ(b.g[p], colour16[p] + 100);
    EXPECT_EQ(d.r[p], colour32[p]);
    EXPECT_EQ(d.b[p], 255 - colour32[p]);
  }
  // A map longer than the index range.
  const Map big(70000);
  // Index 65535 lies inside a map of 70000, so it must not be clamped. It picks colour 65536,
  // whose red wraps to 0, whereas the last colour, 70000, would give 112.
  Planes c(5);
  paletteUint16ToRgb(x16.data(), 5, big.tables(), c.out());
  EXPECT_EQ(c.r[4], uint8_t(65535 + 1));
}

// P x 3 colour map, column-major.
Array colourMap(const std::vector<std::array<double, 3>> &rows) {
  std::vector<double> v(rows.size() * 3);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 3; ++c) v[r + c * rows.size()] = rows[r][c];
  return doubleMatrix(rows.size(), 3, v);
}

// Paints 1 x |x| double pixels with a P-colour map whose colour k (1-based)
// is k in red, k + 100 in green and 255 - k in blue; answers the three planes.
std::vector<uint8_t> paintDoubles(Plugin &p, const std::vector<double> &x, int P) {
  std::vector<std::array<double, 3>> rows;
  // Dividing by 255 undoes the gateway's scaling, so red comes back as k. Red holds for P up to
  // 255, but green saturates once k passes 155.
  for (int k = 1; k <= P; ++k) rows.push_back({k / 255.0, (k + 100) / 255.0, (255 - k) / 255.0});
  auto cmap = colourMap(rows);
  auto X = doubleMatrix(1, x.size(), x);
  auto r = p.call(1, {X.get(), cmap.get()});
  // ASSERT macros need a void function, so a failure is recorded here and an empty vector
  // returned. Callers check the size before they index into it.
  EXPECT_FALSE(r.failed) << r.message;
  return r.failed ? std::vector<uint8_t>() : elements<uint8_t>(r.outputs[0].get());
}

// Double pixels are 1-based colour numbers, rounded half up and clamped.
TEST(PaletteToRgb, DoubleIndicesFollowTheRoundingRule) {
  Plugin p("palette_to_rgb");
  const std::vector<double> x = {2.5, 2.4, 0, -3, NAN, 6, INFINITY, -INFINITY, 5, 1, 0.999, 4.5, 4.49, 5.4};
  const std::vector<int> colour = {3, 2, 1, 1, 1, 5, 5, 1, 5, 1, 1, 5, 4, 5};
  std::vector<uint8_t> rgb = paintDoubles(p, x, 5);
  ASSERT_EQ(rgb.size(), 3 * x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(rgb[i], colour[i]) << x[i];
    EXPECT_EQ(rgb[x.size() + i], colour[i] + 100);
    EXPECT_EQ(rgb[2 * x.size() + i], 255 - colour[i]);
  }
  // Random values, many near the half-way points, against the literal rule.
  std::mt19937 rng(1);
  for (int P : {1, 2, 7, 200}) {
    std::vector<double> v(5000);
    for (double &e : v) {
      // The base runs from -2 to P + 2, so both clamps are exercised. The four kinds are an exact
      // half, the closest double below it, a whole number, and a value that rounds down.
      double base = std::floor(std::uniform_real_distribution<double>(-2, P + 3)(rng));
      int kind = int(rng() % 4);
      e = kind == 0 ? base + 0.5 : kind == 1 ? std::nextafter(base + 0.5, -1e9) : kind == 2 ? base : base + 0.3;
    }
    v[0] = NAN;
    std::vector<uint8_t> o = paintDoubles(p, v, P);
    ASSERT_EQ(o.size(), 3 * v.size());
    // Red alone is compared, because green is saturated for the upper colours when P is 200.
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(o[i], literalColour(v[i], P)) << v[i] << " P=" << P;
  }
}

TEST(PaletteToRgb, GatewayMakesThreePlanes) {
  Plugin p("palette_to_rgb");
  auto cmap = colourMap({{0, 0.5, 1}, {1.2, -0.1, NAN}, {0.2, 0.4, 0.6}});
  auto X = doubleMatrix(2, 2, {1, 2.5, 0, 9});  // colours 1, 3, 1, 3
  auto r = p.call(1, {X.get(), cmap.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(r.scratchLeft, 0u);
  EXPECT_FALSE(r.inputsChanged);
  const mxArray *rgb = r.outputs[0].get();
  ASSERT_EQ(mxGetClassID(rgb), mxUINT8_CLASS);
  ASSERT_EQ(mxGetNumberOfDimensions(rgb), 3u);
  EXPECT_EQ(mxGetDimensions(rgb)[0], 2u);
  EXPECT_EQ(mxGetDimensions(rgb)[1], 2u);
  EXPECT_EQ(mxGetDimensions(rgb)[2], 3u);
  // The planes follow one another, each in column order. Colour 1 is (0, 128, 255) and colour 3 is
  // (51, 102, 153), so red reads 0, 51, 0, 51.
  EXPECT_EQ(elements<uint8_t>(rgb), (std::vector<uint8_t>{0, 51, 0, 51, 128, 102, 128, 102, 255, 153, 255, 153}));

  auto X8 = numericArray(mxUINT8_CLASS, {1, 3});
  // Integer pixels count from 0: the untouched first element picks colour 1, the 1 picks colour 2,
  // and 200 is clamped to colour 3.
  static_cast<uint8_t *>(mxGetData(X8.get()))[1] = 1;
  static_cast<uint8_t *>(mxGetData(X8.get()))[2] = 200;
  r = p.call(1, {X8.get(), cmap.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(elements<uint8_t>(r.outputs[0].get()), (std::vector<uint8_t>{0, 255, 51, 128, 0, 102, 255, 0, 153}));

  // A one-row map paints everything; an empty image gives an empty M x N x 3.
  auto one = colourMap({{1, 0, 0.5}});
  auto X16 = numericArray(mxUINT16_CLASS, {2, 1});
  static_cast<uint16_t *>(mxGetData(X16.get()))[1] = 999;
  // Even with no output requested, the first slot is filled.
  r = p.call(0, {X16.get(), one.get()});
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(elements<uint8_t>(r.outputs[0].get()), (std::vector<uint8_t>{255, 255, 0, 0, 128, 128}));
  auto empty = doubleMatrix(0, 4);
  r = p.call(1, {empty.get(), cmap.get()});
  ASSERT_FALSE(r.failed) << r.message;
  const mxArray *e = r.outputs[0].get();
  ASSERT_EQ(mxGetNumberOfDimensions(e), 3u);
  EXPECT_EQ(mxGetDimensions(e)[0], 0u);
  EXPECT_EQ(mxGetDimensions(e)[1], 4u);
  EXPECT_EQ(mxGetDimensions(e)[2], 3u);
  EXPECT_EQ(mxGetClassID(e), mxUINT8_CLASS);
}

TEST(PaletteToRgb, ChecksRunInOrderWithTheirIdentifiers) {
  Plugin p("palette_to_rgb");
  auto X = doubleMatrix(2, 2, {1, 2, 3, 4});
  auto cmap = colourMap({{0, 0, 0}, {1, 1, 1}});
  auto single = numericArray(mxSINGLE_CLASS, {2, 2});
  auto cube = numericArray(mxDOUBLE_CLASS, {2, 2, 2});
  auto sparseX = sparseMatrix(2, 2, {{0, 0, 1}});
  auto map4 = doubleMatrix(2, 4);
  auto map3d = numericArray(mxDOUBLE_CLASS, {2, 3, 2});
  auto singleMap = numericArray(mxSINGLE_CLASS, {2, 3});
  auto sparseMap = sparseMatrix(2, 3, {{0, 0, 1}});
  auto emptyMap = doubleMatrix(0, 3);
  auto logicalX = logicalMatrix(2, 2);
  struct Case {
    std::vector<const mxArray *> in;
    const char *id, *message;
  } cases[] = {
      {{X.get()}, "wrongNumInputs", "PALETTE_TO_RGB expected two input arguments."},
      {{X.get(), cmap.get(), cmap.get()}, "wrongNumInputs", "PALETTE_TO_RGB expected two input arguments."},
      {{single.get(), emptyMap.get()}, "invalidInputType", "X must be uint8, uint16, or double."},
      {{logicalX.get(), cmap.get()}, "invalidInputType", "X must be uint8, uint16, or double."},
      {{cube.get(), map4.get()}, "inputNot2D", "X must be two-dimensional."},
      {{sparseX.get(), map4.get()}, "sparseInput", "X must not be sparse."},
      {{X.get(), map4.get()}, "invalidMapSize", "CMAP must be a P-by-3 matrix."},
      {{X.get(), map3d.get()}, "invalidMapSize", "CMAP must be a P-by-3 matrix."},
      {{X.get(), singleMap.get()}, "invalidMapType", "CMAP must be double."},
      {{X.get(), sparseMap.get()}, "sparseMap", "CMAP must not be sparse."},
      {{X.get(), emptyMap.get()}, "emptyMap", "CMAP must have at least one row."},
  };
  // Several cases break two rules at once, which fixes the order of the checks: a single X with an
  // empty map must be reported for X's type, and a cube with a four-column map for its dimensions.
  for (const Case &c : cases) {
    auto r = p.call(1, c.in);
    EXPECT_TRUE(r.failed) << c.id;
    EXPECT_EQ(r.id, std::string("Visuals:palette_to_rgb:") + c.id);
    EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(r.outputs[0]);
    EXPECT_EQ(r.scratchLeft, 0u);
  }
}

// ---- unitFill ----

// unitFill only passes each output's call on to the host's ones; what ones
// makes of the inputs is the host's (the Octave tests run the real one).
TEST(UnitFill, CallsOnesOncePerOutputWithTheSameInputs) {
  RecordingFunction ones("ones");
  Plugin p("unitFill");
  auto two = doubleScalar(2), cls = stringArray("int16");
  auto r = p.call(3, {two.get(), cls.get()});
  ASSERT_FALSE(r.failed) << r.message;
  ASSERT_EQ(ones.calls().size(), 3u);
  for (const auto &c : ones.calls()) {
    EXPECT_EQ(c.nlhs, 1);
    // The inputs are compared as pointers, so ones must receive the caller's own arrays and not
    // copies.
    EXPECT_EQ(c.inputs, (std::vector<const mxArray *>{two.get(), cls.get()}));
  }
  // Each output is the array its own call returned, in order.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(realValues(r.outputs[k].get()), std::vector<double>{k + 1.0});

  ones.clear();
  r = p.call(0, {two.get()});  // no output asked: ones is not called
  ASSERT_FALSE(r.failed);
  EXPECT_TRUE(ones.calls().empty());
  r = p.call(1, {});
  // The count is 1 because the preceding call, which asked for no output, added nothing after
  // clear.
  ASSERT_EQ(ones.calls().size(), 1u);
  EXPECT_TRUE(ones.calls()[0].inputs.empty());
}

TEST(UnitFill, PassesTheHostsErrorsUnchanged) {
  RecordingFunction ones("ones");
  ones.failWith("Octave:invalid-input-type", "ones: invalid class name 'nosuch'");
  Plugin p("unitFill");
  auto two = doubleScalar(2), bad = stringArray("nosuch");
  // Two outputs are requested so that a second call to ones would be noticed if the first failure
  // did not stop the loop.
  auto r = p.call(2, {two.get(), bad.get()});
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.escaped);
  EXPECT_EQ(r.id, "Octave:invalid-input-type");
  EXPECT_EQ(r.message, "ones: invalid class name 'nosuch'");
  EXPECT_EQ(ones.calls().size(), 1u);  // the first failure ends the call
  EXPECT_FALSE(r.outputs[0]);
  EXPECT_EQ(r.scratchLeft, 0u);
}

}  // namespace

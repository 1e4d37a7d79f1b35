/*
 * Turns colour map channels into byte tables and paints integer pixels through them. The three
 * integer entry points share one template, which hands paintPixels a rule that clamps each pixel
 * to the last colour.
 */
#include "utilities/palette_image.h"

#include <cmath>

void buildChannelTable(const double *intensities, int32_t P, uint8_t *table) {
  for (int32_t k = 0; k < P; ++k) {
    const double v = intensities[k];
    // NaN fails every comparison, so without its own test it would reach the cast below, and
    // converting NaN to int is undefined.
    if (std::isnan(v) || v < 0.0)
      table[k] = 0;
    else if (v > 1.0)
      table[k] = 255;
    else
      table[k] = static_cast<uint8_t>(static_cast<int>(v * 255.0 + 0.5));
  }
}

namespace {

template <class Index>
void paletteIntegerToRgb(const Index *X, int32_t count, const PaletteTables &t, const RgbPlanes &out) {
  const int32_t last = t.P - 1;
  // Each pixel is widened to int32_t before the comparison, so with P = 4 a uint8 pixel 255 gives
  // index 3.
  paintPixels(X, count, t, out, [last](Index v) {
    const int32_t x = v;
    return x < last ? x : last;
  });
}

}  // namespace

void paletteUint8ToRgb(const uint8_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out) {
  paletteIntegerToRgb(X, count, t, out);
}

void paletteUint16ToRgb(const uint16_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out) {
  paletteIntegerToRgb(X, count, t, out);
}

void paletteInt32ToRgb(const int32_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out) {
  paletteIntegerToRgb(X, count, t, out);
}

// Indexed image and colour map to the three planes of an 8-bit RGB image.
#ifndef UTILITIES_PALETTE_IMAGE_H
#define UTILITIES_PALETTE_IMAGE_H

#include <cstdint>

// One channel of a colour map as P bytes: an intensity v becomes 0 when it is
// NaN or below 0, 255 above 1, and otherwise v*255 + 0.5 truncated toward zero.
void buildChannelTable(const double *intensities, int32_t P, uint8_t *table);

// The three channel tables of a P-colour map (P >= 1) and the three output
// planes of `count` pixels each.
struct PaletteTables {
  const uint8_t *red, *green, *blue;
  int32_t P;
};
struct RgbPlanes {
  uint8_t *red, *green, *blue;
};

// Pixel p takes colour colourOf(X[p]) of the tables, a 0-based index in
// 0..P-1 that the caller's rule derives from the pixel.  A template, so that
// the rule is inlined into the one pass over the pixels.
template <class Pixel, class ColourOf>
void paintPixels(const Pixel *X, int32_t count, const PaletteTables &t, const RgbPlanes &out, ColourOf colourOf) {
  for (int32_t p = 0; p < count; ++p) {
    const int32_t k = colourOf(X[p]);
    out.red[p] = t.red[k];
    out.green[p] = t.green[k];
    out.blue[p] = t.blue[k];
  }
}

// Integer pixels as 0-based indices: x selects colour x, P or more the last
// colour.  The int32 indices must not be negative.
void paletteUint8ToRgb(const uint8_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out);
void paletteUint16ToRgb(const uint16_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out);
void paletteInt32ToRgb(const int32_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out);

#endif

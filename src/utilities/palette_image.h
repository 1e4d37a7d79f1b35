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

// Pixel p takes colour X[p] of the tables: indices are 0-based, and P or more
// selects the last colour.  The int32 indices must not be negative.
void paletteUint8ToRgb(const uint8_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out);
void paletteUint16ToRgb(const uint16_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out);
void paletteInt32ToRgb(const int32_t *X, int32_t count, const PaletteTables &t, const RgbPlanes &out);

#endif

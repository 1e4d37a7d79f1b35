// RGB = palette_to_rgb(X, CMAP)
//
// An indexed image X (M x N; double 1-based, uint8 or uint16 0-based) and a
// P x 3 double colour map become an M x N x 3 uint8 image: plane 1 red, 2
// green, 3 blue.  The map is first turned into three tables of P bytes, so
// each pixel costs one look-up per channel.
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "utilities/palette_image.h"
#include "utilities/utilities_status.h"

#include <cstdint>
#include <cstdio>

namespace {

using R = PaletteReason;

// Colour numbers of double pixels, 1-based in the host, as 0-based indices
// into the P-colour tables: NaN or below 1 selects colour 1, above P colour P,
// otherwise floor(x + 0.5).  A comparison with NaN is false, so NaN keeps
// index 0; x + 0.5 is at least 1.5 where it is truncated, so truncation is
// floor.  Applied inside the painting pass (paintPixels inlines it).
struct ColourOfDouble {
  double top;
  int32_t P;
  int32_t operator()(double x) const {
    int32_t k = 0;
    if (x >= 1.0) k = x > top ? P - 1 : static_cast<int32_t>(x + 0.5) - 1;
    return k;
  }
};

// Notes "Visuals:palette_to_rgb:<word>", the identifiers this gateway's
// callers know for its input checks.
void noteVisuals(R reason, hostkit::Failure &failure) {
  char id[96];
  std::snprintf(id, sizeof id, "Visuals:palette_to_rgb:%s", reasonOf(reason));
  failure.noteIdentifier(id, "%s", messageOf(reason));
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  hostkit::runGateway("palette_to_rgb", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    if (nrhs != 2) return noteVisuals(R::wrongNumInputs, failure);
    const mxArray *X = prhs[0], *CMAP = prhs[1];
    if (!mxIsDouble(X) && !mxIsUint8(X) && !mxIsUint16(X)) return noteVisuals(R::invalidInputType, failure);
    if (mxGetNumberOfDimensions(X) != 2) return noteVisuals(R::inputNot2D, failure);
    if (mxIsSparse(X)) return noteVisuals(R::sparseInput, failure);
    if (mxGetNumberOfDimensions(CMAP) != 2 || mxGetN(CMAP) != 3) return noteVisuals(R::invalidMapSize, failure);
    if (!mxIsDouble(CMAP)) return noteVisuals(R::invalidMapType, failure);
    if (mxIsSparse(CMAP)) return noteVisuals(R::sparseMap, failure);
    if (mxGetM(CMAP) == 0) return noteVisuals(R::emptyMap, failure);
    // The output's dimensions are 32-bit on the host interface this gateway is
    // built for; plane offsets stay below 2^31 as well.  A complex X or CMAP
    // is read by its real part.
    int32_t count = 0;
    const int32_t P = hostkit::rows32(CMAP);
    if (!productFitsInt32(mxGetNumberOfElements(X), 3, count) || P < 0) return failure.note(R::tooLarge);
    count /= 3;

    // The M x N x 3 bytes of the image and the three channel tables.
    WorkingSet need;
    need.add(static_cast<uint64_t>(count), 3).add(static_cast<uint64_t>(P), 3);
    if (!hostkit::admitWorkingSet(need.bytes(), "an image of this size", failure)) return;
    const mwSize dims[3] = {static_cast<mwSize>(mxGetM(X)), static_cast<mwSize>(mxGetN(X)), 3};
    plhs[0] = mxCreateNumericArray(3, dims, mxUINT8_CLASS, mxREAL);
    uint8_t *rgb = static_cast<uint8_t *>(mxGetData(plhs[0]));

    // The three channel tables live in host scratch memory for this call.
    const double *map = mxGetPr(CMAP);
    uint8_t *tables[3];
    for (int c = 0; c < 3; ++c) {
      tables[c] = static_cast<uint8_t *>(mxMalloc(static_cast<size_t>(P)));
      buildChannelTable(map + static_cast<size_t>(c) * P, P, tables[c]);
    }
    const PaletteTables t{tables[0], tables[1], tables[2], P};
    const RgbPlanes out{rgb, rgb + count, rgb + 2 * static_cast<size_t>(count)};
    if (mxIsDouble(X))
      paintPixels(mxGetPr(X), count, t, out, ColourOfDouble{static_cast<double>(P), P});
    else if (mxIsUint8(X))
      paletteUint8ToRgb(static_cast<const uint8_t *>(mxGetData(X)), count, t, out);
    else
      paletteUint16ToRgb(static_cast<const uint16_t *>(mxGetData(X)), count, t, out);
    for (uint8_t *table : tables) mxFree(table);
  });
}

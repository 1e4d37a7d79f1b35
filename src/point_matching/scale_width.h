// The similarity that takes Q into P's frame, the scale of its residuals,
// and the widths the engine derives from them.
#ifndef POINT_MATCHING_SCALE_WIDTH_H
#define POINT_MATCHING_SCALE_WIDTH_H

#include "point_matching/point_frame.h"

#include <cstdint>
#include <vector>

// Octave's median: the middle value, or the mean of the two middle values;
// NaN for no values.
double medianOf(std::vector<double> v);

// Z = c * (Y - my) * R + mx: Q's point y maps to c * (y - my) R + mx.
struct SimilarityMap {
  int32_t dims = 0;
  double c = 1.0;
  std::vector<double> R;       // dims x dims, row-major: R[r * dims + k]
  std::vector<double> mx, my;  // dims each
  void apply(const double *y, double *z) const;
};

// The residuals that count in the second fit: those within this many times
// the median residual of the first, so that wrong pairs far out do not pull.
constexpr double kRefitCut = 2.5;

// Least-squares similarity (rotation or reflection, scale, shift) taking the
// points Y (k rows of Q) onto X (k rows of P), fitted twice: on all pairs,
// then on those within kRefitCut times the median residual (unless fewer
// than 3 are).  rows: pairs (P row, Q row).  Returns Q's scale against P
// (1 / c), and each pair's residual in P's units.  dims 2 (the closed form
// of the planar polar factor) or 3 (polarFactor).
struct SimilarityFit {
  double scale = 1.0;
  std::vector<double> residuals;
  SimilarityMap map;
};
SimilarityFit fitSimilarity(const PointRows &P, const PointRows &Q, const std::vector<int32_t> &rowsP,
                            const std::vector<int32_t> &rowsQ);

// The median of a Rayleigh variable over its scale: residuals that are the
// lengths of planar Gaussian errors have median 1.1774 scales.
constexpr double kRayleighMedian = 1.1774;
// The residuals kept by residualScale's refinements: within 4 scales.
constexpr double kResidualKeep = 4.0;
// The scale of Rayleigh residuals from the median of those within
// kResidualKeep scales of the current estimate, three times over, so that
// wrong matches far out do not widen it.
double residualScale(const std::vector<double> &resid);

// The cut of noiseScale's mean square, in median-based scales.
constexpr double kNoiseCut = 3.5;
// The Rayleigh scale from the mean square of the residuals within
// kNoiseCut median-based scales, over the 2 k - 4 degrees of freedom left by
// the fit's four parameters, divided by the mean square of a Rayleigh
// variable cut there: more precise than the median on a few dozen matches,
// as robust to wrong ones far out.
double noiseScale(const std::vector<double> &resid);

// The root mean square distance of X's points from their mean.
double rmsRadius(const PointRows &X);

// The default width: kDefaultWidth times the spread of P.
constexpr double kDefaultWidth = 0.1;
double defaultSigma(const PointRows &P);

// The width of a second pass from the residual scale s of its fit: the
// spread of the distance distortions the residuals cause (sqrt 2 s) times
// kWidthOverDistortion, within [sigma / kWidthShrink, kWidthGrow * sigma] of
// the first width sigma.
constexpr double kWidthOverDistortion = 1.5;
constexpr double kWidthShrink = 5.0;
constexpr double kWidthGrow = 2.0;
double refittedSigma(double residualScaleValue, double sigma);

#endif

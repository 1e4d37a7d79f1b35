// Points in a frame of unit spread: the engine works on coordinates centred
// (each set on its own mean) and divided by one common unit, so that the
// same problem in any units (1e-150 .. 1e150) is the same problem inside.
// Distances of both sets shrink by the same unit, so Q's scale against P is
// unchanged; widths and radii are converted with toFrame / fromFrame.
#ifndef POINT_MATCHING_POINT_FRAME_H
#define POINT_MATCHING_POINT_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A point set in row-major form: point r's coordinates at x[r*d .. r*d+d).
struct PointRows {
  int32_t count = 0;
  int32_t dims = 0;
  std::vector<double> x;
  const double *row(int32_t r) const { return x.data() + static_cast<size_t>(r) * dims; }
};

// Converts from the host's column-major N x d layout.
PointRows pointRows(const double *columnMajor, int32_t count, int32_t dims);

struct PointFrame {
  bool ok = false;     // false: the spread of P is 0 or not finite
  // A length of 1 in the frame is spread * 2^exponent in the input's units
  // (kept apart, as their product may overflow where each part does not).
  double spread = 1.0;
  int exponent = 0;
  PointRows P, Q;      // the points in the frame
  // The means the sets were centred on, in the input's units over 2^exponent.
  std::vector<double> meanP, meanQ;
  double toFrame(double length) const;
  double fromFrame(double length) const;
};

// The mean over coordinates of the population standard deviation of X's
// columns (Octave's mean(std(X, 1, 1))).
double spreadOf(const PointRows &X);

// Brings P and Q (finite coordinates, P with at least 2 points) into the
// frame: both are first scaled by the power of two that brings the largest
// magnitude below 1 (exact, so no intermediate overflows or underflows),
// each is centred on its mean, and both are divided by P's spread.  ok is
// false when that spread is 0 (P's points all coincide).
PointFrame makePointFrame(const PointRows &P, const PointRows &Q);

#endif

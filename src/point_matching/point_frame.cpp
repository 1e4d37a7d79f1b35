/*
 * Brings two point sets into a common centred frame and converts lengths into it and back. Both
 * sets share one power of two and one spread, while each has its own mean, so their relative size
 * survives but their offset does not. The conversions depend on the spread and exponent that
 * makePointFrame stores only on success.
 */
#include "point_matching/point_frame.h"

#include <cmath>

PointRows pointRows(const double *columnMajor, int32_t count, int32_t dims) {
  PointRows X;
  X.count = count;
  X.dims = dims;
  X.x.resize(static_cast<size_t>(count) * dims);
  for (int32_t r = 0; r < count; ++r)
    for (int32_t c = 0; c < dims; ++c)
      X.x[static_cast<size_t>(r) * dims + c] = columnMajor[r + static_cast<size_t>(count) * c];
  return X;
}

double spreadOf(const PointRows &X) {
  if (X.count == 0 || X.dims == 0) return 0.0;
  double total = 0.0;
  for (int32_t c = 0; c < X.dims; ++c) {
    double mean = 0.0;
    for (int32_t r = 0; r < X.count; ++r) mean += X.row(r)[c];
    mean /= X.count;
    double square = 0.0;
    for (int32_t r = 0; r < X.count; ++r) {
      const double e = X.row(r)[c] - mean;
      square += e * e;
    }
    total += std::sqrt(square / X.count);
  }
  return total / X.dims;
}

double PointFrame::toFrame(double length) const { return std::ldexp(length, -exponent) / spread; }
// With spread 0.5 and exponent 3, a frame length of 1 is 4 in the input's units, and toFrame(4)
// gives 1 again.
double PointFrame::fromFrame(double length) const { return std::ldexp(length * spread, exponent); }

namespace {

std::vector<double> centre(PointRows &X) {
  std::vector<double> means(static_cast<size_t>(X.dims), 0.0);
  for (int32_t c = 0; c < X.dims; ++c) {
    double mean = 0.0;
    for (int32_t r = 0; r < X.count; ++r) mean += X.x[static_cast<size_t>(r) * X.dims + c];
    // The divisor 1 keeps an empty set from dividing by zero.
    mean /= X.count > 0 ? X.count : 1;
    for (int32_t r = 0; r < X.count; ++r) X.x[static_cast<size_t>(r) * X.dims + c] -= mean;
    means[c] = mean;
  }
  return means;
}

}  // namespace

PointFrame makePointFrame(const PointRows &P, const PointRows &Q) {
  PointFrame f;
  f.P = P;
  f.Q = Q;
  double largest = 0.0;
  for (double v : P.x) largest = std::fmax(largest, std::fabs(v));
  for (double v : Q.x) largest = std::fmax(largest, std::fabs(v));
  if (!(largest > 0.0) || !std::isfinite(largest)) return f;
  int exponent = 0;
  std::frexp(largest, &exponent);  // largest = m * 2^exponent, 0.5 <= m < 1
  // A largest magnitude of 12 is 0.75 * 2^4, so every coordinate of both sets is divided by 16.
  for (double &v : f.P.x) v = std::ldexp(v, -exponent);
  for (double &v : f.Q.x) v = std::ldexp(v, -exponent);
  // Centring follows the scaling, so the sums behind the means cannot overflow, and the means are
  // kept before the division by the spread.
  f.meanP = centre(f.P);
  f.meanQ = centre(f.Q);
  const double spread = spreadOf(f.P);
  // A return here leaves points already scaled and centred while spread and exponent still hold
  // their defaults, so the frame must not be used unless ok is set.
  if (!(spread > 0.0) || !std::isfinite(spread)) return f;
  for (double &v : f.P.x) v /= spread;
  for (double &v : f.Q.x) v /= spread;
  f.spread = spread;
  f.exponent = exponent;
  f.ok = true;
  return f;
}

#include "point_matching/scale_width.h"

#include "point_matching/position_models.h"

#include <algorithm>
#include <cmath>

double medianOf(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const size_t k = v.size();
  return k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2;
}

void SimilarityMap::apply(const double *y, double *z) const {
  for (int32_t k = 0; k < dims; ++k) {
    double s = 0.0;
    for (int32_t r = 0; r < dims; ++r) s += (c * (y[r] - my[r])) * R[static_cast<size_t>(r) * dims + k];
    z[k] = s + mx[k];
  }
}

namespace {

// The orthogonal factor U V' of the 2 x 2 matrix M = U S V' (row-major) and
// the sum of its singular values.  With M split into a rotation part
// [e -h; h e] and a reflection part [f g; g -f], the singular values are
// |q + r| and |q - r| for q, r their magnitudes, and U V' is the larger
// part normalised.
void planarPolar(const double M[4], double R[4], double &nuclear) {
  const double e = (M[0] + M[3]) / 2, f = (M[0] - M[3]) / 2;
  const double g = (M[2] + M[1]) / 2, h = (M[2] - M[1]) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  nuclear = 2 * std::max(q, r);
  if (q >= r) {
    if (q == 0.0) {
      R[0] = 1, R[1] = 0, R[2] = 0, R[3] = 1;
      return;
    }
    R[0] = e / q, R[1] = -h / q, R[2] = h / q, R[3] = e / q;
  } else {
    R[0] = f / r, R[1] = g / r, R[2] = g / r, R[3] = -f / r;
  }
}

}  // namespace

SimilarityFit fitSimilarity(const PointRows &P, const PointRows &Q, const std::vector<int32_t> &rowsP,
                            const std::vector<int32_t> &rowsQ) {
  const size_t K = rowsP.size();
  const int32_t d = P.dims;
  SimilarityFit fit;
  SimilarityMap &m = fit.map;
  m.dims = d;
  std::vector<uint8_t> use(K, 1);
  std::vector<double> z(static_cast<size_t>(d));
  for (int pass = 1; pass <= 2; ++pass) {
    m.mx.assign(d, 0.0);
    m.my.assign(d, 0.0);
    double used = 0;
    for (size_t k = 0; k < K; ++k)
      if (use[k]) {
        for (int32_t c = 0; c < d; ++c) {
          m.mx[c] += P.row(rowsP[k])[c];
          m.my[c] += Q.row(rowsQ[k])[c];
        }
        used += 1;
      }
    for (int32_t c = 0; c < d; ++c) {
      m.mx[c] /= used;
      m.my[c] /= used;
    }
    // M = (Y - my)' (X - mx) and the squared size of Y - my.
    std::vector<double> M(static_cast<size_t>(d) * d, 0.0);
    double size2 = 0.0;
    for (size_t k = 0; k < K; ++k)
      if (use[k]) {
        const double *x = P.row(rowsP[k]), *y = Q.row(rowsQ[k]);
        for (int32_t r = 0; r < d; ++r) {
          size2 += (y[r] - m.my[r]) * (y[r] - m.my[r]);
          for (int32_t c = 0; c < d; ++c) M[r * d + c] += (y[r] - m.my[r]) * (x[c] - m.mx[c]);
        }
      }
    m.R.assign(static_cast<size_t>(d) * d, 0.0);
    double nuclear = 0.0;
    if (d == 2)
      planarPolar(M.data(), m.R.data(), nuclear);
    else
      polarFactor(M.data(), d, m.R.data(), nuclear);
    m.c = nuclear / size2;
    fit.residuals.assign(K, 0.0);
    for (size_t k = 0; k < K; ++k) {
      m.apply(Q.row(rowsQ[k]), z.data());
      double s = 0.0;
      for (int32_t c = 0; c < d; ++c) s += (z[c] - P.row(rowsP[k])[c]) * (z[c] - P.row(rowsP[k])[c]);
      fit.residuals[k] = std::sqrt(s);
    }
    const double cut = kRefitCut * medianOf(fit.residuals);
    size_t kept = 0;
    for (size_t k = 0; k < K; ++k) {
      use[k] = fit.residuals[k] <= cut;
      kept += use[k];
    }
    if (kept < 3) break;
  }
  fit.scale = 1 / m.c;
  return fit;
}

double residualScale(const std::vector<double> &resid) {
  double s = medianOf(resid) / kRayleighMedian;
  for (int pass = 1; pass <= 3; ++pass) {
    std::vector<double> inside;
    for (double r : resid)
      if (r <= kResidualKeep * s) inside.push_back(r);
    s = medianOf(inside) / kRayleighMedian;
  }
  return s;
}

double noiseScale(const std::vector<double> &resid) {
  const double limit = kNoiseCut * residualScale(resid);
  double sum = 0.0;
  size_t k = 0;
  for (double r : resid)
    if (r <= limit) {
      sum += r * r;
      ++k;
    }
  if (k < 3) return residualScale(resid);
  const double tail = std::exp(-kNoiseCut * kNoiseCut / 2);
  const double truncated = (1 - (1 + kNoiseCut * kNoiseCut / 2) * tail) / (1 - tail);
  return std::sqrt(sum / (2.0 * k - 4) / truncated);
}

double rmsRadius(const PointRows &X) {
  std::vector<double> mean(static_cast<size_t>(X.dims), 0.0);
  for (int32_t r = 0; r < X.count; ++r)
    for (int32_t c = 0; c < X.dims; ++c) mean[c] += X.row(r)[c];
  for (double &m : mean) m /= X.count;
  double s = 0.0;
  for (int32_t r = 0; r < X.count; ++r) {
    double e = 0.0;
    for (int32_t c = 0; c < X.dims; ++c) e += (X.row(r)[c] - mean[c]) * (X.row(r)[c] - mean[c]);
    s += e;
  }
  return std::sqrt(s / X.count);
}

double defaultSigma(const PointRows &P) { return kDefaultWidth * spreadOf(P); }

double refittedSigma(double s, double sigma) {
  // fmax and fmin pass over a residual scale that is not a number, as
  // Octave's max and min do.
  return std::fmin(std::fmax(kWidthOverDistortion * std::sqrt(2.0) * s, sigma / kWidthShrink), kWidthGrow * sigma);
}

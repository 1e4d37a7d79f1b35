/*
 * Measures how easily chance would explain a set of residuals. Each cut over the sorted residuals
 * becomes a ball volume, then a chance per point, then a binomial tail, and the cut with the least
 * count wins. Counts stay natural logs all the way through, so a lower value is stronger evidence
 * and very small chances remain comparable.
 */
#include "point_matching/false_alarms.h"

#include <algorithm>
#include <cmath>
#include <limits>

double meanSetSize(int32_t N1, int32_t N2) {
  return std::sqrt(static_cast<double>(N1) * static_cast<double>(N2));
}

double logBinomialTail(int32_t n, double p, int32_t j) {
  if (j <= 0 || p >= 1.0) {
    return 0.0;
  }
  if (p <= 0.0) {
    return -std::numeric_limits<double>::infinity();
  }
  const double lp = std::log(p);
  const double lq = std::log1p(-p);
  const double lgn = std::lgamma(n + 1.0);
  // The terms rise up to the mode and fall after it: the largest of the
  // tail is at max(j, mode).
  auto term = [&](int32_t i) {
    return lgn - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * lp + (n - i) * lq;
  };
  const int32_t mode = static_cast<int32_t>(std::floor((n + 1.0) * p));
  const double top = term(std::max(j, std::min(mode, n)));
  double sum = 0.0;
  for (int32_t i = j; i <= n; ++i) {
    // Relative to the largest term no exponent is meaningfully above 0 and one is 0, so the sum is
    // at least 1 and its log is finite even where the terms themselves would underflow.
    sum += std::exp(term(i) - top);
  }
  return top + std::log(sum);
}

double ballVolume(int32_t d, double t) {
  const double pi = 3.14159265358979323846;
  return d == 2 ? pi * t * t : 4.0 / 3.0 * pi * t * t * t;
}

FalseAlarms countFalseAlarms(std::vector<double> resid, int32_t N1, int32_t N2, double volume,
                             int32_t d, int32_t m, double extra) {
  FalseAlarms out{std::numeric_limits<double>::infinity(), 0, 0.0};
  const int32_t K = static_cast<int32_t>(resid.size());
  if (K <= m || N1 <= m || N2 <= m) {
    return out;
  }
  std::sort(resid.begin(), resid.end());
  const double logChoices = std::lgamma(N2 + 1.0) - std::lgamma(N2 - m + 1.0) + std::log(double(N1)) + extra;
  const int32_t n = N1 - m;
  // The first m matches only fix the model and count as no evidence: with m = 2 and k = 5, three
  // of the other N1 - 2 points must agree.
  for (int32_t k = m + 1; k <= K; ++k) {
    const double t = std::max(resid[k - 1], std::numeric_limits<double>::min());
    const double p = std::min(1.0, N2 * ballVolume(d, t) / volume);
    const double v = logChoices + logBinomialTail(n, p, k - m);
    if (v < out.logCount) {
      out = FalseAlarms{v, k, resid[k - 1]};
    }
  }
  return out;
}

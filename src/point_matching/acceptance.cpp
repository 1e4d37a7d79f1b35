#include "point_matching/acceptance.h"

#include "point_matching/position_pass.h"

#include <cmath>

namespace {

// The series of poissonTail stops when a term adds less than this share of
// the sum (below the rounding of a double), or after kSeriesTerms terms.
constexpr double kSeriesSettled = 1e-17;
constexpr int32_t kSeriesTerms = 100000;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

double poissonTail(double lambda, int32_t k) {
  if (k <= 0) return 1.0;
  if (!(lambda > 0.0)) return 0.0;
  const double logLambda = std::log(lambda);
  if (lambda < k + 1.0) {
    // The series P = e^-lambda lambda^k / k! * sum_m lambda^m / ((k+1)..(k+m)),
    // whose terms fall at once: no cancellation where P is small.
    double term = 1.0, sum = 1.0;
    for (int32_t m = 1; m < kSeriesTerms; ++m) {
      term *= lambda / (k + m);
      sum += term;
      if (term < sum * kSeriesSettled) break;
    }
    return std::exp(-lambda + k * logLambda - std::lgamma(k + 1.0)) * sum;
  }
  // 1 - e^-lambda sum_{m < k} lambda^m / m!, the terms in logs.
  double q = 0.0;
  for (int32_t m = 0; m < k; ++m) q += std::exp(-lambda + m * logLambda - std::lgamma(m + 1.0));
  return q >= 1.0 ? 0.0 : 1.0 - q;
}

double chanceOfMatching(const PointRows &P, const PointRows &Q, const Affinity &G, const Matching &x) {
  const Placement cut = placementCut(P, Q, G, x);
  if (!cut.fitted) return 1.0;
  const double expected = G.N1 * (1 - std::exp(-G.N2 * kPi * cut.t2 / cut.area));
  return poissonTail(expected, static_cast<int32_t>(x.size()));
}

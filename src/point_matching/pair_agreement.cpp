/*
 * Judges a matching by whether distances between its points in P are kept in Q, without fitting
 * any position model. The matching's own median distance ratio sets the scale, agreeing pairs are
 * counted at that scale, and the count is weighed against how often arbitrary distances of the two
 * sets agree. That background chance needs the distances of both sets, which can be computed once
 * and passed in for many matchings. Pruning uses the same scale and pair counts, but refits both
 * after every removal.
 */
#include "point_matching/pair_agreement.h"

#include "point_matching/affinity.h"
#include "point_matching/false_alarms.h"
#include "point_matching/scale_width.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Distances 10 and 11 agree (1 / 21 is about 0.048), while 10 and 11.1 do not (1.1 / 21.1 is about
// 0.052). Two zero distances give NaN, which compares false, so they do not agree.
bool agrees(double p, double q) { return std::fabs(p - q) / (p + q) < kPairAgreement; }

// Every distance between two points of X (i < k), in no particular order.
std::vector<double> allDistances(const PointRows &X) {
  std::vector<double> out;
  out.reserve(static_cast<size_t>(X.count) * (X.count > 0 ? X.count - 1 : 0) / 2);
  for (int32_t i = 0; i < X.count; ++i)
    for (int32_t k = i + 1; k < X.count; ++k) out.push_back(pointDistance(X, i, X, k));
  return out;
}

// Per match a of x, how many of its pairs with the other matches agree at
// the scale s.
std::vector<int32_t> agreeingPairs(const PointRows &P, const PointRows &Q, const Matching &x, double s) {
  const int32_t N2 = Q.count;
  std::vector<int32_t> count(x.size(), 0);
  for (size_t a = 0; a < x.size(); ++a)
    for (size_t b = a + 1; b < x.size(); ++b) {
      const double p = pointDistance(P, x[a] / N2, P, x[b] / N2);
      const double q = pointDistance(Q, x[a] % N2, Q, x[b] % N2) / s;
      if (agrees(p, q)) {
        // Both ends are credited, so the counts sum to twice the number of agreeing pairs, which
        // pairRating halves again.
        ++count[a];
        ++count[b];
      }
    }
  return count;
}

}  // namespace

bool matchedScale(const PointRows &P, const PointRows &Q, const Matching &x, double &scale) {
  const int32_t N2 = Q.count;
  std::vector<double> logRatio;
  for (size_t a = 0; a < x.size(); ++a)
    for (size_t b = a + 1; b < x.size(); ++b) {
      const double p = pointDistance(P, x[a] / N2, P, x[b] / N2);
      const double q = pointDistance(Q, x[a] % N2, Q, x[b] % N2);
      if (p > 0.0 && q > 0.0) logRatio.push_back(std::log(q / p));
    }
  if (logRatio.empty()) return false;
  // In logs, ratios of 2 and 1/2 lie equally far from 1, and the median keeps a minority of wrong
  // pairs from dragging the scale.
  scale = std::exp(medianOf(logRatio));
  return true;
}

double pairScale(const PointRows &P, const PointRows &Q, const Matching &x) {
  double scale = 1.0;
  matchedScale(P, Q, x, scale);
  return scale;
}

SetDistances setDistances(const PointRows &P, const PointRows &Q) {
  SetDistances D{allDistances(P), allDistances(Q)};
  // Only Q's distances are sorted, because agreementChance searches them by bisection and merely
  // walks through P's. A SetDistances built elsewhere must keep q ascending.
  std::sort(D.q.begin(), D.q.end());
  return D;
}

double agreementChance(const SetDistances &D, double scale) {
  if (D.p.empty() || D.q.empty()) return 0.0;
  // |p - q / s| / (p + q / s) < t holds for q / s strictly between
  // p (1 - t) / (1 + t) and p (1 + t) / (1 - t); the search takes a slightly
  // wider range and the test itself settles its ends.
  const double t = kPairAgreement;
  const double widen = 1e-9;
  double agreeing = 0.0;
  for (double p : D.p) {
    // A zero distance in P agrees with nothing, yet it still counts among the couples in the
    // divisor below.
    if (!(p > 0.0)) continue;
    // For p = 10 and scale = 2 the range runs from about 18.1 to 22.1 in Q's own units.
    auto lo = std::lower_bound(D.q.begin(), D.q.end(), p * (1 - t) / (1 + t) * (1 - widen) * scale);
    auto hi = std::upper_bound(lo, D.q.end(), p * (1 + t) / (1 - t) * (1 + widen) * scale);
    while (lo != hi && !agrees(p, *lo / scale)) ++lo;
    while (hi != lo && !agrees(p, *(hi - 1) / scale)) --hi;
    agreeing += static_cast<double>(hi - lo);
  }
  return agreeing / (static_cast<double>(D.p.size()) * static_cast<double>(D.q.size()));
}

double agreementChance(const PointRows &P, const PointRows &Q, double scale) {
  return agreementChance(setDistances(P, Q), scale);
}

double pairLevel(int32_t N1, int32_t N2) {
  // The level is negative, so a larger factor makes it stricter: two sets of 60 points give 2^3 =
  // 8 times kPairLevel, that is -400. The floor of 1 keeps smaller sets at kPairLevel.
  return kPairLevel * std::max(1.0, std::pow(meanSetSize(N1, N2) / kCalibratedSetSize, kPairLevelPower));
}

double pairRating(const PointRows &P, const PointRows &Q, const Matching &x) {
  // Refusing here avoids building and sorting the distance lists, which grow with the square of
  // the set sizes.
  if (std::max(P.count, Q.count) > kLargestPairRated) return std::numeric_limits<double>::infinity();
  return pairRating(P, Q, x, setDistances(P, Q));
}

double pairRating(const PointRows &P, const PointRows &Q, const Matching &x, const SetDistances &D) {
  const int32_t K = static_cast<int32_t>(x.size());
  const int32_t N1 = P.count, N2 = Q.count;
  // K above N1 or N2 cannot be one-to-one and would take the log factorials below outside their
  // range.
  if (K < kLeastPairMatches || K > N1 || K > N2 || std::max(N1, N2) > kLargestPairRated)
    return std::numeric_limits<double>::infinity();
  const double s = pairScale(P, Q, x);
  const std::vector<int32_t> perMatch = agreeingPairs(P, Q, x, s);
  int64_t twice = 0;
  for (int32_t c : perMatch) twice += c;
  const int32_t agreeing = static_cast<int32_t>(twice / 2);
  const int32_t M = static_cast<int32_t>(static_cast<int64_t>(K) * (K - 1) / 2);
  const double p0 = agreementChance(D, s);
  const double choices = std::lgamma(N1 + 1.0) - std::lgamma(K + 1.0) - std::lgamma(N1 - K + 1.0) +
                         std::lgamma(N2 + 1.0) - std::lgamma(N2 - K + 1.0);
  return choices + kPairTailShare * logBinomialTail(M, p0, agreeing);
}

Matching pruneByPairs(const PointRows &P, const PointRows &Q, Matching x) {
  while (static_cast<int32_t>(x.size()) >= kLeastPairMatches) {
    const std::vector<int32_t> count = agreeingPairs(P, Q, x, pairScale(P, Q, x));
    size_t worst = 0;
    for (size_t a = 1; a < x.size(); ++a)
      if (count[a] < count[worst]) worst = a;
    // Among 8 matches, a worst match with 3 agreeing pairs has a share of 3 / 7 and goes, while
    // one with 4 stays. The loop condition keeps the divisor at 4 or more.
    const double share = static_cast<double>(count[worst]) / static_cast<double>(x.size() - 1);
    if (share >= kPairKeptShare) break;
    // The removed match also influenced the scale, so both scale and counts are taken again.
    // Removal from a matching of kLeastPairMatches leaves one fewer and ends the loop.
    x.erase(x.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  return x;
}

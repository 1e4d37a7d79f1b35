// The acceptance count of a placed matching: its number of false alarms.
#ifndef POINT_MATCHING_FALSE_ALARMS_H
#define POINT_MATCHING_FALSE_ALARMS_H

#include <cstdint>
#include <vector>

// A result is reported when fewer false alarms than this are expected of
// unrelated sets.
constexpr double kFalseMatchRate = 1e-3;

// The counts' levels were calibrated on unrelated sets of up to this many
// points; on larger sets (by meanSetSize) a search finds chance matchings
// that pass them, and the epipolar and pair levels fall (epipolarLevel,
// pairLevel).
constexpr double kCalibratedSetSize = 30.0;
// The size of two sets of N1 and N2 points as those levels weigh it: the
// geometric mean sqrt(N1 N2).
double meanSetSize(int32_t N1, int32_t N2);

// log P(Bin(n, p) >= j) for 0 <= j <= n, 0 <= p <= 1: the terms
// C(n, i) p^i (1 - p)^(n - i), i = j .. n, summed in the log domain from the
// largest, so that tails far below the smallest double keep their log.
double logBinomialTail(int32_t n, double p, int32_t j);

// The volume of the ball of radius t in d = 2 or 3 dimensions.
double ballVolume(int32_t d, double t);

struct FalseAlarms {
  double logCount;  // natural log of the least count over k; +inf when K <= m
  int32_t kept;     // the k at which it is least (k > m), 0 when K <= m
  double cut;       // the k-th smallest residual
};

// The number of false alarms of a matching of K = resid.size() matches at
// the given residuals (distances in Q's frame from where the model puts
// each match), for a model fixed by m matches.  Were Q's N2 points spread
// uniformly over a box of the given volume with no relation to P, a point
// of P finds one within t of its predicted place with probability
// p(t) = min(1, N2 ballVolume(d, t) / volume).  A basis of m points of P
// fixes the model once their partners are chosen (N2! / (N2 - m)! ways),
// and the N1 - m other points agree by chance independently; the count at
// the k smallest residuals is those choices times the N1 values of k tried
// times P(Bin(N1 - m, p(t_k)) >= k - m) times exp(extra) (further choices
// made, such as the results compared).  Returns the least over k.
// Preconditions: N1, N2 >= 1, volume > 0, d in {2, 3}, m >= 1, residuals
// finite and non-negative.
FalseAlarms countFalseAlarms(std::vector<double> resid, int32_t N1, int32_t N2, double volume,
                             int32_t d, int32_t m, double extra);

#endif

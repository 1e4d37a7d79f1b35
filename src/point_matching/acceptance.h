// The acceptance test: whether chance explains a matching.
#ifndef POINT_MATCHING_ACCEPTANCE_H
#define POINT_MATCHING_ACCEPTANCE_H

#include "point_matching/affinity.h"
#include "point_matching/improvement.h"

#include <cstdint>

// A matching is a result when chance gives one as large at most this often.
constexpr double kChanceLevel = 1e-3;

// The regularised lower incomplete gamma function P(k, lambda) for a whole
// k >= 1: the probability that a Poisson count of mean lambda reaches k
// (Octave's gammainc(lambda, k)).
double poissonTail(double lambda, int32_t k);

// The probability that a matching as large as x arises by chance: were Q's
// points placed with no relation to P's, each P point would find one within
// the cut t of placementCut with probability 1 - exp(-N2 pi t^2 / area), and
// the count of such points would be about Poisson; this is its tail at the
// number of matches.  1 for fewer than 3 matches.
double chanceOfMatching(const PointRows &P, const PointRows &Q, const Affinity &G, const Matching &x);

#endif

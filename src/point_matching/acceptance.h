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

// The chance that a matching as good as x arises between unrelated sets:
// the number of false alarms (countFalseAlarms) of its residuals from the
// similarity fitted to it, at most 1.  A matching that fits a similarity no
// better than chance does not show one.  1 when x holds too few matches to
// fix a similarity.
double chanceOfMatching(const PointRows &P, const PointRows &Q, const Affinity &G, const Matching &x);

#endif

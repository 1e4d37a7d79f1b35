// From candidate weights to a matching and its improvement by repeated
// assignment.  A matching is the ascending list of its candidates (a = i * N2
// + j, 0-based), one-to-one.
#ifndef POINT_MATCHING_IMPROVEMENT_H
#define POINT_MATCHING_IMPROVEMENT_H

#include "common/interrupt.h"
#include "point_matching/affinity.h"

#include <cstdint>
#include <vector>

using Matching = std::vector<int32_t>;

// The assignment of the least total cost of the N1 x N2 row-major costs
// (hungarianAssign's solver): per row its column, -1 for none.
std::vector<int32_t> assignRows(const std::vector<double> &costs, int32_t N1, int32_t N2,
                                InterruptPoll &interrupt = InterruptPoll::never());

// Weights (n entries) to a 0/1 matching: the assignment of the largest total
// weight, keeping only pairs of positive weight (NaN and negatives count 0).
Matching discretize(const Affinity &G, const std::vector<double> &weights,
                    InterruptPoll &interrupt = InterruptPoll::never());

// Every candidate's gain against x: its support (affinity to the matches)
// minus mu for each match it forms a scored pair with (a match at a P point
// within the radius, on another Q point).  The objective grows by a
// candidate's gain when it joins.  n entries.
std::vector<double> gains(const Affinity &G, const Matching &x, double mu, const std::vector<double> &support);

// The objective: the summed affinity of the pairs of matches (each pair
// once), less mu = kPairCharge for each pair of matches that is scored.
double matchValue(const Affinity &G, const Matching &x, const std::vector<double> &support);
double matchValue(const Affinity &G, const Matching &x);

// Rounds of repeated assignment and the rounds over which the charge per
// pair rises from a quarter of kPairCharge to all of it: a start holding many
// wrong matches does not price out the right ones at once.
constexpr int32_t kImproveRounds = 40;
constexpr int32_t kChargeRampRounds = 4;

// Repeated assignment: each round gives every point the partner of the
// largest gain against the current matching, leaving unmatched the points
// whose best gain is not positive, until the matching repeats (a cycle is
// seen from round kChargeRampRounds on) or kImproveRounds have run.  Returns
// the matching of the best objective seen.
Matching improve(const Affinity &G, Matching x, InterruptPoll &interrupt = InterruptPoll::never());

// Leaves unmatched, one at a time and the worst first, the matches whose
// gain against the others is negative.
Matching dropWeak(const Affinity &G, Matching x);

// discretize, improve, dropWeak: a start's matching.
Matching matchFromWeights(const Affinity &G, const std::vector<double> &weights,
                          InterruptPoll &interrupt = InterruptPoll::never());

// Each match's support per scored pair it forms with the other matches,
// over kLargestPairScore (at most 1), and the objective without charges:
// the summed affinity of the pairs of matches.
void supportOf(const Affinity &G, const Matching &x, std::vector<double> &confidence, double &objective);

// A single route's discretisation: the N1 x N2 weights (those below
// kBalanceFloor of the largest, and NaN, taken as 0) balanced by Sinkhorn's
// iteration (tolerance kBalanceTolerance, at most kBalanceIterations), the
// assignment of the largest balanced weight, and only the pairs the route
// gave weight.
constexpr double kBalanceFloor = 1e-6;
constexpr double kBalanceTolerance = 1e-9;
constexpr int32_t kBalanceIterations = 1000;
Matching balancedAssignment(const Affinity &G, const std::vector<double> &weights,
                            InterruptPoll &interrupt = InterruptPoll::never());

#endif

// The acceptance of a matching by the agreement of its pairs of matches:
// for a change that no position model describes (a wide turn of the camera
// around a solid object, a strong warp), the pairs of true matches still
// keep their distances within some hundredths, while the pairs of a
// matching of unrelated sets keep them only as often as any two distances
// of the two sets happen to agree.
//   Points are PointRows in the engine's frame; a matching is a list of
// candidates c = i * N2 + j (0-based row i of P, row j of Q), ascending.
#ifndef POINT_MATCHING_PAIR_AGREEMENT_H
#define POINT_MATCHING_PAIR_AGREEMENT_H

#include "point_matching/improvement.h"
#include "point_matching/point_frame.h"

#include <cstdint>
#include <vector>

// A pair of matches (i, j), (k, l) agrees when its distances d_ik in P and
// d_jl in Q, over the matching's scale s, differ by less than this share of
// their sum: |d_ik - d_jl / s| / (d_ik + d_jl / s) < kPairAgreement.
constexpr double kPairAgreement = 0.05;
// The fewest matches a matching needs to be rated by its pairs.
constexpr int32_t kLeastPairMatches = 5;
// The most points a set may hold for a matching to be rated by its pairs:
// the rating takes every distance of both sets and a binomial tail over up
// to K^2 / 2 pairs, a few milliseconds at this size.
constexpr int32_t kLargestPairRated = 300;
// The pairs of a matching are not independent (each match is in K - 1 of
// them), so their binomial tail counts by this share in the rating.
constexpr double kPairTailShare = 0.5;
// A matching that no position model accepts is still reported when its
// rating is below pairLevel: kPairLevel for sets of up to
// kCalibratedSetSize points, some ten nats below the least rating that the
// best matching of unrelated sets of 30 points (random sets, views of two
// different objects) reached in 2000 trials (-40.7; all but one of them
// stayed above -33).
// The best matching of larger unrelated sets agrees in many more pairs
// than the rating's share of their tail allows for (pairs of matches that
// agree make the others agree): about -42 for 30 against 40 points, -70 to
// -94 for 40 against 40, -79 for 30 against 60, -119 for 30 against 100,
// -125 for 50, -700 for 80 and -1160 for 120 against as many; so the level
// falls as (n / kCalibratedSetSize)^kPairLevelPower, n = meanSetSize.
constexpr double kPairLevel = -50.0;
constexpr double kPairLevelPower = 3.0;
double pairLevel(int32_t N1, int32_t N2);
// A match stays in a matching accepted by its pairs while at least this
// share of its pairs with the other matches agree.
constexpr double kPairKeptShare = 0.5;

// The matching's scale: exp of the median over its pairs of matches of
// log(d_jl / d_ik) (pairs with a zero distance left out).  matchedScale
// leaves `scale` as it is without any such pair and says whether it set
// it; pairScale is 1 then.
bool matchedScale(const PointRows &P, const PointRows &Q, const Matching &x, double &scale);
double pairScale(const PointRows &P, const PointRows &Q, const Matching &x);

// The chance that a distance of P and a distance of Q, drawn among all pairs
// of each set, agree at the scale s: the share of the (P pair, Q pair)
// couples within kPairAgreement, counted over the sorted Q distances.
double agreementChance(const PointRows &P, const PointRows &Q, double scale);
// The same from the distances of both sets, taken once for every scale:
// every distance of P (p) and the sorted distances of Q (q).
struct SetDistances {
  std::vector<double> p, q;
};
SetDistances setDistances(const PointRows &P, const PointRows &Q);
double agreementChance(const SetDistances &D, double scale);

// The rating of a matching of K matches by its agreeing pairs c of
// M = K (K - 1) / 2: the log of the matchings of that size (C(N1, K) N2! /
// (N2 - K)!) plus kPairTailShare times log P(Bin(M, p0) >= c), p0 the
// agreementChance at the matching's scale.  +infinity below
// kLeastPairMatches matches and for sets above kLargestPairRated points.
double pairRating(const PointRows &P, const PointRows &Q, const Matching &x);
// The same with the sets' distances taken once (setDistances of P and Q).
double pairRating(const PointRows &P, const PointRows &Q, const Matching &x, const SetDistances &D);

// x without the matches whose pairs mostly disagree: while x holds at least
// kLeastPairMatches matches, the match with the least share of agreeing
// pairs (the first among equals) is removed when that share is below
// kPairKeptShare, the scale refitted each time.
Matching pruneByPairs(const PointRows &P, const PointRows &Q, Matching x);

#endif

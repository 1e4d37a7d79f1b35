// The epipolar model of 'auto': two pictures of a solid scene taken from
// different places are related by no map of the plane (points at different
// depths move differently), but each point of the second picture lies on
// the line that the fundamental matrix F gives for its point in the first:
// [q; 1]' F [p; 1] = 0.  A matching of such views is rated by the distances
// of its matches from their lines; it is never placed by position, as a
// line leaves a match open along it.
//   Points are PointRows in the engine's frame, in the plane only; a
// matching is a list of candidates c = i * N2 + j (0-based row i of P, row
// j of Q), ascending.
#ifndef POINT_MATCHING_EPIPOLAR_H
#define POINT_MATCHING_EPIPOLAR_H

#include "point_matching/position_models.h"

#include <cstdint>
#include <string>
#include <vector>

// The matches that fix F in the linear fit (the eight-point method); the
// matches that fix it at all (F has seven degrees of freedom: the
// seven-point method), which the count of a rating takes as the model's
// own; a matching is rated from kLeastEpipolarMatches on.
constexpr int32_t kEpipolarSample = 8;
constexpr int32_t kEpipolarFreedom = 7;
constexpr int32_t kLeastEpipolarMatches = 10;
// The random seven-match samples of a matching whose matrices a rating
// tries besides the fit on all its matches: a few wrong matches among
// twenty bend the fit on all of them off every line, where a sample of
// right ones alone (one in ten or more such draws) finds the geometry.
constexpr int32_t kEpipolarDraws = 100;
// Refits of fitEpipolar on the matches within kModelRefitCut times the
// median distance, after the fit on all.
constexpr int32_t kEpipolarRefits = 2;

// The fundamental matrix (row-major 3 x 3, unit Frobenius norm, rank 2) of
// least algebraic error taking the k rows X (P's points, row-major k x 2)
// to the rows Y (Q's), on points normalised to mean distance sqrt(2) from
// their centroids; refitted kEpipolarRefits times on the matches within
// kModelRefitCut times the median distance while that keeps more than
// kEpipolarSample matches and changes their number.  ok false with fewer
// than kEpipolarSample matches or with points that fix no matrix.
ModelMap fitEpipolar(const std::vector<double> &X, const std::vector<double> &Y, int32_t k);

// The fundamental matrices (row-major, unit Frobenius norm, rank 2) that
// take the 7 rows X to the 7 rows Y exactly: the pencil a F1 + (1 - a) F2
// spanned by the two least singular vectors of the normalised linear
// system, at each real root of its determinant (a cubic in a), so one to
// three of them; none when the points fix no pencil.
std::vector<ModelMap> fitSevenPoints(const std::vector<double> &X, const std::vector<double> &Y);

// The real roots of c3 a^3 + c2 a^2 + c1 a + c0 (a lower degree when the
// leading coefficients vanish against the others), each polished by two
// Newton steps.
std::vector<double> realCubicRoots(double c3, double c2, double c1, double c0);

// The candidates that F allows a matching x's points: a pair whose Q point
// lies within kLineBand times m of the P point's line, m the median
// distance of x's matches from their lines (at least kLineFloor times the
// diagonal of Q's box, for exact data), weighted exp(-(t / (kLineSpread
// m))^2 / 2) by its distance t; 0 for every other pair.  n = N1 N2 weights
// (candidate c = i * N2 + j).  The line tells a point's partner only up to
// the few points near it; the pairs' agreement tells which.
constexpr double kLineBand = 6.0;
constexpr double kLineSpread = 3.0;
constexpr double kLineFloor = 1e-9;
std::vector<double> lineWeights(const PointRows &P, const PointRows &Q, const ModelMap &F, const Matching &x);

// L' F R for 3 x 3 row-major matrices, scaled to unit Frobenius norm: the
// fundamental matrix F of points q_f = L q and p_f = R p (homogeneous) as one
// of q and p.  False (out untouched) when the product is 0 or not finite.
bool fundamentalThrough(const double L[9], const double F[9], const double R[9], double out[9]);

// The distance of each Y row from the line F [x; 1] of its X row (infinite
// where the line is undefined).
std::vector<double> epipolarDistances(const ModelMap &F, const std::vector<double> &X, const std::vector<double> &Y,
                                      int32_t k);

// x rated under the epipolar model as it stands: the distances of its
// matches from their lines counted as false alarms do (see
// countFalseAlarms) with kEpipolarFreedom matches fixing the model and, for
// a match of the matching, the chance min(1, 2 t D / A) that its Q point
// falls within t of its line (A the area of Q's bounding box, D its
// diagonal: the longest a line can run in it), further choices `extra`.
// The matrices tried: fitEpipolar on all matches, the seven-point fits of
// kEpipolarDraws samples drawn by a fixed generator (the same matching
// always gives the same rating), and the linear fit on the matches kept by
// the best of those; the least count is taken.  The matches kept are those
// within the distance where it is least; logNfa is +infinity (and x empty)
// below kLeastEpipolarMatches matches or when no F can be fitted.
RatedMatching rateEpipolar(const PointRows &P, const PointRows &Q, const Matching &x, double extra,
                           const std::string &route);

// The level an epipolar count of `matches` matches between sets of N1 and
// N2 points must come below to pass, from the acceptance's level `level`:
// on sets larger than kCalibratedSetSize points (by meanSetSize), lower by
// kLineMatchCharge per match beyond kUnchargedLineMatches.  A line leaves a
// match free along it, and the matchings a search finds on larger sets
// (their pairs agree, so neighbours keep their order) fit some pencil of
// lines better than the uniform chance of the count allows, by about one
// nat per match beyond 20-25: the best of unrelated sets reached -10 at 30
// matches (30 points against 40), -19 at 40, -57 at 79 and -100 at 112, and
// passed in 2% of the trials for 30 points against 40, in a tenth at 40
// against 40 and in nearly all at 80.  On sets of up to
// kCalibratedSetSize points, where the count was calibrated (unrelated sets
// of 30 pass in under 1% of the trials), it stands as it is.
constexpr double kLineMatchCharge = 1.3;
constexpr int32_t kUnchargedLineMatches = 25;
double epipolarLevel(double level, size_t matches, int32_t N1, int32_t N2);

// The search along the lines of the best-fitting candidates: how many of
// them it starts from, and how many times at most it finds its matching
// again along the lines of the last one.
constexpr int32_t kLineHypotheses = 3;
constexpr int32_t kLineSearchRounds = 4;
// The level that the search's result must pass: epipolarLevel less
// kSearchedLineCharge per match beyond kUnchargedSearchedMatches, and
// between sets of more than kCalibratedSetSize points (their geometric
// mean n) log(n / kCalibratedSetSize) more per match.  Each partner it
// picks lies near a line by construction, among more points the more the
// sets hold; the best that the search found between unrelated sets of 20
// and 30 points fell by about kSearchedLineCharge per match.
constexpr double kSearchedLineCharge = 1.5;
constexpr int32_t kUnchargedSearchedMatches = 12;
double searchedLineLevel(double level, size_t matches, int32_t N1, int32_t N2);

// core with the pairs of `proposed` whose points core leaves free added
// where they lie near their lines beyond chance.  Each pair's line is
// drawn by the linear fit (fitEpipolar's first) on core and the other
// pairs kept, without the pair itself (a core on one plane fixes no
// lines; the pairs of another plane do).  Were the n_Q free points of Q
// uniform over Q's box (area A, diagonal D), a free point of P would find
// one within t of its line with chance p(t) = min(1, n_Q 2 t D / A); the
// pair farthest from its line leaves while the k pairs kept count
// n_P P(Bin(n_P, p(t_max)) >= k) >= kFreePairRate false alarms, t_max the
// farthest one's distance.  Ascending; core alone with more than
// kMostJoinedPairs such pairs (each round refits once per pair kept).
constexpr int32_t kMostJoinedPairs = 64;
Matching pairedAlongLines(const PointRows &P, const PointRows &Q, const Matching &core, const Matching &proposed);

#endif

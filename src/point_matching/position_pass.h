// Pairing by position: under the similarity fitted to a matching, Q's points
// are mapped into P's frame and paired with P's by the assignment of the
// least summed squared distance, a pair farther apart than a cut counting as
// two unmatched points.
#ifndef POINT_MATCHING_POSITION_PASS_H
#define POINT_MATCHING_POSITION_PASS_H

#include "common/interrupt.h"
#include "point_matching/affinity.h"
#include "point_matching/improvement.h"

#include <cstdint>
#include <vector>

// The smallest cut in residual scales: a true match is lost beyond it about
// once in 23 (exp(-2.5^2 / 2)).
constexpr double kLeastCutScales = 2.5;
// A floor under the residual scale, relative to P's size, so that an exact
// copy still has a cut.
constexpr double kLeastScaleRelative = 1e-9;
// Rounds of fit and placement at most (they stop when the matching repeats).
constexpr int32_t kPlacementRounds = 4;

// The squared distances from P's points to Q's mapped ones under the
// similarity fitted to x (N1 x N2, row-major), the squared cut t2 and the
// area of the mapped Q's bounding box; `fitted` is false (and the rest
// empty) when x holds fewer than 3 matches.
//   The cut weighs a lost true match against a chance one: with K matches,
// residuals of Rayleigh scale s (noiseScale) and Q's unmatched points spread
// at density lambda over their bounding box, an unmatched P point finds a
// chance partner within t with probability about pi t^2 lambda, a true match
// lies beyond t with probability exp(-t^2 / (2 s^2)), and the expected
// counts balance at t^2 = 2 s^2 log(K / (2 pi s^2 lambda (N1 - K))), at least
// kLeastCutScales s.  The unmatched counts are taken as at least 1, so a
// matching that pairs every point still drops a match far beyond the noise.
struct Placement {
  bool fitted = false;
  std::vector<double> D2;
  double t2 = 0.0;
  double area = 0.0;
};
Placement placementCut(const PointRows &P, const PointRows &Q, const Affinity &G, const Matching &x);

// Fit and placement repeated until the matching repeats (at most
// kPlacementRounds times); x is returned as it is when it holds fewer than
// 3 matches.
Matching placeByTransform(const PointRows &P, const PointRows &Q, const Affinity &G, Matching x,
                          InterruptPoll &interrupt = InterruptPoll::never());

#endif

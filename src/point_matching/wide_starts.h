// The wide starts of 'auto': matchings found on dense affinities of every
// pair of candidates at widths far wider than the narrow pipeline's, coarse
// to fine, so that changes that stretch distances by tenths (a change of
// view, an affine map, a smooth warp) still give a matching for the
// position pass to place.
//   Candidate a = i * N2 + j pairs row i of P with row j of Q (0-based);
// points are PointRows in the engine's frame (P of unit spread).
#ifndef POINT_MATCHING_WIDE_STARTS_H
#define POINT_MATCHING_WIDE_STARTS_H

#include "common/interrupt.h"
#include "point_matching/improvement.h"
#include "point_matching/point_frame.h"

#include <cstdint>
#include <string>
#include <vector>

// How a wide affinity scores the distortion of a P distance d_ik against the
// Q distance d_jl over the scale s: plain, exp(-(d_ik - d_jl / s)^2 / w^2)
// (the classic kernel); relative, r = |d_ik - d_jl / s| / (d_ik + d_jl / s)
// scored exp(-r^2 / (2 w^2)), so that a change that shrinks or stretches
// distances by some tenths keeps near and far pairs alike.
enum class WideKind { plain, relative };

// The widths, coarse to fine: the classic kernel at 0.6 x the spread of P
// (1 in the frame), then the relative distortion at 0.2, 0.1 and 0.05.
struct WideRung {
  WideKind kind;
  double width;
};
constexpr WideRung kWideRungs[] = {{WideKind::plain, 0.6}, {WideKind::relative, 0.2},
                                   {WideKind::relative, 0.1}, {WideKind::relative, 0.05}};

// The candidates (indices into the N1 N2 candidates, increasing, and a
// mask of them) whose rows and columns of a kernel are the only ones not
// 0: products over a support read those alone.
struct Support {
  std::vector<int64_t> at;
  std::vector<char> in;
};

// The dense symmetric n x n wide affinity (n = N1 N2, row-major);
// candidates that share a point score 0, and so does the diagonal, unless
// `node` (n values) is given: then the diagonal holds node weighted as half
// of the pairs of a full matching, (min(N1, N2) - 1) / 2 times node.  With
// a support, only the entries between its candidates (and the diagonal)
// are computed, the others left 0.
std::vector<double> wideKernel(const PointRows &P, const PointRows &Q, double scale, WideRung rung,
                               const std::vector<double> *node, const Support *support = nullptr);

// Steps of the reweighted random walk at most; a walk settles in a few dozen.
constexpr int32_t kWalkSteps = 60;
// Sweeps of Sinkhorn balancing of a walk's jump at most.
constexpr int32_t kSinkhornSweeps = 200;
// The walk's share of each step (the rest is the balanced jump) and the
// inflation of the jump, exp(kJumpInflation y / max y).
constexpr double kWalkShare = 0.2;
constexpr double kJumpInflation = 30.0;
// A walk or a balancing stops when it moves less than this.
constexpr double kWalkSettled = 1e-9;
// Power iterations of the leading eigenvector of a wide affinity.
constexpr int32_t kWideSpectralSteps = 30;
// Steps of projected ascent at most; it stops once x stops moving
// (kAscentSettled).
constexpr int32_t kAscentSteps = 50;
constexpr double kAscentSettled = 1e-10;

// Reweighted random walks on K (n x n): from the uniform weights, each step
// walks y = K x / (largest column sum of K), mixes it (kWalkShare) with the
// jump exp(kJumpInflation y / max y) made doubly stochastic over the N1 x N2
// candidate matrix, until x moves less than kWalkSettled.  Returns the
// weights.
std::vector<double> reweightedWalk(const std::vector<double> &K, int32_t N1, int32_t N2,
                                   InterruptPoll &interrupt = InterruptPoll::never());

// Integer projected fixed-point ascent on x' K x from the weights x: each
// step projects the gradient K x on the one-to-one matchings (the
// assignment of the largest total), keeps the best matching seen on
// x' K x, and moves x toward it by the exact line search.  With a support,
// K is read on it alone (its other rows and columns taken as 0).
Matching projectedAscent(const std::vector<double> &K, int32_t N1, int32_t N2, std::vector<double> x,
                         InterruptPoll &interrupt = InterruptPoll::never(), const Support *support = nullptr);

// The wide starts: at each rung of kWideRungs, the walk's weights assigned
// as they are and projected ascent from the uniform weights, the leading
// eigenvector, the walk and the previous rung's best matching; the scale
// starts as the ratio of the sets' RMS radii and is refitted to each rung's
// best matching (the median ratio of its matched Q to P distances).  Every
// distinct matching found, with its rung's name ("wide plain 0.60", ...).
struct WideMatchings {
  std::vector<Matching> found;
  std::vector<std::string> names;
};
WideMatchings wideMatchings(const PointRows &P, const PointRows &Q, const std::vector<double> *node,
                            InterruptPoll &interrupt = InterruptPoll::never());

// The rung a matching is found again on among the candidates a model
// allows: once a model has told which partners a point may have, the pairs'
// agreement need only choose among few, and a wide width keeps the pairs of
// a strong change of view.
constexpr WideRung kAllowedRung = {WideKind::relative, 0.2};

// Matchings found again among the allowed candidates: those of `node` (n =
// N1 N2 weights) above 0, whose weights take the diagonal of the wide
// affinity at kAllowedRung (see wideKernel), at the scale of x's matched
// distances, every other candidate's row and column taken as 0.  Projected
// ascent from the uniform weights over the allowed candidates, the leading
// eigenvector and x itself each give one; a match on a candidate not
// allowed is dropped.  The distinct non-empty results, in that order.
std::vector<Matching> rematchAllowed(const PointRows &P, const PointRows &Q, const Matching &x,
                                     const std::vector<double> &node,
                                     InterruptPoll &interrupt = InterruptPoll::never());

#endif

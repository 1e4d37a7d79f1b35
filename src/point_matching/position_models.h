// The position models of 'auto': the maps that may take P's points to Q's
// (a similarity, an affine map, a plane projective map, or none: a smooth
// warp where each match is predicted from its neighbours), their robust
// fits, the pairing of every point by position under a fitted map, and the
// rating of a matching under every model by its number of false alarms.
//   Points are PointRows in the engine's frame; a matching is a list of
// candidates c = i * N2 + j (0-based row i of P, row j of Q), ascending.
#ifndef POINT_MATCHING_POSITION_MODELS_H
#define POINT_MATCHING_POSITION_MODELS_H

#include "common/interrupt.h"
#include "point_matching/improvement.h"
#include "point_matching/point_frame.h"

#include <cstdint>
#include <string>
#include <vector>

// epipolar: two pictures of a solid scene, each match on the line that the
// fundamental matrix gives for its P point (rated, never placed: see
// epipolar.h).
enum class PositionModel { similarity, affine, projective, none, epipolar };

// The model's name as both faces spell it ("similarity", "affine", ...).
const char *modelName(PositionModel model);

// The smallest set of matches that fixes each model in d dimensions: a
// similarity d (2 in the plane, 3 in space), an affine map d + 1, a plane
// projective map 4, and for none the d + 1 matches that fix the local
// affine prediction of a match.
int32_t minimalSample(PositionModel model, int32_t d);

// The models the position pass tries, simplest first: all four in the
// plane; in space the projective map is left out (a change of view of a
// 3-D set is near affine over its extent).
std::vector<PositionModel> positionModels(int32_t d);

// A (d + 1) x (d + 1) map, row-major, taking a point p of P to
// q = y(0..d-1) / y(d), y = T [p; 1].  ok is false when the fit was
// degenerate (too few matches, or points that fix no map).
struct ModelMap {
  int32_t dims = 0;
  bool ok = false;
  std::vector<double> T;
  // q of p (d values each); infinite coordinates where y(d) is 0.
  void apply(const double *p, double *q) const;
};

// Residuals within this many times the median residual count in the refits
// of fitModel, so that wrong matches far out do not pull the map.
constexpr double kModelRefitCut = 2.5;
// Fits of fitModel at most: all matches, then twice those within the cut.
constexpr int32_t kModelFits = 3;

// The least-squares map of the model taking the k rows X (P's points,
// row-major k x d) to the rows Y (Q's): 'similarity' a rotation or
// reflection, one scale and a shift (orthogonal Procrustes in d
// dimensions), 'affine' any linear map and a shift, 'projective' a plane
// homography (the normalised direct linear transform).  Fitted on all
// pairs, then refitted on those within kModelRefitCut times the median
// residual while that keeps more than the minimal sample and changes the
// set.  Not for PositionModel::none (ok false).
ModelMap fitModel(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d,
                  PositionModel model);

// Matches predicted by their neighbours, for a smooth warp: each match's Q
// point is predicted from its P point by the affine map fitted to the
// kLocalNeighbours other matches nearest to it in P; infinite residual for
// a match whose neighbours fix no affine map, and for all when fewer than
// kLeastLocalMatches matches are given.
constexpr int32_t kLocalNeighbours = 6;
constexpr int32_t kLeastLocalMatches = 8;
std::vector<double> localResiduals(const std::vector<double> &X, const std::vector<double> &Y, int32_t k,
                                   int32_t d);
// The same for match r alone.
double localResidual(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d, int32_t r);
// The local prediction q (d values) of a point p of P from the
// kLocalNeighbours matches nearest to it, leaving out match `skip` (-1:
// none); false (q untouched) where they fix no affine map or are too few.
bool localPrediction(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d,
                     const double *p, int32_t skip, double *q);

// The orthogonal factor R = U V' of the d x d matrix M = U S V' (row-major,
// d <= 3; reflections allowed) and the sum of its singular values; the
// directions M does not span are completed orthonormally.
void polarFactor(const double *M, int32_t d, double *R, double &nuclear);

// Eigen-decomposition of the symmetric n x n matrix A (row-major): values
// in lambda, vectors as the columns of V (row-major), by cyclic Jacobi
// rotations in a fixed order (deterministic).
void symmetricEigen(std::vector<double> A, int32_t n, std::vector<double> &lambda, std::vector<double> &V);

// The eigenvector of the least eigenvalue of the symmetric n x n matrix A
// (the first among equals).
std::vector<double> leastEigenvector(const std::vector<double> &A, int32_t n);

// out = A B (or A' B with transposeA) for 3 x 3 row-major matrices, each
// entry summed over c = 0, 1, 2 in that order.
void product3(const double A[9], const double B[9], double out[9], bool transposeA = false);

// The k plane points X (row-major k x 2) moved to their centroid m and
// scaled to mean distance sqrt(2) from it: Z = s (X - m).  False when they
// coincide.
bool normalisePlane(const std::vector<double> &X, int32_t k, std::vector<double> &Z, double &s, double m[2]);

// The matched rows of P and Q, row-major.
void gather(const PointRows &P, const PointRows &Q, const Matching &x, std::vector<double> &X, std::vector<double> &Y);

// The volume of the bounding box of X's points (at least the smallest
// positive double).
double boxVolume(const PointRows &X);

// Pairing by position under a model fitted to x: P is mapped into Q's frame
// and the assignment of the least summed squared distance pairs the points,
// a pair farther apart than a cut counting as two unmatched points.  The
// cut balances lost true matches against chance pairings: residuals of
// Rayleigh scale s (noiseScale), Q's unmatched points spread over their box,
// t^2 = 2 s^2 log(K / ((2 pi)^(d/2) s^d (N1 - K) (N2 - K) / volume)), at
// least (kLeastCutScales s)^2.  Fit and placement repeat until the matching
// repeats (at most kPlacementRounds times).  map.ok is false when x holds
// no more matches than the minimal sample.
struct PlacedMatching {
  Matching x;
  ModelMap map;
};
PlacedMatching placeByModel(const PointRows &P, const PointRows &Q, Matching x, PositionModel model,
                            InterruptPoll &interrupt = InterruptPoll::never());

// x with its free points paired where chance would hardly pair them: each
// free point of P is predicted by the local affine map of its
// kLocalNeighbours nearest matches of x and, when `map` is ok, by the map,
// and a free point of P and one of Q that are each other's nearest (by the
// nearer prediction) make a pair.  Were the n_Q free points of Q spread
// uniformly over Q's box, a free point of P would find one within t of a
// prediction with chance p(t) = (predictions per point) n_Q ball(t) /
// volume; the k nearest pairs are kept for the largest k whose number of
// false alarms, n_P P(Bin(n_P, p(t_k)) >= k), is below kFreePairRate.  A
// model fits a change of view only so far: a landmark off the surfaces
// that the others lie on misses the point the model puts it at by more
// than the others do, while the few points left free rarely lie that close
// by chance.  The rate is looser than the acceptance's: the result already
// holds, and a chance pairing costs one match in a hundred calls at most.
constexpr double kFreePairRate = 1e-2;
Matching pairFreePoints(const PointRows &P, const PointRows &Q, const Matching &x, const ModelMap &map);

// The matches of a smooth warp kept around the chosen cut are those within
// this many times the median residual inside it (a global model keeps
// kKeptSpan): a local prediction across a fold misses by more than a global
// model's residual spread.
constexpr double kKeptSpan = 3.0;
constexpr double kKeptSpanLocal = 5.0;

// A matching placed under one model and rated: logNfa is the natural log of
// its number of false alarms (countFalseAlarms, with `extra` further
// choices), x holds the matches kept (within the chosen cut, or within the
// kept span of the median residual inside it), map the model refitted on
// them (ok false for none).
struct RatedMatching {
  Matching x;
  PositionModel model = PositionModel::none;
  ModelMap map;
  double logNfa = 0.0;
  std::string route;
};

// x rated under every model of positionModels(d): placed by the model
// (none: x as it stands), its residuals rated.  Models whose count is not
// finite (too few matches) give no entry.
std::vector<RatedMatching> rateMatching(const PointRows &P, const PointRows &Q, const Matching &x, double extra,
                                        const std::string &route,
                                        InterruptPoll &interrupt = InterruptPoll::never());

// x rated as it stands under one global model (no placement): for a
// matching already placed by its model.
RatedMatching rateAsPlaced(const PointRows &P, const PointRows &Q, const Matching &x, PositionModel model,
                           double extra, const std::string &route);

#endif

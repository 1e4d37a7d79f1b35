// The search for Q's scale against P when it is not given.
#ifndef POINT_MATCHING_SCALE_SEARCH_H
#define POINT_MATCHING_SCALE_SEARCH_H

#include "common/interrupt.h"
#include "point_matching/affinity.h"
#include "point_matching/improvement.h"

#include <cstdint>

// While the scale is searched only pairs of P points closer than
// kSearchRadiusWidths sigma are scored (a scale 2.5% off then leaves them
// within sigma of agreeing), and while a factor is rated, kRateRadiusWidths.
constexpr double kSearchRadiusWidths = 40.0;
constexpr double kRateRadiusWidths = 20.0;
// The first search: factors exp(kScaleStep * k) of the ratio of the sets'
// RMS radii, k from -1 to 1, extended on the side of the best while it lies
// at an end, up to |k| = kScaleSteps.
constexpr double kScaleStep = 0.1;
constexpr int32_t kScaleSteps = 5;
// ModeSweep start points when a factor is rated.
constexpr int32_t kRateStarts = 20;
constexpr int32_t kRateMaxAdded = 10;
// The share of the smaller set that a factor's matching must bring
// together, at a fitted scale within kScaleStep (in logs) of the factor, to
// settle the search: agreement within sigma by chance is far rarer.
constexpr double kSettleShare = 0.5;
// The fewest agreeing points for a fitted scale to count.
constexpr int32_t kLeastAgreeing = 3;

// The points that the similarity fitted to the pairs brings together: a P
// point and a mapped Q point that are each other's nearest and lie within
// sigma agree; the fit is refitted to the agreeing points twice.
struct Consensus {
  int32_t value = 0;
  double scale = 0.0;
  std::vector<int32_t> rowsP, rowsQ;  // the agreeing pairs
};
Consensus consensus(const PointRows &P, const PointRows &Q, const std::vector<int32_t> &rowsP,
                    const std::vector<int32_t> &rowsQ, double sigma);

struct ScaleSearchResult {
  double scale = 1.0;
  Affinity G;      // the affinity at that scale (radius capped by kSearchRadiusWidths)
  Matching start;  // the matching that rated the scale best (empty: none agreed)
};

// The first search: each factor is rated by its quick matching (from the
// spectral start and, unless that settles it, from the densest set ModeSweep
// finds from kRateStarts starts, each improved by repeated assignment): the
// number of points the similarity fitted to it brings together.  A factor
// that settles ends the search.  The scale is the fitted one of the best
// rating, unless it lies more than kScaleStep (in logs) from its factor.
// Every affinity it builds is admitted by `memory` when given (buildAffinity).
ScaleSearchResult scaleSearch(const PointRows &P, const PointRows &Q, double sigma, double radius,
                              InterruptPoll &interrupt = InterruptPoll::never(), AffinityMemory *memory = nullptr);

// The second, finer search, for when the first led nowhere: factors
// exp(kRescueFrom + k kRescueStep), k = 0 .. kRescueFactors - 1, each rated
// by the matchings from the spectral start and the densest set (ModeSweep
// with the call's starts and maxAdded), improved, paired by position and
// counted when chance does not explain them at kChanceLevel over the
// number of matchings tried.  found is false when none passes; otherwise
// scale is that of the similarity fitted to the largest.
constexpr double kRescueFrom = -0.48;
constexpr double kRescueStep = 0.06;
constexpr int32_t kRescueFactors = 17;
struct RescueResult {
  bool found = false;
  double scale = 1.0;
};
RescueResult rescueScale(const PointRows &P, const PointRows &Q, double sigma, double radius, int32_t starts,
                         int32_t maxAdded, InterruptPoll &interrupt = InterruptPoll::never(),
                         AffinityMemory *memory = nullptr);

#endif

/*
 * Estimates Q's scale against P by trying a ladder of factors around the ratio of the RMS radii,
 * building an affinity at each and turning start weights into matchings. The first search scores a
 * factor by how many points the fitted similarity brings together, extends the ladder towards the
 * better end, and hands back an affinity and a start matching along with the scale. The rescue
 * search walks a fixed ladder, accepts a matching by a chance test instead, and returns a scale
 * alone.
 */
#include "point_matching/scale_search.h"

#include "point_matching/acceptance.h"
#include "point_matching/position_pass.h"
#include "point_matching/scale_width.h"
#include "point_matching/starts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

void pairsOf(const Affinity &G, const Matching &x, std::vector<int32_t> &rowsP, std::vector<int32_t> &rowsQ) {
  rowsP.resize(x.size());
  rowsQ.resize(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    rowsP[k] = x[k] / G.N2;
    rowsQ[k] = x[k] % G.N2;
  }
}

// A NaN scale, as in a Rating without a fit, fails the comparison and so cannot settle. With N1 =
// 40 and N2 = 60, at least 20 points must agree, at a scale within a factor of about 1.105 of the
// one tried.
bool settles(double value, double scale, double factor, int32_t N1, int32_t N2) {
  return value >= kSettleShare * std::min(N1, N2) && std::fabs(std::log(scale / factor)) <= kScaleStep;
}

// Minus infinity marks a step that is listed but not yet rated, so it loses to a real rating, even
// one of 0.
struct Rating {
  double value = -std::numeric_limits<double>::infinity();
  double fitted = std::nan("");
  std::vector<int32_t> rowsP, rowsQ;
};

// Keeps the better of two matchings, the spectral one on a tie. G is not const because denseSets
// borrows its rows.
Rating rateScale(const PointRows &P, const PointRows &Q, double sigma, double factor, double radius,
                 InterruptPoll &interrupt, AffinityMemory *memory) {
  Affinity G = buildAffinity(P, Q, sigma, factor, radius, interrupt, memory);
  Rating r;
  // From here the step counts as rated; a consensus of no points does not replace this 0, and
  // fitted stays NaN.
  r.value = 0;
  for (int t = 1; t <= 2; ++t) {
    std::vector<double> start;
    if (t == 1) {
      start = spectralWeights(G, kSpectralStartSteps, interrupt);
    } else {
      if (settles(r.value, r.fitted, factor, G.N1, G.N2)) return r;
      const auto sets = denseSets(G, 1, kRateStarts, kRateMaxAdded, interrupt);
      if (sets.empty()) return r;
      start = setWeights(G, sets[0]);
    }
    const Matching x = matchFromWeights(G, start, interrupt);
    if (x.size() >= 3) {
      std::vector<int32_t> rowsP, rowsQ;
      pairsOf(G, x, rowsP, rowsQ);
      Consensus c = consensus(P, Q, rowsP, rowsQ, sigma);
      if (c.value > r.value) {
        r.value = c.value;
        r.fitted = c.scale;
        r.rowsP = std::move(c.rowsP);
        r.rowsQ = std::move(c.rowsQ);
      }
    }
  }
  return r;
}

}  // namespace

Consensus consensus(const PointRows &P, const PointRows &Q, const std::vector<int32_t> &rowsP,
                    const std::vector<int32_t> &rowsQ, double sigma) {
  SimilarityFit fit = fitSimilarity(P, Q, rowsP, rowsQ);
  Consensus out;
  out.scale = fit.scale;
  const int32_t N1 = P.count, N2 = Q.count, d = P.dims;
  std::vector<double> Z(static_cast<size_t>(N2) * d), D2(static_cast<size_t>(N1) * N2);
  for (int pass = 1; pass <= 3; ++pass) {
    for (int32_t j = 0; j < N2; ++j) fit.map.apply(Q.row(j), Z.data() + static_cast<size_t>(j) * d);
    for (int32_t i = 0; i < N1; ++i)
      for (int32_t j = 0; j < N2; ++j) {
        double e = 0.0;
        for (int32_t c = 0; c < d; ++c) {
          const double t = P.row(i)[c] - Z[static_cast<size_t>(j) * d + c];
          e += t * t;
        }
        D2[static_cast<size_t>(i) * N2 + j] = e;
      }
    std::vector<int32_t> nearestOfP(static_cast<size_t>(N1)), nearestOfQ(static_cast<size_t>(N2), 0);
    for (int32_t i = 0; i < N1; ++i) {
      // Starting at row 0 requires a nonempty Q, as the loop over Q's points requires a nonempty
      // P. The strict comparison gives ties to the lowest row.
      int32_t best = 0;
      for (int32_t j = 1; j < N2; ++j)
        if (D2[static_cast<size_t>(i) * N2 + j] < D2[static_cast<size_t>(i) * N2 + best]) best = j;
      nearestOfP[i] = best;
    }
    for (int32_t j = 0; j < N2; ++j) {
      int32_t best = 0;
      for (int32_t i = 1; i < N1; ++i)
        if (D2[static_cast<size_t>(i) * N2 + j] < D2[static_cast<size_t>(best) * N2 + j]) best = i;
      nearestOfQ[j] = best;
    }
    out.rowsP.clear();
    out.rowsQ.clear();
    for (int32_t i = 0; i < N1; ++i) {
      const int32_t j = nearestOfP[i];
      // The mutual test keeps the pairs one-to-one: when two P points share a nearest Q point, at
      // most the one it points back to is kept.
      if (D2[static_cast<size_t>(i) * N2 + j] <= sigma * sigma && nearestOfQ[j] == i) {
        out.rowsP.push_back(i);
        out.rowsQ.push_back(j);
      }
    }
    out.value = static_cast<int32_t>(out.rowsP.size());
    // Leaving before the refit keeps out.scale the scale of the very fit under which these pairs
    // were counted, and spares a fit to fewer than 3 pairs.
    if (out.value < kLeastAgreeing || pass == 3) break;
    fit = fitSimilarity(P, Q, out.rowsP, out.rowsQ);
    out.scale = fit.scale;
  }
  return out;
}

ScaleSearchResult scaleSearch(const PointRows &P, const PointRows &Q, double sigma, double radius,
                              InterruptPoll &interrupt, AffinityMemory *memory) {
  const double guess = rmsRadius(Q) / rmsRadius(P);
  const double rateRadius = std::min(radius, kRateRadiusWidths * sigma);
  std::map<int32_t, Rating> rated;  // by step, ascending
  // The unrated entries make the map's first and last keys the ends of the planned range, which
  // the extension below tests against.
  for (int32_t k = -1; k <= 1; ++k) rated[k];
  std::vector<int32_t> pending = {0, -1, 1};
  // The strict comparison over ascending steps gives a tie to the lowest step.
  auto bestStep = [&]() {
    int32_t best = rated.begin()->first;
    for (const auto &e : rated)
      if (e.second.value > rated[best].value) best = e.first;
    return best;
  };
  while (!pending.empty()) {
    const int32_t k = pending.front();
    pending.erase(pending.begin());
    const double factor = guess * std::exp(kScaleStep * k);
    rated[k] = rateScale(P, Q, sigma, factor, rateRadius, interrupt, memory);
    if (settles(rated[k].value, rated[k].fitted, factor, P.count, Q.count)) break;
    // The ladder grows only when nothing is left to rate. With ratings 12, 9 and 7 at steps -1, 0
    // and 1, step -2 is added; if it rates 10, the best is still -1, now inside the range, and the
    // loop ends.
    if (pending.empty()) {
      const int32_t best = bestStep(), first = rated.begin()->first, last = rated.rbegin()->first;
      if (best == first && first > -kScaleSteps) {
        rated[first - 1];
        pending.push_back(first - 1);
      } else if (best == last && last < kScaleSteps) {
        rated[last + 1];
        pending.push_back(last + 1);
      }
    }
  }
  const int32_t best = bestStep();
  const Rating &r = rated[best];
  const double factor = guess * std::exp(kScaleStep * best);
  ScaleSearchResult out;
  out.scale = r.fitted;
  // A fit that strays further than one step from the factor contradicts the affinity it came from,
  // so the factor is used instead.
  if (!(r.value >= kLeastAgreeing && std::fabs(std::log(out.scale / factor)) <= kScaleStep)) out.scale = factor;
  // Ratings used a radius of at most kRateRadiusWidths sigma; the returned affinity is built anew
  // with the caller's radius.
  out.G = buildAffinity(P, Q, sigma, out.scale, radius, interrupt, memory);
  if (r.value >= kLeastAgreeing) {
    // Row pairs become candidate indices again: with N2 = 50, the pair (3, 7) is 157.
    for (size_t k = 0; k < r.rowsP.size(); ++k) out.start.push_back(r.rowsP[k] * out.G.N2 + r.rowsQ[k]);
    std::sort(out.start.begin(), out.start.end());
  }
  return out;
}

RescueResult rescueScale(const PointRows &P, const PointRows &Q, double sigma, double radius, int32_t starts,
                         int32_t maxAdded, InterruptPoll &interrupt, AffinityMemory *memory) {
  const double guess = rmsRadius(Q) / rmsRadius(P);
  RescueResult out;
  size_t most = 0;
  // Each of the 2 x kRescueFactors matchings is a chance to pass by chance,
  // so each must pass at kChanceLevel over their number.
  const double level = kChanceLevel / (2 * kRescueFactors);
  // The exponents run from -0.48 to 0.48, about 0.62 to 1.62 times guess, and f = 8 is guess
  // itself.
  for (int32_t f = 0; f < kRescueFactors; ++f) {
    Affinity G =
        buildAffinity(P, Q, sigma, guess * std::exp(kRescueFrom + f * kRescueStep), radius, interrupt, memory);
    std::vector<std::vector<double>> weights = {spectralWeights(G, kSpectralStartSteps, interrupt)};
    const auto sets = denseSets(G, 1, starts, maxAdded, interrupt);
    if (!sets.empty()) weights.push_back(setWeights(G, sets[0]));
    for (const auto &w : weights) {
      const Matching x = placeByTransform(P, Q, G, matchFromWeights(G, w, interrupt), interrupt);
      // Size is compared first, so the chance test is spent just on matchings that would win. A
      // tie keeps the earlier one, and a larger matching that fails the test leaves most as it
      // was.
      if (x.size() > most && chanceOfMatching(P, Q, G, x) <= level) {
        most = x.size();
        std::vector<int32_t> rowsP, rowsQ;
        pairsOf(G, x, rowsP, rowsQ);
        // The fitted scale is kept rather than the factor, since the true scale may lie between
        // two steps.
        out.scale = fitSimilarity(P, Q, rowsP, rowsQ).scale;
        out.found = true;
      }
    }
  }
  return out;
}

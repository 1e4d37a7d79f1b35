#include "point_matching/point_matching.h"

#include "point_matching/acceptance.h"
#include "point_matching/affinity.h"
#include "point_matching/improvement.h"
#include "point_matching/pair_agreement.h"
#include "point_matching/epipolar.h"
#include "point_matching/false_alarms.h"
#include "point_matching/point_frame.h"
#include "point_matching/position_models.h"
#include "point_matching/position_pass.h"
#include "point_matching/scale_search.h"
#include "point_matching/scale_width.h"
#include "point_matching/starts.h"
#include "point_matching/wide_starts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <cstdio>

const char *methodName(MatchMethod method) {
  switch (method) {
    case MatchMethod::automatic: return "auto";
    case MatchMethod::replicator: return "replicator";
    case MatchMethod::dense: return "dense";
    case MatchMethod::particles: return "particles";
    case MatchMethod::spectral: return "spectral";
  }
  return "auto";
}

const char *pointMatchReason(PointMatchStatus status) {
  switch (status) {
    case PointMatchStatus::ok: return "ok";
    case PointMatchStatus::badPoints: return "badPoints";
    case PointMatchStatus::badDimension: return "badDimension";
    case PointMatchStatus::badScale: return "badScale";
    case PointMatchStatus::badOption: return "badOption";
    case PointMatchStatus::badDescriptors: return "badDescriptors";
    case PointMatchStatus::tooLarge: return "tooLarge";
    case PointMatchStatus::outOfMemory: return "outOfMemory";
    case PointMatchStatus::interrupted: return "interrupted";
  }
  return "unknown";
}

const char *pointMatchMessage(PointMatchStatus status) {
  switch (status) {
    case PointMatchStatus::ok: return "";
    case PointMatchStatus::badPoints:
      return "P and Q must be real, finite N x 2 or N x 3 matrices with the same number of columns";
    case PointMatchStatus::badDimension: return "P and Q must have 2 or 3 columns (points in the plane or in space)";
    case PointMatchStatus::badScale:
      return "the coordinates cannot be brought to unit spread (P's points coincide, or sigma is out of range for them)";
    case PointMatchStatus::badOption: return "an option is outside its range";
    case PointMatchStatus::badDescriptors:
      return "descriptorsP and descriptorsQ must come together, N1 x k and N2 x k for the same k, finite";
    case PointMatchStatus::tooLarge: return "the problem is too large";
    case PointMatchStatus::outOfMemory: return "not enough memory for the affinity and the routes";
    case PointMatchStatus::interrupted: return "interrupted";
  }
  return "";
}

PointMatchProgress &PointMatchProgress::silent() {
  struct Silent : PointMatchProgress {
    void stage(const char *, const std::string &) override {}
  };
  static Silent s;
  return s;
}

namespace {

using Clock = std::chrono::steady_clock;

// The second passes of 'auto' and the starts whose matchings go through one.
constexpr int32_t kSecondPasses = 2;
// The dense sets 'auto' starts from.
constexpr int32_t kAutoDenseSets = 3;
// The widths, in spreads of P, that the scores can take: below the least
// the squared width underflows the scores' d^2 / sigma^2, above the largest
// every pair scores alike and squares overflow.
constexpr double kLeastFrameWidth = 1e-100;
constexpr double kLargestFrameWidth = 1e100;
// The largest dense affinity (n * n entries) a particle run may take.
constexpr int64_t kLargestDense = 2147483647;

struct Call {
  const PointFrame &frame;
  const PointMatchOptions &opts;
  double sigma;   // frame units
  double radius;  // frame units
  PointMatchProgress &progress;
  InterruptPoll &interrupt;
  // The descriptors' node term weighted for the narrow affinities (empty
  // without descriptors) and unweighted for the wide ones.
  AffinityMemory *memory;  // null: affinities are not admitted
  std::vector<double> node, wideNode;
  const PointRows &P() const { return frame.P; }
  // An affinity of the call, with the node term.
  std::unique_ptr<Affinity> affinity(double sigma, double scale, double radius) const {
    auto G = std::make_unique<Affinity>(buildAffinity(P(), Q(), sigma, scale, radius, interrupt, memory));
    G->node = node;
    return G;
  }
  const PointRows &Q() const { return frame.Q; }
};

std::string describe(const Affinity &G) {
  char text[160];
  std::snprintf(text, sizeof text, "%d x %d points, %lld scored pairs, scale %.4g", G.N1, G.N2,
                static_cast<long long>(G.pairs()), G.scale);
  return text;
}

void pairsOf(const Affinity &G, const Matching &x, std::vector<int32_t> &rowsP, std::vector<int32_t> &rowsQ) {
  rowsP.resize(x.size());
  rowsQ.resize(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    rowsP[k] = x[k] / G.N2;
    rowsQ[k] = x[k] % G.N2;
  }
}

// The objective of a matching from its points: the pairs of matches within
// the radius, each scoring as in the affinity at width sigma and scale, less
// kPairCharge.  Used to compare second passes built at different widths on
// one width.
double pairObjective(const PointRows &P, const PointRows &Q, const std::vector<int32_t> &rowsP,
                     const std::vector<int32_t> &rowsQ, double sigma, double scale, double radius) {
  const size_t K = rowsP.size();
  double v = 0.0;
  for (size_t k = 0; k < K; ++k)
    for (size_t i = 0; i < k; ++i) {
      const double dp = pointDistance(P, rowsP[i], P, rowsP[k]);
      if (!(dp <= radius)) continue;
      const double d = std::fabs(dp - pointDistance(Q, rowsQ[i], Q, rowsQ[k]) / scale);
      double score = kLargestPairScore - ((d * d) * 0.5) / (sigma * sigma);
      if (d >= kDistortionCut * sigma) score = 0.0;
      v += score - kPairCharge;
    }
  return v;
}

// A second pass of 'auto': the similarity fitted to x gives the scale (unless
// given) and the residual scale, from which the width of a rebuilt affinity
// follows (unless sigma was given); x is improved on it, so is the spectral
// start there, the better of the two is paired by position.  With fewer than
// 3 matches, x and the first affinity stay (G null).
struct SecondPass {
  Matching x;
  std::unique_ptr<Affinity> G;
};
SecondPass secondPass(const Call &call, const Affinity &G0, const Matching &x) {
  SecondPass out;
  out.x = x;
  if (x.size() < 3) return out;
  std::vector<int32_t> rowsP, rowsQ;
  pairsOf(G0, x, rowsP, rowsQ);
  const SimilarityFit fit = fitSimilarity(call.P(), call.Q(), rowsP, rowsQ);
  double sigma = G0.sigma;
  if (!call.opts.sigmaGiven) sigma = refittedSigma(residualScale(fit.residuals), G0.sigma);
  const double scale = call.opts.scaleGiven ? G0.scale : fit.scale;
  out.G = call.affinity(sigma, scale, call.radius);
  const Affinity &G = *out.G;
  call.progress.stage("second pass", describe(G));
  Matching y = dropWeak(G, improve(G, x, call.interrupt));
  Matching z = matchFromWeights(G, spectralWeights(G, kSpectralStartSteps, call.interrupt), call.interrupt);
  if (matchValue(G, z) > matchValue(G, y)) y = std::move(z);
  call.progress.stage("position pass", "");
  out.x = placeByTransform(call.P(), call.Q(), G, std::move(y), call.interrupt);
  return out;
}

// One round of 'auto' on the affinity G0: the starts are the spectral one,
// the kAutoDenseSets densest sets and the scale search's matching (the
// particle route is not among them: on the benchmark's problems it never
// changed a result and took nine tenths of the time).  Every start becomes a
// matching by repeated assignment, the kSecondPasses best distinct ones on the objective
// go through a second pass, and the best second pass that chance does not
// explain is kept (found false: none).
struct Round {
  bool found = false;
  Matching x;
  std::unique_ptr<Affinity> G;  // null: G0
  std::string route = "none";
};
// The matchings 'auto' rates under every position model: the improved
// starts and the second passes of each round, with the routes they came from.
struct Candidates {
  std::vector<Matching> x;
  std::vector<std::string> route;
  void add(const Matching &m, const std::string &from) {
    if (m.empty() || std::find(x.begin(), x.end(), m) != x.end()) return;
    x.push_back(m);
    route.push_back(from);
  }
};

Round autoRound(const Call &call, Affinity &G0, const Matching &searchStart, std::vector<TriedStart> &tried,
                Candidates &candidates) {
  const PointMatchOptions &opts = call.opts;
  std::vector<std::vector<double>> starts;
  std::vector<std::string> names;
  call.progress.stage("starts", describe(G0));
  starts.push_back(spectralWeights(G0, kSpectralStartSteps, call.interrupt));
  names.push_back("spectral");
  const auto sets = denseSets(G0, kAutoDenseSets, opts.starts, opts.maxAdded, call.interrupt);
  for (size_t k = 0; k < sets.size(); ++k) {
    starts.push_back(setWeights(G0, sets[k]));
    names.push_back("dense set " + std::to_string(k + 1));
  }
  if (!searchStart.empty()) {
    starts.push_back(setWeights(G0, searchStart));
    names.push_back("scale search");
  }
  call.progress.stage("improvement", std::to_string(starts.size()) + " starts");
  std::vector<Matching> found;
  std::vector<double> value;
  std::vector<std::string> from;
  for (size_t k = 0; k < starts.size(); ++k) {
    Matching candidate = matchFromWeights(G0, starts[k], call.interrupt);
    const double objective = matchValue(G0, candidate);
    tried.push_back({names[k], objective});
    if (std::find(found.begin(), found.end(), candidate) != found.end()) continue;
    candidates.add(candidate, names[k]);
    found.push_back(std::move(candidate));
    value.push_back(objective);
    from.push_back(names[k]);
  }
  std::vector<size_t> order(found.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return value[a] > value[b]; });
  order.resize(std::min<size_t>(kSecondPasses, order.size()));
  std::vector<SecondPass> passes;
  double narrowest = std::numeric_limits<double>::infinity();
  for (size_t k : order) {
    passes.push_back(secondPass(call, G0, found[k]));
    candidates.add(passes.back().x, from[k]);
    narrowest = std::min(narrowest, passes.back().G ? passes.back().G->sigma : G0.sigma);
  }
  // The second passes are compared at one width, the narrowest they chose,
  // each at its own scale; one that chance explains is not a candidate.
  call.progress.stage("acceptance", std::to_string(passes.size()) + " second passes");
  Round round;
  double best = -std::numeric_limits<double>::infinity();
  int32_t kept = -1;
  for (size_t k = 0; k < passes.size(); ++k) {
    const Affinity &G = passes[k].G ? *passes[k].G : G0;
    if (chanceOfMatching(call.P(), call.Q(), G, passes[k].x) > kChanceLevel) continue;
    std::vector<int32_t> rowsP, rowsQ;
    pairsOf(G0, passes[k].x, rowsP, rowsQ);
    const double v = pairObjective(call.P(), call.Q(), rowsP, rowsQ, narrowest, G.scale, call.radius);
    if (v > best) {
      best = v;
      kept = static_cast<int32_t>(k);
    }
  }
  if (kept >= 0) {
    round.found = true;
    round.x = std::move(passes[kept].x);
    round.G = std::move(passes[kept].G);
    round.route = from[order[kept]];
  }
  return round;
}

struct Outcome {
  Matching x;
  std::unique_ptr<Affinity> G;
  std::string route;
  int32_t rounds = 0;
  PositionModel model = PositionModel::none;
  ModelMap map;  // in the frame; ok false for none
};

// The node term of the descriptors in the narrow affinities, in pair
// charges per other match of a full matching: a candidate whose descriptors
// agree gains as much as half the pairs it would form.
constexpr double kNodeWeight = 0.5;
// The most candidates (N1 x N2, and at most maxCandidates) for the wide
// starts, whose dense affinities take n^2 entries and a few hundred dense
// products each: 40 x 40 points run in a few tenths of a second.
constexpr int64_t kLargestWide = 1600;

// Whether the call's candidates are few enough for the dense wide
// affinities (the wide starts, and a result searched again along its lines).
bool denseWide(const Call &call) {
  const int64_t n = static_cast<int64_t>(call.P().count) * call.Q().count;
  return n <= std::min<int64_t>(call.opts.maxCandidates, kLargestWide);
}
// The share of the most matches among passing results that the similarity
// pipeline's result must reach to be kept: where a similarity holds, its
// narrow width and placement are the precise ones, and a looser model's few
// extra matches are mostly chance pairings of outliers.
constexpr double kNarrowShare = 0.9;
// The share of a smooth warp's matches that a global model's result must
// reach to be kept: the local prediction is fitted afresh at each match, so
// it takes in more chance pairings of outliers than a global map, and it
// wins only by a clear margin.
constexpr double kWarpShare = 0.75;
// The share of the result chosen so far that an epipolar result must hold
// to replace it.
constexpr double kEpipolarKeptShare = 0.5;
// The power of the chosen correspondence's own count (its fewest false
// alarms) that a result's count must stay below to replace it as it stands
// without keeping its matches.
constexpr double kOwnCountPower = 2.0;
// The share of the chosen result's matches that a passing result with more
// matches and fewer false alarms must keep to replace it: a result that
// holds nearly all of the chosen one and explains more of the sets, with
// less left to chance, is the same correspondence seen further.
constexpr double kDominantShare = 0.9;
// The median absolute deviation of a normal variable over its standard
// deviation: the width of a reported affinity from its distortions.
constexpr double kMadOfNormal = 0.6745;

// The matches that replace `core` when a looser model's matching `wider`
// holds more: core's own, and those of wider on points that core leaves
// unmatched whose Q point lies where the affine map of their
// kLocalNeighbours nearest matches of core puts it, within kKeptSpanLocal
// times the median of core's own such residuals, or within the largest
// distance of core's matches from their lines under the fundamental
// matrix fitted to core alone; with `coreOnMap` (core is a map's result)
// within both.  Matches that a map of the plane holds fix no fundamental
// matrix well: a whole family fits them, whose lines a search turns
// through chance pairings of outliers, and the local maps alone let
// through the pairings that a matching solver made consistent with their
// neighbours; a core with depth of its own fixes its lines, and a true
// extra match lies near both.  The looser matching's own lines confirm
// less: outliers of both sets pair up along them by chance, and widen the
// distance its count settles on.  A core too small for local maps is
// replaced by wider as it stands.
Matching confirmedByCore(const PointRows &P, const PointRows &Q, const Matching &core, const Matching &wider,
                         bool coreOnMap) {
  const int32_t d = P.dims, N2 = Q.count, K = static_cast<int32_t>(core.size());
  if (K < kLeastLocalMatches) return wider;
  std::vector<double> X, Y;
  gather(P, Q, core, X, Y);
  std::vector<double> own;
  for (double e : localResiduals(X, Y, K, d))
    if (std::isfinite(e)) own.push_back(e);
  if (own.empty()) return wider;
  const double limit = kKeptSpanLocal * medianOf(own);
  // The core's own epipolar geometry: an extra match as close to its line
  // as the core's farthest match is to its own is confirmed too.
  const ModelMap F = fitEpipolar(X, Y, K);
  double lineLimit = -1.0;
  if (F.ok)
    for (double e : epipolarDistances(F, X, Y, K)) lineLimit = std::max(lineLimit, e);
  std::vector<char> usedP(P.count, 0), usedQ(N2, 0);
  for (int32_t c : core) usedP[c / N2] = usedQ[c % N2] = 1;
  Matching out = core;
  for (int32_t c : wider) {
    if (usedP[c / N2] || usedQ[c % N2]) continue;
    const std::vector<double> p(P.row(c / N2), P.row(c / N2) + d), q(Q.row(c % N2), Q.row(c % N2) + d);
    std::vector<double> z(d);
    bool local = localPrediction(X, Y, K, d, p.data(), -1, z.data());
    if (local) {
      double e = 0.0;
      for (int32_t k = 0; k < d; ++k) e += (z[k] - q[k]) * (z[k] - q[k]);
      local = std::sqrt(e) <= limit;
    }
    const bool line = F.ok && epipolarDistances(F, p, q, 1)[0] <= lineLimit;
    if (coreOnMap ? local && line : local || line) out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The affinity a result of a wider model is reported on: at the scale of
// its matched distances (unless given) and at a width that covers their
// distortion (unless sigma was given; at least the first width), so that
// the confidence of a match under a change of view measures its agreement
// with the others at the change's own spread.
std::unique_ptr<Affinity> reportAffinity(const Call &call, const Matching &x, double scale) {
  const int32_t N2 = call.Q().count;
  double sigma = call.sigma;
  std::vector<double> logRatio, dp, dq;
  for (size_t a = 0; a < x.size(); ++a)
    for (size_t b = a + 1; b < x.size(); ++b) {
      const double p = pointDistance(call.P(), x[a] / N2, call.P(), x[b] / N2);
      const double q = pointDistance(call.Q(), x[a] % N2, call.Q(), x[b] % N2);
      if (p > 0.0 && q > 0.0) {
        logRatio.push_back(std::log(q / p));
        dp.push_back(p);
        dq.push_back(q);
      }
    }
  if (!logRatio.empty()) {
    if (!call.opts.scaleGiven) scale = std::exp(medianOf(logRatio));
    if (!call.opts.sigmaGiven) {
      std::vector<double> distortion(dp.size());
      for (size_t k = 0; k < dp.size(); ++k) distortion[k] = std::fabs(dp[k] - dq[k] / scale);
      sigma = std::max(sigma, medianOf(distortion) / kMadOfNormal);
    }
  }
  return call.affinity(sigma, scale, call.radius);
}

// The acceptance over every result tried: each candidate matching rated
// under every position model, the pipeline's own result (already placed by
// its similarity) as it stands, each count carrying the choice among all of
// them.  Of those below kFalseMatchRate false alarms: the pipeline's result
// when it is within kNarrowShare of the most matches of a global model
// (unless that result holds as many and counts kFalseMatchRate times its
// false alarms or fewer: a similarity kept at its narrow width that took a
// wrong partner or two where an affine or projective map holds them all),
// otherwise the global result with the most matches (the fewest false
// alarms among equals); a smooth warp's result replaces it when the global
// one has fewer than kWarpShare of its matches.  In the plane an epipolar
// result may replace it (below), an epipolar count of many matches between
// larger sets passing lower (epipolarLevel).  None passing: on the last
// call (`last`: no further round follows), the matching whose pairs agree
// beyond chance, else no match; before it, only a result of a map or a
// warp is taken, so that a later round at a better scale still runs when
// none holds.
void chooseResult(const Call &call, Outcome &out, const Candidates &candidates, bool last) {
  const int32_t d = call.P().dims;
  const double models = static_cast<double>(positionModels(d).size());
  const double extra = std::log(models * (1.0 + static_cast<double>(candidates.x.size())));
  call.progress.stage("position models", std::to_string(candidates.x.size()) + " matchings");
  std::vector<RatedMatching> rated;
  for (size_t k = 0; k < candidates.x.size(); ++k) {
    std::vector<RatedMatching> r = rateMatching(call.P(), call.Q(), candidates.x[k], extra, candidates.route[k],
                                                call.interrupt);
    for (RatedMatching &one : r) rated.push_back(std::move(one));
  }
  int32_t narrow = -1;
  if (!out.x.empty()) {
    rated.push_back(rateAsPlaced(call.P(), call.Q(), out.x, PositionModel::similarity, extra, out.route));
    narrow = static_cast<int32_t>(rated.size()) - 1;
  }
  const double level = std::log(kFalseMatchRate);
  auto passes = [&](const RatedMatching &r) {
    if (r.model != PositionModel::epipolar) return r.logNfa < level;
    return r.logNfa < epipolarLevel(level, r.x.size(), call.P().count, call.Q().count);
  };
  // The best passing result of the global models and of none: the most
  // matches, the fewest false alarms among equals.
  // With descriptors a result counts its matches by their descriptors'
  // agreement (the unweighted node term), so that among matchings that
  // geometry cannot tell apart (a symmetric set) the descriptors pick.
  auto weightOf = [&](const Matching &x) {
    if (call.wideNode.empty()) return static_cast<double>(x.size());
    double w = 0.0;
    for (int32_t c : x) w += call.wideNode[c];
    return w;
  };
  auto weight = [&](int32_t k) { return weightOf(rated[k].x); };
  auto better = [&](int32_t a, int32_t b) {
    return b < 0 || weight(a) > weight(b) || (weight(a) == weight(b) && rated[a].logNfa < rated[b].logNfa);
  };
  int32_t global = -1, warp = -1;
  for (int32_t k = 0; k < static_cast<int32_t>(rated.size()); ++k) {
    if (!passes(rated[k])) continue;
    int32_t &best = rated[k].model == PositionModel::none ? warp : global;
    if (better(k, best)) best = k;
  }
  int32_t chosen = global;
  if (narrow >= 0 && passes(rated[narrow]) && weight(narrow) >= kNarrowShare * weight(global) &&
      !(weight(global) >= weight(narrow) && rated[global].logNfa < rated[narrow].logNfa + std::log(kFalseMatchRate)))
    chosen = narrow;
  if (warp >= 0 && (chosen < 0 || kWarpShare * weight(warp) > weight(chosen))) chosen = warp;
  // Two pictures of a solid scene: the candidate matchings rated under the
  // epipolar model, the best of them replacing the chosen result when that
  // holds fewer than kWarpShare of its matches (a line leaves a match freer
  // than a map does, so the looser model wins only by a clear margin),
  // counts more false alarms than it (so that outliers paired along the
  // lines of a map's matches, whose geometry leaves the lines free, do not
  // outweigh the map) and shares at least kEpipolarKeptShare of its matches
  // (a line also fits a wrong matching whose errors run along one
  // direction, as a mistaken scale gives, where a map that holds has found
  // the right one); or as it stands, when it holds as much and counts fewer
  // false alarms than the square of the fewest any map gives the chosen
  // correspondence (below).
  auto common = [](Matching a, Matching b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    Matching both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
  };
  auto shared = [&](const Matching &a, const Matching &b) { return static_cast<double>(common(a, b).size()); };
  // An epipolar result whose matches changed reports the matrix of the
  // matches it reports.
  auto refitLines = [&](RatedMatching &r) {
    std::vector<double> X, Y;
    gather(call.P(), call.Q(), r.x, X, Y);
    ModelMap F = fitEpipolar(X, Y, static_cast<int32_t>(r.x.size()));
    if (F.ok) r.map = std::move(F);
  };
  auto sameKind = [&](int32_t a, int32_t b) {
    return (rated[a].model == PositionModel::epipolar) == (rated[b].model == PositionModel::epipolar);
  };
  // The chosen correspondence's own count: the fewest false alarms of the
  // results of its kind that keep kDominantShare of its matches (a model
  // places a matching's points afresh, and one that fits better may move a
  // partner or two).
  auto ownCount = [&](int32_t c) {
    double own = std::numeric_limits<double>::infinity();
    for (int32_t k = 0; k < static_cast<int32_t>(rated.size()); ++k)
      if (sameKind(k, c) && shared(rated[k].x, rated[c].x) >= kDominantShare * rated[c].x.size())
        own = std::min(own, rated[k].logNfa);
    return own;
  };
  // x (a result r's matches) with the points it leaves free paired where
  // r's map (a similarity, affine or projective one) or their neighbours
  // put them and chance would hardly; and the weight a result holds so (as
  // the reported result is): a result that fits better may leave a point or
  // two free that the pairing takes back.
  auto freePointsPaired = [&](const RatedMatching &r, const Matching &x) {
    const bool onMap = r.model != PositionModel::none && r.model != PositionModel::epipolar;
    return pairFreePoints(call.P(), call.Q(), x, onMap ? r.map : ModelMap());
  };
  auto completedWeight = [&](const RatedMatching &r) { return weightOf(freePointsPaired(r, r.x)); };
  RatedMatching epipolar;
  epipolar.logNfa = std::numeric_limits<double>::infinity();
  std::vector<RatedMatching> lineFits;  // every candidate's epipolar rating
  // The choice among the candidates that an epipolar rating of one carries.
  const double candidateChoices = std::log(1.0 + static_cast<double>(candidates.x.size()));
  if (d == 2 && (chosen >= 0 || last)) {
    for (size_t k = 0; k < candidates.x.size(); ++k) {
      RatedMatching e = rateEpipolar(call.P(), call.Q(), candidates.x[k], candidateChoices, candidates.route[k]);
      if (std::isfinite(e.logNfa)) lineFits.push_back(e);
      if (e.logNfa < epipolar.logNfa) epipolar = std::move(e);
    }
    // A map that only approximates a change of view lets a few wrong
    // partners in near the points it predicts, and the chosen
    // correspondence's own count (under the maps and the warp) stays weak;
    // where the epipolar result holds as much and counts fewer false alarms
    // than the square of that (kOwnCountPower times its log), the solid
    // scene explains the pictures better, and the epipolar result replaces
    // the chosen one as it stands.  Counts of the two kinds are not weighed
    // one for one: a line count of a hundred matches comes a little below a
    // map's of the same hundred where the map holds, chance pairings along
    // the lines among them.
    if (chosen >= 0 && passes(epipolar) && epipolar.logNfa < kOwnCountPower * ownCount(chosen) &&
        completedWeight(epipolar) >= completedWeight(rated[chosen])) {
      rated.push_back(epipolar);
      chosen = static_cast<int32_t>(rated.size()) - 1;
    } else if (passes(epipolar) && (chosen < 0 || epipolar.logNfa < rated[chosen].logNfa) &&
               kWarpShare * weightOf(epipolar.x) > (chosen >= 0 ? weight(chosen) : 0.0) &&
               (chosen < 0 || shared(epipolar.x, rated[chosen].x) >= kEpipolarKeptShare * rated[chosen].x.size())) {
      RatedMatching confirmed = epipolar;
      if (chosen >= 0) {
        confirmed.x = confirmedByCore(call.P(), call.Q(), rated[chosen].x, epipolar.x,
                                      rated[chosen].model != PositionModel::none);
        refitLines(confirmed);
        // Its own count, so that the epipolar result it came from, when
        // that holds more and counts fewer false alarms, can still take
        // its place below.
        confirmed.logNfa = rateEpipolar(call.P(), call.Q(), confirmed.x, candidateChoices, confirmed.route).logNfa;
      }
      rated.push_back(std::move(confirmed));
      chosen = static_cast<int32_t>(rated.size()) - 1;
    }
  }
  // A passing result that keeps kDominantShare of the chosen result's
  // matches, holds more and is rated with fewer false alarms replaces it,
  // until none does.  The counts compared are of one kind: those of the
  // maps and the warp put each match where a model predicts it (a point of
  // the plane), the epipolar one only near a line, and a line count of
  // many matches can come below a map's of fewer even where the map holds
  // and the extra matches are chance pairings of outliers; so an epipolar
  // result replaces only an epipolar one here (a map's result gives way to
  // the confirmed result above and to a far larger one below).
  const int32_t lines = passes(epipolar) ? static_cast<int32_t>(rated.size()) : -1;
  if (lines >= 0) rated.push_back(std::move(epipolar));
  while (chosen >= 0) {
    int32_t next = -1;
    for (int32_t k = 0; k < static_cast<int32_t>(rated.size()); ++k)
      if (passes(rated[k]) && sameKind(k, chosen) && rated[k].logNfa < rated[chosen].logNfa &&
          weight(k) > weight(chosen) &&
          shared(rated[k].x, rated[chosen].x) >= kDominantShare * rated[chosen].x.size() && better(k, next))
        next = k;
    if (next < 0) break;
    chosen = next;
  }
  // A passing result of the chosen one's kind that holds as much and counts
  // fewer false alarms than the square of the chosen correspondence's own
  // count replaces it, though it keeps fewer of its matches: the chosen
  // result is then a weak fit that took a few wrong partners (a similarity
  // kept at its narrow width where an affine map holds them all, a
  // confirmed epipolar result whose core was wrong).
  if (chosen >= 0) {
    const double own = ownCount(chosen), held = completedWeight(rated[chosen]);
    int32_t stronger = -1;
    for (int32_t k = 0; k < static_cast<int32_t>(rated.size()); ++k)
      if (passes(rated[k]) && sameKind(k, chosen) && rated[k].logNfa < kOwnCountPower * own &&
          (stronger < 0 || rated[k].logNfa < rated[stronger].logNfa) && completedWeight(rated[k]) >= held)
        stronger = k;
    if (stronger >= 0) chosen = stronger;
  }
  // A map of the plane fits a solid scene only so far: the part of a
  // building on one wall, say, where the lines hold every wall.  Where the
  // epipolar result keeps kDominantShare of a map's or the warp's matches
  // and holds 1 / kDominantShare times as much, the matches both hold are
  // joined by the epipolar result's pairs of the points they leave free
  // where these lie nearer their lines (drawn by the matches both hold and
  // the other such pairs) than chance puts them (outliers of both sets
  // paired along lines do not), and the whole is an epipolar result when
  // it holds more than the chosen one.
  const Matching both = chosen >= 0 && lines >= 0 && rated[chosen].model != PositionModel::epipolar &&
                                kDominantShare * weight(lines) >= weight(chosen)
                            ? common(rated[lines].x, rated[chosen].x)
                            : Matching();
  if (!both.empty() && both.size() >= kDominantShare * rated[chosen].x.size()) {
    RatedMatching joined = rated[lines];
    joined.x = pairedAlongLines(call.P(), call.Q(), both, rated[lines].x);
    if (joined.x.size() > rated[chosen].x.size()) {
      refitLines(joined);
      joined.logNfa = rateEpipolar(call.P(), call.Q(), joined.x, candidateChoices, joined.route).logNfa;
      if (passes(joined)) {
        rated.push_back(std::move(joined));
        chosen = static_cast<int32_t>(rated.size()) - 1;
      }
    }
  }
  // The matchings found again among the partners that the lines of r
  // allow, each rated under the epipolar model (`searched`: the log of the
  // further choices that led to r).
  auto alongLines = [&](const RatedMatching &r, double searched) {
    std::vector<double> node = lineWeights(call.P(), call.Q(), r.map, r.x);
    for (size_t c = 0; c < call.wideNode.size(); ++c) node[c] *= call.wideNode[c];
    call.progress.stage("along lines", std::to_string(r.x.size()) + " matches");
    const std::vector<Matching> again = rematchAllowed(call.P(), call.Q(), r.x, node, call.interrupt);
    const double choices = std::log(1.0 + static_cast<double>(candidates.x.size() + again.size())) + searched;
    std::vector<RatedMatching> found;
    for (const Matching &x : again) found.push_back(rateEpipolar(call.P(), call.Q(), x, choices, "along lines"));
    return found;
  };
  // An epipolar result found again along its lines: the line of each point
  // of P leaves it few partners, and among those the pairs' agreement at a
  // wide width tells which, where the matching rated was found on every
  // candidate.  A result with more weight and fewer false alarms replaces
  // it.
  if (chosen >= 0 && rated[chosen].model == PositionModel::epipolar && denseWide(call)) {
    int32_t along = -1;
    for (RatedMatching &e : alongLines(rated[chosen], 0.0)) {
      const int32_t best = along >= 0 ? along : chosen;
      if (passes(e) && e.logNfa < rated[best].logNfa && weightOf(e.x) >= weight(best)) {
        rated.push_back(std::move(e));
        along = static_cast<int32_t>(rated.size()) - 1;
      }
    }
    if (along >= 0) {
      refitLines(rated[along]);
      chosen = along;
    }
  }
  // A search along the lines of the candidates that fit them best, passing
  // or not: a candidate that holds most of a change of view but a few wrong
  // partners still draws lines near the right ones, and the matching found
  // again along them draws better lines still, until it no longer improves.
  // Where nothing passes, or an epipolar result was chosen, the best matching
  // so found is taken when it passes searchedLineLevel (the search picks
  // each partner near a line, so its counts are lower by chance too) and,
  // against a chosen result, counts far fewer false alarms and holds at
  // least its weight.
  if (d == 2 && denseWide(call) && !lineFits.empty() &&
      ((chosen < 0 && last) || (chosen >= 0 && rated[chosen].model == PositionModel::epipolar))) {
    std::stable_sort(lineFits.begin(), lineFits.end(),
                     [](const RatedMatching &a, const RatedMatching &b) { return a.logNfa < b.logNfa; });
    const double searched = std::log(static_cast<double>(kLineHypotheses));
    RatedMatching found;
    found.logNfa = std::numeric_limits<double>::infinity();
    std::vector<Matching> tried;
    for (size_t h = 0; h < lineFits.size() && static_cast<int32_t>(tried.size()) < kLineHypotheses; ++h) {
      if (std::find(tried.begin(), tried.end(), lineFits[h].x) != tried.end()) continue;
      tried.push_back(lineFits[h].x);
      // Only a matching the search moved to counts here: the candidate as
      // it stands was weighed above.
      RatedMatching current = lineFits[h];
      bool moved = false;
      for (int32_t round = 0; round < kLineSearchRounds; ++round) {
        RatedMatching next;
        next.logNfa = std::numeric_limits<double>::infinity();
        for (RatedMatching &e : alongLines(current, searched))
          if (e.logNfa < next.logNfa) next = std::move(e);
        if (!(next.logNfa < current.logNfa)) break;
        current = std::move(next);
        moved = true;
      }
      if (moved && current.logNfa < found.logNfa) found = std::move(current);
    }
    // Against a chosen result, a slightly lower count does not decide:
    // partners exchanged with neighbours along their lines can sit a little
    // nearer them than the true ones do under noise, so the matching found
    // must count kFalseMatchRate times the chosen one's false alarms or
    // fewer.
    bool accepted = found.logNfa < searchedLineLevel(level, found.x.size(), call.P().count, call.Q().count);
    if (accepted && chosen >= 0)
      accepted = found.logNfa < rated[chosen].logNfa + level && weightOf(found.x) >= weight(chosen);
    if (accepted) {
      refitLines(found);
      rated.push_back(std::move(found));
      chosen = static_cast<int32_t>(rated.size()) - 1;
    }
  }
  if (chosen < 0 && last) {
    // No position model accepts any result: the one whose pairs of matches
    // agree beyond chance (the least pair rating), without its disagreeing
    // matches, is reported with no model; none below pairLevel: no match.
    int32_t agreeing = -1;
    double least = pairLevel(call.P().count, call.Q().count);
    const bool rateable = std::max(call.P().count, call.Q().count) <= kLargestPairRated;
    const SetDistances distances = rateable ? setDistances(call.P(), call.Q()) : SetDistances();
    for (int32_t k = 0; rateable && k < static_cast<int32_t>(rated.size()); ++k) {
      const double v = pairRating(call.P(), call.Q(), rated[k].x, distances);
      if (v < least) {
        least = v;
        agreeing = k;
      }
    }
    if (agreeing >= 0) {
      out.x = pruneByPairs(call.P(), call.Q(), rated[agreeing].x);
      out.route = rated[agreeing].route;
      out.model = PositionModel::none;
      out.map = ModelMap();
      out.G = reportAffinity(call, out.x, out.G->scale);
      return;
    }
  }
  if (chosen < 0) {
    out.x.clear();
    out.route = "none";
    out.model = PositionModel::none;
    out.map = ModelMap();
    return;
  }
  RatedMatching &r = rated[chosen];
  out.model = r.model;
  out.map = r.map;
  if (chosen != narrow) {
    out.x = std::move(r.x);
    out.route = r.route;
  }
  // A landmark off the surfaces the others lie on, which no model of the
  // plane places, is paired where its neighbours put it.
  out.x = freePointsPaired(r, out.x);
  // The pipeline's own result keeps the affinity it was found on.
  if (chosen != narrow) out.G = reportAffinity(call, out.x, out.G->scale);
}

Outcome runAuto(const Call &call, std::unique_ptr<Affinity> G0, const Matching &searchStart,
                std::vector<TriedStart> &tried) {
  Outcome out;
  Candidates candidates;
  out.rounds = 1;
  if (denseWide(call)) {
    const int64_t n = static_cast<int64_t>(call.P().count) * call.Q().count;
    call.progress.stage("wide starts", std::to_string(n) + " candidates");
    const WideMatchings wide =
        wideMatchings(call.P(), call.Q(), call.wideNode.empty() ? nullptr : &call.wideNode, call.interrupt);
    for (size_t k = 0; k < wide.found.size(); ++k) candidates.add(wide.found[k], wide.names[k]);
  }
  Round first = autoRound(call, *G0, searchStart, tried, candidates);
  out.x = std::move(first.x);
  out.G = first.G ? std::move(first.G) : std::move(G0);
  out.route = first.route;
  chooseResult(call, out, candidates, call.opts.scaleGiven);
  if (!out.x.empty() || call.opts.scaleGiven) return out;
  G0 = std::move(out.G);
  // The searched scale gave nothing beyond chance under any model: search
  // again on a finer grid rated by matchings that pass the acceptance test,
  // and run a second round at the scale found, every matching of both
  // rounds rated again.
  const double searchRadius = std::min(call.radius, kSearchRadiusWidths * call.sigma);
  call.progress.stage("rescue scale search", "");
  const RescueResult rescue =
      rescueScale(call.P(), call.Q(), call.sigma, searchRadius, call.opts.starts, call.opts.maxAdded, call.interrupt,
                  call.memory);
  out.rounds = 2;
  if (!rescue.found) {
    out.G = std::move(G0);
    out.route = "none";
    chooseResult(call, out, candidates, true);
    return out;
  }
  G0.reset();
  auto G1 = call.affinity(call.sigma, rescue.scale, searchRadius);
  call.progress.stage("second round", describe(*G1));
  out.rounds = 2;
  Round second = autoRound(call, *G1, Matching(), tried, candidates);
  out.x = std::move(second.x);
  out.G = second.G ? std::move(second.G) : std::move(G1);
  out.route = second.route;
  if (!second.found) out.x.clear();
  chooseResult(call, out, candidates, true);
  return out;
}

Outcome runRoute(const Call &call, std::unique_ptr<Affinity> G) {
  const PointMatchOptions &opts = call.opts;
  if (!opts.scaleGiven) {
    // The scale of the similarity fitted to the spectral start's matching.
    const Matching x = matchFromWeights(*G, spectralWeights(*G, kSpectralStartSteps, call.interrupt), call.interrupt);
    if (x.size() >= 3) {
      std::vector<int32_t> rowsP, rowsQ;
      pairsOf(*G, x, rowsP, rowsQ);
      const double scale = fitSimilarity(call.P(), call.Q(), rowsP, rowsQ).scale;
      G.reset();
      G = std::make_unique<Affinity>(
          buildAffinity(call.P(), call.Q(), call.sigma, scale, call.radius, call.interrupt, call.memory));
    }
  }
  call.progress.stage(methodName(opts.method), describe(*G));
  std::vector<double> w;
  switch (opts.method) {
    case MatchMethod::replicator: w = replicatorWeights(*G, opts.tolerance, call.interrupt); break;
    case MatchMethod::dense: {
      const auto sets = denseSets(*G, 1, opts.starts, opts.maxAdded, call.interrupt);
      w = sets.empty() ? std::vector<double>(static_cast<size_t>(G->n), 0.0) : setWeights(*G, sets[0]);
      break;
    }
    case MatchMethod::particles:
      if (!particleWeights(*G, opts.particles, opts.window, opts.temperature, opts.seed, w, call.interrupt, opts.memory,
                           call.memory ? call.memory->bytesFor(G->entries) : 0))
        throw std::bad_alloc();
      break;
    case MatchMethod::spectral: w = spectralWeights(*G, kSpectralRouteSteps, call.interrupt); break;
    case MatchMethod::automatic: break;
  }
  Outcome out;
  out.x = balancedAssignment(*G, w, call.interrupt);
  out.G = std::move(G);
  out.route = methodName(opts.method);
  return out;
}

// A map of the frame as a map of the input's units: p_f = p / u - cP and
// q = u q_f + mQ (u the frame's unit, cP P's mean in frame units, mQ Q's
// mean in the input's units), so T = [u I, mQ; 0 1] T_f [I / u, -cP; 0 1],
// scaled so that its corner is 1.  All NaN without a map.
std::vector<double> inputTransform(const PointFrame &frame, const ModelMap &map, int32_t d) {
  const int32_t w = d + 1;
  std::vector<double> T(static_cast<size_t>(w) * w, std::numeric_limits<double>::quiet_NaN());
  if (!map.ok) return T;
  const double u = frame.fromFrame(1.0);
  std::vector<double> M(T.size());
  for (int32_t a = 0; a < w; ++a) {
    double shift = map.T[a * w + d];
    for (int32_t b = 0; b < d; ++b) {
      M[a * w + b] = map.T[a * w + b] / u;
      shift -= map.T[a * w + b] * (frame.meanP[b] / frame.spread);
    }
    M[a * w + d] = shift;
  }
  for (int32_t a = 0; a < w; ++a)
    for (int32_t b = 0; b < w; ++b)
      T[a * w + b] = a < d ? u * M[a * w + b] + std::ldexp(frame.meanQ[a], frame.exponent) * M[d * w + b]
                           : M[d * w + b];
  const double corner = T[d * w + d];
  if (corner != 0.0 && std::isfinite(corner) && corner != 1.0)
    for (double &v : T) v /= corner;
  return T;
}

// A fundamental matrix of the frame as one of the input's units: with
// p_f = A [p; 1] (A = [I / u, -cP; 0 1]) and q_f = C [q; 1]
// (C = [I / u, -mQ / u; 0 1]), [q_f; 1]' F_f [p_f; 1] = [q; 1]' C' F_f A [p; 1],
// so F = C' F_f A, scaled to unit Frobenius norm.  All NaN without a map.
std::vector<double> inputFundamental(const PointFrame &frame, const ModelMap &map) {
  std::vector<double> F(9, std::numeric_limits<double>::quiet_NaN());
  if (!map.ok) return F;
  const double u = frame.fromFrame(1.0);
  const double A[9] = {1 / u, 0, -frame.meanP[0] / frame.spread, 0, 1 / u, -frame.meanP[1] / frame.spread, 0, 0, 1};
  const double mq0 = std::ldexp(frame.meanQ[0], frame.exponent), mq1 = std::ldexp(frame.meanQ[1], frame.exponent);
  const double C[9] = {1 / u, 0, -mq0 / u, 0, 1 / u, -mq1 / u, 0, 0, 1};
  fundamentalThrough(C, map.T.data(), A, F.data());
  return F;
}

bool finite(const double *v, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

PointMatchStatus checkOptions(const PointMatchOptions &o) {
  if (o.sigmaGiven && !(o.sigma > 0.0 && std::isfinite(o.sigma))) return PointMatchStatus::badOption;
  if (o.scaleGiven && !(o.scale > 0.0 && std::isfinite(o.scale))) return PointMatchStatus::badOption;
  if (o.maxCandidates < 0 || o.starts < 1 || o.maxAdded < 1 || o.particles < 1 || o.window < 1)
    return PointMatchStatus::badOption;
  if (o.temperature == 0.0 || std::isnan(o.temperature)) return PointMatchStatus::badOption;
  return PointMatchStatus::ok;
}

void run(const double *Praw, int32_t N1, const double *Qraw, int32_t N2, int32_t d, const PointMatchOptions &opts,
         PointMatchProgress &progress, InterruptPoll &interrupt, AffinityMemory *memory, PointMatchResult &result) {
  PointMatchInfo &info = result.info;
  info.method = methodName(opts.method);
  info.scaleSearched = !opts.scaleGiven;
  info.radius = std::numeric_limits<double>::infinity();
  if (N1 < 0 || N2 < 0 || d < 1 || !finite(Praw, static_cast<size_t>(N1) * d) ||
      !finite(Qraw, static_cast<size_t>(N2) * d)) {
    result.status = PointMatchStatus::badPoints;
    return;
  }
  if (d != 2 && d != 3) {
    result.status = PointMatchStatus::badDimension;
    return;
  }
  if ((result.status = checkOptions(opts)) != PointMatchStatus::ok) return;
  const bool described = opts.descriptorsP != nullptr || opts.descriptorsQ != nullptr;
  if (described && (opts.descriptorsP == nullptr || opts.descriptorsQ == nullptr || opts.descriptorDims < 1 ||
                    !finite(opts.descriptorsP, static_cast<size_t>(N1) * opts.descriptorDims) ||
                    !finite(opts.descriptorsQ, static_cast<size_t>(N2) * opts.descriptorDims))) {
    result.status = PointMatchStatus::badDescriptors;
    return;
  }
  const int64_t n = static_cast<int64_t>(N1) * N2;
  if (n > std::numeric_limits<int32_t>::max()) {
    result.status = PointMatchStatus::tooLarge;
    result.detail = std::to_string(n) + " candidates exceed 2^31 - 1";
    return;
  }
  if (opts.method == MatchMethod::particles && (n > opts.maxCandidates || n * n > kLargestDense)) {
    result.status = PointMatchStatus::tooLarge;
    result.detail = std::to_string(n) + " candidates exceed maxCandidates (" + std::to_string(opts.maxCandidates) +
                    ") for the dense affinity that particles need";
    return;
  }
  info.candidates = n;
  const PointRows P = pointRows(Praw, N1, d), Q = pointRows(Qraw, N2, d);
  info.scale = opts.scaleGiven ? opts.scale : 1.0;
  if (N1 < 2 || N2 < 2) {
    // Too small to hold a pair of matches.
    info.route = "none";
    info.transform.assign(static_cast<size_t>(d + 1) * (d + 1), std::numeric_limits<double>::quiet_NaN());
    info.sigma = opts.sigmaGiven ? opts.sigma : defaultSigma(P);
    if (!(info.sigma > 0.0)) {
      double largest = 1.0;
      for (double v : P.x) largest = std::max(largest, std::fabs(v));
      info.sigma = 1e-3 * largest;
    }
    return;
  }
  progress.stage("frame", std::to_string(N1) + " x " + std::to_string(N2) + " points");
  const PointFrame frame = makePointFrame(P, Q);
  if (!frame.ok) {
    result.status = PointMatchStatus::badScale;
    result.detail = "P's points all coincide: their spread is 0";
    return;
  }
  const double sigma = opts.sigmaGiven ? frame.toFrame(opts.sigma) : defaultSigma(frame.P);
  if (!(sigma >= kLeastFrameWidth && sigma <= kLargestFrameWidth)) {
    result.status = PointMatchStatus::badScale;
    result.detail = "sigma is out of range for the points' units";
    return;
  }
  const bool automatic = opts.method == MatchMethod::automatic;
  Call call{frame, opts, sigma, pairRadius(frame.P, automatic), progress, interrupt, memory, {}, {}};
  if (described && automatic) {
    call.wideNode = descriptorTerm(opts.descriptorsP, N1, opts.descriptorsQ, N2, opts.descriptorDims);
    call.node = call.wideNode;
    for (double &v : call.node) v *= kNodeWeight * kPairCharge * (std::min(N1, N2) - 1);
  }
  std::unique_ptr<Affinity> G;
  Matching searchStart;
  if (opts.scaleGiven) {
    progress.stage("affinity", "");
    G = call.affinity(sigma, opts.scale, call.radius);
  } else {
    progress.stage("scale search", "");
    ScaleSearchResult s =
        scaleSearch(frame.P, frame.Q, sigma, std::min(call.radius, kSearchRadiusWidths * sigma), interrupt, memory);
    G = std::make_unique<Affinity>(std::move(s.G));
    G->node = call.node;
    searchStart = std::move(s.start);
  }
  Outcome out = automatic ? runAuto(call, std::move(G), searchStart, info.tried) : runRoute(call, std::move(G));
  const Affinity &last = *out.G;
  info.route = out.route;
  info.rounds = out.rounds;
  info.sigma = frame.fromFrame(last.sigma);
  info.scale = last.scale;
  info.radius = std::isinf(call.radius) ? call.radius : frame.fromFrame(call.radius);
  info.pairs = last.pairs();
  for (int32_t c : out.x) {
    result.matchP.push_back(c / last.N2);
    result.matchQ.push_back(c % last.N2);
  }
  supportOf(last, out.x, result.confidence, result.objective);
  if (!automatic && out.x.size() > 2) {
    std::vector<double> X, Y;
    for (int32_t c : out.x) {
      X.insert(X.end(), frame.P.row(c / last.N2), frame.P.row(c / last.N2) + d);
      Y.insert(Y.end(), frame.Q.row(c % last.N2), frame.Q.row(c % last.N2) + d);
    }
    out.map = fitModel(X, Y, static_cast<int32_t>(out.x.size()), d, PositionModel::similarity);
    out.model = out.map.ok ? PositionModel::similarity : PositionModel::none;
  }
  info.model = out.map.ok ? modelName(out.model) : "none";
  info.transform = out.model == PositionModel::epipolar ? inputFundamental(frame, out.map)
                                                        : inputTransform(frame, out.map, d);
  if (opts.keepAffinity) {
    const std::vector<WeightedEdge> edges = affinityEdges(last);
    result.affinityA.reserve(edges.size());
    result.affinityB.reserve(edges.size());
    result.affinityW.reserve(edges.size());
    for (const WeightedEdge &e : edges) {
      result.affinityA.push_back(e.first);
      result.affinityB.push_back(e.second);
      result.affinityW.push_back(e.weight);
    }
  }
}

}  // namespace

PointMatchResult matchPointSets(const double *P, int32_t N1, const double *Q, int32_t N2, int32_t d,
                                const PointMatchOptions &options, PointMatchProgress &progress,
                                InterruptPoll &interrupt) {
  const Clock::time_point started = Clock::now();
  PointMatchResult result;
  std::unique_ptr<AffinityMemory> memory;
  if (options.memory && N1 >= 0 && N2 >= 0)
    memory = std::make_unique<AffinityMemory>(*options.memory, pointMatchFixedMemory(N1, N2, options),
                                              kAffinityBytesPerEntry);
  try {
    run(P, N1, Q, N2, d, options, progress, interrupt, memory.get(), result);
  } catch (const AffinityRefused &) {
    result = PointMatchResult();
    result.status = PointMatchStatus::outOfMemory;
    result.memoryNeeded = memory->admission.needed();
    result.memoryAvailable = memory->admission.available();
  } catch (const std::bad_alloc &) {
    result = PointMatchResult();
    result.status = PointMatchStatus::outOfMemory;
  } catch (const std::length_error &) {
    result = PointMatchResult();
    result.status = PointMatchStatus::outOfMemory;
  } catch (const Interrupted &) {
    result = PointMatchResult();
    result.status = PointMatchStatus::interrupted;
  }
  if (memory) result.workingSet = std::max(memory->bytesFor(memory->mostEntries), result.memoryNeeded);
  result.info.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return result;
}

std::vector<double> descriptorTerm(const double *f, int32_t N1, const double *g, int32_t N2, int32_t k) {
  std::vector<double> D2(static_cast<size_t>(N1) * N2, 0.0), nearest(static_cast<size_t>(N1));
  for (int32_t i = 0; i < N1; ++i) {
    double least = std::numeric_limits<double>::infinity();
    for (int32_t j = 0; j < N2; ++j) {
      double e = 0.0;
      for (int32_t c = 0; c < k; ++c) {
        const double t = f[i + static_cast<size_t>(N1) * c] - g[j + static_cast<size_t>(N2) * c];
        e += t * t;
      }
      D2[static_cast<size_t>(i) * N2 + j] = e;
      least = std::min(least, e);
    }
    nearest[i] = least;
  }
  const double h2 = std::max(2 * medianOf(nearest), std::numeric_limits<double>::min());
  for (double &v : D2) v = std::exp(-v / (2 * h2));
  return D2;
}

uint64_t pointMatchFixedMemory(int32_t N1, int32_t N2, const PointMatchOptions &options) {
  using memory_admission::bytesOf;
  const uint64_t p = N1 > 0 ? static_cast<uint64_t>(N1) : 0, q = N2 > 0 ? static_cast<uint64_t>(N2) : 0;
  const uint64_t n = p * q;
  WorkingSet ws;
  // P's distances, the list pairRadius sorts, the near flags of two affinities.
  ws.add(bytesOf(p, p), sizeof(double) + 2).add(bytesOf(p, p) / 2, sizeof(double));
  // Every Q point's distances to the others, with the other's number.
  ws.add(bytesOf(q, q), sizeof(double) + sizeof(int32_t) + 4);
  // Per candidate: two affinities' row heads and a dozen weight vectors.
  ws.add(n, 2 * sizeof(std::vector<double>) + 12 * sizeof(double) + 8 * sizeof(int32_t));
  if (options.method == MatchMethod::automatic) {
    // The position models' placement: the squared distances and the square
    // cost matrix of the assignment.
    const uint64_t side = std::max(p, q);
    ws.add(bytesOf(side, side), 2 * sizeof(double));
    // The wide starts' dense affinity and their per-candidate vectors.
    if (n <= static_cast<uint64_t>(std::min<int64_t>(options.maxCandidates, kLargestWide)))
      ws.add(bytesOf(n, n), sizeof(double)).add(n, 12 * sizeof(double));
  }
  if (options.method == MatchMethod::particles) {
    // The dense affinity, the group matrices, the windows and the particles'
    // records (at most a candidate and its scores per particle and step).
    const uint64_t w = std::min<uint64_t>(options.window > 0 ? static_cast<uint64_t>(options.window) : 0, n);
    ws.add(bytesOf(n, n), sizeof(double)).add(bytesOf(n, p + q), sizeof(int32_t)).add(bytesOf(n, w + 1), sizeof(int32_t));
    ws.add(bytesOf(n, options.particles > 0 ? static_cast<uint64_t>(options.particles) : 0), 24);
  }
  return ws.bytes();
}

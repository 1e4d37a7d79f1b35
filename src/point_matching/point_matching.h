// The point-set matching engine: one entry that matches two point sets
// related by a similarity (rotation or reflection, scale, shift) with noise
// and outliers, behind the Octave function match_point_sets and the Python
// function graphmatch.match_point_sets.
//
// Inputs are plain arrays: P is N1 x d and Q is N2 x d, column-major (entry
// (r, c) at r + N*c), as both hosts hold them.  Everything is 0-based.  The
// engine never prints and never calls a host: failures come back as a
// status, progress goes to an injected PointMatchProgress.
//
// Stages, each a unit of its own (see their headers):
//   point_frame      coordinates centred and scaled by their spread
//   affinity         the scored candidate pairs as sparse triplets
//   scale_width      the similarity fit, the residual scales, the scale search
//   starts           start weights from the spectral, dense-set, replicator
//                    and particle routes
//   improvement      weights to a matching, repeated assignment, weak matches
//   position_pass    pairing by position under the fitted similarity
//   position_models  the maps a result may follow (similarity, affine,
//                    projective, none), their fits and placements
//   false_alarms     the a-contrario count that accepts a result
//   acceptance       whether chance explains a matching
// point_matching.cpp runs them: a single route, or 'auto' in up to two
// rounds (the second at a scale found by a finer search when the first
// round's scale gave nothing beyond chance).
#ifndef POINT_MATCHING_POINT_MATCHING_H
#define POINT_MATCHING_POINT_MATCHING_H

#include "common/interrupt.h"
#include "common/memory_admission.h"

#include <cstdint>
#include <string>
#include <vector>

enum class MatchMethod { automatic, replicator, dense, particles, spectral };

// The method's name as both faces spell it ("auto", "replicator", ...).
const char *methodName(MatchMethod method);

struct PointMatchOptions {
  double sigma = 0.0;          // the affinity's width in P's units; used when sigmaGiven
  bool sigmaGiven = false;     // otherwise 0.1 x the spread of P
  double scale = 1.0;          // Q's size over P's; used when scaleGiven
  bool scaleGiven = false;     // otherwise searched
  MatchMethod method = MatchMethod::automatic;
  int64_t maxCandidates = 2500;  // most candidates for the routes that need a dense affinity
  uint32_t seed = 1;             // ParticleMatch's seed: every call replays
  int32_t starts = 60;           // ModeSweep start points
  int32_t maxAdded = 10;         // ModeSweep's most candidates added per expand step
  int32_t particles = 3000;      // ParticleMatch's particles
  int32_t window = 20;           // ParticleMatch's proposal window
  double temperature = 1.0;      // ParticleMatch's temperature (not 0, not NaN)
  double tolerance = 1e-9;       // FitnessDynamics' tolerance
  bool keepAffinity = false;     // return the last pass's affinity triplets
  // Feature descriptors of the points ('auto' only), both or neither:
  // N1 x descriptorDims and N2 x descriptorDims, column-major, owned by the
  // caller.  They add a node term to the affinities (see descriptorTerm).
  const double *descriptorsP = nullptr;
  const double *descriptorsQ = nullptr;
  int32_t descriptorDims = 0;
  // The memory the call may take: when set, every affinity is admitted row by
  // row (pointMatchFixedMemory plus kAffinityBytesPerEntry per entry) and so
  // is the particle run, and a refusal ends the call with outOfMemory.  The
  // caller admits pointMatchFixedMemory itself before the call.
  const MemoryBudget *memory = nullptr;
};

// The descriptors' node term: exp(-|f_i - g_j|^2 / (2 h^2)) for candidate
// (i, j) = i * N2 + j, h^2 twice the median over P's points of the squared
// distance to the nearest descriptor of Q (at least the smallest positive
// double); f and g column-major N1 x k and N2 x k.
std::vector<double> descriptorTerm(const double *f, int32_t N1, const double *g, int32_t N2, int32_t k);

// Bytes per entry (two per scored pair) of the call's largest affinity over
// the copies a call holds at once: its rows (16 bytes an entry), the routes'
// edge lists and graphs built from it, and a smaller affinity of the scale
// search or of a round beside it.
constexpr uint64_t kAffinityBytesPerEntry = 48;

// The working memory of a call beside its affinities' entries: P's
// distances (with the list pairRadius sorts), every Q point's sorted
// distances, the near-pair flags, per candidate the affinities' row heads and
// the routes' weight vectors, and for the particle route its dense affinity,
// groups, windows and particles.
uint64_t pointMatchFixedMemory(int32_t N1, int32_t N2, const PointMatchOptions &options);

// Failures of a call; pointMatchReason gives the one reason word of each,
// which the plug-in puts in "<Gateway>:<reason>" and the binding at the head
// of its exception's message.
enum class PointMatchStatus {
  ok,
  badPoints,     // P or Q is not an N x d array of finite values, or d differs
  badDimension,  // d other than 2 or 3
  badScale,      // coordinates (or sigma) that cannot be brought to unit spread
  badOption,     // an option outside its range
  badDescriptors,  // one set of descriptors without the other, or not finite
  tooLarge,      // counts beyond 32-bit sizes, or 'particles' above maxCandidates
  outOfMemory,
  interrupted,
};
const char *pointMatchReason(PointMatchStatus status);
const char *pointMatchMessage(PointMatchStatus status);

// One start of 'auto' and the objective its matching reached.
struct TriedStart {
  std::string route;
  double objective = 0.0;
};

// What the call did: the fields of match_point_sets' info.
struct PointMatchInfo {
  std::string method;        // as asked
  std::string route;         // the route whose result was kept, "none" without one
  double sigma = 0.0;        // width of the last pass, in P's units
  double scale = 1.0;        // Q's size over P's of the last pass
  bool scaleSearched = false;
  double radius = 0.0;       // the longest P distance scored (infinity: all)
  int64_t candidates = 0;    // N1 * N2
  int64_t pairs = 0;         // scored pairs of the last pass
  int32_t rounds = 0;        // rounds of 'auto' run (2: the finer scale search ran)
  std::vector<TriedStart> tried;
  // The position model of the result ("similarity", "affine", "projective"
  // or "none") and its (d + 1) x (d + 1) map in the input's units, row-major:
  // a point p of P lies near q = y(0..d-1) / y(d), y = transform [p; 1], in
  // Q's frame; all NaN for "none" (a smooth warp, or no result).
  std::string model = "none";
  std::vector<double> transform;
  double seconds = 0.0;
};

struct PointMatchResult {
  PointMatchStatus status = PointMatchStatus::ok;
  std::string detail;                // more words for a failure, may be empty
  std::vector<int32_t> matchP, matchQ;  // 0-based rows, ascending in matchP
  std::vector<double> confidence;    // per match, in [0, 1]
  double objective = 0.0;            // summed affinity of the pairs of matches
  PointMatchInfo info;
  // With keepAffinity: the upper triangle (a < b) of the last pass's
  // symmetric N1*N2 x N1*N2 affinity, candidate a = i * N2 + j pairing row i
  // of P with row j of Q.
  std::vector<int32_t> affinityA, affinityB;
  std::vector<double> affinityW;
  // With options.memory: the working set the call reached (the fixed part and
  // its largest affinity) and, when an affinity was refused, the bytes it
  // needed and those available then (both 0 for any other failure).
  uint64_t workingSet = 0, memoryNeeded = 0, memoryAvailable = 0;
};

// Told as each stage begins (stage: a short name such as "affinity",
// "scale search", "starts"; detail: what it works on).  The faces print it
// when asked to; the engine never does.
struct PointMatchProgress {
  virtual void stage(const char *stage, const std::string &detail) = 0;
  virtual ~PointMatchProgress() = default;
  static PointMatchProgress &silent();
};

// Matches P (N1 x d) with Q (N2 x d).  `interrupt` is checked in the long
// loops; when it throws Interrupted the call ends with status interrupted.
// Never throws.
PointMatchResult matchPointSets(const double *P, int32_t N1, const double *Q, int32_t N2, int32_t d,
                                const PointMatchOptions &options,
                                PointMatchProgress &progress = PointMatchProgress::silent(),
                                InterruptPoll &interrupt = InterruptPoll::never());

#endif

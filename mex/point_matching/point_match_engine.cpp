// [matches, confidence, objective, report, triplets] = point_match_engine(P, Q, settings, method)
// [...] = point_match_engine(P, Q, settings, method, descriptorsP, descriptorsQ)
//
// The gateway of the point-set matching engine (point_matching/point_matching.h),
// called by match_point_sets.m, which checks the options and fills in their
// defaults.  P (N1 x d) and Q (N2 x d) are real double matrices; settings a
// real double vector of kSettings values in the order of kSettingNames
// (sigma and scale NaN when not given, verbose nonzero to print one line
// per stage); method a name; descriptorsP (N1 x k) and descriptorsQ (N2 x k),
// both empty or both real double matrices of finite values.  matches is K x 2 (1-based rows of P and Q),
// confidence K x 1, objective a scalar; report a cell row {route, sigma,
// scale, radius, pairs, rounds, tried routes (cell column), their
// objectives (column), seconds, model, transform} that match_point_sets
// turns into its info;
// triplets, when asked for, the upper triangle of the last pass's affinity
// as rows [a b w] (1-based candidates, a < b).
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "point_matching/point_matching.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

const char *const kGateway = "point_match_engine";

// The settings vector, in order.
const char *const kSettingNames[] = {"sigma",     "scale",  "maxCandidates", "seed",        "starts",
                                     "maxAdded",  "particles", "window",     "temperature", "tolerance",
                                     "verbose"};
constexpr size_t kSettings = sizeof kSettingNames / sizeof kSettingNames[0];

// A whole number in [low, high], or a failure naming the setting.
template <class T>
void wholeSetting(const double *v, size_t k, T &value, double low, double high, hostkit::Failure &failure) {
  if (!(v[k] >= low && v[k] <= high && v[k] == std::floor(v[k])))
    return failure.noteReason("badOption", "%s must be a whole number from %.0f to %.0f", kSettingNames[k], low,
                             high);
  value = static_cast<T>(v[k]);
}

void readSettings(const mxArray *settings, const mxArray *method, PointMatchOptions &o, bool &verbose,
                  hostkit::Failure &failure) {
  if (!mxIsDouble(settings) || mxIsComplex(settings) || mxIsSparse(settings) ||
      mxGetNumberOfElements(settings) != kSettings)
    return failure.noteReason("badOption", "settings must be a real double vector of %zu values", kSettings);
  const double *v = mxGetPr(settings);
  o.sigmaGiven = !std::isnan(v[0]);
  o.sigma = v[0];
  o.scaleGiven = !std::isnan(v[1]);
  o.scale = v[1];
  if (!(v[2] >= 0)) return failure.noteReason("badOption", "maxCandidates must be at least 0");
  o.maxCandidates = v[2] >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(v[2]);
  wholeSetting(v, 3, o.seed, 0, 4294967295.0, failure);
  wholeSetting(v, 4, o.starts, 1, 2147483647.0, failure);
  wholeSetting(v, 5, o.maxAdded, 1, 2147483647.0, failure);
  wholeSetting(v, 6, o.particles, 1, 2147483647.0, failure);
  wholeSetting(v, 7, o.window, 1, 2147483647.0, failure);
  o.temperature = v[8];
  o.tolerance = v[9];
  verbose = v[10] != 0;
  char text[32] = {0};
  if (!mxIsChar(method) || mxGetString(method, text, sizeof text) != 0)
    return failure.noteReason("badOption", "method must be a name");
  const MatchMethod all[] = {MatchMethod::automatic, MatchMethod::replicator, MatchMethod::dense,
                             MatchMethod::particles, MatchMethod::spectral};
  for (MatchMethod m : all)
    if (std::strcmp(text, methodName(m)) == 0) {
      o.method = m;
      return;
    }
  failure.noteReason("badOption", "method must be auto, replicator, dense, particles or spectral");
}

// One line per stage, with the time since the call began.
struct PrintStages : PointMatchProgress {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  void stage(const char *stage, const std::string &detail) override {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    mexPrintf("match_point_sets: %7.3f s  %s%s%s\n", t, stage, detail.empty() ? "" : ": ", detail.c_str());
  }
};

mxArray *scalar(double v) { return mxCreateDoubleScalar(v); }

mxArray *report(const PointMatchInfo &info) {
  mxArray *r = mxCreateCellMatrix(1, 11);
  mxSetCell(r, 0, mxCreateString(info.route.c_str()));
  mxSetCell(r, 1, scalar(info.sigma));
  mxSetCell(r, 2, scalar(info.scale));
  mxSetCell(r, 3, scalar(info.radius));
  mxSetCell(r, 4, scalar(static_cast<double>(info.pairs)));
  mxSetCell(r, 5, scalar(info.rounds));
  const size_t T = info.tried.size();
  mxArray *routes = mxCreateCellMatrix(T, 1), *objectives = mxCreateDoubleMatrix(T, 1, mxREAL);
  for (size_t k = 0; k < T; ++k) {
    mxSetCell(routes, k, mxCreateString(info.tried[k].route.c_str()));
    mxGetPr(objectives)[k] = info.tried[k].objective;
  }
  mxSetCell(r, 6, routes);
  mxSetCell(r, 7, objectives);
  mxSetCell(r, 8, scalar(info.seconds));
  mxSetCell(r, 9, mxCreateString(info.model.c_str()));
  // The row-major (d + 1) x (d + 1) map as the host's column-major matrix.
  const size_t w = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(info.transform.size()))));
  mxArray *map = mxCreateDoubleMatrix(w, w, mxREAL);
  for (size_t a = 0; a < w; ++a)
    for (size_t b = 0; b < w; ++b) mxGetPr(map)[a + b * w] = info.transform[a * w + b];
  mxSetCell(r, 10, map);
  return r;
}

bool isPointMatrix(const mxArray *a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfDimensions(a) == 2;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  hostkit::runGateway(kGateway, "not enough memory for the matching", [&](hostkit::Failure &failure) {
    if (nrhs != 4 && nrhs != 6)
      return failure.noteReason("inputCount",
                                "point_match_engine takes four or six inputs: P, Q, settings, method[, "
                                "descriptorsP, descriptorsQ]");
    if (!isPointMatrix(prhs[0]) || !isPointMatrix(prhs[1]) || mxGetN(prhs[0]) != mxGetN(prhs[1]))
      return failure.noteReason("badPoints", "P and Q must be real double N x d matrices with the same d");
    if (!fitsInt32(mxGetM(prhs[0])) || !fitsInt32(mxGetM(prhs[1])) || !fitsInt32(mxGetN(prhs[0])))
      return failure.noteReason("tooLarge", "P and Q must have fewer than 2^31 rows");
    PointMatchOptions options;
    bool verbose = false;
    readSettings(prhs[2], prhs[3], options, verbose, failure);
    if (failure.isSet()) return;
    options.keepAffinity = nlhs >= 5;
    if (nrhs == 6 && (!mxIsEmpty(prhs[4]) || !mxIsEmpty(prhs[5]))) {
      // Both or neither, real double, N1 x k and N2 x k for one k >= 1; the
      // engine checks that their values are finite.
      const mxArray *f = prhs[4], *g = prhs[5];
      if (!isPointMatrix(f) || !isPointMatrix(g) || mxGetM(f) != mxGetM(prhs[0]) || mxGetM(g) != mxGetM(prhs[1]) ||
          mxGetN(f) != mxGetN(g) || mxGetN(f) < 1 || !fitsInt32(mxGetN(f)))
        return failure.noteReason("badDescriptors",
                                  "descriptorsP and descriptorsQ must come together, real double N1 x k and N2 x k "
                                  "for the same k");
      options.descriptorsP = mxGetPr(f);
      options.descriptorsQ = mxGetPr(g);
      options.descriptorDims = static_cast<int32_t>(mxGetN(f));
    }
    PrintStages printer;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const int32_t N1 = static_cast<int32_t>(mxGetM(prhs[0])), N2 = static_cast<int32_t>(mxGetM(prhs[1]));
    const int32_t d = static_cast<int32_t>(mxGetN(prhs[0]));
    // The distance tables, the per-candidate vectors and the particle route's
    // dense affinity are admitted here; the affinities' entries, which only
    // the run tells, as they are stored.
    const MemoryBudget budget = hostkit::hostMemoryBudget();
    options.memory = &budget;
    if (!hostkit::admitWorkingSet(pointMatchFixedMemory(N1, N2, options), "the matching of these points", failure))
      return;
    PointMatchResult r = matchPointSets(mxGetPr(prhs[0]), N1, mxGetPr(prhs[1]), N2, d, options,
                                        verbose ? static_cast<PointMatchProgress &>(printer)
                                                : PointMatchProgress::silent(),
                                        interrupt);
    hostkit::noteWorkingSet(r.workingSet);
    if (r.status == PointMatchStatus::outOfMemory && r.memoryNeeded > 0)
      return hostkit::noteShortage("the affinity", r.memoryNeeded, r.memoryAvailable, failure);
    if (r.status != PointMatchStatus::ok)
      return failure.noteReason(pointMatchReason(r.status), "%s",
                                r.detail.empty() ? pointMatchMessage(r.status) : r.detail.c_str());
    const size_t K = r.matchP.size();
    plhs[0] = mxCreateDoubleMatrix(K, 2, mxREAL);
    double *m = mxGetPr(plhs[0]);
    for (size_t k = 0; k < K; ++k) {
      m[k] = r.matchP[k] + 1.0;
      m[k + K] = r.matchQ[k] + 1.0;
    }
    if (nlhs >= 2) {
      plhs[1] = mxCreateDoubleMatrix(K, 1, mxREAL);
      for (size_t k = 0; k < K; ++k) mxGetPr(plhs[1])[k] = r.confidence[k];
    }
    if (nlhs >= 3) plhs[2] = scalar(r.objective);
    if (nlhs >= 4) plhs[3] = report(r.info);
    if (nlhs >= 5) {
      const size_t E = r.affinityW.size();
      plhs[4] = mxCreateDoubleMatrix(E, 3, mxREAL);
      double *t = mxGetPr(plhs[4]);
      for (size_t e = 0; e < E; ++e) {
        t[e] = r.affinityA[e] + 1.0;
        t[e + E] = r.affinityB[e] + 1.0;
        t[e + 2 * E] = r.affinityW[e];
      }
    }
  });
}

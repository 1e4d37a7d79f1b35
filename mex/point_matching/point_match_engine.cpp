// [matches, confidence, objective, info, triplets] = point_match_engine(P, Q, options)
//
// The gateway of the point-set matching engine (point_matching/point_matching.h),
// called by match_point_sets.m, which checks and completes the options.
// P (N1 x d) and Q (N2 x d) are real double matrices; options a scalar
// struct whose fields (all optional) are sigma and scale ([] or a positive
// scalar), method (a name), maxCandidates, seed, starts, maxAdded,
// particles, window, temperature, tolerance (scalars) and verbose (true
// prints one line per stage).  matches is K x 2 (1-based rows of P and Q),
// confidence K x 1, info a struct; triplets, when asked for, the upper
// triangle of the last pass's affinity as rows [a b w] (1-based candidates).
#include "mex.h"

#include "common/gateway_util.h"
#include "common/host_services.h"
#include "point_matching/point_matching.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

const char *const kGateway = "point_match_engine";

// A real double scalar field; false when absent or empty (the default stays).
bool scalarField(const mxArray *opts, const char *name, double &value, gw::Failure &failure) {
  const mxArray *f = mxGetField(opts, 0, name);
  if (!f || mxIsEmpty(f)) return false;
  if (!(mxIsDouble(f) || mxIsLogical(f)) || mxIsComplex(f) || mxGetNumberOfElements(f) != 1) {
    failure.setReason("badOption", "option %s must be a real scalar", name);
    return false;
  }
  value = mxGetScalar(f);
  return true;
}

template <class T>
void countField(const mxArray *opts, const char *name, T &value, double low, double high, gw::Failure &failure) {
  double v = 0;
  if (!scalarField(opts, name, v, failure)) return;
  if (!(v >= low && v <= high && v == std::floor(v)))
    return failure.setReason("badOption", "option %s must be a whole number from %.0f to %.0f", name, low, high);
  value = static_cast<T>(v);
}

bool readMethod(const mxArray *opts, MatchMethod &method, gw::Failure &failure) {
  const mxArray *f = mxGetField(opts, 0, "method");
  if (!f) return true;
  char text[32] = {0};
  if (!mxIsChar(f) || mxGetString(f, text, sizeof text) != 0) {
    failure.setReason("badOption", "option method must be a name");
    return false;
  }
  const MatchMethod all[] = {MatchMethod::automatic, MatchMethod::replicator, MatchMethod::dense,
                             MatchMethod::particles, MatchMethod::spectral};
  for (MatchMethod m : all)
    if (std::strcmp(text, methodName(m)) == 0) {
      method = m;
      return true;
    }
  failure.setReason("badOption", "option method must be auto, replicator, dense, particles or spectral");
  return false;
}

void readOptions(const mxArray *opts, PointMatchOptions &o, bool &verbose, gw::Failure &failure) {
  o.sigmaGiven = scalarField(opts, "sigma", o.sigma, failure);
  o.scaleGiven = scalarField(opts, "scale", o.scale, failure);
  readMethod(opts, o.method, failure);
  double v = 0;
  if (scalarField(opts, "maxCandidates", v, failure))
    o.maxCandidates = v >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(std::floor(std::fmax(v, -1.0)));
  countField(opts, "seed", o.seed, 0, 4294967295.0, failure);
  countField(opts, "starts", o.starts, 1, 2147483647.0, failure);
  countField(opts, "maxAdded", o.maxAdded, 1, 2147483647.0, failure);
  countField(opts, "particles", o.particles, 1, 2147483647.0, failure);
  countField(opts, "window", o.window, 1, 2147483647.0, failure);
  scalarField(opts, "temperature", o.temperature, failure);
  scalarField(opts, "tolerance", o.tolerance, failure);
  double flag = 0;
  verbose = scalarField(opts, "verbose", flag, failure) && flag != 0;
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

mxArray *infoStruct(const PointMatchInfo &info) {
  const char *names[] = {"method", "route", "sigma", "scale", "scaleSearched", "radius", "candidates",
                         "pairs", "rounds", "tried", "seconds"};
  mxArray *s = mxCreateStructMatrix(1, 1, 11, names);
  mxSetField(s, 0, "method", mxCreateString(info.method.c_str()));
  mxSetField(s, 0, "route", mxCreateString(info.route.c_str()));
  mxSetField(s, 0, "sigma", scalar(info.sigma));
  mxSetField(s, 0, "scale", scalar(info.scale));
  mxSetField(s, 0, "scaleSearched", mxCreateLogicalScalar(info.scaleSearched));
  mxSetField(s, 0, "radius", scalar(info.radius));
  mxSetField(s, 0, "candidates", scalar(static_cast<double>(info.candidates)));
  mxSetField(s, 0, "pairs", scalar(static_cast<double>(info.pairs)));
  mxSetField(s, 0, "rounds", scalar(info.rounds));
  const char *triedNames[] = {"route", "objective"};
  mxArray *tried = mxCreateStructMatrix(1, info.tried.size(), 2, triedNames);
  for (size_t k = 0; k < info.tried.size(); ++k) {
    mxSetField(tried, static_cast<mwIndex>(k), "route", mxCreateString(info.tried[k].route.c_str()));
    mxSetField(tried, static_cast<mwIndex>(k), "objective", scalar(info.tried[k].objective));
  }
  mxSetField(s, 0, "tried", tried);
  mxSetField(s, 0, "seconds", scalar(info.seconds));
  return s;
}

bool isPointMatrix(const mxArray *a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfDimensions(a) == 2;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 3) gw::fail("point_match_engine:inputCount", "point_match_engine takes three inputs: P, Q, options");
  if (!isPointMatrix(prhs[0]) || !isPointMatrix(prhs[1]) || mxGetN(prhs[0]) != mxGetN(prhs[1]))
    gw::fail("point_match_engine:badPoints", "P and Q must be real double N x d matrices with the same d");
  if (!mxIsStruct(prhs[2]) || mxGetNumberOfElements(prhs[2]) != 1)
    gw::fail("point_match_engine:badOption", "options must be a scalar struct");
  if (!gw::fitsInt32(mxGetM(prhs[0])) || !gw::fitsInt32(mxGetM(prhs[1])) || !gw::fitsInt32(mxGetN(prhs[0])))
    gw::fail("point_match_engine:tooLarge", "P and Q must have fewer than 2^31 rows");
  gw::Failure failure(kGateway);
  {
    PointMatchOptions options;
    bool verbose = false;
    readOptions(prhs[2], options, verbose, failure);
    options.keepAffinity = nlhs >= 5;
    if (!failure.isSet()) {
      PrintStages printer;
      InterruptPoll interrupt = gw::hostInterrupt();
      const int32_t N1 = static_cast<int32_t>(mxGetM(prhs[0])), N2 = static_cast<int32_t>(mxGetM(prhs[1]));
      const int32_t d = static_cast<int32_t>(mxGetN(prhs[0]));
      PointMatchResult r = matchPointSets(mxGetPr(prhs[0]), N1, mxGetPr(prhs[1]), N2, d, options,
                                          verbose ? static_cast<PointMatchProgress &>(printer)
                                                  : PointMatchProgress::silent(),
                                          interrupt);
      if (r.status != PointMatchStatus::ok) {
        failure.setReason(pointMatchReason(r.status), "%s", r.detail.empty() ? pointMatchMessage(r.status)
                                                                               : r.detail.c_str());
      } else {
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
        if (nlhs >= 4) plhs[3] = infoStruct(r.info);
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
      }
    }
  }
  if (failure.isSet()) failure.raise();
}

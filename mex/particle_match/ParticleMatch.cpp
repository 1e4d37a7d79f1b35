// [bestMatch, solSizes, solMembers] = ParticleMatch(M, groupMat1, groupMat2, rankM, nParticle, temperature)
// [bestMatch, solSizes, solMembers] = ParticleMatch(..., seed)
//
// Sequential Monte Carlo matching.  M is the n x n affinity of the candidate
// matches; groupMat1/groupMat2 (int32, n rows, 0/1) say which candidates
// exclude each other; rankM (int32, nWindow x n, 0-based) is the window of
// candidates each proposal looks at; nParticle (int32) and temperature
// (double).  Returns the best finished solution as an n x 1 indicator, the
// sizes of all finished solutions (10000 x 1) and their members, 0-based
// (500000 x 1).  The generator is the C library's, seeded from the clock; a
// seventh input, a non-negative integer below 2^32, seeds the same algorithm
// (SeededRandom) instead, so the call replays on every platform.
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "particle_match/particle_match.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

using R = ParticleMatchReason;

// Constructing it reseeds the C library's process-wide generator from the time in whole seconds,
// so two runs that start within the same second draw the same sequence. Build it once per run,
// before the first draw.
struct ClockRandom : RandomSource {
  ClockRandom() { std::srand(static_cast<unsigned>(static_cast<uint32_t>(std::time(nullptr)))); }
  int32_t next() override { return static_cast<int32_t>(std::rand()); }
  // RAND_MAX differs between C libraries (the standard promises only at least 32767), so a
  // consumer has to scale draws by this value and not by a constant.
  double randMax() const override { return static_cast<double>(RAND_MAX); }
};

// Turns the kernel's notices into console text, which keeps the kernel free of mex calls. `value`
// is used by iterationLimit alone; the other cases ignore it.
struct PrintNotices : MatchNotices {
  void notice(MatchNotice what, int32_t value) override {
    switch (what) {
      case MatchNotice::groupRefError: mexPrintf("error in groupRef\n"); break;
      case MatchNotice::setupFinished:
#if defined(_WIN32) && !defined(_WIN64)
        mexPrintf("somethig wrong! aaaaaa \n");  // the wording of the Windows 32-bit build
#else
        mexPrintf("somethig wrong!\n");
#endif
        break;
      case MatchNotice::iterationLimit: mexPrintf("something wrong. %d-th iteration \n", value); break;
      case MatchNotice::numericalProblem1: mexPrintf("numerical problem1 in Kestrel-new\n"); break;
      case MatchNotice::numericalProblem2: mexPrintf("numerical problem2 in Kestrel-new\n"); break;
      case MatchNotice::desampleEmpty: mexPrintf("something wrong. in the desample function\n"); break;
    }
  }
};

// mxGetN multiplies all dimensions after the first, so an n x 2 x 3 array would pass a plain size
// check as n x 6; asking for two dimensions rules that out.
bool isMatrix(const mxArray *a) { return mxGetNumberOfDimensions(a) == 2; }

// Reads the seed: a real dense numeric scalar (double, single or an integer
// class) holding an integer in 0..2^32-1.
void getSeed(const mxArray *a, uint32_t &seed, hostkit::Failure &failure) {
  // Exactly one dense element is required because the typed reads below dereference the data
  // pointer once. Logical and char inputs are not numeric to the host and are refused here too.
  if (!a || !mxIsNumeric(a) || mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) != 1)
    return failure.note(R::badSeed, "seed must be a real numeric scalar");
  const void *p = mxGetData(a);
  // The class-specific reads only set these flags and `value`; the messages are chosen once, after
  // the switch, so each class reports the same fault in the same words.
  bool negative = false, whole = true, tooLarge = false;
  uint64_t value = 0;
  switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS: {
      // Widening a single to double is exact, so one set of checks serves both classes.
      const double v = mxGetClassID(a) == mxDOUBLE_CLASS ? *static_cast<const double *>(p)
                                                           : static_cast<double>(*static_cast<const float *>(p));
      // The cast to an integer comes last because converting a NaN or an out-of-range double is
      // undefined. Order decides the message: -1.5 is reported as not whole, -2 as negative.
      // Infinity equals its own floor, so it passes the first test and ends as too large, or as
      // negative for -Inf.
      if (std::isnan(v) || v != std::floor(v)) whole = false;
      else if (v < 0) negative = true;
      else if (v > 4294967295.0) tooLarge = true;
      else value = static_cast<uint64_t>(v);
      break;
    }
    // A negative value leaves `value` at 0 instead of wrapping: -1 cast to uint64_t would be
    // 2^64-1.
    case mxINT8_CLASS: { const int8_t v = *static_cast<const int8_t *>(p); negative = v < 0; value = negative ? 0 : static_cast<uint64_t>(v); break; }
    case mxINT16_CLASS: { const int16_t v = *static_cast<const int16_t *>(p); negative = v < 0; value = negative ? 0 : static_cast<uint64_t>(v); break; }
    case mxINT32_CLASS: { const int32_t v = *static_cast<const int32_t *>(p); negative = v < 0; value = negative ? 0 : static_cast<uint64_t>(v); break; }
    case mxINT64_CLASS: { const int64_t v = *static_cast<const int64_t *>(p); negative = v < 0; value = negative ? 0 : static_cast<uint64_t>(v); break; }
    case mxUINT8_CLASS: value = *static_cast<const uint8_t *>(p); break;
    case mxUINT16_CLASS: value = *static_cast<const uint16_t *>(p); break;
    case mxUINT32_CLASS: value = *static_cast<const uint32_t *>(p); break;
    case mxUINT64_CLASS: value = *static_cast<const uint64_t *>(p); break;
    default: return failure.note(R::badSeed, "seed must be a real numeric scalar");
  }
  if (!whole) return failure.note(R::badSeed, "seed must be a whole number");
  if (negative) return failure.note(R::badSeed, "seed must not be negative");
  // tooLarge covers the floating classes; the comparison catches int64 and uint64 values of 2^32
  // or more. After it the narrowing to 32 bits loses nothing.
  if (tooLarge || value > 4294967295u) return failure.note(R::badSeed, "seed must be below 2^32");
  seed = static_cast<uint32_t>(value);
}

// Checks the six inputs and fills `problem`; a bad input is noted in `failure`.
void getInputs(const mxArray *prhs[], MatchProblem &problem, hostkit::Failure &failure) {
  // Checks run in argument order and stop at the first bad input. `problem` is filled only after
  // the last check, so the caller must look at `failure` before using it.
  const mxArray *M = prhs[0], *g1 = prhs[1], *g2 = prhs[2], *rank = prhs[3], *np = prhs[4], *temp = prhs[5];
  if (!hostkit::isRealDouble(M) || !isMatrix(M) || mxGetM(M) != mxGetN(M))
    return failure.note(R::badAffinity, "M must be a real double n x n matrix");
  // From here on n is at least 1, which the range 0..n-1 below and the division by n in
  // mexFunction's error path rely on.
  if (mxGetM(M) == 0) return failure.note(R::noCandidates, "M has no rows: there is no candidate match");
  int32_t nn = 0;
  // The row count is tested before it is narrowed to int32_t, and the product bounds the 32-bit
  // loop index: n = 46340 passes, 46341 does not.
  if (!fitsInt32(mxGetM(M)) || !productFitsInt32(mxGetM(M), mxGetN(M), nn))
    return failure.note(R::tooLarge, "M is too large: n*n must be below 2^31");
  const int32_t n = static_cast<int32_t>(mxGetM(M));
  const double *m = mxGetPr(M);
  for (int32_t k = 0; k < nn; ++k)
    if (!std::isfinite(m[k])) return failure.note(R::badAffinity, "M must hold finite values only");
  const mxArray *groups[2] = {g1, g2};
  for (int k = 0; k < 2; ++k) {
    const mxArray *g = groups[k];
    int32_t cells = 0;
    if (!hostkit::isRealDense(g, mxINT32_CLASS) || !isMatrix(g) || mxGetM(g) != static_cast<size_t>(n))
      return failure.note(R::badGroups, "groupMat%d must be an int32 matrix with n = %d rows", k + 1, n);
    if (!productFitsInt32(mxGetM(g), mxGetN(g), cells))
      return failure.note(R::tooLarge, "groupMat%d is too large", k + 1);
  }
  // A window with no rows is accepted whatever its column count.
  if (!hostkit::isRealDense(rank, mxINT32_CLASS) || !isMatrix(rank) ||
      (mxGetM(rank) != 0 && mxGetN(rank) != static_cast<size_t>(n)))
    return failure.note(R::badWindow, "rankM must be an int32 matrix with n = %d columns", n);
  int32_t windowCells = 0;
  if (!productFitsInt32(mxGetM(rank), mxGetN(rank), windowCells))
    return failure.note(R::tooLarge, "rankM is too large");
  const int32_t *r = hostkit::getInt32s(rank);
  // Entries must be valid 0-based candidates: with n = 5, a 5 is refused. The message gives the
  // position 1-based in column-major order, as the host indexes it, but the value as stored.
  for (int32_t k = 0; k < windowCells; ++k)
    if (r[k] < 0 || r[k] >= n)
      return failure.note(R::badWindow, "rankM(%d) = %d is outside the candidates 0..%d",
                         k + 1, static_cast<int>(r[k]), n - 1);
  // Only the first element is read; further ones are ignored, as for temperature.
  if (!hostkit::isRealDense(np, mxINT32_CLASS) || mxGetNumberOfElements(np) == 0)
    return failure.note(R::badParticleCount, "nParticle must be a non-empty int32 array");
  const int32_t nParticle = *hostkit::getInt32s(np);
  if (nParticle < 1)
    return failure.note(R::badParticleCount, "nParticle must be at least 1, not %d", static_cast<int>(nParticle));
  if (!hostkit::isRealDouble(temp) || mxGetNumberOfElements(temp) == 0)
    return failure.note(R::badTemperature, "temperature must be a non-empty real double array");
  const double temperature = mxGetPr(temp)[0];
  if (temperature == 0.0 || std::isnan(temperature))
    return failure.note(R::badTemperature, "temperature must be a number other than 0");

  // These pointers refer to the host's input arrays, so `problem` must not outlive the call.
  problem.M = m;
  problem.n = n;
  problem.groupMat1 = hostkit::getInt32s(g1);
  problem.nGroup1 = static_cast<int32_t>(mxGetN(g1));
  problem.groupMat2 = hostkit::getInt32s(g2);
  problem.nGroup2 = static_cast<int32_t>(mxGetN(g2));
  problem.rankM = mxGetM(rank) == 0 ? nullptr : r;
  problem.nWindow = static_cast<int32_t>(mxGetM(rank));
  problem.nParticle = nParticle;
  problem.temperature = temperature;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  hostkit::runGateway("ParticleMatch", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    if (nrhs != 6 && nrhs != 7) return failure.note(R::inputCount);
    MatchProblem problem;
    getInputs(prhs, problem, failure);
    uint32_t seed = 0;
    // The seed is read only when the six inputs passed, so an earlier failure is the one reported.
    if (!failure.isSet() && nrhs == 7) getSeed(prhs[6], seed, failure);
    if (failure.isSet()) return;

    // The outputs are zero-filled; the run writes into the ones the host
    // asked for, and they go to the host only when the run succeeds.
    hostkit::HeldOutputs<3> out;
    out[0] = mxCreateDoubleMatrix(problem.n, 1, mxREAL);
    // An output the caller did not request stays null and costs no memory; the first is made even
    // with nlhs = 0, since the host may still show it as ans.
    if (nlhs >= 2) out[1] = mxCreateDoubleMatrix(kSolSizesCapacity, 1, mxREAL);
    if (nlhs >= 3) out[2] = mxCreateDoubleMatrix(kSolMembersCapacity, 1, mxREAL);
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const MemoryBudget budget = hostkit::hostMemoryBudget();
    // The kernel gets a pointer to this local, which lives until the run is over.
    problem.memory = &budget;
    // The outputs already exist when the run starts, so their bytes are counted with it: with n =
    // 100 and all three, 510100 doubles or 4080800 bytes.
    for (size_t k = 0; k < 3; ++k)
      if (out[k]) problem.heldBytes += mxGetNumberOfElements(out[k]) * sizeof(double);
    SolutionLists sol;
    sol.sizes = out[1] ? mxGetPr(out[1]) : nullptr;
    sol.members = out[2] ? mxGetPr(out[2]) : nullptr;
    MatchResult result;
    PrintNotices notices;
    // Both branches run the same algorithm and differ only in the source of draws. ClockRandom is
    // built only without a seed, so a seeded call leaves the C generator's state alone.
    if (nrhs == 7) {
      SeededRandom rng(seed);
      result = particleMatch(problem, rng, notices, mxGetPr(out[0]), sol, interrupt);
    } else {
      ClockRandom rng;
      result = particleMatch(problem, rng, notices, mxGetPr(out[0]), sol, interrupt);
    }
    // Reported before the status is examined, so the test host also sees the figure of a run that
    // was refused memory.
    hostkit::noteWorkingSet(result.workingSet);
    if (result.status == MatchStatus::outOfMemory)
      return hostkit::noteShortage("a run of this many particles", result.memoryNeeded, result.memoryAvailable,
                                   failure);
    if (result.status == MatchStatus::missingGroup) {
      // One number carries both the group matrix and the candidate: with n = 5, 7 means candidate
      // 2 of groupMat2, while 2 means candidate 2 of groupMat1.
      const int32_t at = result.missingGroupAt;
      return failure.note(reasonFor(result.status), "candidate %d (0-based) belongs to no group of groupMat%d",
                          at % problem.n, at < problem.n ? 1 : 2);
    }
    // Full lists are a warning, not a failure: the outputs are still handed over below.
    if (sol.full)
      hostkit::warn("ParticleMatch", reasonOf(R::solutionsTruncated),
                    "more solutions finished than solSizes (10000) or solMembers (500000) can list; "
                    "the first ones that fit are listed, bestMatch covers all");
    out.putInto(plhs[0], 0);
    if (nlhs >= 2) out.putInto(plhs[1], 1);
    if (nlhs >= 3) out.putInto(plhs[2], 2);
  });
}

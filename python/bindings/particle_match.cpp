// graphmatch._particle_match: particle_match over the sequential Monte Carlo
// kernel, with a seeded random source per call.
#include "binding_util.h"


#include "particle_match/particle_match.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// Runs a seeded particle search for compatible candidate matches and returns the best one together
// with the finished solutions. The inputs are checked and copied into tables, and a problem record
// points into those tables without owning them, so they must stay alive until the kernel call
// returns. The kernel fills flat buffers of fixed capacity, which are cut to their used length and
// then split into one array per solution. Failures found during the run come back as flags or a
// status and become Python exceptions afterwards.
const char *const kDoc = R"doc(particle_match(affinity, groups1, groups2, window, n_particles, temperature, *, seed=None, verbose=False)

Sequential Monte Carlo matching: a population of particles grows sets of
mutually compatible candidate matches with a high total pairwise affinity,
one candidate per iteration, resampling the distinct partial solutions by
exp((score - mean) / temperature) and dropping each solution's weakest
member every second iteration.  A solution that cannot grow is finished and
recorded.  The same run as the ParticleMatch plug-in with the same seed.

Parameters
----------
affinity : array_like, shape (n, n)
    Finite real affinities between the n >= 1 candidate matches.
groups1, groups2 : array_like, shape (n, g1) and (n, g2)
    0/1 membership of the candidates in the groups of two lists (for point
    matching: the candidates of one point of the first set, and of one point
    of the second).  Candidates sharing a group exclude each other; every
    candidate must belong to a group of each list.
window : array_like of integers, shape (w, n)
    Column a lists the 0-based candidates that a proposal after candidate a
    looks at (for example the w candidates of highest affinity to a).  No
    rows (or any empty array, such as []) makes every proposal uniform over
    the allowed candidates.
n_particles : int
    The number of particles, from 1 to 2**31-1.
temperature : float
    The temperature of the weights and proposals: a number other than 0.
seed : int, optional
    Seeds the random source (0 to 2**32-1), so a run replays exactly, in any
    thread; the ParticleMatch plug-in given the same seed as its seventh
    input gives the same results.  Without it every call draws a fresh seed.
verbose : bool
    Print the run's diagnostic lines (such as "numerical problem2 in
    Kestrel-new").

Returns
-------
best_match : ndarray of float64, shape (n,)
    1.0 at each member of the best finished solution, 0.0 elsewhere (all
    zero when no finished solution scored above -1).
solutions : list of ndarray of intp
    Every finished solution, in the order they finished, each its 0-based
    candidates ascending.  At most 10000 solutions with 500000 members in
    all are listed (a RuntimeWarning "solutionsTruncated" says when more
    finished; best_match covers them all).

Raises
------
TypeError
    badAffinity, badGroups, badWindow, badParticleCount, badTemperature,
    badSeed: an input of a dtype that is not real numeric.
ValueError
    badAffinity (not square, or a value that is not finite), noCandidates
    (n = 0), badGroups (not n rows, or an entry other than 0 and 1), noGroup
    (a candidate in no group of a list), badWindow (not n columns, or an
    entry that is not a candidate), badParticleCount, badTemperature (0 or
    NaN), badSeed, tooLarge.
MemoryError
    outOfMemory: the particles or their records need more memory than there
    is.

Example
-------
>>> import numpy as np, graphmatch
>>> affinity = np.array([[0, 0, 0, 5], [0, 0, 1, 0], [0, 1, 0, 0], [5, 0, 0, 0]], float)
>>> rows = np.array([[1, 0], [1, 0], [0, 1], [0, 1]])   # candidates (p, q): (0,0) (0,1) (1,0) (1,1)
>>> cols = np.array([[1, 0], [0, 1], [1, 0], [0, 1]])
>>> window = np.array([[3, 2, 1, 0]])
>>> best, solutions = graphmatch.particle_match(affinity, rows, cols, window, 50, 10.0, seed=1)
>>> np.flatnonzero(best).tolist()
[0, 3]
>>> sorted({tuple(s) for s in solutions})
[(0, 3), (1, 2)]
)doc";

// Receives the kernel's diagnostics and writes them to sys.stdout when verbose is set. The flag is
// tested first, so a quiet run formats nothing and never waits for the GIL here.
struct Notices : MatchNotices {
  bool verbose = false;
  void notice(MatchNotice what, int32_t value) override {
    if (!verbose) return;
    char text[96];
    switch (what) {
      case MatchNotice::groupRefError: std::snprintf(text, sizeof text, "error in groupRef\n"); break;
      case MatchNotice::setupFinished: std::snprintf(text, sizeof text, "somethig wrong!\n"); break;
      // This is the one message that uses value; the other cases ignore it.
      case MatchNotice::iterationLimit: std::snprintf(text, sizeof text, "something wrong. %d-th iteration \n", value); break;
      case MatchNotice::numericalProblem1: std::snprintf(text, sizeof text, "numerical problem1 in Kestrel-new\n"); break;
      case MatchNotice::numericalProblem2: std::snprintf(text, sizeof text, "numerical problem2 in Kestrel-new\n"); break;
      case MatchNotice::desampleEmpty:
        std::snprintf(text, sizeof text, "something wrong. in the desample function\n");
        break;
    }
    // The kernel reports from code that may not hold the GIL, so it is taken before Python is
    // touched. It is declared outside the try block so that it is still held while the caught
    // Python exception is destroyed.
    py::gil_scoped_acquire gil;
    try {
      py::module_::import("sys").attr("stdout").attr("write")(text);
    } catch (py::error_already_set &) {
      // A failed write, for instance to a closed stream, silences the remaining notices instead of
      // throwing through the kernel and losing the run.
      verbose = false;
    }
  }
};

// A 0/1 group matrix of n rows as the kernel's int32 copy (column-major).
std::vector<int32_t> getGroups(py::handle obj, const char *name, int32_t n, int32_t &columns) {
  const python_binding::Matrix g = python_binding::getMatrix(obj, name, "badGroups");
  if (g.rows != n)
    python_binding::valueError("badGroups", std::string(name) + " must have n = " + std::to_string(n) + " rows, not " +
                                     std::to_string(g.rows));
  // Both factors are widened before multiplying, since the product of two int32 sizes can exceed
  // int32.
  const size_t count = static_cast<size_t>(g.rows) * static_cast<size_t>(g.cols);
  std::vector<int32_t> out(count);
  for (size_t k = 0; k < count; ++k) {
    const double v = g.data[k];
    // NaN differs from both numbers and is refused here too; -0.0 compares equal to 0 and is
    // stored as 0.
    if (v != 0.0 && v != 1.0)
      python_binding::valueError("badGroups", std::string(name) + " must hold only 0 and 1");
    out[k] = v == 1.0;
  }
  // The column count goes out through the reference for the problem record. A candidate whose row
  // is all zero is not refused here: the kernel reports it as missingGroup, which matchParticles
  // turns into an error.
  columns = g.cols;
  return out;
}

// The window table: w x n whole numbers in 0..n-1; w = 0 rows (or any
// empty array of at most 2 dimensions, such as []) is no window.
std::vector<int32_t> getWindow(py::handle obj, int32_t n, int32_t &rows) {
  py::array a = python_binding::asArray(obj);
  if (!python_binding::isRealNumeric(a))
    python_binding::typeError("badWindow", "window must be a real numeric array, not dtype " + std::string(py::str(a.dtype())));
  // Set before the early return, so that no window means both an empty table and a row count of 0.
  rows = 0;
  // Shapes such as (0,) and (0, n) mean no window. A shape such as (3, 0) is empty too but has
  // rows, so it goes on and fails the column check, as n is at least 1.
  if (a.size() == 0 && a.ndim() <= 2 && (a.ndim() < 2 || a.shape(0) == 0)) return {};
  if (a.ndim() != 2) python_binding::valueError("badWindow", "window must be 2-D, not of shape " + python_binding::shapeText(a));
  const python_binding::Matrix w = python_binding::getMatrix(a, "window", "badWindow");
  if (w.cols != n)
    python_binding::valueError("badWindow", "window must have n = " + std::to_string(n) + " columns, not " + std::to_string(w.cols));
  const size_t count = static_cast<size_t>(w.rows) * static_cast<size_t>(w.cols);
  std::vector<int32_t> out(count);
  for (size_t k = 0; k < count; ++k) {
    const double v = w.data[k];
    // Written as a negated conjunction so that NaN, which fails each comparison, is refused. The
    // range is tested before the cast below, which would be undefined for a double outside int32.
    if (!(v >= 0 && v < n && v == std::floor(v)))
      python_binding::valueError("badWindow", "window entry " + std::to_string(k) + " is not a candidate in 0.." +
                                       std::to_string(n - 1));
    out[k] = static_cast<int32_t>(v);
  }
  rows = w.rows;
  return out;
}

// A whole number in lo..hi, or a ValueError (TypeError for a non-numeric
// dtype) with `reason`.
double getWhole(py::handle obj, const char *name, const char *reason, double lo, double hi, const char *range) {
  const double v = python_binding::getScalar(obj, name, reason);
  // NaN is not equal to its own floor and fails; an infinity equals its floor but falls outside
  // lo..hi. The result stays a double because the seed's upper limit does not fit in int32; both
  // limits in use are exact in a double.
  if (!(v == std::floor(v) && v >= lo && v <= hi)) python_binding::valueError(reason, std::string(name) + " must be " + range);
  return v;
}

// The affinity is read first because it fixes n, against which the group and window tables are
// checked. Everything that touches Python objects happens before or after the kernel call, apart
// from the notices, which take the GIL themselves.
py::tuple matchParticles(py::handle affinityIn, py::handle groups1In, py::handle groups2In, py::handle windowIn,
                        py::handle particlesIn, py::handle temperatureIn, py::object seedIn, py::handle verboseIn) {
  const bool verbose = python_binding::getFlag(verboseIn, "verbose", "badFlag");
  const python_binding::Matrix M = python_binding::getMatrix(affinityIn, "affinity", "badAffinity");
  if (M.rows != M.cols)
    python_binding::valueError("badAffinity", "affinity must be square, not of shape (" + std::to_string(M.rows) + ", " +
                                       std::to_string(M.cols) + ")");
  // Later steps need n to be at least 1: the window check, the message that prints n - 1, and the
  // remainder by n that decodes a missing group.
  if (M.rows == 0) python_binding::valueError("noCandidates", "affinity has no rows: there is no candidate match");
  const int32_t n = M.rows;
  MatchProblem problem;
  std::vector<int32_t> groups1 = getGroups(groups1In, "groups1", n, problem.nGroup1);
  std::vector<int32_t> groups2 = getGroups(groups2In, "groups2", n, problem.nGroup2);
  std::vector<int32_t> window = getWindow(windowIn, n, problem.nWindow);
  problem.nParticle = static_cast<int32_t>(
      getWhole(particlesIn, "n_particles", "badParticleCount", 1, 2147483647.0, "a whole number from 1 to 2**31-1"));
  problem.temperature = python_binding::getScalar(temperatureIn, "temperature", "badTemperature");
  // -0.0 equals 0.0 and is refused with it; negative temperatures pass this test.
  if (problem.temperature == 0.0 || std::isnan(problem.temperature))
    python_binding::valueError("badTemperature", "temperature must be a number other than 0");
  uint32_t seed;
  if (seedIn.is_none()) {
    // A drawn seed is not returned, so a run that must be repeated has to be given one.
    seed = std::random_device()();
  } else {
    seed = static_cast<uint32_t>(getWhole(seedIn, "seed", "badSeed", 0, 4294967295.0, "a whole number from 0 to 2**32-1"));
  }
  // From here the problem holds raw pointers into M, the group vectors and the window. None of
  // them may be resized or destroyed before the kernel call ends.
  problem.M = M.data;
  problem.n = n;
  problem.groupMat1 = groups1.data();
  problem.groupMat2 = groups2.data();
  // A null table goes together with nWindow = 0, which getWindow has already stored.
  problem.rankM = window.empty() ? nullptr : window.data();

  Notices notices;
  notices.verbose = verbose;
  // The run asks the budget for its working set before the particle arrays
  // exist and before every iteration; the solution lists and best_match are
  // held for it already.
  const MemoryBudget budget;
  problem.memory = &budget;
  // Counts the buffers that live beside the particles. best_match is counted twice, once as the
  // kernel's vector and once as the array returned. With the documented limits of 10000 solutions
  // and 500000 members the lists take 510000 * 8 = 4080000 bytes, and each candidate adds 16 more.
  problem.heldBytes = WorkingSet()
                          .add(static_cast<uint64_t>(kSolSizesCapacity) + kSolMembersCapacity, sizeof(double))
                          .add(static_cast<uint64_t>(n), 2 * sizeof(double))
                          .bytes();
  std::vector<double> sizes, members, best;
  bool finite = true, truncated = false;
  const MatchResult result = python_binding::runKernel("not enough memory for the particle records", [&](InterruptPoll &poll) {
    const size_t nn = static_cast<size_t>(n) * static_cast<size_t>(n);
    // The scan stops at the first value that is not finite. It reads n * n elements, so it is done
    // inside the kernel call, and the outcome travels in a captured flag because the exception is
    // raised outside.
    for (size_t k = 0; k < nn && finite; ++k) finite = std::isfinite(M.data[k]);
    if (!finite) return MatchResult();
    // The lists are allocated at full capacity because the kernel gets bare pointers and cannot
    // grow them.
    sizes.assign(kSolSizesCapacity, 0.0);
    members.assign(kSolMembersCapacity, 0.0);
    best.assign(static_cast<size_t>(n), 0.0);
    SolutionLists sol;
    sol.sizes = sizes.data();
    sol.members = members.data();
    // The generator is local to the call, so concurrent runs do not disturb each other's sequence
    // and a given seed replays.
    SeededRandom rng(seed);
    MatchResult r = particleMatch(problem, rng, notices, best.data(), sol, poll);
    // Cuts off the unused tail. The loop that builds the Python list takes its number of solutions
    // from sizes.size(), so leaving this out would append an empty array for each unused slot.
    sizes.resize(static_cast<size_t>(sol.nSol));
    members.resize(static_cast<size_t>(sol.nSolEntry));
    truncated = sol.full;
    return r;
  });
  // Tested before the result is looked at, since in this case it is a default value and no run
  // took place.
  if (!finite) python_binding::valueError("badAffinity", "affinity must hold finite values only");
  python_binding::noteKernelAdmission(result.workingSet);  // it includes heldBytes
  if (result.status == MatchStatus::outOfMemory)
    python_binding::shortageError("a run of this many particles", result.memoryNeeded, result.memoryAvailable);
  if (result.status == MatchStatus::missingGroup) {
    // One index covers both lists: 0..n-1 refers to groups1 and n..2n-1 to groups2. With n = 4,
    // the value 6 is candidate 2 of groups2.
    const int32_t at = result.missingGroupAt;
    python_binding::raiseStatus(result.status, "candidate " + std::to_string(at % n) + " belongs to no group of groups" +
                                   (at < n ? "1" : "2"));
  }
  py::array_t<double> bestMatch = python_binding::zeros<double>({n});
  std::memcpy(bestMatch.mutable_data(), best.data(), best.size() * sizeof(double));
  py::list solutions;
  size_t at = 0;
  // members holds the solutions end to end and sizes their lengths, so a running offset separates
  // them: sizes 2, 2 with members 0, 3, 1, 2 give [0, 3] and [1, 2]. Both are stored as doubles
  // and converted back to integers here.
  for (double size : sizes) {
    const size_t l = static_cast<size_t>(size);
    py::array_t<py::ssize_t> s(static_cast<py::ssize_t>(l));
    py::ssize_t *p = s.mutable_data();
    for (size_t j = 0; j < l; ++j) p[j] = static_cast<py::ssize_t>(members[at + j]);
    at += l;
    solutions.append(s);
  }
  // PyErr_WarnEx answers a negative number when the caller's warning filter turns the warning into
  // an exception. That exception is then already set and must be passed on, which gives up the
  // results.
  if (truncated &&
      PyErr_WarnEx(PyExc_RuntimeWarning,
                   "solutionsTruncated: more solutions finished than can be listed (10000 solutions, 500000 "
                   "members); the first ones that fit are listed, best_match covers all",
                   2) < 0)  // at the caller of graphmatch.particle_match
    throw py::error_already_set();
  return py::make_tuple(bestMatch, solutions);
}

}  // namespace

// seed and verbose follow kw_only, so they cannot be passed by position. The None default of seed
// is what selects the freshly drawn seed in matchParticles.
PYBIND11_MODULE(_particle_match, m) {
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("particle_match", &matchParticles, py::arg("affinity"), py::arg("groups1"), py::arg("groups2"),
        py::arg("window"), py::arg("n_particles"), py::arg("temperature"), py::kw_only(), py::arg("seed") = py::none(),
        py::arg("verbose") = false, kDoc);
}

// graphmatch._point_matching: the point-set matching engine
// (point_matching/point_matching.h) for graphmatch.match_point_sets, which
// documents it and wraps the result.  The binding checks and converts, runs
// the engine without the GIL and turns a failure status into the exception
// whose message starts with the plug-in's reason word.
#include "binding_util.h"
#include "graph_input.h"

#include "point_matching/point_matching.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

namespace py = pybind11;

// A positive finite number or None (not given).
bool optionalWidth(py::handle value, const char *name, double &out) {
  // None leaves out untouched, so the caller's default stays in place and the false result records
  // that no width was given.
  if (value.is_none()) return false;
  out = python_binding::getScalar(value, name, "badOption");
  // The test is written as a negation so that NaN, which fails out > 0, is refused along with
  // zero, negative and infinite values.
  if (!(out > 0 && std::isfinite(out))) python_binding::valueError("badOption", std::string(name) + " must be None or a positive finite number");
  return true;
}

// Reads an option as a double first and converts it only after the range check, so the final cast
// can't overflow T. Callers must therefore pass bounds that T can hold. A whole-valued float is
// accepted: 3.0 gives 3, while 2.5 differs from its floor and is refused.
template <class T>
T wholeOption(py::handle value, const char *name, double low, double high) {
  const double v = python_binding::getScalar(value, name, "badOption");
  // NaN makes both comparisons false, so the negated test refuses it too.
  if (!(v >= low && v <= high && v == std::floor(v)))
    python_binding::valueError("badOption", std::string(name) + " must be a whole number from " + std::to_string(int64_t(low)) +
                                     " to " + std::to_string(int64_t(high)));
  return static_cast<T>(v);
}

// Compares the name with methodName of each listed method, so the accepted spellings come from the
// engine's own table. A new method has to be added to this list and to the message below, or its
// name is refused here.
MatchMethod methodOf(const std::string &name) {
  for (MatchMethod m : {MatchMethod::automatic, MatchMethod::replicator, MatchMethod::dense, MatchMethod::particles,
                        MatchMethod::spectral})
    if (name == methodName(m)) return m;
  python_binding::valueError("badOption", "method must be 'auto', 'replicator', 'dense', 'particles' or 'spectral', not '" +
                                   name + "'");
}

// One line per stage on sys.stdout, with the time since the call began.
struct PrintStages : PointMatchProgress {
  // callEngine turns printing on or off through printer.on.
  python_binding::ProgressPrinter printer;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // The engine calls this while callEngine has given up the GIL, so the body works on plain C++
  // data and must not touch Python objects directly.
  void stage(const char *stage, const std::string &detail) override {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char text[320];
    // snprintf cuts the line at 319 characters, so a long detail can't run past the buffer. The
    // colon appears only when there is a detail to follow it.
    std::snprintf(text, sizeof text, "match_point_sets: %7.3f s  %s%s%s\n", t, stage, detail.empty() ? "" : ": ",
                  detail.c_str());
    printer.line(text);
  }
};

// Works in a fixed order: convert and check every input, admit the memory that can be computed
// beforehand, run the engine without the GIL, raise on a failure status, and only then build the
// Python results.
py::tuple callEngine(py::handle Pin, py::handle Qin, py::handle sigma, py::handle scale, const std::string &method,
                         py::handle maxCandidates, py::handle seed, py::handle starts, py::handle maxAdded,
                         py::handle particles, py::handle window, py::handle temperature, py::handle tolerance,
                         bool progress, bool affinity, py::handle descriptorsP, py::handle descriptorsQ) {
  // The engine gets bare pointers into P and Q, so both must stay in scope until it has returned.
  const python_binding::Matrix P = python_binding::getMatrix(Pin, "P", "badPoints"), Q = python_binding::getMatrix(Qin, "Q", "badPoints");
  if (P.cols != Q.cols)
    python_binding::valueError("badPoints", "P and Q must have the same number of columns, not " + std::to_string(P.cols) +
                                     " and " + std::to_string(Q.cols));
  PointMatchOptions o;
  o.sigmaGiven = optionalWidth(sigma, "sigma", o.sigma);
  o.scaleGiven = optionalWidth(scale, "scale", o.scale);
  o.method = methodOf(method);
  // Unlike the options read by wholeOption, this one may have a fraction, which is dropped: 2.7
  // becomes 2.
  const double most = python_binding::getScalar(maxCandidates, "max_candidates", "badOption");
  if (!(most >= 0)) python_binding::valueError("badOption", "max_candidates must be at least 0");
  // A double of 2^63 or more can't be cast to int64_t with a defined result. Values from 9.2e18
  // up, infinity included, therefore become INT64_MAX before any cast.
  o.maxCandidates = most >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(most);
  o.seed = wholeOption<uint32_t>(seed, "seed", 0, 4294967295.0);
  o.starts = wholeOption<int32_t>(starts, "starts", 1, 2147483647.0);
  o.maxAdded = wholeOption<int32_t>(maxAdded, "max_added", 1, 2147483647.0);
  o.particles = wholeOption<int32_t>(particles, "particles", 1, 2147483647.0);
  o.window = wholeOption<int32_t>(window, "window", 1, 2147483647.0);
  o.temperature = python_binding::getScalar(temperature, "temperature", "badOption");
  o.tolerance = python_binding::getScalar(tolerance, "tolerance", "badOption");
  o.keepAffinity = affinity;
  // Descriptors: both or neither, N1 x k and N2 x k for one k >= 1; the
  // engine checks that their values are finite.
  python_binding::Matrix F, G;
  // F and G are declared outside this block because o keeps pointers into their data until the
  // engine returns. With both arguments None, the descriptor fields of o keep their defaults.
  if (!descriptorsP.is_none() || !descriptorsQ.is_none()) {
    const char *shapes = "descriptors_p and descriptors_q must come together, N1 x k and N2 x k for the same k";
    if (descriptorsP.is_none() || descriptorsQ.is_none()) python_binding::valueError("badDescriptors", shapes);
    F = python_binding::getMatrix(descriptorsP, "descriptors_p", "badDescriptors");
    G = python_binding::getMatrix(descriptorsQ, "descriptors_q", "badDescriptors");
    // The row counts tie each descriptor matrix to its own point set. For 5 and 7 points, shapes 5
    // x 3 and 7 x 3 pass, while 5 x 3 with 7 x 2 is refused.
    if (F.rows != P.rows || G.rows != Q.rows || F.cols != G.cols || F.cols < 1)
      python_binding::valueError("badDescriptors", shapes);
    o.descriptorsP = F.data;
    o.descriptorsQ = G.data;
    o.descriptorDims = F.cols;
  }
  // The distance tables, the per-candidate vectors and the particle route's
  // dense affinity are admitted here; the affinities' entries, which only
  // the run tells, as they are stored.
  const MemoryBudget budget;
  o.memory = &budget;
  // This reads o, so it has to come after every option has been set.
  const uint64_t fixed = pointMatchFixedMemory(P.rows, Q.rows, o);
  python_binding::admitMemory(WorkingSet().add(fixed), "the matching of these points");
  // The clock starts when this object is built, so the printed times leave out the conversion and
  // admission above.
  PrintStages printer;
  printer.printer.on = progress;
  python_binding::CallInterrupt interrupt;
  PointMatchResult r;
  {
    // The inner scope ends right after the engine's return, which takes the GIL back before any
    // exception is raised or Python object made below.
    py::gil_scoped_release release;
    r = ::matchPointSets(P.data, P.rows, Q.data, Q.rows, P.cols, o,
                         progress ? static_cast<PointMatchProgress &>(printer) : PointMatchProgress::silent(),
                         interrupt.poll());
  }
  // Both figures are unsigned, so the comparison guards the subtraction from wrapping around: 100
  // against a fixed 120 notes 0. This stands before the switch so that failed runs are noted as
  // well.
  python_binding::noteKernelAdmission(r.workingSet > fixed ? r.workingSet - fixed : 0);
  switch (r.status) {
    case PointMatchStatus::ok: break;
    case PointMatchStatus::interrupted: interrupt.raise();
    case PointMatchStatus::outOfMemory:
      // A nonzero memoryNeeded means the shortage comes with figures, which go into the error;
      // otherwise only the general message is available.
      if (r.memoryNeeded > 0) python_binding::shortageError("the affinity", r.memoryNeeded, r.memoryAvailable);
      python_binding::memoryError(pointMatchMessage(r.status));
    default:
      // The engine's specific detail is preferred, with the status's general message as the
      // fallback.
      python_binding::valueError(pointMatchReason(r.status), r.detail.empty() ? pointMatchMessage(r.status) : r.detail);
  }
  const py::ssize_t K = static_cast<py::ssize_t>(r.matchP.size());
  py::array_t<int64_t> matches({K, py::ssize_t(2)});
  int64_t *m = matches.mutable_data();
  for (py::ssize_t k = 0; k < K; ++k) {
    // The array is K x 2 in row order, so match k fills elements 2k and 2k + 1; the third match
    // goes to 4 and 5.
    m[2 * k] = r.matchP[k];
    m[2 * k + 1] = r.matchQ[k];
  }
  py::array_t<double> confidence(K);
  // The copy takes its length from r.confidence while the array has K elements, so the engine must
  // return one confidence per match.
  std::copy(r.confidence.begin(), r.confidence.end(), confidence.mutable_data());
  const PointMatchInfo &i = r.info;
  py::list tried;
  for (const TriedStart &t : i.tried) tried.append(py::make_tuple(t.route, t.objective));
  py::dict info;
  info["method"] = i.method;
  info["route"] = i.route;
  info["sigma"] = i.sigma;
  info["scale"] = i.scale;
  info["scale_searched"] = i.scaleSearched;
  info["radius"] = i.radius;
  info["candidates"] = i.candidates;
  info["pairs"] = i.pairs;
  info["rounds"] = i.rounds;
  info["tried"] = tried;
  info["model"] = i.model;
  // The transform arrives as a flat square matrix, and its side is recovered from the element
  // count: 9 entries give 3 x 3. Rounding keeps a slightly low square root from losing a row.
  const py::ssize_t w = static_cast<py::ssize_t>(std::lround(std::sqrt(static_cast<double>(i.transform.size()))));
  py::array_t<double> transform({w, w});
  std::copy(i.transform.begin(), i.transform.end(), transform.mutable_data());
  info["transform"] = transform;
  info["seconds"] = i.seconds;
  py::object triplets = py::none();
  if (affinity) {
    // All three vectors are read up to the length of affinityW, so they must be equally long. The
    // w declared below hides the side length w above.
    const py::ssize_t E = static_cast<py::ssize_t>(r.affinityW.size());
    py::array_t<int64_t> a(E), b(E);
    py::array_t<double> w(E);
    for (py::ssize_t e = 0; e < E; ++e) {
      a.mutable_data()[e] = r.affinityA[e];
      b.mutable_data()[e] = r.affinityB[e];
      w.mutable_data()[e] = r.affinityW[e];
    }
    triplets = py::make_tuple(a, b, w);
  }
  // The caller unpacks by position, so this order must match the docstring in the module
  // definition; triplets is None unless affinity was asked for.
  return py::make_tuple(matches, confidence, r.objective, info, triplets);
}

}  // namespace

PYBIND11_MODULE(_point_matching, m) {
  // The options object applies until the module function returns, so it must precede the def call.
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("match_point_sets", &callEngine, py::arg("P"), py::arg("Q"), py::arg("sigma"), py::arg("scale"),
        py::arg("method"), py::arg("max_candidates"), py::arg("seed"), py::arg("starts"), py::arg("max_added"),
        py::arg("particles"), py::arg("window"), py::arg("temperature"), py::arg("tolerance"), py::arg("progress"),
        py::arg("affinity"), py::arg("descriptors_p") = py::none(), py::arg("descriptors_q") = py::none(),
        "The engine of graphmatch.match_point_sets: (matches, confidence, objective, info, triplets).");
}

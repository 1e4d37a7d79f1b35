// graphmatch._replicator: fitness_dynamics over evolveWeights.
#include "binding_util.h"
#include "graph_input.h"


#include "replicator/fitness_dynamics.h"

#include <cstdio>
#include <vector>

namespace {

namespace py = pybind11;

// The generated signature is switched off below, so the first line of this text is the one users
// see. In the example all weights start at 1/3 and the supports are 1/3, 2/3, 1/3. The products
// 1/9, 2/9, 1/9 sum to 4/9 and scale to 0.25, 0.5, 0.25. The next step totals 0.5, a ratio of
// 0.125, and the third has ratio 0, which is below 0.01 and ends the run.
const char *const kDoc = R"doc(fitness_dynamics(edges, node_count, tolerance, *, verbose=False, history=False)

Discrete replicator dynamics on an undirected weighted graph.  Every node
starts with weight 1/n; in each step every weight is multiplied by its
support (the weighted sum of its neighbours' weights) and the weights are
scaled back to sum 1.  The iteration stops as soon as the relative growth of
the step total falls below `tolerance` (or after 100000 steps, or after a
step that left every weight not a number), as the FitnessDynamics plug-in
does.

Parameters
----------
edges : array_like, shape (m, 3) or (m, k > 3)
    Rows (a, b, w): nodes a and b (0-based, truncated toward zero) and the
    weight w; further columns are ignored.  A row is kept when a < b and
    dropped otherwise (diagonal rows and rows with the larger node first); a
    pair given in several rows counts once per row.  Any empty array is a
    graph without edges.
node_count : number
    n, the number of nodes (truncated toward zero, 0 to 2**31-1).
tolerance : float
    The iteration stops at the first step whose ratio
    (total - previous) / previous is below it.
verbose : bool
    Print the progress line "PreValue:..,CurValue:..,Ratio:.." of every step.
history : bool
    Also return the steps as an array.

Returns
-------
weights : ndarray of float64, shape (n,)
    The weights after the last step.
total : float
    The step total of the last step: x'Ax of the weights that entered it
    (one step behind `weights`).
history : ndarray of float64, shape (steps, 3)
    Only with history=True: (previous total, step total, ratio) per step.

Raises
------
TypeError
    badEdges, badNodeCount, badParams: an input of a dtype that is not real
    numeric.
ValueError
    badEdges (not 2-D with at least 3 columns), badNodeCount (node_count
    outside 0..2**31-1 or not a number), badParams (tolerance not a single
    number), badNode (a kept row with a node outside 0..n-1, or a node number
    that is not a number), tooLarge.
MemoryError
    outOfMemory: the node count needs more memory than the machine has.

Example
-------
>>> import graphmatch
>>> weights, total = graphmatch.fitness_dynamics([[0, 1, 1], [1, 2, 1]], 3, 0.01)
>>> weights.tolist(), total
([0.25, 0.5, 0.25], 0.5)
>>> _, _, steps = graphmatch.fitness_dynamics([[0, 1, 1], [1, 2, 1]], 3, 0.01, history=True)
>>> steps.round(6).tolist()   # (previous, total, ratio) per step
[[0.0, 0.444444, inf], [0.444444, 0.5, 0.125], [0.5, 0.5, 0.0]]
)doc";

struct Progress : FitnessProgress {
  python_binding::ProgressPrinter printer;
  bool keep = false;
  std::vector<double> rows;
  void step(double previous, double total, double ratio) override {
    // Three values are appended per step, which gives the row order that fitnessDynamics copies
    // straight into a (steps, 3) array. Storage grows with the number of steps, so it happens only
    // on request.
    if (keep) rows.insert(rows.end(), {previous, total, ratio});
    if (printer.on) {
      char text[160];
      // %lf writes large numbers out in full, so a total near 1e300 would need over 300
      // characters; snprintf cuts the line at 159.
      std::snprintf(text, sizeof text, "PreValue:%lf,CurValue:%lf,Ratio:%lf\n", previous, total, ratio);
      printer.line(text);
    }
  }
};

py::tuple fitnessDynamics(py::handle edgesIn, py::handle nodeCount, py::handle toleranceIn, py::handle verboseIn,
                          py::handle historyIn) {
  const bool verbose = python_binding::getFlag(verboseIn, "verbose", "badParams");
  const bool history = python_binding::getFlag(historyIn, "history", "badParams");
  const python_binding::EdgeMatrix edges = python_binding::getEdgeMatrix(edgesIn, "badEdges");
  // Zero is a valid node count, so an empty graph passes this check.
  const int32_t n = python_binding::getCount(nodeCount, "node_count", "badNodeCount", 0, "from 0 to 2**31-1");
  const double tolerance = python_binding::getScalar(toleranceIn, "tolerance", "badParams");
  // The edge list; per node its weight and support, the result and the output.
  python_binding::admitMemory(WorkingSet()
                           .add(edges.empty ? 0 : static_cast<uint64_t>(edges.m.rows), sizeof(WeightedEdge))
                           .add(static_cast<uint64_t>(n), 4 * sizeof(double)),
                       "the replicator dynamics");
  Progress progress;
  progress.printer.on = verbose;
  progress.keep = history;
  // Stays -1 unless readEdges finds a bad node. Row numbers start at 0, so any value from 0 up
  // marks an error.
  int64_t badRow = -1;
  FitnessResult result = python_binding::runKernel("not enough memory for the edge list and the weights", [&](InterruptPoll &poll) {
    std::vector<WeightedEdge> list = python_binding::readEdges(edges, n, badRow);
    // Returns an empty result instead of raising here; the exception for the bad row is raised
    // once runKernel has finished.
    if (badRow >= 0) return FitnessResult();
    return evolveWeights(list, n, tolerance, progress, kMaxFitnessSteps, poll);
  });
  if (badRow >= 0) python_binding::badEdgeRow("badNode", badRow, n);
  py::array_t<double> weights = python_binding::doubleArray(result.weights);
  // Without history the tuple has two elements, otherwise three, so callers must unpack according
  // to the flag they passed.
  if (!history) return py::make_tuple(weights, result.total);
  // Nine stored values make three steps.
  const py::ssize_t steps = static_cast<py::ssize_t>(progress.rows.size() / 3);
  py::array_t<double> rows({steps, static_cast<py::ssize_t>(3)});
  // The data pointer of an empty vector may be null, which memcpy must not be given even for zero
  // bytes, hence the test.
  if (steps) std::memcpy(rows.mutable_data(), progress.rows.data(), progress.rows.size() * sizeof(double));
  return py::make_tuple(weights, result.total, rows);
}

}  // namespace

PYBIND11_MODULE(_replicator, m) {
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  // Everything after kw_only must be passed by name, so a stray fourth positional argument is
  // refused instead of being read as verbose.
  m.def("fitness_dynamics", &fitnessDynamics, py::arg("edges"), py::arg("node_count"), py::arg("tolerance"),
        py::kw_only(), py::arg("verbose") = false, py::arg("history") = false, kDoc);
}

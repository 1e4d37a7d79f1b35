// graphmatch._dense_search: mode_sweep over the multi-start sweep kernel.
#include "binding_util.h"
#include "graph_input.h"


#include "dense_search/mode_sweep.h"
#include "dense_search/sweep_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// Runs the shrink-and-expand sweep from several start points and hands back the weights, nodes and
// value of each. One SweepState carries the data: the conversion code fills state.in, the kernel
// reports through state.work and state.out, and the result code copies state.out into arrays.
// Checks happen in two stages: types, shapes and unconvertible numbers are refused during
// conversion, while node ranges, repeats and the candidate list count come back from the kernel
// step as a SweepCheck. A Progress object is called after each start point to collect history and
// print.
const char *const kDoc = R"doc(mode_sweep(edges, start_points, node_count, *, candidate_lists=None, max_added=None, weight_floor=0.001, replicator_tol=1e-05, outer_tol=0.001, gain_floor=1e-10, verbose=False, history=False)

Multi-start dense-subgraph search.  From each start point (nodes with
weights) the sweep alternates a shrink step (replicator dynamics on the
support, then dropping the nodes whose weight is not above weight_floor)
with an expand step (adding the outside nodes whose connection to the
support beats its value x'Ax by more than gain_floor, at most max_added at a
time, with an exact line search) until the value grows by less than
outer_tol.  The same steps, in the same order, as the ModeSweep plug-in.

Parameters
----------
edges : array_like, shape (m, 3) or (m, k > 3)
    Rows (a, b, w) with 0-based nodes a, b (truncated toward zero) and
    weight w; a row is kept when a < b and dropped otherwise, a pair given in
    several rows counts once per row.  Any empty array is a graph without
    edges.
start_points : list of array_like, each of shape (K, 2) with K >= 1
    Rows (node, weight): 0-based nodes, no node twice, and their starting
    weights, used as they are (not rescaled).
node_count : number
    n, the number of nodes (0 to 2**31-1, truncated toward zero).
candidate_lists : list of array_like, optional
    n lists: the nodes an expand step may add next to node k.  None (or an
    empty list) takes each node's graph neighbours, in edge order.
max_added : number, optional
    The most nodes one expand step adds (default n).
weight_floor, replicator_tol, outer_tol, gain_floor : float
    The tuning parameters 3 to 6 of the plug-in, with its defaults.
verbose : bool
    Print "Evolve from the <i> start points" after each start point.
history : bool
    Also return how each start point's sweep ran.

Returns
-------
weights_per_start : list of ndarray of float64
    Per start point, the final weights, in support order.
nodes_per_start : list of ndarray of intp
    Per start point, the final support's 0-based nodes, in the same order.
values : ndarray of float64, shape (len(start_points),)
    Per start point, the final value.
history : ndarray of int64, shape (len(start_points), 2)
    Only with history=True: per start point, the shrink steps run and the
    replicator iterations they took in all.

Raises
------
TypeError
    badEdges, badCandidateLists, badStartPoints, badStartPoint, badNodeCount,
    badParams: an input of the wrong type or dtype.
ValueError
    badEdges, badEdgeNode (an edge row with a node outside 0..n-1),
    badCandidateLists, badCandidateCount (neither none nor n lists),
    badCandidateNode, badStartPoints, badStartPoint (not K x 2 with K >= 1),
    badStartNode (outside 0..n-1, NaN included), repeatedStartNode,
    badNodeCount, badParams (max_added outside 0..2**31-1, a parameter that
    is not a single number), tooLarge.
MemoryError
    outOfMemory: the graph needs more memory than there is.

Example
-------
>>> import graphmatch
>>> edges = [[0, 1, 1], [1, 2, 1], [0, 2, 1], [2, 3, 0.1]]
>>> weights, nodes, values = graphmatch.mode_sweep(edges, [[[0, 1]], [[3, 1]]], 4)
>>> [n.tolist() for n in nodes], values.round(6).tolist()
([[0, 1, 2], [1, 0]], [0.666667, 0.5])
>>> [w.round(6).tolist() for w in weights]
[[0.333333, 0.333333, 0.333333], [0.5, 0.5]]
)doc";

// A float parameter: a single real number.
double getParam(py::handle obj, const char *name) { return python_binding::getScalar(obj, name, "badParams"); }

// The conversions run in a fixed order, so input with several errors reports the first one met:
// flags, edges, outer lists, counts, tuning values, then the contents of the candidate lists and
// start points. Edge rows come last, as they are read inside the kernel step.
py::tuple modeSweep(py::handle edgesIn, py::handle startsIn, py::handle nodeCount, py::handle listsIn,
                    py::handle maxAddedIn, py::handle weightFloor, py::handle replicatorTol, py::handle outerTol,
                    py::handle gainFloor, py::handle verboseIn, py::handle historyIn) {
  const bool verbose = python_binding::getFlag(verboseIn, "verbose", "badParams");
  const bool history = python_binding::getFlag(historyIn, "history", "badParams");
  SweepState state;
  const python_binding::EdgeMatrix edges = python_binding::getEdgeMatrix(edgesIn, "badEdges");
  std::vector<py::object> listItems;
  if (!listsIn.is_none()) listItems = python_binding::getList(listsIn, "candidate_lists", "badCandidateLists");
  const std::vector<py::object> startItems = python_binding::getList(startsIn, "start_points", "badStartPoints");
  state.in.nodeCount = python_binding::getCount(nodeCount, "node_count", "badNodeCount", 0, "from 0 to 2**31-1");
  const int32_t n = state.in.nodeCount;
  // With max_added left out the cap is n, which cannot bind, since an expand step has at most n
  // nodes to add.
  state.in.maxAdded = maxAddedIn.is_none()
                       ? n
                       : python_binding::getCount(maxAddedIn, "max_added", "badParams", 0, "from 0 to 2**31-1");
  state.in.weightFloor = getParam(weightFloor, "weight_floor");
  state.in.replicatorTol = getParam(replicatorTol, "replicator_tol");
  state.in.outerTol = getParam(outerTol, "outer_tol");
  state.in.gainFloor = getParam(gainFloor, "gain_floor");

  // Candidate lists, node numbers checked against n by checkSweepState.
  uint64_t entries = 0;
  // None and an empty list both give zero candidate lists here; a count other than 0 or n is left
  // for the candidateCount fault.
  state.in.candidateLists.resize(listItems.size());
  for (size_t k = 0; k < listItems.size(); ++k) {
    const python_binding::Vector v = python_binding::getVector(listItems[k], "a candidate list", "badCandidateLists");
    std::vector<int32_t> &list = state.in.candidateLists[k];
    list.resize(static_cast<size_t>(v.count));
    for (int32_t i = 0; i < v.count; ++i)
      if (!python_binding::toNode(v.data[i], list[static_cast<size_t>(i)]))
        python_binding::raiseStatus(SweepFault::candidateNode, "candidate list " + std::to_string(k) +
                                                " holds a node number that is not an integer in range");
    // entries adds up candidate entries and start rows for the memory estimate only: lists of 3
    // and 5 nodes and a start point of 2 rows give 10.
    entries += static_cast<uint64_t>(v.count);
  }
  // Start points: K x 2 (node, weight), K >= 1.
  state.in.startPoints.resize(startItems.size());
  for (size_t s = 0; s < startItems.size(); ++s) {
    const std::string which = std::to_string(s);
    py::array a = python_binding::asArray(startItems[s]);
    if (!python_binding::isRealNumeric(a))
      python_binding::typeError("badStartPoint", "start point " + which + " must be a real numeric array");
    // ndim is tested first because shape(0) and shape(1) both exist only from two dimensions on; a
    // plain [0, 1] of shape (2,) stops there.
    if (a.ndim() != 2 || a.shape(0) < 1 || a.shape(1) != 2)
      python_binding::valueError("badStartPoint", "start point " + which + " must be of shape (K, 2) with K >= 1 rows (node, "
                                                                "weight), not " + python_binding::shapeText(a));
    const python_binding::Matrix m = python_binding::getMatrix(a, "a start point", "badStartPoint");
    StartPoint &sp = state.in.startPoints[s];
    sp.nodes.resize(static_cast<size_t>(m.rows));
    // The matrix is stored column by column, so the weights are its second half: with 3 rows,
    // data[0..2] are nodes and data[3..5] weights. The cast keeps 2 * rows from overflowing int32
    // when there are 2^30 rows or more.
    sp.weights.assign(m.data + m.rows, m.data + 2 * static_cast<size_t>(m.rows));
    for (int32_t i = 0; i < m.rows; ++i)
      if (!python_binding::toNode(m.data[i], sp.nodes[static_cast<size_t>(i)]))
        python_binding::raiseStatus(SweepFault::startNode, "start point " + which + " holds a node number that is not an integer in range");
    entries += static_cast<uint64_t>(m.rows);
  }
  // The edge list and its two neighbour entries per end; per node the
  // neighbour list, a candidate list and the two maps, where the nodes are
  // all n nodes when candidate lists are given, and otherwise those that the
  // edges and start points name, plus a renumbering map of n entries.
  const uint64_t rows = edges.empty ? 0 : static_cast<uint64_t>(edges.m.rows);
  // rows counts the edge rows as given, including those readEdges will drop, so the estimate does
  // not need the edges to be read first.
  const WorkingSet ws = sweepWorkingSet(rows, entries, n, !listItems.empty());
  python_binding::admitMemory(ws, "the sweep");

  // After each start point: its passes and iterations for the history, and
  // the progress line when asked for.
  struct Progress : SweepProgress {
    // A reference, not a copy: startPointDone has to see the stats as the kernel has just left
    // them, so state must outlive progress.
    const SweepState &state;
    bool history;
    // Flat pairs, two numbers per start point in the order they finish: passes, iterations,
    // passes, iterations.
    std::vector<int64_t> steps;
    python_binding::ProgressPrinter printer;
    Progress(const SweepState &s, bool h) : state(s), history(h) {}
    void startPointDone(int32_t k) override {
      if (history) steps.insert(steps.end(), {state.work.stats.sweepPasses, state.work.stats.sweepIterations});
      if (printer.on) {
        // The longest text, with an 11-character int, is 41 characters plus the terminator, so 64
        // is enough.
        char text[64];
        std::snprintf(text, sizeof text, "Evolve from the %d start points\n", k);
        printer.line(text);
      }
    }
  } progress(state, history);
  progress.printer.on = verbose;
  int64_t badRow = -1;
  SweepCheck check = python_binding::runKernel("not enough memory for the graph, the node maps and the results", [&](InterruptPoll &poll) {
    state.in.edges = python_binding::readEdges(edges, n, badRow);
    // After a bad row the sweep is skipped and a default SweepCheck returned; it says nothing
    // about the row, so badRow must be tested before the switch.
    if (badRow >= 0) return SweepCheck();
    return sweepStartPoints(state, progress, poll);
  });
  const std::vector<int64_t> &steps = progress.steps;
  if (badRow >= 0) python_binding::badEdgeRow("badEdgeNode", badRow, n);
  const std::string list = std::to_string(check.list);
  // The fault cases have no break: each relies on raiseStatus throwing, or control would run on
  // into the code after it. check.list is the number of a candidate list or of a start point,
  // depending on the fault.
  switch (check.fault) {
    case SweepFault::none: break;
    case SweepFault::candidateCount:
      python_binding::raiseStatus(check.fault, "candidate_lists has " + std::to_string(state.in.candidateLists.size()) +
                                               " lists; it must have none or n = " + std::to_string(n));
    case SweepFault::candidateNode:
      python_binding::raiseStatus(check.fault, "candidate list " + list + " holds a node outside 0.." + std::to_string(n - 1));
    case SweepFault::startNode:
      python_binding::raiseStatus(check.fault, "start point " + list + " holds a node outside 0.." + std::to_string(n - 1));
    case SweepFault::repeatedStartNode:
      python_binding::raiseStatus(check.fault, "start point " + list + " lists node " + std::to_string(check.node) + " twice");
  }
  py::list weights, nodes;
  // weights and nodes are parallel: entry i of both belongs to start point i, so one loop bound
  // serves the two.
  for (size_t i = 0; i < state.out.weights.size(); ++i) {
    weights.append(python_binding::doubleArray(state.out.weights[i]));
    nodes.append(python_binding::nodeArray(state.out.nodes[i]));
  }
  py::array_t<double> values = python_binding::doubleArray(state.out.values);
  if (!history) return py::make_tuple(weights, nodes, values);
  const py::ssize_t S = static_cast<py::ssize_t>(steps.size() / 2);
  py::array_t<int64_t> ran({S, static_cast<py::ssize_t>(2)});
  // ran is row-major, numpy's default, which matches the flat pairs, so one block copy fills it: 3
  // start points give 6 numbers and 3 rows. Without start points steps is empty and its pointer
  // may be null, so the copy is skipped.
  if (S) std::memcpy(ran.mutable_data(), steps.data(), steps.size() * sizeof(int64_t));
  return py::make_tuple(weights, nodes, values, ran);
}

}  // namespace

PYBIND11_MODULE(_dense_search, m) {
  py::options options;
  // kDoc opens with a hand-written signature, so the generated one is switched off for the m.def
  // that follows.
  options.disable_function_signatures();
  python_binding::initModule(m);
  // The tuning defaults come from named constants, but the docstring spells their values out, so a
  // changed constant needs a changed text too. Everything after node_count is keyword-only.
  m.def("mode_sweep", &modeSweep, py::arg("edges"), py::arg("start_points"), py::arg("node_count"), py::kw_only(),
        py::arg("candidate_lists") = py::none(), py::arg("max_added") = py::none(),
        py::arg("weight_floor") = kDefaultWeightFloor, py::arg("replicator_tol") = kDefaultReplicatorTol,
        py::arg("outer_tol") = kDefaultOuterTol, py::arg("gain_floor") = kDefaultGainFloor,
        py::arg("verbose") = false, py::arg("history") = false, kDoc);
}

// Inputs of the graph bindings (fitness_dynamics, mode_sweep, clique_harvest,
// neighbour_rank): the edge matrix, node lists and counts, read the way the
// plug-ins read them but with 0-based node numbers.
//
// Node numbers arrive as numbers of any real dtype.  A value v is the node
// trunc(v + 1) - 1: the plug-in's truncation of the 1-based number v + 1, so
// an edge matrix shifted by one gives the plug-in's edge list exactly (-0.5
// is not node 0, as 0.5 is not node 1 for the plug-in).
#ifndef PYTHON_BINDINGS_GRAPH_INPUT_H
#define PYTHON_BINDINGS_GRAPH_INPUT_H

#include "binding_util.h"


#include "common/graph_records.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace python_binding {

// The 0-based node of a number held as a double; false when it is not a
// number or does not fit in 32 bits.
inline bool toNode(double value, int32_t &node) { return toNodeIndex(value + 1.0, node); }

// A node count or answer length: a real number truncated toward zero, within
// lo..2^31-1.  Anything else is a ValueError (TypeError for a dtype that is
// not real numeric) with `reason`.
inline int32_t getCount(py::handle obj, const char *name, const char *reason, int32_t lo, const std::string &range) {
  const double v = getScalar(obj, name, reason);
  int32_t count = 0;
  if (!toCount(v, count) || count < lo) valueError(reason, std::string(name) + " must be " + range);
  return count;
}

// An edge matrix as float64 in column order: M rows, at least 3 columns
// (node, node, weight; more columns are ignored).  No rows at all (any
// empty array) is an empty graph.  Anything else is `badEdges`.
struct EdgeMatrix {
  Matrix m;
  bool empty = true;
};

inline EdgeMatrix getEdgeMatrix(py::handle obj, const char *badEdges) {
  EdgeMatrix e;
  py::array a = asArray(obj);
  if (!isRealNumeric(a))
    typeError(badEdges, "edges must be a real numeric array, not dtype " + std::string(py::str(a.dtype())));
  if (a.size() == 0 && a.ndim() <= 2) return e;
  if (a.ndim() != 2 || a.shape(1) < 3)
    valueError(badEdges, "edges must be a 2-D array with at least 3 columns (node, node, weight), not of shape " +
                             shapeText(a));
  e.m = getMatrix(a, "edges", badEdges, Order::column);
  e.empty = false;
  return e;
}

// The edge list of an edge matrix, read by the plug-ins' reader with 0-based
// node numbers: row r, nodes (a, b) and weight w, is kept as (a, b, w) when
// a < b and dropped otherwise (diagonal rows, and rows given with the larger
// node first).  badRow gets the 0-based row of the first row whose node
// number is not an integer in range or whose kept edge has a node outside
// 0..n-1, -1 when none.  Touches no Python object (runs without the GIL).
inline std::vector<WeightedEdge> readEdges(const EdgeMatrix &e, int32_t n, int64_t &badRow) {
  badRow = -1;
  if (e.empty) return {};
  int32_t bad = 0;
  std::vector<WeightedEdge> edges = readEdgeRows(e.m.data, e.m.rows, n, &bad, 0);
  badRow = static_cast<int64_t>(bad) - 1;
  return edges;
}

[[noreturn]] inline void badEdgeRow(const char *reason, int64_t row, int32_t n) {
  valueError(reason, "edge row " + std::to_string(row) + " has a node number that is not an integer in 0.." +
                         std::to_string(static_cast<int64_t>(n) - 1));
}

// A list of inputs (any Python sequence: list, tuple, or the rows of an
// object array); `reason` when it is not one.  A numpy array of numbers is
// not a list of arrays here.
inline std::vector<py::object> getList(py::handle obj, const char *name, const char *reason) {
  if (py::isinstance<py::str>(obj) || py::isinstance<py::bytes>(obj) || !py::isinstance<py::sequence>(obj) ||
      (py::isinstance<py::array>(obj) && py::reinterpret_borrow<py::array>(obj).dtype().kind() != 'O'))
    typeError(reason, std::string(name) + " must be a list of arrays");
  std::vector<py::object> items;
  for (py::handle item : obj) items.push_back(py::reinterpret_borrow<py::object>(item));
  return items;
}

// The node numbers of one list entry: all its elements in C order, each an
// integer (after truncation) in 0..n-1.  Answers the position of the first
// bad one, or -1.
inline int64_t readNodes(const Vector &v, int32_t n, std::vector<int32_t> &nodes) {
  nodes.resize(static_cast<size_t>(v.count));
  for (int32_t i = 0; i < v.count; ++i) {
    int32_t u;
    if (!toNode(v.data[i], u) || u < 0 || u >= n) return i;
    nodes[static_cast<size_t>(i)] = u;
  }
  return -1;
}

// A new 1-D intp array holding the nodes.
inline py::array_t<py::ssize_t> nodeArray(const std::vector<int32_t> &nodes) {
  py::array_t<py::ssize_t> out(static_cast<py::ssize_t>(nodes.size()));
  py::ssize_t *p = out.mutable_data();
  for (size_t i = 0; i < nodes.size(); ++i) p[i] = nodes[i];
  return out;
}

// A new 1-D float64 array holding the values.
inline py::array_t<double> doubleArray(const std::vector<double> &values) {
  py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
  if (!values.empty()) std::memcpy(out.mutable_data(), values.data(), values.size() * sizeof(double));
  return out;
}

// Writes a progress line to sys.stdout from a kernel thread: takes the GIL
// for the write.  A failing write turns the printing off for the rest of
// the call rather than ending it.
struct ProgressPrinter {
  bool on = false;
  void line(const char *text) {
    if (!on) return;
    py::gil_scoped_acquire gil;
    try {
      py::module_::import("sys").attr("stdout").attr("write")(text);
    } catch (py::error_already_set &) {
      on = false;
    }
  }
};

}  // namespace python_binding

#endif

// graphmatch._group_ranking: neighbour_rank over rankGroups.
#include "binding_util.h"
#include "graph_input.h"


#include "group_ranking/neighbour_rank.h"

#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// Turns the Python edge matrix, group list and counts into plain C++ vectors, ranks the nodes of
// each group in one kernel call, and copies the result into a new index array. Shapes, dtypes and
// counts are checked first, because the memory estimate is built from them and has to pass before
// the groups are copied. Node numbers inside the edge rows are checked later, in the kernel call,
// which hands a bad row back through a captured variable so that the Python error is raised after
// the call has returned.
const char *const kDoc = R"doc(neighbour_rank(edges, groups, node_count, k)

The k nodes of a weighted undirected graph most strongly connected to each of
several node groups.  Every node scores the summed weight of its edges to the
group's members (members are ranked like every other node); the nodes are
sorted by score, largest first, with ties placed as the NeighbourRank
plug-in's quicksort places them (equal scores do not keep node order).

Parameters
----------
edges : array_like, shape (m, 3) or (m, k > 3)
    Rows (a, b, w) with 0-based nodes a, b (truncated toward zero) and
    weight w; a row is kept when a < b and dropped otherwise, a pair given in
    several rows counts once per row.  Any empty array is a graph without
    edges.
groups : list of array_like
    One entry per group: its 0-based member nodes (all elements, in C
    order).  A group may be empty and may repeat a node.
node_count : number
    N, the number of nodes (1 to 2**31-1, truncated toward zero).
k : number
    The nodes returned per group (0 to N, truncated toward zero).

Returns
-------
neighbours : ndarray of intp, shape (k, len(groups))
    Column g holds group g's answer, best first, as 0-based nodes.

Raises
------
TypeError
    badEdges, badGroups, badGroup, badNodeCount, badCount: an input of the
    wrong type or dtype (groups must be a list of arrays).
ValueError
    badEdges (not 2-D with at least 3 columns), badNodeCount (N outside
    1..2**31-1), badCount (k outside 0..N), badNode (a kept row with a node
    outside 0..N-1), badMember (a member outside 0..N-1, NaN included),
    tooLarge.
MemoryError
    outOfMemory: N, or k times the number of groups, needs more memory than
    the machine has.

Example
-------
>>> import graphmatch
>>> edges = [[0, 1, 1], [1, 2, 2], [2, 3, 0.5], [0, 3, 3]]
>>> graphmatch.neighbour_rank(edges, [[0], [1, 2], []], 4, 3).tolist()
[[3, 1, 1], [1, 2, 2], [2, 0, 3]]
)doc";

py::array_t<py::ssize_t> neighbourRank(py::handle edgesIn, py::handle groupsIn, py::handle nodeCount, py::handle kIn) {
  const python_binding::EdgeMatrix edges = python_binding::getEdgeMatrix(edgesIn, "badEdges");
  const std::vector<py::object> items = python_binding::getList(groupsIn, "groups", "badGroups");
  const int32_t n = python_binding::getCount(nodeCount, "node_count", "badNodeCount", 1, "from 1 to 2**31-1");
  const int32_t k = python_binding::getCount(kIn, "k", "badCount", 0, "from 0 to node_count");
  // getCount knows just the lower bound, so the upper one is tested here, once n is known. k equal
  // to n is allowed and ranks the whole graph.
  if (k > n) python_binding::valueError("badCount", "k must be from 0 to node_count = " + std::to_string(n));
  const size_t G = items.size();
  // The edge list and its two incidence entries per edge; a group's edge
  // ids and scored nodes (each at most two per edge, doubled by growth); per
  // node the incidence start and its copy, score, mark and ranking entry;
  // the answers (int32) and the output (intp).
  const uint64_t m = edges.empty ? 0 : static_cast<uint64_t>(edges.m.rows);
  // m counts the rows given, not the rows kept, since rows with a >= b are dropped later; the
  // estimate is therefore an upper bound for the edge part. n is widened to 64 bits before the 1
  // is added, so n = 2^31-1 does not overflow.
  python_binding::admitMemory(WorkingSet()
                           .add(m, sizeof(WeightedEdge) + 2 * sizeof(int32_t) + 8 * sizeof(int32_t))
                           .add(static_cast<uint64_t>(n) + 1, 2 * sizeof(int64_t) + sizeof(double) + sizeof(int32_t) +
                                                                  sizeof(WeightedEdge))
                           .add(memory_admission::bytesOf(G, static_cast<uint64_t>(k)),
                                sizeof(int32_t) + sizeof(py::ssize_t)),
                       "the rankings");
  std::vector<std::vector<int32_t>> groups(G);
  for (size_t g = 0; g < G; ++g) {
    const python_binding::Vector v = python_binding::getVector(items[g], "a group", "badGroup");
    const int64_t bad = python_binding::readNodes(v, n, groups[g]);
    // readNodes answers a position within the group, but the message names the group. The first
    // bad group ends the call.
    if (bad >= 0)
      python_binding::valueError("badMember", "group " + std::to_string(g) + " has a member outside 0.." + std::to_string(n - 1));
  }
  int64_t badRow = -1;
  std::vector<int32_t> answers = python_binding::runKernel("not enough memory for the graph and the rankings", [&](InterruptPoll &poll) {
    std::vector<WeightedEdge> list = python_binding::readEdges(edges, n, badRow);
    // The empty answer is a placeholder: badRow is set, so the check after the kernel call raises
    // before it could be used.
    if (badRow >= 0) return std::vector<int32_t>();
    // With the docstring's edges, group {1, 2} gives nodes 0 to 3 the scores 1, 2, 2 and 0.5, so k
    // = 3 answers 1, 2, 0.
    return rankGroups(list, n, groups, k, poll);
  });
  if (badRow >= 0) python_binding::badEdgeRow("badNode", badRow, n);
  py::array_t<py::ssize_t> out = python_binding::zeros<py::ssize_t>({k, static_cast<py::ssize_t>(G)});
  py::ssize_t *p = out.mutable_data();
  // A straight element copy that widens int32 to intp. It relies on answers and out sharing one
  // element order, so changing the layout of either means changing this loop.
  for (size_t i = 0; i < answers.size(); ++i) p[i] = answers[i];
  return out;
}

}  // namespace

// The options object acts while it is in scope, so it has to stand before m.def. The generated
// signature is switched off because the docstring starts with its own.
PYBIND11_MODULE(_group_ranking, m) {
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("neighbour_rank", &neighbourRank, py::arg("edges"), py::arg("groups"), py::arg("node_count"), py::arg("k"),
        kDoc);
}

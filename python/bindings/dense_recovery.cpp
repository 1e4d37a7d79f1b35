// graphmatch._dense_recovery: clique_harvest over harvestDenseSets.
#include "binding_util.h"
#include "graph_input.h"


#include "dense_recovery/dense_recovery_status.h"
#include "dense_recovery/dense_set.h"

#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// Grows one dense node set per weighted cluster for Python callers. The arguments are converted
// and checked first: edges, cluster lists, node count, then each cluster's nodes and weights.
// Memory is admitted as soon as the sizes are known, before the arrays that depend on the node
// count are made. The kernel step then reads the edges, builds neighbour lists from them and
// harvests the sets, which leave as a list of arrays. A bad edge row is found only inside that
// step, so it is carried out in a variable and raised afterwards.
const char *const kDoc = R"doc(clique_harvest(edges, cluster_nodes, cluster_weights, node_count)

Dense node sets grown from weighted clusters.  For each cluster the nodes are
offered by weight, largest first (equal weights in the order of the
CliqueHarvest plug-in's quicksort), and join the set while its density (the
summed weight of the edges inside the set divided by the square of its size)
does not fall.  The cluster weights only decide the offer order; the density
uses the graph's weights.  mode_sweep's first two outputs fit the two
cluster inputs as they are.

Parameters
----------
edges : array_like, shape (m, 3) or (m, k > 3)
    Rows (a, b, w) with 0-based nodes a, b (truncated toward zero) and
    weight w; a row is kept when a < b and dropped otherwise, a pair given in
    several rows counts once per row.  Any empty array is a graph without
    edges.
cluster_nodes : list of array_like
    One entry per cluster: its 0-based nodes (all elements, in C order), no
    node twice.  An empty cluster gives an empty set.
cluster_weights : list of array_like
    At least one entry per cluster: entry k holds at least as many weights
    as cluster k has nodes (the first ones are used).
node_count : number
    n, the number of nodes (0 to 2**31-1, truncated toward zero).

Returns
-------
sets : list of ndarray of intp
    One per cluster: the grown set's 0-based nodes, ascending.

Raises
------
TypeError
    badEdges, badClusters, badWeights, badClusterCell, badWeightCell,
    badNodeCount: an input of the wrong type or dtype.
ValueError
    badEdges (not 2-D with at least 3 columns), badWeights (fewer weight
    entries than clusters), badNodeCount, shortWeights (a weight entry
    shorter than its cluster), badClusterNode (a node outside 0..n-1, NaN
    included), repeatedNode, badNode (an edge row with a node outside
    0..n-1), tooLarge.
MemoryError
    outOfMemory: the node count needs more memory than the machine has.

Example
-------
>>> import graphmatch
>>> edges = [[0, 1, 1], [1, 2, 1], [0, 2, 1], [2, 3, 0.1]]
>>> sets = graphmatch.clique_harvest(edges, [[3, 0, 1, 2]], [[0.1, 0.3, 0.3, 0.3]], 4)
>>> [s.tolist() for s in sets]
[[0, 1, 2]]
)doc";

py::list cliqueHarvest(py::handle edgesIn, py::handle nodesIn, py::handle weightsIn, py::handle nodeCount) {
  const python_binding::EdgeMatrix edges = python_binding::getEdgeMatrix(edgesIn, "badEdges");
  const std::vector<py::object> nodeItems = python_binding::getList(nodesIn, "cluster_nodes", "badClusters");
  const std::vector<py::object> weightItems = python_binding::getList(weightsIn, "cluster_weights", "badWeights");
  const size_t C = nodeItems.size();
  // Surplus weight entries are accepted and ignored, since the loop below stops at C: 2 clusters
  // with 3 weight entries use entries 0 and 1.
  if (weightItems.size() < C)
    python_binding::valueError("badWeights", "cluster_weights must have at least " + std::to_string(C) + " entries, not " +
                                      std::to_string(weightItems.size()));
  const int32_t n = python_binding::getCount(nodeCount, "node_count", "badNodeCount", 0, "from 0 to 2**31-1");
  // The edge list and both ends' neighbour entries (doubled by the lists'
  // growth); per node a neighbour list and two byte flags.
  const uint64_t m = edges.empty ? 0 : static_cast<uint64_t>(edges.m.rows);
  // m counts the rows as given, before readEdges drops any, so 1000 rows are charged for 1000
  // edges and 4000 neighbour entries. The request has to be admitted before seen is allocated,
  // because n comes from the caller and may be near 2^31.
  python_binding::admitMemory(WorkingSet()
                           .add(m, sizeof(WeightedEdge) + 4 * sizeof(Neighbour))
                           .add(static_cast<uint64_t>(n), sizeof(std::vector<Neighbour>) + 2),
                       "the graph and the sets");
  std::vector<Cluster> clusters(C);
  // Shared by the firstRepeatedNode calls of all clusters, which saves allocating n bytes for each
  // cluster.
  std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
  for (size_t k = 0; k < C; ++k) {
    const std::string which = std::to_string(k);
    const python_binding::Vector nodes = python_binding::getVector(nodeItems[k], "a cluster", "badClusterCell");
    // clusters[k] stays default-made and keeps its place, so the later clusters still line up with
    // the input; its weight entry is not even converted.
    if (nodes.count == 0) continue;
    const python_binding::Vector weights = python_binding::getVector(weightItems[k], "a weight entry", "badWeightCell");
    if (weights.count < nodes.count)
      python_binding::valueError("shortWeights", "cluster_weights[" + which + "] holds " + std::to_string(weights.count) +
                                          " weights for " + std::to_string(nodes.count) + " nodes");
    Cluster &c = clusters[k];
    // The range check comes before the repeat check, which is given these numbers together with a
    // flag array of only n bytes.
    if (python_binding::readNodes(nodes, n, c.nodes) >= 0)
      python_binding::valueError("badClusterNode", "cluster " + which + " has a node outside 0.." + std::to_string(n - 1));
    c.weights.assign(weights.data, weights.data + nodes.count);
    const int32_t repeated = firstRepeatedNode(c.nodes, seen.data());
    // repeated is a position in c.nodes, not a node: for nodes 3, 0, 3 the message looks the
    // number 3 up through it.
    if (repeated >= 0)
      python_binding::valueError(reasonOf(HarvestReason::repeatedNode), "cluster " + which + " lists node " +
                                                                           std::to_string(c.nodes[repeated]) +
                                                                           " more than once");
  }
  int64_t badRow = -1;
  std::vector<std::vector<int32_t>> sets = python_binding::runKernel("not enough memory for the graph and the sets", [&](InterruptPoll &poll) {
    std::vector<WeightedEdge> list = python_binding::readEdges(edges, n, badRow);
    // The empty result is never used as an answer, because badRow is tested right after the kernel
    // step.
    if (badRow >= 0) return std::vector<std::vector<int32_t>>();
    NeighbourLists lists = buildNeighbourLists(list, n);
    return harvestDenseSets(lists, n, clusters, poll);
  });
  if (badRow >= 0) python_binding::badEdgeRow("badNode", badRow, n);
  py::list out;
  for (const std::vector<int32_t> &s : sets) out.append(python_binding::nodeArray(s));
  return out;
}

}  // namespace

PYBIND11_MODULE(_dense_recovery, m) {
  py::options options;
  // The docstring opens with its own signature line, so pybind11's generated one is turned off;
  // the setting lasts only as long as options lives, which covers the m.def below.
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("clique_harvest", &cliqueHarvest, py::arg("edges"), py::arg("cluster_nodes"), py::arg("cluster_weights"),
        py::arg("node_count"), kDoc);
}

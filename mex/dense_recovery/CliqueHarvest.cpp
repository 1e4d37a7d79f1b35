// sets = CliqueHarvest(edges, clusterNodes, clusterWeights, nodeCount)
//
// Turns weighted clusters (cells of 1-based node numbers with one weight per
// node) into dense node sets of the graph of an edge matrix (rows: node,
// node, weight): cell k of the C x 1 output holds the set grown from cluster
// k, ascending.  A call with other than four inputs returns silently.
#include "mex.h"

#include "common/graph_records.h"
#include "dense_recovery/dense_recovery_status.h"
#include "dense_recovery/dense_set.h"
#include "kit/host_kit.h"
#include "kit/host_services.h"

namespace {

using R = HarvestReason;

struct HarvestInputs {
  std::vector<WeightedEdge> edges;
  std::vector<Cluster> clusters;
  int32_t n = 0;
  std::vector<uint8_t> seen;  // n flags, clear between clusters
};

// Cluster k from its node cell and weight cell.
void getCluster(const mxArray *nodeCell, const mxArray *weightCell, int32_t k, HarvestInputs &in,
                hostkit::Failure &failure) {
  const int32_t n = in.n;
  Cluster &c = in.clusters[static_cast<size_t>(k)];
  if (!nodeCell) return;  // an unset cell is an empty matrix: an empty cluster
  if (!hostkit::isRealDouble(nodeCell))
    return failure.note(R::badClusterCell, "cell %d of clusterNodes must hold a real double matrix", k + 1);
  const size_t K = hostkit::leadingCount(nodeCell);
  if (!fitsInt32(K)) return failure.note(R::badClusterCell, "cell %d of clusterNodes is too large", k + 1);
  if (K == 0) return;
  if (!weightCell || !hostkit::isRealDouble(weightCell))
    return failure.note(R::badWeightCell, "cell %d of clusterWeights must hold a real double array", k + 1);
  if (mxGetNumberOfElements(weightCell) < K)
    return failure.note(R::shortWeights, "cell %d of clusterWeights holds %zu weights for %zu nodes", k + 1,
                       static_cast<size_t>(mxGetNumberOfElements(weightCell)), K);
  const double *weights = mxGetPr(weightCell);
  c.weights.assign(weights, weights + K);
  if (hostkit::getNodeNumbers(mxGetPr(nodeCell), K, n, c.nodes) >= 0)
    return failure.note(R::badClusterNode, "cluster %d has a node number outside 1..%d", k + 1, n);
  const int32_t i = firstRepeatedNode(c.nodes, in.seen.data());
  if (i >= 0) failure.note(R::repeatedNode, "cluster %d lists node %d more than once", k + 1, c.nodes[i] + 1);
}

// Reads the edge list, the clusters and n; a bad input is noted in `failure`.
void getClusters(const mxArray *prhs[], HarvestInputs &in, hostkit::Failure &failure) {
  const mxArray *edges = prhs[0], *nodeCells = prhs[1], *weightCells = prhs[2], *count = prhs[3];
  const int32_t rows = hostkit::getEdgeRows(edges, R::badEdges, failure);
  if (rows < 0) return;
  const int32_t C = hostkit::cellRows(nodeCells);
  if (C < 0) return failure.note(R::badClusters);
  if (!mxIsCell(weightCells) || mxGetNumberOfElements(weightCells) < static_cast<size_t>(C))
    return failure.note(R::badWeights, "clusterWeights must be a cell array with at least %d cells", C);
  const double *nodeCount = hostkit::getLeadingValues(count, 1);
  if (!nodeCount || !toCount(nodeCount[0], in.n) || in.n < 0) return failure.note(R::badNodeCount);
  // The edge list (m rows reserved); per node a neighbour list and two byte
  // flags; two neighbour entries per edge, which the lists' growth may
  // double; per cluster node its number, weight, offer, membership and place
  // in the output, and the largest cluster's offers and members once more.
  uint64_t entries = 0, largest = 0;
  for (int32_t k = 0; k < C; ++k) {
    const mxArray *cell = hostkit::getCell(nodeCells, k);
    const uint64_t K = cell ? mxGetNumberOfElements(cell) : 0;
    entries += K;
    if (K > largest) largest = K;
  }
  WorkingSet need;
  need.add(static_cast<uint64_t>(rows), sizeof(WeightedEdge) + 4 * sizeof(Neighbour))
      .add(static_cast<uint64_t>(in.n), sizeof(std::vector<Neighbour>) + 2)
      .add(static_cast<uint64_t>(C), sizeof(Cluster) + sizeof(std::vector<int32_t>) + sizeof(mxArray *))
      .add(entries, sizeof(int32_t) + sizeof(double) + sizeof(int32_t) + sizeof(double))
      .add(largest, sizeof(OfferEntry) + 2 * sizeof(int32_t));
  if (!hostkit::admitWorkingSet(need.bytes(), "a graph of this many nodes", failure)) return;
  in.edges = hostkit::getEdgeList(edges, rows, in.n, R::badNode, failure);
  if (failure.isSet()) return;
  in.clusters.resize(static_cast<size_t>(C));
  in.seen.assign(static_cast<size_t>(in.n), 0);
  for (int32_t k = 0; k < C && !failure.isSet(); ++k)
    getCluster(hostkit::getCell(nodeCells, k), hostkit::getCell(weightCells, k), k, in, failure);
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs != 4) return;
  hostkit::runGateway("CliqueHarvest", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    HarvestInputs in;
    getClusters(prhs, in, failure);
    if (failure.isSet()) return;
    NeighbourLists lists = buildNeighbourLists(in.edges, in.n);
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const std::vector<std::vector<int32_t>> sets = harvestDenseSets(lists, in.n, in.clusters, interrupt);
    // The C x 1 cell output: set k as a column of 1-based node numbers.
    plhs[0] = hostkit::putCellColumn(sets.size(), [&](size_t k) { return hostkit::putNodeNumbers(sets[k]); });
  });
}

// sets = CliqueHarvest(edges, clusterNodes, clusterWeights, nodeCount)
//
// Turns weighted clusters (cells of 1-based node numbers with one weight per
// node) into dense node sets of the graph of an edge matrix (rows: node,
// node, weight): cell k of the C x 1 output holds the set grown from cluster
// k, ascending.  A call with other than four inputs returns silently.
#include "mex.h"

#include "kit/gateway_util.h"
#include "common/graph_records.h"
#include "kit/host_services.h"
#include "dense_recovery/dense_set.h"

#include <new>

namespace {

struct HarvestInputs {
  std::vector<WeightedEdge> edges;
  std::vector<Cluster> clusters;
  int32_t n = 0;
  std::vector<uint8_t> seen;  // n flags, clear between clusters
};

// Cluster k from its node cell and weight cell.
void readCluster(const mxArray *nodeCell, const mxArray *weightCell, int32_t k, HarvestInputs &in,
                gw::Failure &failure) {
  const int32_t n = in.n;
  Cluster &c = in.clusters[static_cast<size_t>(k)];
  if (!nodeCell) return;  // an unset cell is an empty matrix: an empty cluster
  if (!gw::isRealDouble(nodeCell))
    return failure.set("CliqueHarvest:badClusterCell", "cell %d of clusterNodes must hold a real double matrix", k + 1);
  const size_t K = gw::leadingCount(nodeCell);
  if (!gw::fitsInt32(K)) return failure.set("CliqueHarvest:badClusterCell", "cell %d of clusterNodes is too large", k + 1);
  if (K == 0) return;
  if (!weightCell || !gw::isRealDouble(weightCell))
    return failure.set("CliqueHarvest:badWeightCell", "cell %d of clusterWeights must hold a real double array", k + 1);
  if (mxGetNumberOfElements(weightCell) < K)
    return failure.set("CliqueHarvest:shortWeights", "cell %d of clusterWeights holds %zu weights for %zu nodes", k + 1,
                       static_cast<size_t>(mxGetNumberOfElements(weightCell)), K);
  const double *nodes = mxGetPr(nodeCell), *weights = mxGetPr(weightCell);
  c.nodes.resize(K);
  c.weights.assign(weights, weights + K);
  for (size_t i = 0; i < K; ++i) {
    int32_t u;
    if (!toNodeIndex(nodes[i], u) || u < 0 || u >= n)
      return failure.set("CliqueHarvest:badClusterNode", "cluster %d has a node number outside 1..%d", k + 1, n);
    c.nodes[i] = u;
  }
  // A node offered twice would count its edges twice in the score.
  size_t i = 0;
  for (; i < K && !in.seen[static_cast<size_t>(c.nodes[i])]; ++i) in.seen[static_cast<size_t>(c.nodes[i])] = 1;
  for (size_t j = 0; j < i; ++j) in.seen[static_cast<size_t>(c.nodes[j])] = 0;
  if (i < K) failure.set("CliqueHarvest:repeatedNode", "cluster %d lists node %d more than once", k + 1, c.nodes[i] + 1);
}

// Reads the edge list, the clusters and n; a bad input is noted in `failure`.
void readClusters(const mxArray *prhs[], HarvestInputs &in, gw::Failure &failure) {
  const mxArray *edges = prhs[0], *nodeCells = prhs[1], *weightCells = prhs[2], *count = prhs[3];
  int32_t rows = gw::edgeMatrixRows(edges, "CliqueHarvest:badEdges", failure);
  if (rows < 0) return;
  const int32_t C = gw::cellRows(nodeCells);
  if (C < 0) return failure.set("CliqueHarvest:badClusters", "clusterNodes must be a cell array of node columns");
  if (!mxIsCell(weightCells) || mxGetNumberOfElements(weightCells) < static_cast<size_t>(C))
    return failure.set("CliqueHarvest:badWeights", "clusterWeights must be a cell array with at least %d cells", C);
  if (!gw::isRealDouble(count) || mxGetNumberOfElements(count) < 1 || !toCount(mxGetPr(count)[0], in.n) || in.n < 0)
    return failure.set("CliqueHarvest:badNodeCount", "nodeCount must be a real double from 0 to 2^31-1");
  // The edge list (m rows reserved); per node a neighbour list and two byte
  // flags; two neighbour entries per edge, which the lists' growth may
  // double; per cluster node its number, weight, offer, membership and place
  // in the output, and the largest cluster's offers and members once more.
  uint64_t entries = 0, largest = 0;
  for (int32_t k = 0; k < C; ++k) {
    const mxArray *cell = mxGetCell(nodeCells, static_cast<mwIndex>(k));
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
  if (!gw::admitWorkingSet(need.bytes(), "CliqueHarvest:outOfMemory", "a graph of this many nodes", failure)) return;
  in.edges = gw::readEdgeList(edges, rows, in.n, "CliqueHarvest:badNode", failure);
  if (failure.isSet()) return;
  in.clusters.resize(static_cast<size_t>(C));
  in.seen.assign(static_cast<size_t>(in.n), 0);
  for (int32_t k = 0; k < C && !failure.isSet(); ++k)
    readCluster(mxGetCell(nodeCells, static_cast<mwIndex>(k)), mxGetCell(weightCells, static_cast<mwIndex>(k)), k, in,
               failure);
}

// The C x 1 cell output: set k as a column of 1-based node numbers.
void writeSets(const std::vector<std::vector<int32_t>> &sets, mxArray *plhs[]) {
  mxArray *out = mxCreateCellMatrix(static_cast<mwSize>(sets.size()), 1);
  for (size_t k = 0; k < sets.size(); ++k) {
    mxArray *column = mxCreateDoubleMatrix(static_cast<mwSize>(sets[k].size()), 1, mxREAL);
    double *p = mxGetPr(column);
    for (size_t i = 0; i < sets[k].size(); ++i) p[i] = sets[k][i] + 1.0;
    mxSetCell(out, static_cast<mwIndex>(k), column);
  }
  plhs[0] = out;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs != 4) return;
  gw::Failure failure;
  try {
    HarvestInputs in;
    readClusters(prhs, in, failure);
    if (!failure.isSet()) {
      NeighbourLists lists = buildNeighbourLists(in.edges, in.n);
      InterruptPoll interrupt = gw::hostInterrupt();
      std::vector<std::vector<int32_t>> sets = harvestDenseSets(lists, in.n, in.clusters, interrupt);
      writeSets(sets, plhs);
    }
  } catch (const std::bad_alloc &) {
    failure.set("CliqueHarvest:outOfMemory", "not enough memory for the graph and the sets");
  } catch (const Interrupted &) {
    failure.set("CliqueHarvest:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

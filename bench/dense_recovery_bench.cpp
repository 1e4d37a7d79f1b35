// growDenseSet on 1,000 clusters of 5 nodes: the same local structure (5-node
// cliques with random weights, 5 outside edges per node) embedded in a graph
// of 10,000 nodes and in one of 1,000,000 nodes.  The work per cluster is in
// the cluster and its neighbourhood, so the larger graph may cost little more.
#include "bench_report.h"
#include "dense_recovery/dense_set.h"
#include "host.h"

#include <random>
#include <vector>

namespace {

struct Problem {
  std::vector<WeightedEdge> edges;
  NeighbourLists lists;
  std::vector<Cluster> clusters;
  int32_t n;
};

// Local node u becomes node offset + u * stride of an n-node graph.
Problem embed(int32_t n, int32_t offset, int32_t stride) {
  const int32_t groups = 1000, size = 5, local = groups * size * 2;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<WeightedEdge> edges;
  auto add = [&](int32_t a, int32_t b, double w) {
    if (a == b) return;
    if (a > b) std::swap(a, b);
    edges.push_back({offset + a * stride, offset + b * stride, w});
  };
  Problem p;
  p.n = n;
  for (int32_t g = 0; g < groups; ++g) {
    Cluster c;
    for (int32_t i = 0; i < size; ++i) {
      int32_t u = g * size * 2 + i;
      for (int32_t j = i + 1; j < size; ++j) add(u, g * size * 2 + j, 0.5 + unit(rng));
      for (int32_t j = 0; j < size; ++j) add(u, static_cast<int32_t>(rng() % local), unit(rng) * 0.2);
      c.nodes.push_back(offset + u * stride);
      c.weights.push_back(unit(rng));
    }
    p.clusters.push_back(c);
  }
  p.lists = buildNeighbourLists(edges, n);
  p.edges = edges;
  return p;
}

}  // namespace

int main() {
  Problem small = embed(10000, 0, 1), block = embed(1000000, 600000, 1), spread = embed(1000000, 0, 100);
  size_t total = 0;
  auto run = [&](const Problem &p) {
    return bestSeconds(20, [&] {
      auto sets = harvestDenseSets(p.lists, p.n, p.clusters);
      total += sets.size();
    });
  };
  double tSmall = run(small), tBlock = run(block), tSpread = run(spread);
  benchReport("CliqueHarvest kernel, 1000 clusters of 5, 1e6 nodes", tBlock, "same in 1e4 nodes", tSmall, 1.5);
  // The same structure spread over the whole map (node u at 100u) adds cache
  // and page misses that no algorithm avoids; for reference.
  benchReport("CliqueHarvest kernel, same spread over 1e6 nodes", tSpread, "same in 1e4 nodes", tSmall, 0);

  // The whole call, for reference: it also reads the edges and builds the
  // adjacency, which costs time in n + M once per call.
  mexhost::Plugin ch("CliqueHarvest");
  auto call = [&](const Problem &p) {
    const size_t M = p.edges.size(), C = p.clusters.size();
    std::vector<double> e(3 * M);
    for (size_t r = 0; r < M; ++r) {
      e[r] = p.edges[r].first + 1.0;
      e[r + M] = p.edges[r].second + 1.0;
      e[r + 2 * M] = p.edges[r].weight;
    }
    auto edges = mexhost::doubleMatrix(M, 3, e);
    std::vector<mexhost::Array> nodeCells, weightCells;
    for (const Cluster &c : p.clusters) {
      std::vector<double> nodes;
      for (int32_t u : c.nodes) nodes.push_back(u + 1.0);
      nodeCells.push_back(mexhost::columnVector(nodes));
      weightCells.push_back(mexhost::columnVector(c.weights));
    }
    auto nodes = mexhost::cellMatrix(C, 1, std::move(nodeCells));
    auto weights = mexhost::cellMatrix(C, 1, std::move(weightCells));
    auto n = mexhost::doubleScalar(p.n);
    mexhost::CallOptions quiet;
    quiet.checkInputs = false;
    return bestSeconds(5, [&] { total += ch.call(1, {edges.get(), nodes.get(), weights.get(), n.get()}, quiet).failed; });
  };
  double cSmall = call(small), cBlock = call(block);
  benchReport("CliqueHarvest call incl. adjacency, 1e6 nodes", cBlock, "same call in 1e4 nodes", cSmall, 0);
  return total == 0;
}

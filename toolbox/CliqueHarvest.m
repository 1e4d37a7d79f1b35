% CliqueHarvest  Dense node sets grown from weighted clusters.
%
%   sets = CliqueHarvest(edges, clusterNodes, clusterWeights, nodeCount)
%
%   edges           M x 3 (or wider) double matrix, one edge per row: first
%                   node, second node (1-based), weight.  Rows whose first
%                   node is not smaller than the second are ignored; repeated
%                   rows add up.
%   clusterNodes    C x 1 cell array; cell k is a column of 1-based node
%                   numbers (its row count is the cluster size).
%   clusterWeights  cell array with at least C cells; cell k holds one weight
%                   per node of cell k of clusterNodes.
%   nodeCount       the number of nodes n (first element, truncated).
%
%   For each cluster the nodes are offered by weight, largest first (ties in
%   the order of the toolbox's descending quicksort), and join the set while
%   its density, the summed weight of the edges inside the set divided by the
%   square of its size, does not fall: a node is refused, and the growth ends,
%   when the density before it is strictly greater than the density with it.
%   The cluster weights only decide the order; the densities use the graph.
%   The weight and node cells returned by ModeSweep can be passed unchanged.
%
%   sets  C x 1 cell array; cell k is the set grown from cluster k as a
%         column of 1-based node numbers, ascending.  An empty cluster gives
%         an empty set.
%
%   Called with other than four inputs it returns nothing and prints nothing.
%   Errors: CliqueHarvest:badEdges, :badClusters, :badWeights, :badNodeCount,
%   :badNode, :badClusterCell, :badWeightCell, :shortWeights,
%   :badClusterNode, :repeatedNode, :outOfMemory.

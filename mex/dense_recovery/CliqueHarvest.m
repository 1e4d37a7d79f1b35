% CliqueHarvest  Dense node sets grown from weighted clusters.
%
%   sets = CliqueHarvest(edges, clusterNodes, clusterWeights, nodeCount)
%
%   COLUMNS: clusterNodes (and clusterWeights) must be C x 1 cell columns.  Only
%   the row count C of clusterNodes is read, so a 1 x C row of cells is read as
%   ONE cluster, its first cell, and the other clusters are silently dropped.
%   Within a cell the row count is the cluster size, so nodes go in a column.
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
%   :badClusterNode, :repeatedNode, :outOfMemory.  edges, nodeCount and the
%   cells of clusterNodes and clusterWeights must be real, full double arrays:
%   a sparse, complex, integer, single or logical one is :badEdges,
%   :badNodeCount, :badClusterCell or :badWeightCell.
%
%   Example: a triangle 1-2-3 with a pendant node 4; the cluster offers 1, 2,
%   3, 4 in that order and 4 would lower the density.
%     edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2];
%     sets = CliqueHarvest(edges, {[1; 2; 3; 4]}, {[0.4; 0.3; 0.2; 0.1]}, 4)
%   gives sets = {[1; 2; 3]}.
%
%   See also ModeSweep, FitnessDynamics, NeighbourRank.

%!test
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2];
%! assert (CliqueHarvest (edges, {[1; 2; 3; 4]}, {[0.4; 0.3; 0.2; 0.1]}, 4), {[1; 2; 3]});
%!test
%! ## A row of cells is one cluster; the same cells as a column are two.
%! edges = [1 2 1; 3 4 1];
%! assert (CliqueHarvest (edges, {[1; 2], [3; 4]}, {[1; 1], [1; 1]}, 4), {[1; 2]});
%! assert (CliqueHarvest (edges, {[1; 2]; [3; 4]}, {[1; 1]; [1; 1]}, 4), {[1; 2]; [3; 4]});
%!test
%! ## Against the density rule written in Octave: nodes join in the order of
%! ## their weights while the summed edge weight over size^2 does not fall.
%! rand ("seed", 3);
%! for trial = 1:10
%!   n = 12;  [a, b] = find (triu (rand (n) < 0.8, 1));
%!   w = ceil (10 * rand (numel (a), 1));
%!   A = full (sparse (a, b, w, n, n));  A = A + A';
%!   nodes = randperm (n)';
%!   set = nodes(1);
%!   for k = 2:n
%!     cand = [set; nodes(k)];
%!     if (sum (sum (A(set, set))) / numel (set)^2 > sum (sum (A(cand, cand))) / numel (cand)^2)
%!       break;
%!     end
%!     set = cand;
%!   end
%!   assert (CliqueHarvest ([a, b, w], {nodes}, {(n:-1:1)'}, n), {sort(set)});
%! end
%!error id=CliqueHarvest:badClusterNode CliqueHarvest ([1 2 1], {[1; 5]}, {[1; 1]}, 3)
%!error id=CliqueHarvest:shortWeights CliqueHarvest ([1 2 1], {[1; 2]; [2; 3]}, {[1; 1]; 1}, 3)

%!demo
%! ## The local optima of ModeSweep become plain node sets.
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1; 4 6 1; 5 6 1];
%! evalc ('[W, V] = ModeSweep (edges, {}, {[1 1]; [6 1]}, [6; 6]);');
%! sets = CliqueHarvest (edges, V, W, 6);
%! for s = 1:numel (sets)
%!   printf ('set %d: %s\n', s, mat2str (sets{s}'));
%! end

% Reference (doc/reference.md is made from this block and the help text above)
%
% `sets = CliqueHarvest(edges, clusterNodes, clusterWeights, nodeCount)`
%
% Grows one dense node set per weighted cluster on a weighted undirected graph.
%
% **Inputs** (exactly four; any other count returns at once: no output, no error, nothing printed)
%
% | Input | Content |
% |---|---|
% | `edges` | Real double matrix, M rows, at least 3 columns (M = 0 allowed, any width then): first node, second node (1-based), weight. Further columns are ignored. A row is kept only when its first node is smaller than its second (after truncation); rows `(b, a)` with `a < b` and diagonal rows are dropped, not mirrored. Repeated rows each count. |
% | `clusterNodes` | Cell array. C = its row count; the cells at linear indices 1..C are the clusters (so a 1 x C row of cells is read as one cluster, the first). Cell k: real double matrix; its row count K is the cluster size and its first K elements are the 1-based nodes (a 1 x K row is one node). |
% | `clusterWeights` | Cell array with at least C cells; cell k holds at least K real doubles, the weights of cluster k's nodes in the same order (only the first K are read). |
% | `nodeCount` | Real double array; its first element, truncated toward zero, is n. |
%
% Node numbers are truncated toward zero (2.9 is node 2). The weight and node cells that `ModeSweep` returns can be passed unchanged: `CliqueHarvest(edges, nodesPerStart, weightsPerStart, n)`.
%
% **Algorithm.** Per cluster: the nodes are offered in the order of the toolbox's descending quicksort of their weights (equal weights do not keep their input order: 0.1, 0.3, 0.3, 0.3 at positions 1..4 are offered as 2, 3, 4, 1). The set starts with the first offered node (m = 1, score = 0). Each later node h: newScore = score + the weights of h's edges to set members (adjacency order); if score/m² > newScore/(m+1)² (strictly greater) the growth stops and h and all later nodes stay out; otherwise h joins, score = newScore, m = m + 1. A zero density never stops the growth; a comparison with a quotient that is not a number does not stop it either. The cluster weights decide only the order.
%
% **Output.** `sets`: C x 1 cell array; cell k is a column of the 1-based nodes of set k in ascending order.
%
% **Errors** (nothing is stored or printed when one is raised)
%
% | Identifier | When |
% |---|---|
% | `CliqueHarvest:badEdges` | `edges` not a real dense double matrix, or M > 0 with fewer than 3 columns |
% | `CliqueHarvest:badClusters` | `clusterNodes` not a cell array, or a cell array with rows but no column (its cells 1..C would lie outside it) |
% | `CliqueHarvest:badWeights` | `clusterWeights` not a cell array, or fewer than C cells |
% | `CliqueHarvest:badNodeCount` | `nodeCount` empty, not real double, not a number, negative or above 2^31-1 |
% | `CliqueHarvest:badNode` | a kept edge row has a node outside 1..n, or a row holds a node number that is not a number / not representable as a 32-bit integer ("edge row %d has a node number outside 1..%d") |
% | `CliqueHarvest:badClusterCell` | a cell of `clusterNodes` holds something other than a real dense double matrix |
% | `CliqueHarvest:badWeightCell` | a non-empty cluster's weight cell is unset or not a real dense double array |
% | `CliqueHarvest:shortWeights` | a weight cell holds fewer weights than its cluster has nodes |
% | `CliqueHarvest:badClusterNode` | a cluster node outside 1..n |
% | `CliqueHarvest:repeatedNode` | a cluster lists the same node twice |
% | `CliqueHarvest:outOfMemory` | the graph's lists for n nodes, the clusters and the sets do not fit in the memory available (checked before allocating; the message gives both sizes), or memory for the graph and sets could not be had |
% | `CliqueHarvest:interrupted` | Ctrl-C (checked as each offered node is weighed) |
%
% **Choices where the behaviour was left open**
% - Empty cluster (a 0 x 1, 0 x 0 or K x 0 matrix, or an unset cell): the output cell is an empty 0 x 1 column; its weight cell is not read.
% - Node numbers outside 1..n (in kept edge rows or in clusters): error, see above. Rows that are dropped anyway (first node not smaller) are not checked against n, except node values that are not numbers or do not fit 32 bits.
% - Weight cell shorter than its node cell: error `:shortWeights` (a longer one is fine; the extra weights are ignored).
% - A node listed twice in one cluster: error `:repeatedNode`. Taken literally, the repeated offer would add that node's edges to the score a second time and count it twice in m, so the reported set would come from a density that is not the set's; a clear error is preferred. (The kernel `growDenseSet` itself keeps the written rule and is tested against it.)
% - Cells holding other classes (single, int32, logical, sparse, complex): errors `:badClusterCell` / `:badWeightCell`.
% - n = 0 is accepted (then only empty clusters and an edge matrix without kept rows are valid).
% - Every loop is bounded by the cluster size; there is no unbounded loop.

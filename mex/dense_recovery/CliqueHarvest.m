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
%   :badClusterNode, :repeatedNode, :outOfMemory.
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

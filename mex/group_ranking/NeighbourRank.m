% NeighbourRank  The nodes most strongly connected to each of several groups.
%
%   neighbours = NeighbourRank(edges, groups, params)
%
%   COLUMNS: groups must be a G x 1 cell column.  Only its row count G is read,
%   so a 1 x G row of cells is read as ONE group, its first cell, and the other
%   groups are silently dropped.  Within a cell the row count is the group size,
%   so members go in a column (a row of members gives its first member alone).
%
%   edges   E x 3 (or wider) double matrix, one edge per row: first node,
%           second node (1-based), weight.  Rows whose first node is not
%           smaller than the second are ignored; repeated rows add up.
%   groups  G x 1 cell array; cell g holds the 1-based member nodes of group
%           g as a column (its row count is the group size).  A group may be
%           empty and may repeat a node.
%   params  [N, k]: the number of nodes and the number of nodes returned per
%           group (truncated; 1 <= N, 0 <= k <= N).
%
%   For each group every node scores the total weight of its edges to the
%   group's members (a member scores by its edges to the other members), and
%   the nodes are sorted by score, largest first, by the toolbox's descending
%   quicksort.  Its order of equal scores is its own: when all scores are
%   equal the order is 2, 3, ..., N, 1.
%
%   neighbours  k x G double matrix; column g lists group g's k best nodes,
%               best first, 1-based.
%
%   Called with other than three inputs it returns nothing and prints nothing.
%   Errors: NeighbourRank:badEdges, :badGroups, :badParams, :badNodeCount,
%   :badCount, :badNode, :badMember, :badGroup, :outOfMemory.
%
%   Example: in a triangle 1-2-3 with a path 3-4-5, the node most strongly
%   connected to the group {1, 2} is 3, and to the group {5} it is 4.
%     edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1];
%     nb = NeighbourRank(edges, {[1; 2]; 5}, [5 1])
%   gives nb = [3 4].
%
%   See also CliqueHarvest, ModeSweep.

%!test
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1];
%! assert (NeighbourRank (edges, {[1; 2]; 5}, [5 1]), [3 4]);
%!test
%! ## A row of cells is one group, the first.
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1];
%! assert (NeighbourRank (edges, {[1; 2], 5}, [5 1]), 3);
%!test
%! ## Scores against Octave's A * membership count, on distinct scores.
%! n = 8;  [a, b] = find (triu (ones (n), 1));
%! w = 2 .^ (1:numel (a))' / 2^numel (a);
%! edges = [a, b, w];
%! A = full (sparse (a, b, edges(:,3), n, n));  A = A + A';
%! groups = {[1; 4]; [2; 7; 8]; 5};
%! nb = NeighbourRank (edges, groups, [n 3]);
%! for g = 1:3
%!   score = A * accumarray (groups{g}, 1, [n 1]);
%!   [~, order] = sort (score, "descend");
%!   assert (nb(:, g), order(1:3));
%! end
%!error id=NeighbourRank:badMember NeighbourRank ([1 2 1], {[1; 9]}, [3 1])

%!demo
%! ## The two nodes closest to each of two groups of a small graph.
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1; 4 6 1; 5 6 1];
%! nb = NeighbourRank (edges, {[1; 2]; [5; 6]}, [6 2])

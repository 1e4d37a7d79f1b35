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
%   :badCount, :badNode, :badMember, :badGroup, :outOfMemory.  edges, params
%   and the cells of groups must be real, full double arrays: a sparse,
%   complex, integer, single or logical one is :badEdges, :badParams or
%   :badGroup.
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

% Reference (doc/reference.md is made from this block and the help text above)
%
% `neighbours = NeighbourRank(edges, groups, params)`
%
% For each node group, the k nodes of the graph most strongly connected to it, best first.
%
% **Inputs** (exactly three; any other count returns at once: no input read, no output, no error)
%
% | Input | Content |
% |---|---|
% | `edges` | Real double matrix, E rows, at least 3 columns (E = 0 allowed, any width then): first node, second node (1-based), weight. Further columns are ignored. A row is kept only when its first node is smaller than its second (after truncation): an edge given in both orders counts once, one given only as (larger, smaller) not at all. Repeated rows each count. |
% | `groups` | Cell array. G = its row count; the cells at linear indices 1..G are the groups (a 1 x G row of cells is one group, the first). Cell g: real double matrix; its row count m is the group size and its first m elements are the 1-based members (a 1 x m row is one member). A group may be empty or repeat a node. |
% | `params` | Real double array with at least 2 elements: N (node count) and k (answer length), truncated toward zero. |
%
% **Algorithm.** Per group: score(u) = sum of the weights of u's kept edges to members, added in edge-row order (an edge between two members adds to both; a member ranks by its edges to the other members). The entries (u, score(u)) in node order are sorted by the toolbox's descending quicksort, whose order of equal scores is its own: all scores equal give nodes 2, 3, ..., N, 1; scores 2, 2, 2, 5, 2 give 4, 3, 2, 5, 1; scores 0, 1, 0, 1, 0, 1 give 2, 4, 6, 5, 3, 1. Negative weights rank a node below the untouched ones; a NaN score takes part as IEEE comparisons have it.
%
% **Output.** `neighbours`: k x G real double matrix; column g holds group g's first k nodes, best first, 1-based. k = 0 gives 0 x G, G = 0 gives k x 0.
%
% **Errors** (nothing is stored when one is raised)
%
% | Identifier | When |
% |---|---|
% | `NeighbourRank:badEdges` | `edges` not a real dense double matrix, or E > 0 with fewer than 3 columns |
% | `NeighbourRank:badGroups` | `groups` not a cell array, or a cell array with rows but no column |
% | `NeighbourRank:badParams` | `params` not a real dense double array with at least 2 elements |
% | `NeighbourRank:badNodeCount` | N < 1, not a number, or above 2^31-1 |
% | `NeighbourRank:badCount` | k < 0, k > N, or not a number |
% | `NeighbourRank:badNode` | a kept edge row has a node outside 1..N, or a row holds a node value that is not a number / not representable as a 32-bit integer ("edge row %d has a node number outside 1..%d") |
% | `NeighbourRank:badGroup` | a group cell holds something other than a real dense double matrix |
% | `NeighbourRank:badMember` | a member outside 1..N |
% | `NeighbourRank:outOfMemory` | the per-node arrays for N nodes, the edge incidences and the answers do not fit in the memory available (checked before allocating; the message gives both sizes), or memory for the graph and rankings could not be had |
% | `NeighbourRank:interrupted` | Ctrl-C (checked before every group) |
%
% **Choices where the behaviour was left open**
% - N < 1, k < 0 or k > N: errors `:badNodeCount` / `:badCount` (checked in that order, before the edges).
% - Node numbers outside 1..N in kept edge rows: `:badNode`; in groups: `:badMember`. Rows dropped anyway are not checked against N (only for values that are not numbers or do not fit 32 bits).
% - A group cell that is unset, empty or has rows but no columns (for example `zeros(3, 0)`): an empty group (all scores 0). A cell of another class (int32, single, logical, sparse, complex): `:badGroup`.
% - Too few columns in `edges` or elements in `params`: `:badEdges` / `:badParams`.
% - Every loop is bounded; the sort ends on any input, NaN included.

% NeighbourRank  The nodes most strongly connected to each of several groups.
%
%   neighbours = NeighbourRank(edges, groups, params)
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

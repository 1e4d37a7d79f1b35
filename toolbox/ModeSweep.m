% ModeSweep  Multi-start search for dense weighted subgraphs.
%
%   [weightsPerStart, nodesPerStart, values] = ModeSweep(edges, candidateLists, startPoints, params)
%
%   edges           M x 3 (or wider) double matrix, one edge per row: first
%                   node, second node (1-based), weight.  Rows whose first
%                   node is not smaller than the second are ignored; repeated
%                   rows count separately.
%   candidateLists  {} to let each node's graph neighbours be its expansion
%                   candidates, or an n x 1 cell array whose cell k is a double
%                   column of 1-based nodes that may join a support holding
%                   node k (only the first column of each cell is read).
%   startPoints     S x 1 cell array; cell s is a K x 2 double matrix (K >= 1)
%                   of distinct 1-based nodes and their starting weights
%                   (used as given, not rescaled).
%   params          column [n; maxAdded; weightFloor; replicatorTol;
%                   outerTol; gainFloor].  Only as many rows as given are
%                   read; the rest take the defaults maxAdded = n,
%                   weightFloor = 0.001, replicatorTol = 1e-5,
%                   outerTol = 0.001, gainFloor = 1e-10.  A row vector gives
%                   n alone.
%
%   From each start point the support alternates an expand step (outside
%   candidates whose connection to the support beats its value x'*A*x by more
%   than gainFloor join, at most maxAdded of them, best first, with an exact
%   line search) and a shrink step (replicator dynamics on the support until
%   the relative growth is below replicatorTol, then weights not above
%   weightFloor are dropped), until nothing can be added or the value grew by
%   less than outerTol.  "Evolve from the <i> start points" is printed after
%   start point i (0-based).
%
%   weightsPerStart  S x 1 cells of final weights (columns).
%   nodesPerStart    S x 1 cells of the final nodes (1-based columns, in the
%                    same order as the weights).  These two feed
%                    CliqueHarvest(edges, nodesPerStart, weightsPerStart, n).
%   values           S x 1 final values (of the last shrink step, computed
%                    before its pruning).
%
%   Every call ends: a shrink step whose value stops being a number leaves
%   the support unchanged, dynamics or sweeps that repeat themselves exactly
%   are left at once, and caps bound the rest: 1,000,000 iterations per
%   shrink step, and per start point 100,000 shrink steps or 10,000,000
%   shrink iterations in all, after which one last shrink step ends it.
%
%   Called with other than four inputs, or with params of no rows, it returns
%   nothing and prints nothing.
%   Errors: ModeSweep:badEdges, :badEdgeNode, :badCandidateLists,
%   :badCandidateCount, :badCandidateNode, :badStartPoints, :badStartPoint,
%   :badStartNode, :repeatedStartNode, :badParams, :badNodeCount,
%   :outOfMemory.

% ModeSweep  Multi-start search for dense weighted subgraphs.
%
%   [weightsPerStart, nodesPerStart, values] = ModeSweep(edges, candidateLists, startPoints, params)
%
%   COLUMNS: params, startPoints and each cell of candidateLists are read
%   down their first column only.  A row [n maxAdded ...] gives n alone (the
%   other parameters are silently dropped), a 1 x S row of start cells runs
%   the first start alone, and a row of candidates gives its first entry
%   alone.  Write params as [n; maxAdded; ...], startPoints as an S x 1 cell
%   column and each candidate list as a column.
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
%
%   Example: a triangle 1-2-3 linked to an edge 4-5, one start on node 1 and
%   one on node 5.
%     edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1];
%     [W, V, values] = ModeSweep(edges, {}, {[1 1]; [5 1]}, [5; 5]);
%   prints "Evolve from the 0 start points" and "Evolve from the 1 start
%   points", and gives V = {[1; 2; 3]; [5; 4]}, W = {[1; 1; 1] / 3; [0.5; 0.5]}
%   and values = [2/3; 0.5].
%
%   See also CliqueHarvest, FitnessDynamics, NeighbourRank.

%!test
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1];
%! out = evalc ('[W, V, values] = ModeSweep (edges, {}, {[1 1]; [5 1]}, [5; 5]);');
%! assert (out, sprintf ("Evolve from the 0 start points\nEvolve from the 1 start points\n"));
%! assert (V, {[1; 2; 3]; [5; 4]});
%! assert (W{1}, [1; 1; 1] / 3, 1e-12);
%! assert (W{2}, [0.5; 0.5], 1e-12);
%! assert (values, [2/3; 0.5], 1e-12);
%!test
%! ## params as a row: only n is read, so maxAdded = 0 is dropped.
%! edges = [1 2 1; 1 3 1; 2 3 1];
%! evalc ('[~, Vcol] = ModeSweep (edges, {}, {[1 1]}, [3; 0]);');
%! evalc ('[~, Vrow] = ModeSweep (edges, {}, {[1 1]}, [3 0]);');
%! assert (Vcol, {1});
%! assert (Vrow, {[1; 2; 3]});
%! ## startPoints as a row of cells: only the first start runs.
%! evalc ('[~, V] = ModeSweep ([edges; 4 5 1], {}, {[1 1], [4 1]}, [5; 5]);');
%! assert (V, {[1; 2; 3]});
%!test
%! ## The value is x'*A*x of the weights returned, for every start.
%! edges = [1 2 1; 1 3 2; 2 3 1; 3 4 0.5; 4 5 1; 2 5 0.3];
%! A = full (sparse (edges(:,1), edges(:,2), edges(:,3), 5, 5));  A = A + A';
%! evalc ('[W, V, values] = ModeSweep (edges, {}, {[1 1]; [4 1]; [5 1]}, [5; 5; 0.001; 1e-9; 1e-9]);');
%! for s = 1:3
%!   x = zeros (5, 1);  x(V{s}) = W{s};
%!   assert (abs (sum (x) - 1) < 1e-6);
%!   assert (values(s), x' * A * x, 1e-6);
%! end
%!error id=ModeSweep:badStartNode evalc ('ModeSweep ([1 2 1], {}, {[7 1]}, [3; 3])');
%!error id=ModeSweep:repeatedStartNode evalc ('ModeSweep ([1 2 1], {}, {[1 1; 1 1]}, [3; 3])');

%!demo
%! ## Two dense groups in a sparse graph; one start point in each.
%! edges = [1 2 1; 1 3 1; 2 3 1; 3 4 0.2; 4 5 1; 4 6 1; 5 6 1; 6 7 0.1];
%! [W, V, values] = ModeSweep (edges, {}, {[1 1]; [7 1]}, [7; 7]);
%! for s = 1:numel (V)
%!   printf ('start %d: nodes %s, value %.4f\n', s, mat2str (V{s}'), values(s));
%! end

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
%   :outOfMemory.  edges, params and the cells of candidateLists and
%   startPoints must be real, full double arrays: a sparse, complex, integer,
%   single or logical one is :badEdges, :badParams, :badCandidateLists or
%   :badStartPoint.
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

% Reference (doc/reference.md is made from this block and the help text above)
%
% ```
% [weightsPerStart, nodesPerStart, values] = ModeSweep(edges, candidateLists, startPoints, params)
% ```
%
% This is a multi-start search for dense weighted subgraphs. From each start point the support alternates two steps until its value x'Ax stops growing:
%
% - an **expand step**: the outside candidates whose connection to the support beats its value by more than `gainFloor` join, at most `maxAdded` of them and the best first, with an exact line search;
% - a **shrink step**: replicator dynamics on the support, then the weights not above `weightFloor` are dropped.
%
% **Inputs** (exactly four)
%
% | input | content |
% |---|---|
% | `edges` | Real double matrix, M x 3 or wider. Each row is (first node, second node, weight) with 1-based nodes. A row whose first node is not smaller than the second is dropped; it is not mirrored. Repeated rows count separately. M = 0 is allowed. |
% | `candidateLists` | `{}` (or any input with 0 rows): each node's candidates are its graph neighbours, in edge order. Otherwise an n x 1 cell array where cell k holds a real double column of 1-based nodes. Only the first column of each cell is read, so a row vector gives its first entry alone. An unset cell (MATLAB) is an empty list. |
% | `startPoints` | `{}` (or any input with 0 rows): no start points. Otherwise an S x 1 cell array where cell s holds a K x 2 (or wider) real double matrix with K >= 1. Column 1 holds distinct 1-based nodes and column 2 their starting weights, which are used as given (not rescaled). |
% | `params` | Real double array. Only its row count r is read: parameter k is element k of the first column, used when r >= k. A row vector therefore gives n alone. |
%
% Parameter defaults:
%
% | k | name | default |
% |---|---|---|
% | 1 | n (node count) | required |
% | 2 | maxAdded | n |
% | 3 | weightFloor | 0.001 |
% | 4 | replicatorTol | 1e-5 |
% | 5 | outerTol | 0.001 |
% | 6 | gainFloor | 1e-10 |
%
% Node numbers and counts are truncated toward zero. Valid node numbers are 1..n.
%
% **Outputs**
%
% | output | content |
% |---|---|
% | `weightsPerStart` | S x 1 cell array of final weight columns. |
% | `nodesPerStart` | S x 1 cell array of final node columns, 1-based, in the same order as the weights. |
% | `values` | S x 1 column of final values: the value of the last shrink step (computed before its pruning), or the start point's own x'Ax when nothing could be added at the start. |
%
% - `nodesPerStart` and `weightsPerStart` feed `CliqueHarvest(edges, nodesPerStart, weightsPerStart, n)` as they are.
% - After start point i it prints "Evolve from the %d start points\n" with i, 0-based.
% - With other than four inputs, or with a `params` of 0 rows, it returns silently: no output and nothing printed.
%
% **Errors**
%
% | identifier | when |
% |---|---|
% | `ModeSweep:badEdges` | `edges` is not a real dense double matrix, or has M > 0 rows and fewer than 3 columns. |
% | `ModeSweep:badEdgeNode` | An edge row (kept, or not representable as int32/NaN) has a node outside 1..n: "edge row %d has a node number outside 1..%d". |
% | `ModeSweep:badCandidateLists` | `candidateLists` has rows but is not a cell with at least one column, or a cell is not a real double matrix (for example char or a nested cell). |
% | `ModeSweep:badCandidateCount` | The row count of `candidateLists` is neither 0 nor n: "candidateLists has %d rows; it must have 0 or n = %d". |
% | `ModeSweep:badCandidateNode` | A candidate node is outside 1..n, NaN, or does not fit int32. |
% | `ModeSweep:badStartPoints` | `startPoints` has rows but is not a cell with at least one column. |
% | `ModeSweep:badStartPoint` | A start point is not a real double matrix of at least 1 row and 2 columns (an empty or unset cell gives this too). |
% | `ModeSweep:badStartNode` | A start node is outside 1..n: "start point %d holds a node number outside 1..%d". |
% | `ModeSweep:repeatedStartNode` | A start point lists a node twice: "start point %d lists node %d twice". |
% | `ModeSweep:badParams` | `params` is not a real dense double array, has no column, or params(2) is NaN, negative or beyond 2^31-1. |
% | `ModeSweep:badNodeCount` | params(1) is NaN, negative or beyond 2^31-1. |
% | `ModeSweep:outOfMemory` | Memory ran out (caught inside the gateway). |
% | `ModeSweep:interrupted` | Ctrl-C (checked before every start point, sweep pass and shrink iteration); no output. |
%
% The silent return for a `params` of 0 rows happens before any other input is checked.
%
% **Choices made where the behaviour was left open**
%
% - **Shrink loop whose value is not a number.** This covers no edge inside the support (value 0 in the first iteration, then 0/0), weights that are all 0, and weights that are NaN. Every later iteration would also give NaN, so the loop could never stop. The shrink step then leaves V, x and value exactly as it found them.
% - **Replicator tolerance that is zero, negative or NaN.** The shrink loop detects exactly when its iteration state (weights, previous value) repeats, using Brent's cycle detection with bitwise comparison in which any NaN matches any NaN. At that point the stopping test has failed over a whole period and would fail for ever, so the loop is left and the pruning runs as usual. In practice this settles the dynamics on their floating-point fixed point.
% - **Outer sweep that could go round for ever.** This happens with an outerTol that is zero, negative or NaN, or with expand/prune cycles. The sweep detects exactly when the state at the top of a pass (V, x, value, e) repeats. It then runs one last shrink step and ends with that step's value, as the tolerance test would.
% - **Hard caps for dynamics that neither settle nor repeat** (for example chaotic ones with negative weights):
%   - at most 1,000,000 iterations per shrink step;
%   - per start point, at most 100,000 shrink steps or 10,000,000 shrink iterations in all, followed by one last shrink step.
%
%   Wherever the documented loops end by themselves within the caps, the result is exactly the documented one.
% - **Expand step with no gain entry** (m = 0, for example maxAdded = 0, or every gain at or below gainFloor): it answers "nothing added" whatever `weightFloor` is. With a weightFloor that is not positive, the literal step would otherwise take an infinite step and turn the weights into NaN.
% - **Support of 0 or 1 node:** the shrink step changes nothing.
% - **Node numbers outside 1..n, wrong candidate count, wrong classes or shapes:** each gives the errors above. Edge rows that are dropped anyway (first node >= second) are not range-checked; a row whose node cannot be represented (NaN, beyond int32) is still reported, as in the shared edge reader.
% - **A start point with no rows** is rejected (`badStartPoint`), so that every output cluster is non-empty and can be fed to CliqueHarvest.
% - **A node listed twice in one start point** is rejected (`repeatedStartNode`); with repeats the value x'Ax would not be well defined.
% - **A candidate list that names its own node or repeats nodes** is fine: a node already in the support, or already found, is skipped.
% - **The outputs are created only for the slots the host provides.** Output 1 is always created, and outputs 2 and 3 only when requested. This makes no visible difference.

% hungarianAssign  Optimal assignment of rows to columns (Hungarian method).
%
%   [assignment, totalCost] = hungarianAssign(costs)
%
%   costs       nRows x nCols real double matrix of non-negative costs, any
%               size including empty.  +Inf and -Inf mark forbidden pairs.
%
%   Places min(nRows, nCols) pairs, each row and each column at most once,
%   with the smallest total cost.  Forbidden entries stand in as a large
%   finite cost (numel(costs) * (10 * largest finite cost), or 10 when every
%   finite cost is 0); a pair that lands on one is reported as unassigned.
%   Among several optimal assignments the one returned follows the scan
%   order of the classic starred-zero procedure (rows, then columns, in
%   ascending order).
%
%   assignment  nRows x 1: the 1-based column of each row, 0 for none.
%   totalCost   the sum of costs(r, assignment(r)) over the assigned rows.
%
%   A matrix without any finite element gives all zeros and totalCost 0.
%   Errors: "All matrix elements have to be non-negative." (a finite entry
%   below 0), hungarianAssign:nanCost (a NaN entry), :costRange (the stand-in
%   for forbidden entries overflows), :nargin (no input), :badCosts (not a
%   real dense 2-D double matrix: sparse, complex, integer, single or logical
%   costs are refused), :tooLarge, :outOfMemory.
%
%   Example:
%     [assignment, totalCost] = hungarianAssign([4 1 3; 2 0 5; 3 2 2])
%   gives assignment = [2; 1; 3] and totalCost = 5 (1 + 2 + 2).  A forbidden
%   pair (Inf) is never reported: hungarianAssign([1 Inf; Inf Inf]) gives
%   [1; 0], total 1.
%
%   See also sinkhorn_balance, ParticleMatch.

%!test
%! [a, c] = hungarianAssign ([4 1 3; 2 0 5; 3 2 2]);
%! assert (a, [2; 1; 3]);
%! assert (c, 5);
%!test
%! [a, c] = hungarianAssign ([1 Inf; Inf Inf]);
%! assert (a, [1; 0]);
%! assert (c, 1);
%!test
%! ## The optimum over every permutation, square and rectangular.
%! rand ("seed", 7);
%! for shape = [5 5; 4 6; 6 4]'
%!   C = round (9 * rand (shape'));
%!   [a, c] = hungarianAssign (C);
%!   k = min (shape);
%!   if (shape(1) <= shape(2))
%!     p = perms (1:shape(2));  p = unique (p(:, 1:k), "rows");
%!     best = min (sum (C(sub2ind (size (C), repmat (1:k, rows (p), 1), p)), 2));
%!   else
%!     p = perms (1:shape(1));  p = unique (p(:, 1:k), "rows");
%!     best = min (sum (C(sub2ind (size (C), p, repmat (1:k, rows (p), 1))), 2));
%!   end
%!   assert (c, best);
%!   r = find (a > 0);
%!   assert (c, sum (C(sub2ind (size (C), r, a(r)))));
%!   assert (numel (unique (a(r))), k);
%! end
%!error <non-negative> hungarianAssign ([1 -1; 0 2])
%!error id=hungarianAssign:nanCost hungarianAssign ([1 NaN; 0 2])

%!demo
%! ## Assign 4 workers to 4 jobs at the least total cost.
%! costs = [9 2 7 8; 6 4 3 7; 5 8 1 8; 7 6 9 4]
%! [assignment, totalCost] = hungarianAssign (costs)

% Reference (doc/reference.md is made from this block and the help text above)
%
% `[assignment, totalCost] = hungarianAssign(costs)`
%
% Optimal linear assignment (Hungarian method, starred and primed zeros) of the rows of a
% cost matrix to its columns: min(nRows, nCols) pairs, each row and each column used at most
% once, with the smallest total cost.
%
% | Argument | Content |
% |---|---|
% | `costs` | nRows x nCols real dense double matrix, any size including empty. Entries are >= 0; `+Inf` and `-Inf` mark forbidden pairs. Only this input is read. |
% | `assignment` | nRows x 1 double: the 1-based column given to each row, 0 for none. |
% | `totalCost` | 1 x 1 double: the sum of `costs(r, assignment(r))` over the assigned rows, in ascending row order. |
%
% Behaviour:
% - Forbidden entries stand in as `bigValue` = numel(costs) x (10 x largest finite cost), or
%   10 when every finite cost is 0. A pair that lands on a forbidden entry is reported as 0
%   and left out of `totalCost`. A matrix without any finite element gives all zeros and 0.
% - With more rows than columns exactly nCols rows get a column (others 0); with more columns
%   every row gets one (unless only forbidden entries are left for it).
% - Among several optimal assignments the one returned is the classic procedure's: initial
%   stars by rows (or by columns for tall matrices) in ascending order, the column-then-row scan
%   order of the zero search, the first star and first prime of each augmenting path. The
%   result is that procedure's exactly whenever the arithmetic is exact (for example integer
%   costs below 2^53); with general real costs it is an optimal assignment (total equal up to
%   rounding, and in practice the same assignment).
% - How it is solved (same answers, different speed): first by shortest augmenting paths with
%   dual potentials (the Jonker-Volgenant / Crouse form; wide matrices are copied transposed, so
%   they cost what the transposed tall problem costs). From the potentials the solver then
%   proves that no other assignment comes within a bound of the rounding of either method
%   (no alternating cycle, nor for rectangular matrices an alternating path to a free row or
%   column, whose reduced costs add up to no more than that bound). An assignment that is
%   optimal by such a margin is the only optimal one, so it is also the classic procedure's
%   answer, and it is returned. The bound is 0 when every cost is a multiple of one power of two
%   and the sums stay below 2^53 of it (integers, for example), and otherwise a few units of
%   2^-53 times the size of the costs, potentials and total, per pair of the cycle; the
%   argument is written at the top of `src/assignment/assignment_sap.cpp`. For the
%   exact-order solver the bound covers the rounding of the values it compares, not what
%   could accumulate in its offsets over very many steps; on exact inputs both are zero.
% - When the proof does not hold, or when many costs already tie at their row's (column's)
%   minimum, the procedure's own decisions are taken by the exact-order solver (a version of
%   the classic procedure with lazy row and column offsets). This is what happens on ties and
%   near ties: constant matrices, small integer ranges such as 0..99 or 0..n on large
%   matrices, planted swaps of equal cost, a free row or column as cheap as an assigned one.
%   Uniform, Euclidean, squared-Euclidean, rank-one and Machol-Wien costs take the fast route
%   (see the benchmark rows, which name the solver that answered); forbidden entries enlarge
%   the bound through the size of their stand-in, and usually leave the proof intact.
% - Stored row by row (Python's `hungarian_assign` on a C-ordered float64 array), the costs are
%   the column-major transpose: the shortest-path route solves that problem in place, without a
%   copy (a wide matrix is then read as scipy reads it, a tall one is copied transposed), and
%   only the exact-order solver makes a column-major copy. The answers are the same bits as for
%   the Fortran-ordered array.
% - On Linux a working copy of 4 MB or more is placed on 2 MB boundaries and asked for
%   transparent huge pages (`madvise`; advice only, the system may decline it): it is still
%   one double copy, rounded up to the next 2 MB.
% - Both outputs are always created; with one output requested only `assignment` is returned.
%
% Errors:
% | Identifier | Message / when |
% |---|---|
% | (none, `mexErrMsgTxt`) | "All matrix elements have to be non-negative." - some finite entry is below 0 (checked over the whole matrix before anything else). |
% | `hungarianAssign:nanCost` | a NaN entry and no finite negative one. |
% | `hungarianAssign:costRange` | the finite costs are so large that `bigValue` overflows to Inf (or the solver's sums overflow so that no progress is possible). |
% | `hungarianAssign:nargin` | called without an input. |
% | `hungarianAssign:badCosts` | input 1 is not a real, dense, two-dimensional double matrix (complex, sparse, single, integer, logical, N-D). |
% | `hungarianAssign:tooLarge` | more than 2^31-1 elements. |
% | `hungarianAssign:outOfMemory` | the working copy of the matrix cannot be allocated. |
% | `hungarianAssign:interrupted` | Ctrl-C (checked after every augmenting path and proof line, for every column of the exact-order reduction and in every pass of its phases). |
%
% Choices made where behaviour was left open:
% - NaN entries are refused with `hungarianAssign:nanCost` (they have no place in the minimum
%   searches and zero tests). The negative-cost error still wins whenever a finite negative
%   entry exists anywhere, so that error is raised exactly where the classic procedure raises it.
% - Input count and class are checked (`nargin`, `badCosts`, `tooLarge`) instead of being
%   preconditions. Extra inputs are ignored.
% - `bigValue` overflowing to Inf is an error (`costRange`) instead of a run on Inf - Inf = NaN.
% - Working memory comes from the C++ allocator (the kernels run on plain arrays, without the
%   host) and is released on every path; the solver keeps one double copy of the matrix plus
%   arrays of O(rows + columns) (no byte matrices).

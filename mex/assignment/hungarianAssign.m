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
%   real dense 2-D double matrix), :tooLarge, :outOfMemory.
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

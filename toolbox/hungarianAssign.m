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

% balanceWithSlack  Bistochastic normalisation of an entry list with slack.
%
%   balanced = balanceWithSlack(X, idx1, id1, idx2, id2, tol, slackMode, slackFactor, maxIter)
%
%   COLUMNS: X must be a column.  N is X's row count, so a row vector counts as
%   N = 1 and only its first value is balanced.
%
%   X            double column of entry values; N = rows(X) and the first N
%                values are used (a row vector counts as N = 1).
%   idx1, idx2   int32, at least N elements: 0-based positions into X listing
%                the entries so that the entries of one group stand together.
%   id1, id2     int32, at least N elements: idX(k) is the group of entry
%                idxX(k); a group is a run of equal consecutive values.
%   tol          double; stops when the squared Euclidean change of an
%                iteration is below tol^2 (NaN: no iteration).
%   slackMode    double: 1 scales the last id2(N) entries by slackFactor after
%                the domain-1 step, 2 the last id1(N) entries after the
%                domain-2 step; any other value does no slack scaling.
%   slackFactor  double.
%   maxIter      int32 iteration cap (0 or less: no iteration).
%
%   Each iteration divides every entry by the sum of its domain-1 group, then
%   by the sum of its domain-2 group (a zero sum is not guarded).  The result
%   is N x 1 double in the order of X; X itself is not changed.  An empty X
%   gives a 0 x 1 result.
%
%   Errors: balanceWithSlack:inputCount (fewer than nine inputs), :badClass
%   (an input not of the class above, or complex or sparse: a logical, single
%   or other integer array is refused too), :shortList (an
%   index or group list with fewer than N elements), :emptyParameter,
%   :badPosition (a position outside 0..N-1), :badSlackCount (the slack count
%   of the mode in use exceeds N), :tooLarge, :outOfMemory.
%
%   Example: the entries of [1 2; 3 4] listed row by row, balanced by rows
%   (domain 1) and by columns (domain 2), as sinkhorn_balance would:
%     X = [1; 2; 3; 4];
%     b = balanceWithSlack(X, int32([0 1 2 3]), int32([1 1 2 2]), ...
%                          int32([0 2 1 3]), int32([1 1 2 2]), 1e-12, 0, 1, int32(100))
%   gives b = [0.4495; 0.5505; 0.5505; 0.4495] (to 4 digits).
%
%   See also sinkhorn_balance, hungarianAssign.

%!shared idx1, id1, idx2, id2
%! idx1 = int32 ([0 1 2 3]);  id1 = int32 ([1 1 2 2]);
%! idx2 = int32 ([0 2 1 3]);  id2 = int32 ([1 1 2 2]);
%!test
%! b = balanceWithSlack ([1; 2; 3; 4], idx1, id1, idx2, id2, 1e-12, 0, 1, int32 (100));
%! B = sinkhorn_balance ([1 2; 3 4], 1e-12, 100);
%! assert (b, reshape (B', 4, 1), 1e-12);
%!test
%! ## Two iterations against the group sums written in Octave, with slack:
%! ## mode 1 scales the last id2(N) = 2 entries by 0.5 after the row step.
%! X = [1; 2; 3; 4];  Y = X;
%! for k = 1:2
%!   s = accumarray (id1', Y(idx1 + 1));  Y(idx1 + 1) = Y(idx1 + 1) ./ s(id1);
%!   Y(3:4) = Y(3:4) * 0.5;
%!   s = accumarray (id2', Y(idx2 + 1));  Y(idx2 + 1) = Y(idx2 + 1) ./ s(id2);
%! end
%! assert (balanceWithSlack (X, idx1, id1, idx2, id2, -1, 1, 0.5, int32 (2)), Y, 1e-15);
%!test
%! ## A row X counts as one entry.
%! assert (balanceWithSlack ([1 2 3 4], idx1, id1, idx2, id2, 1e-12, 0, 1, int32 (5)), 1);
%!error id=balanceWithSlack:badClass balanceWithSlack ([1; 2; 3; 4], double (idx1), id1, idx2, id2, 1e-12, 0, 1, int32 (5))
%!error id=balanceWithSlack:badPosition balanceWithSlack ([1; 2; 3; 4], int32 ([0 1 2 4]), id1, idx2, id2, 1e-12, 0, 1, int32 (5))

%!demo
%! ## A 2 x 3 matrix listed column by column; domain 1 groups the entries of
%! ## a row, domain 2 those of a column.
%! A = [1 2 3; 4 5 6];  X = A(:);
%! idx1 = int32 ([0 2 4 1 3 5]);  id1 = int32 ([1 1 1 2 2 2]);
%! idx2 = int32 ([0 1 2 3 4 5]);  id2 = int32 ([1 1 2 2 3 3]);
%! b = balanceWithSlack (X, idx1, id1, idx2, id2, 1e-10, 0, 1, int32 (1000));
%! reshape (b, 2, 3)

% Reference (doc/reference.md is made from this block and the help text above)
%
% ```
% balanced = balanceWithSlack(X, idx1, id1, idx2, id2, tol, slackMode, slackFactor, maxIter)
% ```
%
% Balances a list of N entries so that every group of both groupings sums to one, alternating
% between the groupings, with optional scaling of a trailing block of slack entries. Kernel
% `bistocNorm(double*, int, int*, int*, int*, int*, double*, double*, double*, int*, double*)`.
%
% Inputs
% - `X`: real full double; N = `rows(X)` and its first N values are used (a 1 x n row is N = 1).
% - `idx1`, `idx2`: int32 (real, full), at least N elements: 0-based positions into X, the
%   entries of one group standing together.
% - `id1`, `id2`: int32, at least N elements: `idD(k)` is the group of entry `idxD(k)`; a group
%   is a maximal run of equal consecutive values (equal values not adjacent are separate groups).
% - `tol`, `slackMode`, `slackFactor`: real double, first element used.
% - `maxIter`: int32, first element used.
%
% Algorithm: s1 = id2(N), s2 = id1(N). No iteration when `tol*tol` is NaN or `maxIter <= 0`.
% Otherwise, per iteration: divide every entry by the sum of its domain-1 group (summed along
% the ordering from the group's first entry; a zero sum is not guarded); if `slackMode == 1`
% exactly, multiply the last s1 entries by `slackFactor`; the same for domain 2 with mode 2 and
% s2; D = sum over k of (X(k) - X_before(k))^2 in index order; go on while `D >= tol*tol` and
% fewer than `maxIter` iterations have run.
%
% Output: N x 1 double, the balanced entries in the order of X. X itself is never changed.
%
% Errors
% - `balanceWithSlack:inputCount`: fewer than nine inputs (extra inputs are ignored).
% - `balanceWithSlack:badClass`: an input not of the class of the table above, or complex or
%   sparse (e.g. double index lists, a double `maxIter`, a sparse or single `X`).
% - `balanceWithSlack:shortList`: `idx1`, `id1`, `idx2` or `id2` with fewer than N elements.
% - `balanceWithSlack:emptyParameter`: `tol`, `slackMode`, `slackFactor` or `maxIter` empty.
% - `balanceWithSlack:badPosition`: a position of `idx1` or `idx2` outside 0..N-1
%   (message names the list, the 1-based place and the value).
% - `balanceWithSlack:badSlackCount`: `slackMode` is 1 and id2(N) > N, or it is 2 and id1(N) > N.
% - `balanceWithSlack:tooLarge`: more than 2^31-1 rows; `balanceWithSlack:outOfMemory`;
%   `balanceWithSlack:interrupted` (Ctrl-C, checked before each domain step).
%
% Choices made where behaviour was open
% - Empty X (any dimension 0, e.g. `zeros(0,1)`, `zeros(5,0)`): returns a 0 x 1 double; the
%   classes and the scalar parameters are still checked, the lists are never read.
% - Only the slack count of the mode in use is checked (with mode 0 or 1.5 id2(N) may be any
%   group number); counts of 0 or less scale nothing.
% - An ordering that repeats positions (not a permutation) is accepted and balanced exactly as
%   the literal procedure does (an entry listed twice is divided twice); positions are only
%   required to lie inside X.
% - Zero group sums divide as written (Inf/NaN): that is what the caller asked for.
%
% ---

% edgeProduct  G * X * H with 0/1 factors given as lists of their ones.
%
%   Y = edgeProduct(G, X, H)
%
%   X  M x N dense double matrix.
%   G  index-coded mG x M 0/1 matrix: a 2 x (K+1) double array whose columns
%      1..K hold the 1-based (row; column) of each one, in any order, and whose
%      last column holds (mG; M).  An array with no columns ([] or zeros(2,0))
%      is the M x M identity; a lone size column is the all-zero matrix.
%   H  index-coded N x nH 0/1 matrix in the same form ([] is the N x N identity).
%
%   Y  mG x nH double matrix, G * X * H.  Values are truncated toward zero; a
%      one listed twice counts twice.  Each Y(a,b) adds its terms X(c,d) one by
%      one, over the ones of G in list order and, within each, the ones of H in
%      list order.  The cost is proportional to the number of ones, not to the
%      sizes.
%
%   Errors: "incorrect dimension" (no identifier) when G's column count is not
%   M or H's row count is not N; edgeProduct:inputCount, :notDouble (G, X and H
%   must be real, full double arrays), :badShape (a coded array with columns
%   but fewer than 2 rows), :badSize (G's row count or H's column count is not a
%   count), :tooLarge (an output or X of more than 2^31-1 elements),
%   :positionOutOfRange (a listed one outside its own matrix), :outOfMemory.
%
%   Example: G (2 x 4) has ones at (1,1) and (2,3), H (4 x 2) at (2,1) and
%   (4,2), so G*X*H picks rows 1, 3 and columns 2, 4 of X.
%     Y = edgeProduct([1 2 2; 1 3 4], magic(4), [2 4 4; 1 2 2])
%   gives Y = [2 13; 7 12].
%
%   See also edgeProductMasked, edgeProductMaskedWeighted, edgeProductMaskedTrace.

%!test
%! assert (edgeProduct ([1 2 2; 1 3 4], magic (4), [2 4 4; 1 2 2]), [2 13; 7 12]);
%!test
%! ## Against dense G * X * H, with repeated ones and the identity ([]).
%! X = reshape (1:12, 3, 4);
%! Gc = [1 2 2 1 3; 1 3 3 3 3];     % 3 x 3, (2,3) listed twice
%! Hc = [1 4 2 4 4; 2 1 2 1 3];     % 4 x 3, (4,1) listed twice
%! G = full (sparse (Gc(1,1:end-1), Gc(2,1:end-1), 1, 3, 3));
%! H = full (sparse (Hc(1,1:end-1), Hc(2,1:end-1), 1, 4, 3));
%! assert (edgeProduct (Gc, X, Hc), G * X * H);
%! assert (edgeProduct ([], X, Hc), X * H);
%!error id=edgeProduct:positionOutOfRange edgeProduct ([3 2; 1 2], ones (2), [])
%!error <incorrect dimension> edgeProduct ([1 2; 1 3], ones (2), [])

%!demo
%! ## G is the 2 x 4 incidence of two groups of rows, {1, 2} and {3, 4}:
%! ## G * X sums the rows of each group, without forming G.
%! X = magic (4)
%! groupSums = edgeProduct ([1 1 2 2 2; 1 2 3 4 4], X, [])

% Reference (doc/reference.md is made from this block and the help text above)
%
% `Y = edgeProduct(G, X, H)`
%
% - `X`: M x N real full double matrix.
% - `G`: index-coded mG x M matrix (no columns: M x M identity).
% - `H`: index-coded N x nH matrix (no columns: N x N identity).
% - `Y`: mG x nH double, `G*X*H`. Each `Y(a,b)` starts at 0 and adds its terms `X(c,d)` one by one:
%   over the ones (a,c) of G in list order and, within each, over the ones (d,b) of H in list order.
%   Entries that get no term are 0. No dense G, H or intermediate product is formed.
%
% Errors, checked in this order:
%
% | Condition | Identifier | Message |
% |---|---|---|
% | fewer than 3 inputs | `edgeProduct:inputCount` | `edgeProduct needs 3 inputs (G, X, H)` |
% | G, X or H not a real, full double array (single, integer, logical, complex, sparse...) | `edgeProduct:notDouble` | `<G/X/H> must be a real, full double array` |
% | X has more than 2^31-1 elements | `edgeProduct:tooLarge` | `X has more than 2^31-1 elements` |
% | G or H has columns but fewer than 2 rows | `edgeProduct:badShape` | `<G/H> must have 2 rows (positions, then the size) or no columns` |
% | G or H lists more than 2^31-1 positions | `edgeProduct:tooLarge` | `<G/H> lists more than 2^31-1 positions` |
% | G's column count is not M, or H's row count is not N | (none: `mexErrMsgTxt`) | `incorrect dimension` |
% | G's row count or H's column count is negative, NaN, infinite or 2^31 or more | `edgeProduct:badSize` | `the row count of G and the column count of H must be from 0 to 2^31-1` |
% | mG * nH more than 2^31-1 | `edgeProduct:tooLarge` | `the <mG> x <nH> output has more than 2^31-1 elements` |
% | a listed one outside its own matrix's size (first such column of G, then of H) | `edgeProduct:positionOutOfRange` | `<G/H> column <k> holds position (<r>, <c>), outside its <rows> x <cols> size` |
% | memory for the lists runs out | `edgeProduct:outOfMemory` | `not enough memory for the position lists` |
% | Ctrl-C (checked before every output column) | `edgeProduct:interrupted` | `the call was interrupted` |
%
% Choices where the behaviour was left open:
% - Positions outside the coded matrix's own size (including 0, negative, NaN, Inf) are an error
%   (`:positionOutOfRange`), checked before anything is computed; the message shows the values as
%   given (Inf/NaN printed as Octave prints them).
% - A size value that cannot be a count: where it takes part in the dimension test (G's column
%   count, H's row count) it simply fails that test ("incorrect dimension"); otherwise `:badSize`.
% - Non-double inputs, complex X and sparse arrays are rejected (`:notDouble`): the real part alone
%   or a sparse array's value list would give a silent wrong answer.
% - Missing inputs are an error (`:inputCount`); extra inputs are ignored.

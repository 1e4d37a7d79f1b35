% edgeProductMasked  G * X * H at the entries of a sparsity pattern.
%
%   Y = edgeProductMasked(g, X, h, S)
%
%   COLUMNS: m is g's ROW count and n is h's COLUMN count, so g goes in a
%   column and h in a row.  A g given as a row counts as m = 1 (its first value
%   only); an h given as a column counts as n = 1.
%
%   X  M x N dense double matrix.
%   g  double column of m values: row i of G selects row g(i) of X (G(i,g(i))
%      is its one); a value below 1 means row i of G is empty.  m is g's row
%      count, so a g passed as a row has m = 1.
%   h  double row of n values: column j of H selects column h(j) of X; a value
%      below 1 means column j of H is empty.  n is h's column count.
%   S  index-coded m x n pattern: a 2 x (K+1) double array whose columns 1..K
%      hold the 1-based (i; j) of each listed entry and whose last column holds
%      (m; n).  An array with no columns is the N x N identity pattern (then m
%      and n must both be N); a lone size column is an empty pattern.
%
%   Y  m x n double matrix: Y(i,j) = (G*X*H)(i,j) = X(g(i), h(j)) at every
%      listed entry (i,j) of S (0 when row i of G or column j of H is empty),
%      and 0 elsewhere.
%
%   Values are truncated toward zero; an entry listed twice in S counts twice,
%   and the pattern is walked in list order.  The cost is one step per listed
%   entry of S.
%
%   Errors: "incorrect dimension" (no identifier) when S's size is not m x n;
%   edgeProductMasked:inputCount (4 inputs), :notDouble (every input must
%   be a real, full double array), :badShape (g with rows but no columns, h with
%   columns but no rows, S with columns but fewer than 2 rows), :tooLarge (an
%   m x n or X of more than 2^31-1 elements), :positionOutOfRange (a listed
%   entry outside S's own size), :assignmentOutOfRange (a g value beyond X's
%   rows, an h value beyond X's columns, or a NaN in either), :outOfMemory.
%
%   Example: rows 2 and 4, columns 1 and 3 of X, at the diagonal pattern.
%     Y = edgeProductMasked([2; 4], magic(4), [1 3], [1 2 2; 1 2 2])
%   gives Y = [5 0; 0 15].
%
%   See also edgeProduct, edgeProductMaskedWeighted, edgeProductMaskedTrace.

%!test
%! assert (edgeProductMasked ([2; 4], magic (4), [1 3], [1 2 2; 1 2 2]), [5 0; 0 15]);
%!test
%! ## Against (G * X * H) .* S in Octave; 0 in g or h is an empty row/column.
%! X = reshape (1:20, 4, 5);  g = [3; 0; 1];  h = [5 2 0 2];
%! Sc = [1 2 3 3 1 3; 1 2 4 2 1 4];   % (1,1) listed twice
%! G = zeros (3, 4);  G(sub2ind (size (G), find (g), g(g > 0))) = 1;
%! H = zeros (5, 4);  H(sub2ind (size (H), h(h > 0), find (h))) = 1;
%! S = full (sparse (Sc(1,1:end-1), Sc(2,1:end-1), 1, 3, 4));
%! assert (edgeProductMasked (g, X, h, Sc), (G * X * H) .* S);
%!error id=edgeProductMasked:assignmentOutOfRange edgeProductMasked ([5; 1], magic (4), [1 2], [1 2; 1 2])

%!demo
%! ## Only the listed entries of G*X*H are computed.
%! X = magic (5);
%! Y = edgeProductMasked ([5; 1; 3], X, [2 4], [1 2 3 3; 1 2 1 2])

% Reference (doc/reference.md is made from this block and the help text above)
%
% `Y = edgeProductMasked(g, X, h, S)`
% `Y = edgeProductMaskedWeighted(g, X, h, S, Q)`
% `s = edgeProductMaskedTrace(g, X, h, S, Q)`
%
% - `X`: M x N real full double matrix.
% - `g`: m values, m = row count of g: row i of G selects row g(i) of X; a value below 1 means row i
%   of G is empty. A g passed as a row has m = 1.
% - `h`: n values, n = column count of h: column j of H selects column h(j) of X; a value below 1
%   means column j of H is empty. An h passed as a column has n = 1.
% - `S`: index-coded m x n pattern (no columns: the N x N identity pattern, so m and n must be N).
% - `Q`: m x n real full double weight matrix (weighted and trace forms).
% - Output: for each listed entry (i,j) of S in list order whose g(i) and h(j) are both 1 or more,
%   `x = X(g(i), h(j))` (truncated) is added: masked `Y(i,j) = Y(i,j) + x`; weighted
%   `Y(i,j) = Y(i,j) + x*Q(i,j)`; trace `s = s + Q(i,j)*x`. Y is m x n (0 off the pattern); s is
%   1 x 1 (0 for a pattern without entries). An entry listed twice adds twice.
%
% Errors, checked in this order (`<gw>` is the gateway's name):
%
% | Condition | Identifier | Message |
% |---|---|---|
% | fewer than 4 (masked) or 5 (weighted, trace) inputs | `<gw>:inputCount` | `<gw> needs 4 inputs (g, X, h, S)` / `<gw> needs 5 inputs (g, X, h, S, Q)` |
% | an input not a real, full double array | `<gw>:notDouble` | `<g/X/h/S/Q> must be a real, full double array` |
% | X has more than 2^31-1 elements | `<gw>:tooLarge` | `X has more than 2^31-1 elements` |
% | g has rows but no columns / h has columns but no rows | `<gw>:badShape` | `g has <m> rows but no values` / `h has <n> columns but no values` |
% | S has columns but fewer than 2 rows | `<gw>:badShape` | `S must have 2 rows (positions, then the size) or no columns` |
% | S's size is not m x n | (none: `mexErrMsgTxt`) | `incorrect dimension` |
% | m * n more than 2^31-1 | `<gw>:tooLarge` | `the <m> x <n> output has more than 2^31-1 elements` |
% | a listed entry of S outside S's own size | `<gw>:positionOutOfRange` | `S column <k> holds position (<i>, <j>), outside its <m> x <n> size` |
% | Q is not m x n (weighted, trace) | `<gw>:weightSize` | `Q must be <m> x <n>, the size of the masked product` |
% | a g value of M+1 or more or NaN (then the same for h against N) | `<gw>:assignmentOutOfRange` | `g(<i>) = <v> exceeds the <M> rows of X` / `h(<j>) = <v> exceeds the <N> columns of X` / `g(<i>) is NaN` |
% | memory runs out | `<gw>:outOfMemory` | `not enough memory for the pattern list` |
% | Ctrl-C (checked every 16384 pattern entries) | `<gw>:interrupted` | `the call was interrupted` |
%
% Choices where the behaviour was left open:
% - g and h values beyond X's sizes (and NaN, +Inf) are an error, for every value of g and h, not
%   only those the pattern reaches; any value below 1, -Inf included, is an empty row/column.
% - Q must be exactly m x n (a smaller Q would be read outside; a larger one of another shape would
%   be read with the wrong stride).
% - Positions outside S's size, non-double inputs, missing inputs: as for `edgeProduct`.
% - A g with several columns is read as its first column, an h with several rows as its first n
%   values in column-major order (what the gateways have always read; both stay inside the array).

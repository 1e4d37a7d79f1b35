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

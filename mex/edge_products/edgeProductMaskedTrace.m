% edgeProductMaskedTrace  Sum of Q times G * X * H over a sparsity pattern.
%
%   s = edgeProductMaskedTrace(g, X, h, S, Q)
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
%   Q  m x n dense double weight matrix.
%
%   s  1 x 1 double: the sum, in S's list order, of Q(i,j) * (G*X*H)(i,j)
%      over the listed entries (i,j) of S, i.e. trace(Q' * masked product);
%      0 for a pattern without entries.
%
%   Values are truncated toward zero; an entry listed twice in S counts twice,
%   and the pattern is walked in list order.  The cost is one step per listed
%   entry of S.
%
%   Errors: "incorrect dimension" (no identifier) when S's size is not m x n;
%   edgeProductMaskedTrace:inputCount (5 inputs), :notDouble (every input must
%   be a real, full double array), :badShape (g with rows but no columns, h with
%   columns but no rows, S with columns but fewer than 2 rows), :tooLarge (an
%   m x n or X of more than 2^31-1 elements), :positionOutOfRange (a listed
%   entry outside S's own size), :weightSize (Q not m x n),
%   :assignmentOutOfRange (a g value beyond X's rows, an h value
%   beyond X's columns, or a NaN in either), :outOfMemory.
%
%   Example: the sum of edgeProductMaskedWeighted's example.
%     s = edgeProductMaskedTrace([2; 4], magic(4), [1 3], [1 2 2; 1 2 2], [10 0; 0 0.5])
%   gives s = 57.5.
%
%   See also edgeProductMaskedWeighted, edgeProductMasked, edgeProduct.

%!test
%! assert (edgeProductMaskedTrace ([2; 4], magic (4), [1 3], [1 2 2; 1 2 2], [10 0; 0 0.5]), 57.5);
%!test
%! ## Equals the sum of the weighted masked product.
%! X = reshape (1:20, 4, 5);  g = [3; 0; 1];  h = [5 2 0 2];
%! Sc = [1 2 3 3 1 3; 1 2 4 2 1 4];  Q = reshape (1:12, 3, 4) / 4;
%! assert (edgeProductMaskedTrace (g, X, h, Sc, Q), sum (sum (edgeProductMaskedWeighted (g, X, h, Sc, Q))));
%!error id=edgeProductMaskedTrace:inputCount edgeProductMaskedTrace ([2; 4], magic (4), [1 3], [1 2 2; 1 2 2])

%!demo
%! X = magic (5);
%! s = edgeProductMaskedTrace ([5; 1; 3], X, [2 4], [1 2 3 3; 1 2 1 2], [1 2; 3 4; 5 6])

% Reference (doc/reference.md is made from this block and the help text above)
%
% Described with `edgeProductMasked`, whose reference covers all three masked products.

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
%   See also edgeProductMasked, edgeProductMaskedWeighted, edgeProductMaskedTrace.

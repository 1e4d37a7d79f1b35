% diagSandwich  Sparse matrix scaled by row and column factors.
%
%   Y = diagSandwich(A, d1, d2)
%
%   A   m x n sparse double matrix, real or complex.
%   d1  full double vector of length m (the larger of its two dimensions,
%       read in storage order), or empty for no row scaling.
%   d2  full double vector of length n, or empty for no column scaling.
%       Only the real parts of d1 and d2 are used.
%
%   Y   diag(d1)*A*diag(d2) without forming the diagonal matrices: every
%       stored A(i,j) becomes A(i,j)*d1(i)*d2(j).  Y keeps A's size, capacity
%       (nzmax) and structure; entries that become zero stay stored.  Complex
%       A gives complex Y, both parts scaled.  With both factors empty Y is a
%       copy of A.  A factor with no elements (for example zeros(1,0)) counts
%       as empty.
%
%   Errors, checked in this order: "Three input arguments required",
%   "Too many output arguments.", "Input argument #1 must be of type sparse",
%   "Input argument #2 & #3 must be of type full", "Row multiplication
%   dimension mismatch.", "Column multiplication dimension mismatch.", then
%   diagSandwich:notDouble (A not double), diagSandwich:factorNotDouble (a
%   non-empty factor not double), diagSandwich:tooLarge (2^31 or more rows,
%   columns or entries), and "Not enough space for the output matrix.".
%
%   Example:
%     Y = diagSandwich(sparse([1 0; 2 3]), [1 10], [2 3]);
%     full(Y)
%   gives [2 0; 40 90], which is diag([1 10]) * [1 0; 2 3] * diag([2 3]).
%
%   See also lowerhalf_product.

%!test
%! Y = diagSandwich (sparse ([1 0; 2 3]), [1 10], [2 3]);
%! assert (issparse (Y));
%! assert (full (Y), [2 0; 40 90]);
%!test
%! ## Against spdiags products, with an empty factor and a complex A.
%! rand ("seed", 8);
%! A = sprand (6, 4, 0.5) + 1i * sprand (6, 4, 0.5);
%! d1 = rand (6, 1);  d2 = rand (1, 4);
%! assert (diagSandwich (A, d1, d2), spdiags (d1, 0, 6, 6) * A * spdiags (d2', 0, 4, 4), 1e-15);
%! assert (diagSandwich (A, [], d2), A * spdiags (d2', 0, 4, 4), 1e-15);
%!error <Row multiplication dimension mismatch> diagSandwich (speye (2), [1 2 3], [])

%!demo
%! ## Scaling the rows and columns of a sparse matrix keeps its structure.
%! A = sprand (5, 5, 0.4);
%! Y = diagSandwich (A, 1:5, [1 0 1 0 1]);
%! printf ('nnz(A) = %d, nnz(Y) = %d (zeros stay stored)\n', nnz (A), nnz (Y));
%! full (Y)

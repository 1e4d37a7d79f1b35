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

% Reference (doc/reference.md is made from this block and the help text above)
%
% `Y = diagSandwich(A, d1, d2)`
%
% `diag(d1)*A*diag(d2)` for a sparse A without forming the diagonal matrices.
%
% - `A`: m x n sparse double matrix, real or complex.
% - `d1`: full double array; its length r is the larger of its two dimensions and
%   it is read in storage order (a 2 x 3 array serves as a factor of length 3);
%   r = m, or empty for no row scaling. Only the real part is used.
% - `d2`: the same for the columns, length n or empty.
% - `Y`: m x n sparse double, same capacity (`nzmax`) as A, column starts and row
%   indices copied from A entry for entry. Every stored entry becomes
%   A(i,j)*d1(i)*d2(j), multiplied in that order (A(i,j)*d2(j) or A(i,j)*d1(i)
%   when one factor is empty). Entries that become zero stay stored. A complex A
%   gives a complex Y, the imaginary parts scaled by the same factors.
% - Both factors empty (choice): Y is a copy of A (same size, capacity,
%   structure and values).
% - A factor with no elements (0 x k or k x 0, e.g. `zeros(1,0)`) counts as empty
%   (choice: its length, the larger of its two dimensions, is not 0, 1 for
%   `zeros(1,0)`, and that many values would be read from an array that holds
%   none).
% - With zero outputs requested Y still goes to the first slot (`ans`).
% - Errors, checked in this order, through mexErrMsgTxt (no identifier):
%   1. "Three input arguments required" (input count not 3)
%   2. "Too many output arguments." (more than one output)
%   3. "Input argument #1 must be of type sparse"
%   4. "Input argument #2 & #3 must be of type full"
%   5. "Row multiplication dimension mismatch." (r > 0 and r != m)
%   6. "Column multiplication dimension mismatch." (c > 0 and c != n)
%   then the added checks (choices, identifiers):
%   - `diagSandwich:notDouble`: A is not double (e.g. sparse logical), whose
%     values would be read as doubles past their end;
%   - `diagSandwich:factorNotDouble`: a non-empty factor not of class double
%     (int8, single, char, cell ...), which would be read past its end;
%   - `diagSandwich:tooLarge`: m, n or the number of entries 2^31 or more;
%   and last
%   7. "Not enough space for the output matrix." (the host returns no array).
%   - While scaling: `diagSandwich:interrupted` on Ctrl-C (checked every 4096 columns).

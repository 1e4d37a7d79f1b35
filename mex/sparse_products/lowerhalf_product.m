% lowerhalf_product  Symmetric sparse matrix, one triangle stored, times a vector.
%
%   y = lowerhalf_product(x, W)
%
%   W  n x n real sparse double matrix holding one triangle of a symmetric
%      matrix S, normally the lower one with the diagonal (tril(S)).
%   x  real full double vector with at least n elements (further ones are
%      not read).
%
%   y  n x 1: S*x, that is (tril(W) + tril(W,-1)')*x for a lower-triangular
%      W, without expanding W.  Every stored off-diagonal entry counts at both
%      mirrored positions (also one stored above the diagonal), every diagonal
%      entry once; a W holding both triangles thus counts the off-diagonal
%      part twice.
%
%   Inputs after the second are ignored.
%   Errors: lowerhalf_product:wrongNumInputs (fewer than two inputs),
%   :badMatrix (W not a real sparse double matrix), :notSquare,
%   :tooLarge (2^31 or more rows or stored entries), :badVector (x not a real
%   full double array), :shortVector (x has fewer than n elements).
%
%   Example: S = [2 1 0; 1 3 1; 0 1 4] stored as tril(S).
%     y = lowerhalf_product([1; 2; 3], sparse(tril([2 1 0; 1 3 1; 0 1 4])))
%   gives y = [4; 10; 14], which is S * [1; 2; 3].
%
%   See also diagSandwich.

%!test
%! assert (lowerhalf_product ([1; 2; 3], sparse (tril ([2 1 0; 1 3 1; 0 1 4]))), [4; 10; 14]);
%!test
%! ## Against the full symmetric product in Octave.
%! rand ("seed", 6);
%! S = sprand (30, 30, 0.2);  S = S + S';
%! x = rand (30, 1);
%! assert (lowerhalf_product (x, tril (S)), full (S) * x, 1e-12);
%!error id=lowerhalf_product:badMatrix lowerhalf_product ([1; 2], eye (2))
%!error id=lowerhalf_product:shortVector lowerhalf_product ([1; 2], speye (3))

%!demo
%! ## Half the storage of a symmetric matrix, the same product.
%! S = gallery ("tridiag", 6);   % sparse, symmetric
%! x = (1:6)';
%! [lowerhalf_product(x, tril (S)), S * x]

% Reference (doc/reference.md is made from this block and the help text above)
%
% `y = lowerhalf_product(x, W)`
%
% Multiplies a symmetric matrix S by x, where the sparse matrix W stores only one
% triangle of S (normally `tril(S)`, diagonal included). W is never expanded.
%
% - `x`: real full double array with at least n elements (read in storage order;
%   any further elements are ignored).
% - `W`: n x n real sparse double matrix.
% - `y`: n x 1 double, `S*x`. For a lower-triangular W this is
%   `(tril(W) + tril(W,-1)')*x`.
% - Counting rule (column i in order: the running value starts at y(i); a first
%   entry on the diagonal adds W(i,i)*x(i) to it; every further entry (r, w) adds
%   w*x(i) to y(r) and x(r)*w to the running value; then y(i) = running value):
%   every stored off-diagonal entry counts at both mirrored positions, also when
%   it is stored above the diagonal, and a diagonal entry counts once even when it
%   is not first in its column. A W holding both triangles therefore gives
%   2*(off-diagonal part)*x + (diagonal part)*x.
% - n = 0 gives a 0 x 1 output.
% - Errors (choices: the classic gateway checked nothing; every one of these
%   inputs would otherwise have been read outside its array or silently
%   misread):
%   - `lowerhalf_product:wrongNumInputs`: fewer than two inputs ("Two inputs
%     required: x and W."). Inputs after the second are ignored.
%   - `lowerhalf_product:badMatrix`: W not sparse, not double (e.g. sparse
%     logical) or complex.
%   - `lowerhalf_product:notSquare`: W not square.
%   - `lowerhalf_product:tooLarge`: n or the number of stored entries 2^31 or more.
%   - `lowerhalf_product:interrupted`: Ctrl-C (checked every 4096 columns).
%   - `lowerhalf_product:badVector`: x not a real full double array (int32,
%     complex, sparse ...).
%   - `lowerhalf_product:shortVector`: x has fewer than n elements.
% - Only one output is produced; asking for two gives the host's "element number
%   2 undefined in return list".
% - Scratch: for n >= 65536 the product runs on a copy that holds x(r) and y(r)
%   side by side (16 bytes per row, C++ heap, released before returning); the
%   arithmetic and its order are unchanged, so the bits are the same as the
%   direct loop (a randomised test checks this). If that memory is not
%   available it runs directly on x and y.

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

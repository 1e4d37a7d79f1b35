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

% sinkhorn_balance  Bistochastic normalisation of a dense matrix.
%
%   [balanced, history] = sinkhorn_balance(A, tol, maxIter)
%
%   A        full M x N matrix of class double, single, logical, uint8, uint16,
%            int32 or uint32 (real); its elements are converted to double
%            exactly.
%   tol      stopping tolerance (scalar).
%   maxIter  iteration cap (scalar), truncated toward zero to a 32-bit
%            integer; NaN, Inf or a value outside the 32-bit range runs no
%            iteration.
%
%   Each iteration scales every row to unit sum and then every column (a
%   row or column whose sum is 0 is multiplied by 0) and records the
%   Frobenius norm of the change the iteration made.  It stops after the
%   first iteration whose change is below tol, or after maxIter iterations.
%   A change that is NaN never stops the loop.
%
%   balanced  M x N double, the balanced matrix: every column with a nonzero
%             sum sums to 1, the rows within the last change.
%   history   K x 1 double, the change of each of the K iterations run.
%
%   A sparse A, or one of another class, ends the call with the identifier
%   MATLAB:error and the message
%   "!! Assert '!mxIsSparse(A)' failed on line <n> in file 'Matrix.cpp'"
%   (or the expression '0' for a class outside the list).
%   Other errors: sinkhorn_balance:inputCount (fewer than three inputs),
%   :badScalar (tol or maxIter empty or not numeric), :complexInput,
%   :tooLarge (more than 2^31-1 elements), :outOfMemory.
%   An array with more than two dimensions is treated as M x N with N the
%   product of its trailing dimensions.
%
%   Example:
%     [B, history] = sinkhorn_balance([1 2; 3 4], 1e-12, 100);
%   gives B = [0.4495 0.5505; 0.5505 0.4495] (to 4 digits), whose rows and
%   columns sum to 1, after numel(history) = 8 iterations.
%
%   See also balanceWithSlack, hungarianAssign.

%!test
%! [B, history] = sinkhorn_balance ([1 2; 3 4], 1e-12, 100);
%! assert (B, [0.4495 0.5505; 0.5505 0.4495], 5e-5);
%! assert (sum (B, 1), [1 1], 1e-15);
%! assert (sum (B, 2), [1; 1], 1e-12);
%! assert (numel (history), 8);
%! assert (history(end) < 1e-12 && history(end - 1) >= 1e-12);
%!test
%! ## Against the row-then-column loop written in Octave.
%! rand ("seed", 4);  A = rand (5, 3);
%! [B, history] = sinkhorn_balance (A, 0, 6);
%! X = A;
%! for k = 1:6
%!   prev = X;  X = X ./ sum (X, 2);  X = X ./ sum (X, 1);
%!   assert (history(k), norm (X - prev, "fro"), 1e-14);
%! end
%! assert (B, X, 1e-14);
%!error id=sinkhorn_balance:inputCount sinkhorn_balance ([1 2; 3 4], 1e-9)

%!demo
%! ## A random 4 x 4 matrix made doubly stochastic.
%! rand ("seed", 1);
%! [B, history] = sinkhorn_balance (rand (4), 1e-10, 1000);
%! B, row_sums = sum (B, 2)', column_sums = sum (B, 1), iterations = numel (history)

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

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
%   :badScalar (tol or maxIter empty, not numeric or logical, sparse or
%   complex; an integer, single or logical one is read as its value),
%   :complexInput,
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

% Reference (doc/reference.md is made from this block and the help text above)
%
% ```
% [balanced, history] = sinkhorn_balance(A, tol, maxIter)
% ```
%
% Makes a dense matrix (nearly) doubly stochastic: each iteration scales every row to unit sum,
% then every column, and records the Frobenius norm of the change the iteration made.
%
% Inputs
% - `A`: full, real M x N array of class logical, double, single, uint8, uint16, int32 or uint32.
%   Every element becomes a double exactly (logical as 0/1). An array with more than two
%   dimensions is M x N with N the product of the trailing dimensions.
% - `tol`: numeric (or logical) scalar, read with `mxGetScalar`.
% - `maxIter`: numeric (or logical) scalar, truncated toward zero to a 32-bit signed integer;
%   NaN, +-Inf and values whose truncation lies outside the int32 range become -2^31, so no
%   iteration runs.
%
% Algorithm per iteration (at most `maxIter`): row sums (added column by column from 0), a sum
% not equal to 0 becomes its reciprocal (NaN stays NaN), a zero sum stays 0 and zeroes its row;
% rows are multiplied; then column sums of the row-scaled matrix (row order from 0), same rule,
% columns multiplied; change = sqrt of the sum, in storage order, of the squared element changes;
% stop after an iteration whose change is strictly below `tol` (a NaN change never stops).
%
% Outputs
% - `balanced`: M x N double (`mxCreateNumericArray`, two dimensions). Columns with a nonzero
%   sum sum to 1, rows within the last change.
% - `history`: K x 1 double, the change of each of the K iterations run (0 x 1 when none ran).
%   Created only when two outputs are asked for.
%
% Edge behaviour: `maxIter` 0, negative, below 1, NaN, Inf or out of range returns `double(A)`
% and a 0 x 1 history; `tol <= 0` runs exactly `maxIter` iterations; an empty `A` (M or N zero)
% has every change 0, so with `tol > 0` the history is the single value 0; non-finite and
% negative elements are balanced like any others.
%
% Errors
% - `MATLAB:error`, message `!! Assert '!mxIsSparse(A)' failed on line <n> in file 'Matrix.cpp'\n`:
%   `A` is sparse (any class).
% - `MATLAB:error`, message `!! Assert '0' failed on line <n> in file 'Matrix.cpp'\n`: `A` of any
%   other class (int8, int16, int64, uint64, char, cell, struct, ...).
%   (Octave shows the message as `sinkhorn_balance: !! Assert ...` without the final newline;
%   mexhost keeps the exact text.) `<n>` is the line of the check in our source; the file name is
%   the base name of the source file.
% - `sinkhorn_balance:inputCount`: fewer than three inputs.
% - `sinkhorn_balance:badScalar`: `tol` or `maxIter` empty or not numeric/logical.
% - `sinkhorn_balance:complexInput`: complex `A`.
% - `sinkhorn_balance:tooLarge`: M*N above 2^31-1.
% - `sinkhorn_balance:outOfMemory`: scratch or history could not be allocated.
% - `sinkhorn_balance:interrupted`: Ctrl-C (checked before every column of every iteration).
%
% Choices made where behaviour was open
% - Fewer than two outputs asked: the history array is not created (the host may offer only
%   one slot); it is still computed.
% - Assertion message: file name is the base name (`Matrix.cpp`, `MatlabInterface.h`), so it does
%   not depend on the build folder.
% - Column sums start from +0 like the row sums ("clear the factors, then add"), the same as
%   Octave's `sum`; this only shows in the sign of zeros of an all-(-0) column.
% - Conversion back to a host array (unit `Matrix`, not used by the gateway): integer classes
%   truncate toward zero and saturate at the class range, NaN becomes 0 (plain C++ conversion
%   would be undefined there).

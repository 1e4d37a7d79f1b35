% unitFill  Fill every requested output with the host's ones(...).
%
%   [o1, o2, ...] = unitFill(...)
%
%   Calls ones with this call's inputs, unchanged, once per requested output;
%   each output is a separate array made by ones.  With no output requested
%   nothing is called.  Nothing is checked here: whatever ones reports about
%   the inputs (for example an unknown class name) reaches the caller as ones
%   raised it.
%
%   Example:
%     [a, b] = unitFill(2, 3, 'int8')
%   gives two separate 2 x 3 int8 arrays of ones, as ones(2, 3, 'int8') would.
%
%   See also ones.

%!test
%! [a, b] = unitFill (2, 3, "int8");
%! assert (a, ones (2, 3, "int8"));
%! assert (b, ones (2, 3, "int8"));
%!test
%! assert (unitFill (), 1);
%! assert (unitFill ([2 0 4]), ones (2, 0, 4));
%!error <invalid data type> x = unitFill (2, "nosuch")

%!demo
%! [a, b, c] = unitFill (1, 3)

% Reference (doc/reference.md is made from this block and the help text above)
%
% `[o1, o2, ...] = unitFill(...)`
%
% Calls the host's `ones` with this call's inputs, unchanged, once per requested
% output, storing each result directly into its output slot; each output is a
% separate array made by the host. With no output requested nothing is called.
% Nothing is checked: whatever `ones` reports (e.g. `unitFill(2, 'nosuch')`)
% reaches the caller with ones' own message and identifier.

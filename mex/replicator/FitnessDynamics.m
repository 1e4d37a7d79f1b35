% FitnessDynamics  Replicator dynamics on a weighted graph.
%
%   [weights, total] = FitnessDynamics(edges, params)
%
%   edges   M x 3 (or wider) double matrix, one edge per row: first node,
%           second node (1-based), weight.  Rows whose first node is not
%           smaller than the second are ignored; repeated rows add up.
%   params  [n, tolerance]: the number of nodes and the stopping tolerance.
%
%   Every node starts at weight 1/n.  Each step multiplies every weight by its
%   support (the weighted sum of its neighbours' weights), prints
%   "PreValue:...,CurValue:...,Ratio:..." and rescales the weights to sum 1.
%   It stops when (total - previous total) / previous total < tolerance, after
%   100000 steps, or when every weight has become NaN (no kept edge).
%
%   weights  n x 1 weights after the last step.
%   total    the last step's total x'*A*x (of the weights entering that step).
%
%   Called with other than two inputs it returns nothing and prints nothing.
%   Errors: FitnessDynamics:badEdges, :badParams, :badNodeCount, :badNode,
%   :outOfMemory.  Both inputs must be real, full double arrays: a sparse,
%   complex, integer, single or logical one is :badEdges or :badParams.
%
%   Example: on a triangle every node keeps weight 1/3 (x'*A*x = 2/3).
%     [w, total] = FitnessDynamics([1 2 1; 2 3 1; 1 3 1], [3 1e-9]);
%   prints
%     PreValue:0.000000,CurValue:0.666667,Ratio:inf
%     PreValue:0.666667,CurValue:0.666667,Ratio:0.000000
%   and gives w = [1/3; 1/3; 1/3], total = 2/3.  Wrap a long run in evalc to
%   keep its progress lines off the screen.
%
%   See also ModeSweep, CliqueHarvest, PairScore, StretchPairList.

%!test
%! out = evalc ('[w, total] = FitnessDynamics ([1 2 1; 2 3 1; 1 3 1], [3 1e-9]);');
%! assert (out, sprintf ("PreValue:0.000000,CurValue:0.666667,Ratio:inf\nPreValue:0.666667,CurValue:0.666667,Ratio:0.000000\n"));
%! assert (w, [1; 1; 1] / 3, 1e-15);
%! assert (total, 2 / 3, 1e-15);
%!test
%! ## Against the same dynamics written with a dense matrix in Octave.
%! edges = [1 2 1; 2 3 2; 1 3 0.5; 3 4 1; 4 5 3; 2 5 0.25];
%! A = full (sparse (edges(:,1), edges(:,2), edges(:,3), 5, 5));  A = A + A';
%! evalc ('[w, total] = FitnessDynamics (edges, [5 1e-6]);');
%! x = ones (5, 1) / 5;  prev = 0;
%! while true
%!   x = x .* (A * x);  t = sum (x);  x = x / t;
%!   if ((t - prev) / prev < 1e-6), break; end
%!   prev = t;
%! end
%! assert (w, x, 1e-12);
%! assert (total, t, 1e-12);
%!test
%! ## Rows with the first node not below the second are not edges.
%! evalc ('w = FitnessDynamics ([1 2 1; 2 1 5; 3 3 9; 2 3 1], [3 1e-9]);');
%! evalc ('w2 = FitnessDynamics ([1 2 1; 2 3 1], [3 1e-9]);');
%! assert (w, w2);
%!error id=FitnessDynamics:badNode evalc ('FitnessDynamics ([1 4 1], [3 1e-9])');
%!error id=FitnessDynamics:badEdges FitnessDynamics ([1 2], [3 1e-9])

%!demo
%! ## Two triangles joined by a light edge: the weights gather on the heavier one.
%! edges = [1 2 1; 2 3 1; 1 3 1; 3 4 0.1; 4 5 2; 5 6 2; 4 6 2];
%! progress = evalc ('[w, total] = FitnessDynamics (edges, [6 1e-9]);');
%! printf ('%d steps; weights:', numel (strfind (progress, "PreValue")));
%! printf (' %.3f', w);  printf ('\n');

% Reference (doc/reference.md is made from this block and the help text above)
%
% `[weights, total] = FitnessDynamics(edges, params)`
%
% Discrete replicator dynamics on an undirected weighted graph.
%
% - `edges`: real double matrix, M x 3 or wider (M = 0 allowed, also as `[]`).
%   Row r: first node, second node (1-based, truncated toward zero), weight.
%   A row is used only when its first node is smaller than its second; rows on
%   the diagonal or in the other order are ignored (not mirrored). Repeated rows
%   add up.
% - `params`: real double array, at least 2 elements: `n` (node count, truncated)
%   and the tolerance.
% - Every node starts at 1/n. Each step computes the supports s = A x in row
%   order, x = x .* s, the step total = sum(x) (in node order), x = x / total,
%   ratio = (total - previous) / previous, and prints
%   `PreValue:%lf,CurValue:%lf,Ratio:%lf` (previous total, step total, ratio).
%   It stops when ratio < tolerance.
% - `weights`: n x 1, the weights after the last step. `total`: the last step's
%   total, which is x'Ax of the weights that entered that step (it lags the
%   returned weights by one step).
% - Called with other than two inputs it returns at once: no output, nothing
%   printed, no error.
%
% Choices where the behaviour was left open:
% - Every call ends. The iteration stops after 100,000 steps at the most (a
%   tolerance that is never met, such as 0 or a negative one), and right after a
%   step that leaves every weight not a number: with no kept edge, every support
%   and so the step total are 0 and the weights become 0/0; no later step could
%   change that. With n = 0 the call prints one line and returns a 0 x 1 weight
%   vector and total 0.
% - Errors: `FitnessDynamics:badEdges` (not a real dense double matrix, or
%   fewer than 3 columns with rows present), `FitnessDynamics:badParams` (not a
%   real double array of at least 2 elements), `FitnessDynamics:badNodeCount`
%   (n negative, not a number or above 2^31-1), `FitnessDynamics:badNode` (a
%   used row whose node lies outside 1..n, or a node number that is not a finite
%   32-bit number; the message names the row), `FitnessDynamics:outOfMemory`
%   (the edge list and 32 bytes per node do not fit in the memory available,
%   checked before allocating, or an allocation that fails),
%   `FitnessDynamics:interrupted` (Ctrl-C; checked before every step).
% - Output 2 is created only when it is requested.

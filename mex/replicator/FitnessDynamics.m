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
%   :outOfMemory.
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

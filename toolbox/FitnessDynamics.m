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

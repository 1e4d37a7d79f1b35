% CliqueHarvest inside Octave.

%!shared e
%! e = [1 2 1; 2 3 1; 1 3 1; 3 4 0.1];

%!test
%! % Offered 1, 2, 3, 4; node 4 would give 3.1 and 3/9 > 3.1/16: it stays out.
%! out = evalc('s = CliqueHarvest(e, {[4; 1; 2; 3]}, {[0.1; 0.3; 0.3; 0.3]}, 4);');
%! assert(out, '');
%! assert(s, {[1; 2; 3]});

%!test
%! % Offered 3, 2, 1: all join, returned ascending; a cluster of one node;
%! % a second node without an edge to the first joins (zero density).
%! s = CliqueHarvest(e, {[3; 1; 2]; 4; [4; 1]}, {[0.5; 0.2; 0.3]; 0.7; [1; 0.5]}, 4);
%! assert(s, {[1; 2; 3]; 4; [1; 4]});

%!test
%! % The weight and node cells that ModeSweep returns on this graph, passed
%! % unchanged: equal weights offer nodes 2, 3, 1; the pair {2, 1} is offered 1, 2.
%! s = CliqueHarvest(e, {[1; 2; 3]; [2; 1]}, {[1; 1; 1] / 3; [0.5; 0.5]}, 4);
%! assert(s, {[1; 2; 3]; [1; 2]});

%!test
%! % C = 0 gives a 0 x 1 cell array; an empty cluster gives an empty set.
%! s = CliqueHarvest(e, {}, {}, 4);
%! assert(size(s), [0 1]);
%! assert(iscell(s));
%! s = CliqueHarvest(e, {zeros(0, 1); 2}, {[]; 1}, 4);
%! assert(size(s{1}), [0 1]);
%! assert(s{2}, 2);

%!test
%! % Wrong input counts: nothing printed, no output, no error.
%! expect_silent(@CliqueHarvest, {e, {1}, {1}}, {e, {1}, {1}, 4, 5});

%!test
%! % Against the density rule computed densely in Octave on random graphs,
%! % with distinct cluster weights so the offer order is the plain sort.
%! rand('seed', 5);
%! n = 25;
%! for trial = 1:20
%!   m = 80;
%!   ed = [randi(n, m, 2), round(rand(m, 1) * 4) / 4];
%!   keep = ed(:,1) < ed(:,2);
%!   A = full(sparse(ed(keep,1), ed(keep,2), ed(keep,3), n, n)); A = A + A';
%!   nodes = randperm(n, 8)';
%!   w = rand(8, 1);
%!   s = CliqueHarvest(ed, {nodes}, {w}, n);
%!   [~, order] = sort(w, 'descend');
%!   set = nodes(order(1));
%!   for j = 2:8
%!     cand = [set; nodes(order(j))];
%!     before = sum(sum(A(set, set))) / 2 / numel(set)^2;
%!     after = sum(sum(A(cand, cand))) / 2 / numel(cand)^2;
%!     if before > after, break; end
%!     set = cand;
%!   end
%!   assert(s{1}, sort(set));
%! end

%!test
%! % The ties of the offer order are the quicksort's: equal weights at
%! % positions 1, 2, 3 are offered as 2, 3, 1.  With the one edge (2, 3) the
%! % set {2, 3} has density 1/4 and node 1 would give 1/9: it stays out (in
%! % input order, 1 and 2 would join at density 0 and then 3 at 1/9).
%! s = CliqueHarvest([2 3 1], {[1; 2; 3]}, {[0.3; 0.3; 0.3]}, 3);
%! assert(s, {[2; 3]});

%!error id=CliqueHarvest:badClusterNode CliqueHarvest([1 2 1], {[1; 5]}, {[1; 1]}, 4)
%!error <outside 1..4> CliqueHarvest([1 5 1], {1}, {1}, 4)
%!error <at least 3 columns> CliqueHarvest([1 2], {1}, {1}, 4)
%!test
%! calls = {@() CliqueHarvest(e, {[1; 2]}, {1}, 4), ...
%!          @() CliqueHarvest(e, {[1; 2; 1]}, {[1; 2; 3]}, 4), ...
%!          @() CliqueHarvest(e, {int32(1)}, {1}, 4), ...
%!          @() CliqueHarvest(e, {1; 2}, {1}, 4), ...
%!          @() CliqueHarvest(e, {1}, {1}, -1)};
%! assert(error_ids(calls), {'CliqueHarvest:shortWeights', 'CliqueHarvest:repeatedNode', ...
%!              'CliqueHarvest:badClusterCell', 'CliqueHarvest:badWeights', 'CliqueHarvest:badNodeCount'});
%! assert(help('CliqueHarvest')(1) != 0);

%!test
%! % Sparse, complex, integer and logical arguments (for cells: their first cell).
%! class_outcomes('CliqueHarvest', {[1 2 1; 2 3 1; 1 3 1], {[3; 1; 2]}, {[0.5; 0.2; 0.3]}, 3}, ...
%!                {'badEdges', 'badClusterCell', 'badWeightCell', 'badNodeCount'});

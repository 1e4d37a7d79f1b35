% NeighbourRank inside Octave.

%!test
%! % (4,3,9) is dropped; group {1} scores 0, 1, 0, 3, group {2,3} 1, 2, 2, 0.5,
%! % the empty group all 0.
%! e = [1 2 1; 2 3 2; 3 4 0.5; 1 4 3; 4 3 9];
%! out = evalc('r = NeighbourRank(e, {1; [2; 3]; []}, [4 3]);');
%! assert(out, '');
%! assert(r, [4 2 2; 2 3 3; 3 1 4]);

%!test
%! % The quicksort's order of equal scores.
%! % Scores 2, 2, 2, 5, 2 (every node a member: weighted degrees).
%! r = NeighbourRank([1 4 2; 2 4 2; 3 4 0.5; 3 5 1.5; 4 5 0.5], {(1:5)'}, [5 5]);
%! assert(r, [4; 3; 2; 5; 1]);
%! % Scores 0, 1, 0, 1, 0, 1.
%! r = NeighbourRank([1 2 1; 1 4 1; 1 6 1], {1}, [6 6]);
%! assert(r, [2; 4; 6; 5; 3; 1]);
%! % All equal: reversed rows only, or no members.
%! r = NeighbourRank([2 1 1; 3 2 4], {[1; 2]; zeros(0, 1)}, [5 4]);
%! assert(r, [2 2; 3 3; 4 4; 5 5]);
%! r = NeighbourRank(zeros(0, 3), {[]}, [4 4]);
%! assert(r, [2; 3; 4; 1]);

%!test
%! % Repeated rows add, negative weights rank below untouched nodes, a member
%! % ranks by its edges to the other members, truncation of N and members.
%! r = NeighbourRank([1 2 1.5; 1 3 1; 1 3 1], {1}, [3 2]);
%! assert(r, [3; 2]);
%! r = NeighbourRank([1 2 2; 1 3 -1; 2 4 -3], {[1; 2]}, [4 4]);
%! assert(r, [2; 1; 3; 4]);
%! r = NeighbourRank([1 2 1; 2 4 3], {2.9}, [4.9 2]);
%! assert(r, [4; 1]);

%!test
%! % Shapes: k = 0, G = 0, a row of cells is one group, a row group one member.
%! e = [1 2 1; 2 3 2; 1 3 5];
%! assert(size(NeighbourRank(e, {1; 2}, [3 0])), [0 2]);
%! assert(size(NeighbourRank(e, cell(0, 1), [3 2])), [2 0]);
%! assert(NeighbourRank(e, {[1 2], 3}, [3 2]), [3; 2]);

%!test
%! % Wrong input counts: nothing printed, no output, no error.
%! expect_silent(@NeighbourRank, {[1 2 1], {1}}, {[1 2 1], {1}, [2 1], 4});

%!test
%! % Against s = A*v and a sort in Octave on random graphs with distinct
%! % scores (random weights), where every order of ties agrees.
%! rand('seed', 9);
%! n = 200; m = 3000;
%! e = [randi(n, m, 2), rand(m, 1)];
%! keep = e(:,1) < e(:,2);
%! A = sparse(e(keep,1), e(keep,2), e(keep,3), n, n); A = A + A';
%! groups = arrayfun(@(g) randi(n, 5, 1), (1:6)', 'UniformOutput', false);
%! r = NeighbourRank(e, groups, [n 15]);
%! for g = 1:6
%!   v = zeros(n, 1); v(groups{g}) = 1;
%!   [~, i] = sort(A * v, 'descend');
%!   assert(r(:, g), i(1:15));
%! end

%!error <outside 1..3> NeighbourRank([1 4 1], {1}, [3 1])
%!error <at least 3 columns> NeighbourRank([1 2], {1}, [3 1])
%!test
%! calls = {@() NeighbourRank([1 2 1], {0}, [3 1]), ...
%!          @() NeighbourRank([1 2 1], {int32(1)}, [3 1]), ...
%!          @() NeighbourRank([1 2 1], {1}, [0 0]), ...
%!          @() NeighbourRank([1 2 1], {1}, [3 4]), ...
%!          @() NeighbourRank([1 2 1], {1}, [3 -1]), ...
%!          @() NeighbourRank([1 2 1], {1}, 3), ...
%!          @() NeighbourRank([1 2 1], 1, [3 1])};
%! assert(error_ids(calls), {'NeighbourRank:badMember', 'NeighbourRank:badGroup', 'NeighbourRank:badNodeCount', ...
%!              'NeighbourRank:badCount', 'NeighbourRank:badCount', 'NeighbourRank:badParams', ...
%!              'NeighbourRank:badGroups'});
%! assert(help('NeighbourRank')(1) != 0);

%!function [keys, ids] = literal_sort(keys, ids, left, right)
%!  % The descending quicksort step by step (first entry as pivot).
%!  while true
%!    pk = keys(left); pid = ids(left); i = left; j = right;
%!    while i < j
%!      while pk > keys(j) && i < j, j--; end
%!      if i != j, keys(i) = keys(j); ids(i) = ids(j); i++; end
%!      while keys(i) >= pk && i < j, i++; end
%!      if i != j, keys(j) = keys(i); ids(j) = ids(i); j--; end
%!    end
%!    keys(i) = pk; ids(i) = pid;
%!    if left < i, [keys, ids] = literal_sort(keys, ids, left, i - 1); end
%!    if right > i, left = i + 1; else, break; end
%!  end
%!endfunction

%!test
%! % Against A*v and the literal quicksort written in Octave, on graphs with
%! % small integer weights (many equal scores, negatives) and repeated rows.
%! rand('seed', 4);
%! for trial = 1:15
%!   n = 30; m = 60;
%!   e = [randi(n, m, 2), randi(5, m, 1) - 2];
%!   e = [e; e(1:5, :)];
%!   keep = e(:,1) < e(:,2);
%!   A = full(sparse(e(keep,1), e(keep,2), e(keep,3), n, n)); A = A + A';
%!   groups = {randi(n, 3, 1); zeros(0, 1); [5; 5; 7]};
%!   k = randi(n + 1) - 1;
%!   r = NeighbourRank(e, groups, [n k]);
%!   for g = 1:3
%!     v = zeros(n, 1); v(groups{g}) = 1;
%!     [~, ids] = literal_sort(A * v, (1:n)', 1, n);
%!     assert(r(:, g), ids(1:k));
%!   end
%! end

%!test
%! % Sparse, complex, integer and logical arguments (for the groups: their first cell).
%! class_outcomes('NeighbourRank', {[1 2 1; 2 3 1], {[1]; [2; 3]}, [3 2]}, {'badEdges', 'badGroup', 'badParams'});

% hungarianAssign inside Octave.

%!test
%! % 1 x 1, empty and empty with rows.
%! [a, t] = hungarianAssign(5);
%! assert(a, 1); assert(t, 5);
%! [a, t] = hungarianAssign([]);
%! assert(size(a), [0 1]); assert(t, 0);
%! [a, t] = hungarianAssign(zeros(3, 0));
%! assert(a, zeros(3, 1)); assert(t, 0);
%! a = hungarianAssign([4 1 3; 2 0 5; 3 2 2]);   % one output only
%! assert(a, [2; 1; 3]);

%!test
%! % Tall: exactly nCols rows get a column, the others 0.
%! [a, t] = hungarianAssign([5 1; 1 5; 3 3; 2 2]);
%! assert(a, [2; 1; 0; 0]); assert(t, 2);
%! [a, t] = hungarianAssign([7 3 9 1; 2 8 0 9]);   % wide
%! assert(a, [4; 3]); assert(t, 1);

%!test
%! % Forbidden entries: a row left only with Inf is reported 0; -Inf is
%! % forbidden as well; a matrix without finite entries gives zeros.
%! [a, t] = hungarianAssign([1 2; Inf Inf]);
%! assert(a, [1; 0]); assert(t, 1);
%! [a, t] = hungarianAssign([-Inf 1; 2 3]);
%! assert(a, [2; 1]); assert(t, 3);
%! [a, t] = hungarianAssign([Inf -Inf; Inf Inf]);
%! assert(a, [0; 0]); assert(t, 0);

%!test
%! % All finite costs 0 (the stand-in is 10) and ties resolved by scan order.
%! [a, t] = hungarianAssign([0 Inf Inf; Inf Inf 0; Inf 0 Inf]);
%! assert(a, [1; 3; 2]); assert(t, 0);
%! [a, t] = hungarianAssign(zeros(3));
%! assert(a, [1; 2; 3]); assert(t, 0);

%!test
%! % The error texts.
%! fail('hungarianAssign([1 -2; 3 4])', 'All matrix elements have to be non-negative\.');
%! fail('hungarianAssign([1 NaN; 3 -4])', 'All matrix elements have to be non-negative\.');
%! try
%!   hungarianAssign([1 NaN; 3 4]);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'hungarianAssign:nanCost');
%! end
%! try
%!   hungarianAssign(single([1 2]));
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'hungarianAssign:badCosts');
%! end

%!test
%! % Optimal against every permutation on random 6 x 6 matrices; the reported
%! % total is the sum of the chosen costs.
%! rand('seed', 5);
%! P = perms(1:6);
%! for k = 1:20
%!   C = floor(rand(6) * 4) + rand(6) * (k > 10);
%!   [a, t] = hungarianAssign(C);
%!   assert(sort(a'), 1:6);
%!   assert(t, sum(C(sub2ind([6 6], (1:6)', a))), 0);
%!   best = min(sum(C(sub2ind([6 6], repmat(1:6, rows(P), 1), P)), 2));
%!   assert(t, best, 1e-12);
%! end

%!test
%! % Sparse, complex, integer and logical costs.
%! class_outcomes('hungarianAssign', {[4 1 3; 2 0 6; 8 5 1]}, {'badCosts'});

% sinkhorn_balance and balanceWithSlack inside Octave, against independent
% vectorised computations.

%!function [A, h] = sinkhornRef(A, tol, cap)
%!  % Rows then columns; a zero sum keeps a zero factor; Frobenius change.
%!  h = zeros(0, 1);
%!  for t = 1:cap
%!    P = A;
%!    r = sum(A, 2); f = 1 ./ r; f(r == 0) = 0; A = A .* f;
%!    c = sum(A, 1); g = 1 ./ c; g(c == 0) = 0; A = A .* g;
%!    h(end + 1, 1) = sqrt(sum((A(:) - P(:)) .^ 2));
%!    if tol > h(end), break; end
%!  end
%!endfunction

%!function X = slackRef(X, idx1, id1, idx2, id2, tol, mode, factor, cap)
%!  % Group sums by accumarray over the runs of each group list.
%!  N = rows(X); X = X(1:N);
%!  s1 = double(id2(N)); s2 = double(id1(N));
%!  if isnan(tol * tol) || cap <= 0, return; end
%!  g1 = cumsum([1; diff(double(id1(:))) != 0]); p1 = double(idx1(:)) + 1;
%!  g2 = cumsum([1; diff(double(id2(:))) != 0]); p2 = double(idx2(:)) + 1;
%!  for i = 1:double(cap)
%!    P = X;
%!    t = accumarray(g1, X(p1)); X(p1) = X(p1) ./ t(g1);
%!    if mode == 1 && s1 > 0, X(N-s1+1:N) = X(N-s1+1:N) * factor; end
%!    t = accumarray(g2, X(p2)); X(p2) = X(p2) ./ t(g2);
%!    if mode == 2 && s2 > 0, X(N-s2+1:N) = X(N-s2+1:N) * factor; end
%!    D = sum((X - P) .^ 2);
%!    if !(D >= tol * tol && i < cap), break; end
%!  end
%!endfunction

%!function [X, idx1, id1, idx2, id2] = matchList(r, c)
%!  % An r x c match matrix, column-major: domain 1 the rows, domain 2 the columns.
%!  X = rand(r * c, 1);
%!  [J, I] = meshgrid(0:c-1, 0:r-1);
%!  idx1 = int32(reshape((I + J * r)', [], 1)); id1 = int32(reshape(I', [], 1));
%!  idx2 = int32((0:r*c-1)'); id2 = int32(floor((0:r*c-1)' / r));
%!endfunction

%!function assertAssertion(code, expression)
%!  try
%!    eval(code);
%!    error('no error');
%!  catch err
%!    assert(err.identifier, 'MATLAB:error');
%!    pattern = ['^(sinkhorn_balance: )?!! Assert ''' regexptranslate('escape', expression) ...
%!               ''' failed on line [1-9][0-9]* in file ''Matrix\.cpp''\n?$'];
%!    assert(! isempty(regexp(err.message, pattern, 'once')), err.message);
%!  end
%!endfunction

%!test
%! % Random matrices, positive and with zeros and signs: exactly the vectorised loop.
%! rand('seed', 1);
%! cases = {rand(7, 5), rand(1, 9), rand(9, 1), rand(40, 60) .* (rand(40, 60) > 0.3), rand(25) - 0.3, 1 + rand(300, 200)};
%! for k = 1:numel(cases)
%!   for tol = [0 1e-8 0.1]
%!     [B, h] = sinkhorn_balance(cases{k}, tol, 30);
%!     [Bref, href] = sinkhornRef(cases{k}, tol, 30);
%!     assert(isequal(B, Bref), sprintf('case %d tol %g: max diff %g', k, tol, max(abs(B(:) - Bref(:)))));
%!     assert(isequal(h, href), sprintf('case %d tol %g: history', k, tol));
%!   end
%! end

%!test
%! % On return every column with a nonzero sum sums to 1, rows within the last change.
%! rand('seed', 2);
%! A = rand(50, 30);
%! [B, h] = sinkhorn_balance(A, 1e-12, 1000);
%! assert(h(end) < 1e-12);
%! assert(sum(B, 1), ones(1, 30), 1e-14);
%! assert(numel(h) < 1000);

%!test
%! % Caps that run nothing: output is A as double, history 0 x 1.
%! A = [1 2; 3 4];
%! for cap = {0, -3, 0.99, NaN, Inf, -Inf, 3e9, -3e9}
%!   [B, h] = sinkhorn_balance(A, 1e-3, cap{1});
%!   assert(B, A);
%!   assert(size(h), [0 1]);
%! end
%! [B, h] = sinkhorn_balance(A, 1e-3, 2147483647.5);  % truncates into range
%! assert(numel(h) >= 1);

%!test
%! % A tolerance of 0 or less runs exactly cap iterations (truncated cap).
%! A = magic(4);
%! for tol = [0 -1]
%!   [~, h] = sinkhorn_balance(A, tol, 40.7);
%!   assert(size(h), [40 1]);
%! end

%!test
%! % Empty matrices: every change is 0, one history entry with a positive tolerance.
%! for sz = {[0 3], [4 0], [0 0]}
%!   [B, h] = sinkhorn_balance(zeros(sz{1}), 1e-3, 100);
%!   assert(size(B), sz{1});
%!   assert(h, 0);
%!   [~, h] = sinkhorn_balance(zeros(sz{1}), 0, 5);
%!   assert(h, zeros(5, 1));
%! end

%!test
%! % Zero row stays zero; a mixed-sign row summing to exactly 0 becomes 0.
%! A = [0 0 0; 1 2 3; 2 -2 0; 4 1 1];
%! [B, h] = sinkhorn_balance(A, 0, 10);
%! assert(B(1, :), [0 0 0]);
%! assert(B(3, :), [0 0 0]);
%! assert(sum(B(:, 1)), 1, 1e-15);
%! [Bref, href] = sinkhornRef(A, 0, 10);
%! assert(isequal(B, Bref) && isequal(h, href));

%!test
%! % A doubly stochastic matrix: first change 0, one iteration.
%! [B, h] = sinkhorn_balance(ones(4) / 4, 1e-12, 50);
%! assert(B, ones(4) / 4);
%! assert(h, 0);

%!test
%! % Every accepted class converts exactly and balances as its double.
%! rand('seed', 3);
%! V = floor(rand(6, 5) * 200);
%! for cls = {'uint8', 'uint16', 'int32', 'uint32', 'single', 'logical'}
%!   A = cast(V, cls{1});
%!   [B, h] = sinkhorn_balance(A, 1e-9, 50);
%!   [Bref, href] = sinkhornRef(double(A), 1e-9, 50);
%!   assert(class(B), 'double');
%!   assert(isequal(B, Bref) && isequal(h, href), cls{1});
%! end
%! [B, h] = sinkhorn_balance(single([0.1 0.3]), 0, 0);
%! assert(B, double(single([0.1 0.3])));
%! [B, h] = sinkhorn_balance(uint32([4294967295 1]), 0, 0);
%! assert(B, [4294967295 1]);
%! [B, h] = sinkhorn_balance(int32([-2147483648 1]), 0, 0);
%! assert(B, [-2147483648 1]);

%!test
%! % Refused inputs fail the assertion: identifier and message form.
%! assertAssertion('sinkhorn_balance(sparse([1 0; 0 2]), 1e-3, 10);', '!mxIsSparse(A)');
%! assertAssertion('sinkhorn_balance(int8([1 2; 3 4]), 1e-3, 10);', '0');
%! assertAssertion('sinkhorn_balance(int16([1 2; 3 4]), 1e-3, 10);', '0');
%! assertAssertion('sinkhorn_balance(int64([1 2; 3 4]), 1e-3, 10);', '0');
%! assertAssertion('sinkhorn_balance(''ab'', 1e-3, 10);', '0');
%! assertAssertion('sinkhorn_balance({1}, 1e-3, 10);', '0');

%!test
%! % One output asked: the matrix; other failures have their own identifiers.
%! B = sinkhorn_balance([1 2; 3 4], 1e-9, 100);
%! assert(sum(B, 1), [1 1], 1e-15);
%! try
%!   sinkhorn_balance([1 2; 3 4], 1e-3);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'sinkhorn_balance:inputCount');
%! end
%! try
%!   sinkhorn_balance([1 2i], 1e-3, 3);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'sinkhorn_balance:complexInput');
%! end
%! for args = {{[1 2], [], 3}, {[1 2], 0, {}}, {[1 2], 'a', 3}}
%!   try
%!     sinkhorn_balance(args{1}{:});
%!     error('no error');
%!   catch err
%!     assert(err.identifier, 'sinkhorn_balance:badScalar');
%!   end
%! end
%! [B, h] = sinkhorn_balance(ones(2, 2, 3), 0, 2);  % trailing dimensions fold into N
%! assert(size(B), [2 6]);
%! assert(help('sinkhorn_balance')(1) != 0);

%!test
%! % balanceWithSlack on match matrices, every slack mode, against accumarray.
%! rand('seed', 4);
%! for shape = {[6 4], [30 20], [1 7], [9 1]}
%!   [X, idx1, id1, idx2, id2] = matchList(shape{1}(1), shape{1}(2));
%!   N = numel(X);
%!   id1(N) = int32(min(2, N)); id2(N) = int32(min(3, N));  % slack counts of the two modes
%!   for mode = [0 1 2 1.5 3]
%!     for tol = [0 1e-10 0.01]
%!       Y = balanceWithSlack(X, idx1, id1, idx2, id2, tol, mode, 0.3, int32(40));
%!       Yref = slackRef(X, idx1, id1, idx2, id2, tol, mode, 0.3, 40);
%!       assert(isequal(Y, Yref), sprintf('mode %g tol %g', mode, tol));
%!     end
%!   end
%! end

%!test
%! % Random permutations and group runs with identifiers repeated non-adjacently.
%! rand('seed', 5);
%! N = 500;
%! X = rand(N, 1) + 0.1;
%! idx1 = int32(randperm(N)' - 1); idx2 = int32(randperm(N)' - 1);
%! id1 = int32(cumsum(rand(N, 1) < 0.2)); id1 = mod(id1, 3);
%! id2 = int32(mod(cumsum(rand(N, 1) < 0.3), 4));
%! for mode = [0 1 2]
%!   Y = balanceWithSlack(X, idx1, id1, idx2, id2, 1e-12, mode, 2, int32(100));
%!   assert(isequal(Y, slackRef(X, idx1, id1, idx2, id2, 1e-12, mode, 2, 100)));
%! end

%!test
%! % No iteration (cap 0 or less, NaN tolerance), one iteration (cap 1).
%! [X, idx1, id1, idx2, id2] = matchList(5, 3);
%! assert(balanceWithSlack(X, idx1, id1, idx2, id2, 1e-3, 0, 1, int32(0)), X);
%! assert(balanceWithSlack(X, idx1, id1, idx2, id2, 1e-3, 0, 1, int32(-2)), X);
%! assert(balanceWithSlack(X, idx1, id1, idx2, id2, NaN, 0, 1, int32(10)), X);
%! Y = balanceWithSlack(X, idx1, id1, idx2, id2, 1e9, 0, 1, int32(1));
%! assert(isequal(Y, slackRef(X, idx1, id1, idx2, id2, 1e9, 0, 1, 1)));
%! Y = balanceWithSlack(X, idx1, id1, idx2, id2, 1e9, 0, 1, int32(7));  % huge tol: still one
%! assert(isequal(Y, slackRef(X, idx1, id1, idx2, id2, 1e9, 0, 1, 1)));
%! % Slack factor 1 with mode 1 or 2 is the plain balancing.
%! plain = balanceWithSlack(X, idx1, id1, idx2, id2, 1e-9, 0, 1, int32(50));
%! assert(balanceWithSlack(X, idx1, id1, idx2, id2, 1e-9, 1, 1, int32(50)), plain);
%! assert(balanceWithSlack(X, idx1, id1, idx2, id2, 1e-9, 2, 1, int32(50)), plain);

%!test
%! % Groups of one entry become 1 (0 becomes NaN); equal identifiers that are
%! % not adjacent form separate groups.
%! Y = balanceWithSlack([2; 0; 5], int32([0; 1; 2]), int32([7; 8; 9]), int32([0; 1; 2]), int32([0; 1; 0]), 0, 0, 1, int32(1));
%! assert(Y(1), 1); assert(isnan(Y(2))); assert(Y(3), 1);
%! Y = balanceWithSlack([1; 3; 2], int32([0; 1; 2]), int32([5; 5; 6]), int32([0; 1; 2]), int32([5; 6; 5]), 0, 0, 1, int32(1));
%! assert(Y, [1; 1; 1]);
%! Y = balanceWithSlack([1; 3; 4], int32([0; 2; 1]), int32([5; 6; 5]), int32([0; 1; 2]), int32([1; 1; 1]), 0, 0, 1, int32(1));
%! assert(Y, [1; 1; 1] / 3);   % domain 1: {1}, {4}, {3}, each 1; domain 2 one group

%!test
%! % X as a row is N = 1; an empty X gives a 0 x 1 result.
%! Y = balanceWithSlack([4 5 6], int32(0), int32(0), int32(0), int32(0), 0, 0, 1, int32(3));
%! assert(Y, 1);
%! e = int32(zeros(0, 1));
%! assert(size(balanceWithSlack(zeros(0, 1), e, e, e, e, 0, 1, 1, int32(5))), [0 1]);
%! assert(size(balanceWithSlack(zeros(3, 0), e, e, e, e, 0, 1, 1, int32(5))), [0 1]);

%!test
%! % Inputs outside the contract: identified errors, nothing read beyond the lists.
%! [X, idx1, id1, idx2, id2] = matchList(3, 2);  % N = 6, id1(6) = 2, id2(6) = 1
%! args = {X, idx1, id1, idx2, id2, 1e-9, 0, 1, int32(20)};
%! bad = {
%!   'inputCount',     {}, 9;
%!   'badClass',       {2, double(idx1)}, 0;
%!   'badClass',       {1, single(X)}, 0;
%!   'badClass',       {1, sparse(X)}, 0;
%!   'badClass',       {9, 20}, 0;
%!   'badClass',       {6, int32(0)}, 0;
%!   'shortList',      {3, id1(1:5)}, 0;
%!   'shortList',      {4, int32([])}, 0;
%!   'emptyParameter', {8, []}, 0;
%!   'badPosition',    {2, int32([0 1 2 3 4 6]')}, 0;
%!   'badPosition',    {4, int32([0 -1 2 3 4 5]')}, 0;
%!   'badSlackCount',  {5, int32([0 0 0 1 1 7]'), 7, 1}, 0;
%!   'badSlackCount',  {3, int32([0 0 1 1 2 9]'), 7, 2}, 0};
%! for k = 1:rows(bad)
%!   a = args;
%!   edit = bad{k, 2};
%!   for e = 1:2:numel(edit), a{edit{e}} = edit{e + 1}; end
%!   if bad{k, 3}, a = a(1:8); end
%!   try
%!     balanceWithSlack(a{:});
%!     error('no error');
%!   catch err
%!     assert(err.identifier, ['balanceWithSlack:' bad{k, 1}], err.message);
%!   end
%! end
%! % An unused slack count may exceed N.
%! a = args; a{5} = int32([0 0 0 1 1 70]'); a{7} = 2;
%! assert(size(balanceWithSlack(a{:})), [6 1]);
%! assert(help('balanceWithSlack')(1) != 0);

%!test
%! % Sparse, complex, integer and logical arguments.  sinkhorn_balance converts an integer or
%! % logical A and reads tol and maxIter of any real full numeric or logical class; a sparse A
%! % fails the assertion.  balanceWithSlack takes real full double and int32 inputs only.
%! class_outcomes('sinkhorn_balance', {[1 2; 3 4], 1e-6, 50}, ...
%!                {{'MATLAB:error', 'complexInput', 'ok', 'ok'}, {'badScalar', 'badScalar', 'ok', 'ok'}, ...
%!                 {'badScalar', 'badScalar', 'ok', 'ok'}});
%! args = {[1; 2; 3; 4], int32([0; 1; 2; 3]), int32([0; 0; 1; 1]), int32([0; 2; 1; 3]), int32([0; 0; 1; 1]), ...
%!         1e-9, 1, 0.5, int32(20)};
%! class_outcomes('balanceWithSlack', args, repmat({'badClass'}, 1, 9));

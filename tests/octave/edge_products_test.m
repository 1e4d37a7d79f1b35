% The four edge-product gateways inside Octave, against dense products.

%!function G = dense_coded(C, n)
%!  % The 0/1 matrix an index-coded array stands for (no columns: n x n identity).
%!  if columns(C) == 0
%!    G = eye(n);
%!  else
%!    K = columns(C) - 1;
%!    G = full(sparse(fix(C(1,1:K)), fix(C(2,1:K)), 1, fix(C(1,end)), fix(C(2,end))));
%!  end
%!endfunction

%!function G = dense_assignment(g, M)
%!  % Row i of G holds a one at column fix(g(i)) when g(i) >= 1.
%!  G = zeros(numel(g), M);
%!  for i = find(g(:)' >= 1)
%!    G(i, fix(g(i))) = 1;
%!  end
%!endfunction

%!function C = random_coded(rows, cols, K)
%!  C = [[randi(rows, 1, K) + 0.6 * rand(1, K); randi(cols, 1, K)], [rows + 0.3; cols]];
%!  C(:, 1:min(2, K)) = C(:, K:-1:max(1, K - 1));  % some ones listed twice
%!endfunction

%!function expect_error(f, id, message)
%!  % f() must fail with this identifier and this text after Octave's "name: " prefix.
%!  try
%!    f();
%!  catch err
%!    assert(err.identifier, id);
%!    assert(regexprep(err.message, '^[A-Za-z]+: ', ''), message);
%!    return;
%!  end
%!  error('no error raised for %s', message);
%!endfunction

%!test
%! % edgeProduct against G*X*H on random inputs: exact on integers, close on reals.
%! rand('seed', 4); randn('seed', 4);
%! for trial = 1:40
%!   M = randi(12); N = randi(12); mG = randi(10); nH = randi(10);
%!   G = random_coded(mG, M, randi([0 30])); H = random_coded(N, nH, randi([0 30]));
%!   if mod(trial, 5) == 0, G = zeros(2, 0); mG = M; end
%!   if mod(trial, 7) == 0, H = []; nH = N; end
%!   Xi = randi([-50 50], M, N); Xr = randn(M, N);
%!   assert(edgeProduct(G, Xi, H), dense_coded(G, M) * Xi * dense_coded(H, N));
%!   assert(edgeProduct(G, Xr, H), dense_coded(G, M) * Xr * dense_coded(H, N), 1e-12);
%! end

%!test
%! % The masked, weighted and trace forms against (G*X*H) .* S.
%! rand('seed', 5); randn('seed', 5);
%! for trial = 1:40
%!   M = randi(9); N = randi(9); m = randi(9); n = randi(9);
%!   g = randi([-1 M], m, 1) + 0.5 * rand(m, 1); h = randi([-1 N], 1, n) + 0.5 * rand(1, n);
%!   S = random_coded(m, n, randi([0 40]));
%!   if mod(trial, 6) == 0, S = []; m = N; n = N; g = randi([0 M], N, 1); h = randi([0 N], 1, N); end
%!   X = randn(M, N); Q = randn(m, n); Xi = randi([-9 9], M, N);
%!   P = dense_assignment(g, M) * X * dense_assignment(h, N)';
%!   Pi = dense_assignment(g, M) * Xi * dense_assignment(h, N)';
%!   Sd = dense_coded(S, N);
%!   assert(edgeProductMasked(g, Xi, h, S), Pi .* Sd);
%!   assert(edgeProductMasked(g, X, h, S), P .* Sd, 1e-14);
%!   assert(edgeProductMaskedWeighted(g, X, h, S, Q), P .* Sd .* Q, 1e-14);
%!   assert(edgeProductMaskedTrace(g, X, h, S, Q), sum(sum(P .* Sd .* Q)), 1e-12);
%!   assert(size(edgeProductMaskedTrace(g, X, h, S, Q)), [1 1]);
%! end

%!test
%! % Worked cases: empty coded inputs, a size column alone, truncation, empty rows.
%! X = magic(4)(1:3, :);
%! assert(edgeProduct([], X, zeros(2, 0)), X);
%! assert(edgeProduct([5; 3], X, [4; 2]), zeros(5, 2));
%! assert(edgeProduct([1 1 2.7; 2 2 3.9], X, []), [2 * X(2, :); zeros(1, 4)]);
%! g = [3; 0; 1.5]; h = [2.7 1 4];
%! assert(edgeProductMasked(g, X, h, [1 2 3 3; 1 2 3 3]), diag([X(3, 2), 0, X(1, 4)]));
%! assert(edgeProductMaskedTrace(g, X, h, [3; 3], ones(3)), 0);
%! assert(edgeProductMasked([2 1 3], X, h, [1 1 1; 1 3 3]), [X(2, 2) 0 X(2, 4)]);

%!test
%! % Every gateway has help text.
%! for name = {'edgeProduct', 'edgeProductMasked', 'edgeProductMaskedWeighted', 'edgeProductMaskedTrace'}
%!   assert(! isempty(strfind(help(name{1}), name{1})));
%! end

%!test
%! % Sizes that do not match: "incorrect dimension", without an identifier.
%! X = ones(2, 3);
%! expect_error(@() edgeProduct([1 1; 1 3], X, []), '', 'incorrect dimension');
%! expect_error(@() edgeProduct([], X, [1 1; 1 2]), '', 'incorrect dimension');
%! expect_error(@() edgeProductMasked([1; 1], X, [1 1 1], []), '', 'incorrect dimension');
%! expect_error(@() edgeProductMaskedWeighted([1 1], X, [1 1 1], [2; 3], ones(2, 3)), '', 'incorrect dimension');
%! expect_error(@() edgeProductMaskedTrace([1; 1], X, [1; 1; 1], [2; 3], ones(2, 3)), '', 'incorrect dimension');

%!test
%! % Inputs outside the contract get identified errors.
%! X = ones(2, 3); g = [1; 2]; h = [1 2 3]; S = [1 2 2; 1 3 3]; Q = ones(2, 3);
%! expect_error(@() edgeProduct([], X), 'edgeProduct:inputCount', 'edgeProduct needs 3 inputs (G, X, H)');
%! expect_error(@() edgeProduct([], single(X), []), 'edgeProduct:notDouble', 'X must be a real, full double array');
%! expect_error(@() edgeProduct([], X, sparse(eye(3))), 'edgeProduct:notDouble', 'H must be a real, full double array');
%! expect_error(@() edgeProduct([], X + 1i, []), 'edgeProduct:notDouble', 'X must be a real, full double array');
%! expect_error(@() edgeProduct([1 2], X, []), 'edgeProduct:badShape', 'G must have 2 rows (positions, then the size) or no columns');
%! expect_error(@() edgeProduct([NaN; 2], X, []), 'edgeProduct:badSize', 'the row count of G and the column count of H must be from 0 to 2^31-1');
%! expect_error(@() edgeProduct([3 1; 1 2], X, []), 'edgeProduct:positionOutOfRange', 'G column 1 holds position (3, 1), outside its 1 x 2 size');
%! expect_error(@() edgeProduct([], X, [1 0 3; 1 1 1]), 'edgeProduct:positionOutOfRange', 'H column 2 holds position (0, 1), outside its 3 x 1 size');
%! expect_error(@() edgeProduct([70000; 2], X, [3; 70000]), 'edgeProduct:tooLarge', 'the 70000 x 70000 output has more than 2^31-1 elements');
%! expect_error(@() edgeProductMasked(g, X, h), 'edgeProductMasked:inputCount', 'edgeProductMasked needs 4 inputs (g, X, h, S)');
%! expect_error(@() edgeProductMaskedTrace(g, X, h, S), 'edgeProductMaskedTrace:inputCount', 'edgeProductMaskedTrace needs 5 inputs (g, X, h, S, Q)');
%! expect_error(@() edgeProductMasked(int32(g), X, h, S), 'edgeProductMasked:notDouble', 'g must be a real, full double array');
%! expect_error(@() edgeProductMaskedWeighted(g, X, h, S, Q > 0), 'edgeProductMaskedWeighted:notDouble', 'Q must be a real, full double array');
%! expect_error(@() edgeProductMasked(zeros(2, 0), X, h, S), 'edgeProductMasked:badShape', 'g has 2 rows but no values');
%! expect_error(@() edgeProductMasked(g, X, h, [1 2 3 2 3]), 'edgeProductMasked:badShape', 'S must have 2 rows (positions, then the size) or no columns');
%! expect_error(@() edgeProductMasked(g, X, h, [3 2; 1 3]), 'edgeProductMasked:positionOutOfRange', 'S column 1 holds position (3, 1), outside its 2 x 3 size');
%! expect_error(@() edgeProductMaskedWeighted(g, X, h, S, ones(3, 2)), 'edgeProductMaskedWeighted:weightSize', 'Q must be 2 x 3, the size of the masked product');
%! expect_error(@() edgeProductMaskedTrace(g, X, h, S, ones(1, 6)), 'edgeProductMaskedTrace:weightSize', 'Q must be 2 x 3, the size of the masked product');
%! expect_error(@() edgeProductMasked([1; 3], X, h, S), 'edgeProductMasked:assignmentOutOfRange', 'g(2) = 3 exceeds the 2 rows of X');
%! expect_error(@() edgeProductMaskedTrace(g, X, [1 Inf 1], S, Q), 'edgeProductMaskedTrace:assignmentOutOfRange', 'h(2) = Inf exceeds the 3 columns of X');
%! expect_error(@() edgeProductMaskedWeighted([NaN; 1], X, h, S, Q), 'edgeProductMaskedWeighted:assignmentOutOfRange', 'g(1) is NaN');

%!test
%! % Sparse, complex, integer and logical arguments: every input must be a real, full double array.
%! X = [1 3 5; 2 4 6];
%! class_outcomes('edgeProduct', {[1 2 2; 1 2 2], X, [1 3 3; 1 2 2]}, repmat({'notDouble'}, 1, 3));
%! class_outcomes('edgeProductMasked', {[1; 2], X, [3 1], [1 2 2; 1 2 2]}, repmat({'notDouble'}, 1, 4));
%! Q = [1 3; 2 4];
%! class_outcomes('edgeProductMaskedWeighted', {[1; 2], X, [3 1], [1 2 2; 1 2 2], Q}, repmat({'notDouble'}, 1, 5));
%! class_outcomes('edgeProductMaskedTrace', {[1; 2], X, [3 1], [1 2 2; 1 2 2], Q}, repmat({'notDouble'}, 1, 5));

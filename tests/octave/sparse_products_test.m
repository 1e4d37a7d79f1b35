% lowerhalf_product and diagSandwich inside Octave.

%!test
%! % Random symmetric matrices against the full product, exactly with integers.
%! rand('seed', 1); randn('seed', 1);
%! for n = [1 2 7 60 300 100000]
%!   density = min(0.1, 5 / n);
%!   S = round(10 * sprandn(n, n, density)); S = S + S';
%!   x = round(10 * randn(n, 1));
%!   assert(lowerhalf_product(x, tril(S)), full((tril(S) + tril(S, -1)') * x));
%!   assert(lowerhalf_product(x, tril(S)), full(S * x));
%!   xr = randn(n, 1); Sr = sprandn(n, n, 2 * density); Sr = Sr + Sr';
%!   assert(lowerhalf_product(xr, tril(Sr)), full((tril(Sr) + tril(Sr, -1)') * xr), 1e-12);
%! end

%!test
%! % Both triangles stored: off-diagonal values count twice, the diagonal once.
%! S = sparse([4 1 0; 1 5 2; 0 2 6]); x = [1; 2; 3];
%! D = diag(diag(S));
%! assert(lowerhalf_product(x, S), 2 * (S - D) * x + D * x);
%! % An entry above the diagonal counts at both mirrored positions, and a
%! % diagonal entry below it in the same column once.
%! assert(lowerhalf_product([2; 7], sparse([1 3; 0 5])), [1*2 + 3*7; 3*2 + 5*7]);
%! assert(lowerhalf_product([2; 7], sparse([0 3; 0 0])), [21; 6]);
%! % Only a diagonal; nothing stored; a longer x; a row vector x.
%! assert(lowerhalf_product([1 2 3 4], speye(3) * 2), [2; 4; 6]);
%! assert(lowerhalf_product([1; 2], sparse(2, 2)), [0; 0]);
%! assert(size(lowerhalf_product([], sparse(0, 0))), [0 1]);

%!test
%! assert(errmsg('lowerhalf_product([1;2])'), {'Two inputs required: x and W.', 'lowerhalf_product:wrongNumInputs'});
%! assert(errmsg('lowerhalf_product([1;2], [1 0; 0 1])')(2), {'lowerhalf_product:badMatrix'});
%! assert(errmsg('lowerhalf_product([1;2], sparse([1i 0; 0 1]))')(2), {'lowerhalf_product:badMatrix'});
%! assert(errmsg('lowerhalf_product([1;2], sparse([true false; false true]))')(2), {'lowerhalf_product:badMatrix'});
%! assert(errmsg('lowerhalf_product([1;2], sparse(2, 3))')(2), {'lowerhalf_product:notSquare'});
%! assert(errmsg('lowerhalf_product(int32([1;2]), speye(2))')(2), {'lowerhalf_product:badVector'});
%! assert(errmsg('lowerhalf_product([1;2i], speye(2))')(2), {'lowerhalf_product:badVector'});
%! assert(errmsg('lowerhalf_product(1, speye(2))')(2), {'lowerhalf_product:shortVector'});

%!test
%! % diagSandwich against diag(d1)*A*diag(d2) on random matrices, real and complex.
%! rand('seed', 2); randn('seed', 2);
%! for trial = 1:6
%!   m = randi(40); n = randi(40);
%!   A = sprandn(m, n, 0.2);
%!   if trial > 3
%!     A = A + 1i * spones(A) .* sprandn(m, n, 1);
%!   end
%!   d1 = randn(m, 1); d2 = randn(1, n);
%!   Y = diagSandwich(A, d1, d2);
%!   assert(issparse(Y));
%!   assert(iscomplex(Y), iscomplex(A));
%!   assert(full(Y), full(diag(d1) * A * diag(d2)), 1e-14);
%!   assert(full(Y), d1 .* full(A) .* d2);
%!   assert(full(diagSandwich(A, [], d2)), full(A) .* d2);
%!   assert(full(diagSandwich(A, d1', [])), d1 .* full(A));
%!   [i, j] = find(A); [iy, jy] = find(spones(Y) + spones(A));
%!   assert([iy, jy], [i, j]);
%!   assert(nzmax(Y), nzmax(A));
%! end

%!test
%! % Both factors empty: a copy of A.  A factor of 0 keeps a stored zero.
%! A = sparse([1 0 2; 0 3 0]);
%! assert(diagSandwich(A, [], zeros(1, 0)), A);
%! Y = diagSandwich(A, [2 0], [1 1 10]);
%! assert(full(Y), [2 0 40; 0 0 0]);
%! assert(nzmax(Y), 3);
%! % A 2 x 3 array serves as a factor of length 3, read in storage order.
%! assert(full(diagSandwich(A', reshape([2 0 4 9 9 9], 2, 3), [])), [2 0; 0 0; 8 0]);
%! % No stored entries; zero outputs requested still give ans.
%! Z = diagSandwich(sparse(4, 6), 1:4, []);
%! assert(size(Z), [4 6]); assert(nnz(Z), 0); assert(issparse(Z));
%! diagSandwich(A, [], []);
%! assert(ans, A);

%!test
%! % The seven checks in order with their messages.
%! A = sparse([1 0; 2 3; 0 4]);
%! assert(errmsg('diagSandwich(A, [1 2 3])'), {'Three input arguments required', ''});
%! assert(errmsg('[a, b] = diagSandwich(full(A), sparse([1 2 3]), 1:5)'), {'Too many output arguments.', ''});
%! assert(errmsg('diagSandwich(full(A), sparse([1 2 3]), 1:5)'), {'Input argument #1 must be of type sparse', ''});
%! assert(errmsg('diagSandwich(A, 1:5, sparse([1 2]))'), {'Input argument #2 & #3 must be of type full', ''});
%! assert(errmsg('diagSandwich(A, 1:4, 1:5)'), {'Row multiplication dimension mismatch.', ''});
%! assert(errmsg('diagSandwich(A, 1:3, 1:3)'), {'Column multiplication dimension mismatch.', ''});
%! assert(errmsg('diagSandwich(sparse(A > 0), 1:3, 1:2)')(2), {'diagSandwich:notDouble'});
%! assert(errmsg('diagSandwich(A, int8(1:3), 1:2)')(2), {'diagSandwich:factorNotDouble'});
%! assert(errmsg('diagSandwich(A, 1:3, single(1:2))')(2), {'diagSandwich:factorNotDouble'});
%! assert(help('diagSandwich')(1) != 0);
%! assert(help('lowerhalf_product')(1) != 0);

%!test
%! % Sparse, complex, integer and logical arguments.  W must be a real sparse double matrix, x
%! % a real full double vector; diagSandwich scales a complex A and reads complex factors by
%! % their real parts.
%! W = sparse([1 2 3], [1 1 3], [2 1 4], 3, 3);
%! class_outcomes('lowerhalf_product', {[1; 2; 3], W}, {'badVector', {'ok', 'badMatrix', 'badMatrix', 'badMatrix'}});
%! A = sparse([1 2], [1 3], [1 2], 2, 3);
%! notSparse = 'msg:Input argument #1 must be of type sparse';
%! notFull = 'msg:Input argument #2 & #3 must be of type full';
%! class_outcomes('diagSandwich', {A, [2; 3], [1 2 3]}, ...
%!                {{'ok', 'ok', notSparse, 'notDouble'}, {notFull, 'ok', 'factorNotDouble', 'factorNotDouble'}, ...
%!                 {notFull, 'ok', 'factorNotDouble', 'factorNotDouble'}});

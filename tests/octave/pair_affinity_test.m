% PairScore and StretchPairList inside Octave.

%!function S = dense_scores(P, Q, sigma)
%!  % The same matrix built with vectorised Octave, products written out so
%!  % the rounding is that of the plug-in.
%!  N1 = rows(P); N2 = rows(Q); n = N1 * N2;
%!  dx = P(:,1) - P(:,1)'; dy = P(:,2) - P(:,2)'; DP = sqrt(dx .* dx + dy .* dy);
%!  dx = Q(:,1) - Q(:,1)'; dy = Q(:,2) - Q(:,2)'; DQ = sqrt(dx .* dx + dy .* dy);
%!  DP(1:N1+1:end) = 0; DQ(1:N2+1:end) = 0;  % a point's distance to itself is 0, even at NaN
%!  I = floor((0:n-1) / N2) + 1; J = mod(0:n-1, N2) + 1;
%!  D = abs(DP(I, I) - DQ(J, J));
%!  S = 4.5 - ((D .* D * 0.5) / (sigma * sigma));
%!  S(D >= sigma * 3.0) = 0;
%!  S(1:n+1:end) = 0;
%!endfunction

%!function T = listed_pairs(P, Q, sigma, s)
%!  % The pairs a < b with a score, from the vectorised distortions, ordered by a then b.
%!  N1 = rows(P); N2 = rows(Q); n = N1 * N2;
%!  dx = P(:,1) - P(:,1)'; dy = P(:,2) - P(:,2)'; DP = sqrt(dx .* dx + dy .* dy);
%!  dx = Q(:,1) - Q(:,1)'; dy = Q(:,2) - Q(:,2)'; DQ = sqrt(dx .* dx + dy .* dy);
%!  DP(1:N1+1:end) = 0; DQ(1:N2+1:end) = 0;  % a point's distance to itself is 0, even at NaN
%!  I = floor((0:n-1) / N2) + 1; J = mod(0:n-1, N2) + 1;
%!  D = abs(DP(I, I) - s * DQ(J, J));
%!  [a, b] = find(triu(~(D >= sigma * 3.0), 1));
%!  d = D(sub2ind([n n], a, b));
%!  T = sortrows([a, b, 4.5 - ((d .* d * 0.5) / (sigma * sigma))], [1 2]);
%!  if isempty(T), T = zeros(0, 3); end
%!endfunction

%!test
%! % Worked cases.
%! P = [0 0; 1 0]; Q = [0 0; 2 0];
%! assert(PairScore(P, Q, 1), [0 2.5 4 4; 2.5 0 4 4; 4 4 0 2.5; 4 4 2.5 0]);
%! assert(PairScore(P, Q, 0.5), [0 0 2.5 2.5; 0 0 2.5 2.5; 2.5 2.5 0 0; 2.5 2.5 0 0]);
%! P = [0 0; 2 0]; Q = [0 0; 1 0];
%! assert(StretchPairList(P, Q, [1 2]), [1 2 2.5; 1 3 2.5; 1 4 4.5; 2 3 4.5; 2 4 2.5; 3 4 2.5]);
%! assert(StretchPairList(P, Q, [0.5 2]), [1 4 4.5; 2 3 4.5]);

%!test
%! % Random point sets: PairScore equals the vectorised matrix exactly, and
%! % StretchPairList with s = 1 lists exactly the pairs a < b it scores.
%! rand('seed', 17);
%! for c = {{7, 5, 0.4}, {4, 9, 1}, {1, 6, 0.3}, {6, 1, 0.3}, {10, 10, 0.15}}
%!   [N1, N2, sigma] = c{1}{:};
%!   P = rand(N1, 3); Q = rand(N2, 2);
%!   S = PairScore(P, Q, sigma);
%!   assert(S, dense_scores(P(:, 1:2), Q, sigma));
%!   assert(S, S');
%!   T = StretchPairList(P, Q, [sigma 1]);
%!   assert(T, listed_pairs(P(:, 1:2), Q, sigma, 1));
%!   n = N1 * N2;
%!   U = zeros(n); U(sub2ind([n n], T(:,1), T(:,2))) = T(:,3);
%!   assert(U, triu(S, 1));
%! end

%!test
%! % Integer points put distortions exactly on the cut; other scales.
%! P = [0 0; 3 0; 0 4; 1 1]; Q = [0 0; 0 3; 4 0];
%! assert(PairScore(P, Q, 1), dense_scores(P, Q, 1));
%! for s = [1.1 0 -0.7 2]
%!   assert(StretchPairList(P, Q, [1 s]), listed_pairs(P, Q, 1, s));
%! end

%!test
%! % Empty sets, one candidate, widths 0, negative and infinite.
%! assert(size(PairScore(zeros(0, 2), [0 0; 1 1], 1)), [0 0]);
%! assert(size(PairScore([], [0 0; 1 1], 1)), [0 0]);
%! assert(PairScore([3 4], [1 1], 1), 0);
%! P = [0 0; 1 0]; Q = [0 0; 2 0];
%! assert(PairScore(P, Q, 0), zeros(4));
%! assert(PairScore(P, Q, -1), zeros(4));
%! assert(PairScore(P, Q, Inf), 4.5 * (ones(4) - eye(4)));
%! assert(size(StretchPairList(zeros(0, 2), Q, [1 1])), [0 3]);
%! assert(size(StretchPairList([1 1], [2 2], [1 1])), [0 3]);
%! assert(size(StretchPairList(P, Q, [0 1])), [0 3]);
%! assert(size(StretchPairList(P, Q, [-1 1])), [0 3]);
%! % A large set facing an empty one builds no distance table.
%! assert(size(PairScore(zeros(1e6, 2), zeros(0, 2), 1)), [0 0]);
%! assert(size(StretchPairList(zeros(1e6, 2), zeros(0, 2), [1 1])), [0 3]);

%!test
%! % NaN coordinates give NaN scores, except against the point itself (distance 0).
%! P = [0 0; NaN 0]; Q = [0 0; 2 0];
%! S = PairScore(P, Q, 1);
%! assert(S, dense_scores(P, Q, 1));
%! assert(isnan(S(1, 3)) && S(1, 1) == 0 && S(3, 4) == 2.5);
%! assert(StretchPairList(P, Q, [1 1]), listed_pairs(P, Q, 1, 1));

%!test
%! % Wrong input counts: nothing printed, no output, no error.
%! expect_silent(@PairScore, {[0 0], [0 0]}, {[0 0], [0 0], 1, 2});
%! expect_silent(@StretchPairList, {[0 0], [0 0]}, {[0 0], [0 0], [1 1], 4});
%! assert(help('PairScore')(1) != 0);
%! assert(help('StretchPairList')(1) != 0);

%!test
%! % Inputs outside the contract get identified errors.
%! cases = {@() PairScore([0; 1], [0 0], 1), 'PairScore:badPoints';
%!          @() PairScore([0 0], single([0 0]), 1), 'PairScore:badPoints';
%!          @() PairScore([0 0], [0 0], []), 'PairScore:badSigma';
%!          @() PairScore(zeros(216, 2), zeros(216, 2), 1), 'PairScore:tooLarge';
%!          @() StretchPairList([0 0], [0; 1], [1 1]), 'StretchPairList:badPoints';
%!          @() StretchPairList(sparse([0 0]), [0 0], [1 1]), 'StretchPairList:badPoints';
%!          @() StretchPairList([0 0], [0 0], 1), 'StretchPairList:badParams';
%!          @() StretchPairList(zeros(46341, 2), zeros(46341, 2), [1 1]), 'StretchPairList:tooLarge'};
%! for k = 1:rows(cases)
%!   try
%!     cases{k, 1}();
%!     error('no error');
%!   catch err
%!     assert(err.identifier, cases{k, 2});
%!   end
%! end

%!test
%! % Sparse, complex, integer and logical arguments: points, sigma and params must be real, full doubles.
%! class_outcomes('PairScore', {[0 0; 1 0], [0 0; 2 0], 1}, {'badPoints', 'badPoints', 'badSigma'});
%! class_outcomes('StretchPairList', {[0 0; 2 0], [0 0; 1 0], [1 2]}, {'badPoints', 'badPoints', 'badParams'});

% point_match_engine  The compiled engine behind match_point_sets.
%
%   [matches, confidence, objective, info] = point_match_engine(P, Q, options)
%   [matches, confidence, objective, info, triplets] = point_match_engine(P, Q, options)
%
%   Called by match_point_sets, which checks the options, fills in their
%   defaults and shapes the results; call match_point_sets instead.
%
%   P (N1 x 2) and Q (N2 x 2) are real double matrices of finite values.
%   options is a scalar struct with the fields of match_point_sets' options
%   (sigma and scale [] or positive scalars, method a name, the counts
%   whole numbers, verbose true or false); a field left out takes its
%   default.  matches (K x 2, 1-based rows of P and Q), confidence (K x 1),
%   objective and info are match_point_sets' outputs; triplets, when asked
%   for, lists the upper triangle of the last pass's affinity as rows
%   [a b w], 1-based candidates a < b.
%
%   Errors are point_match_engine:<reason>, with the reasons badPoints,
%   badDimension, badScale, badOption, tooLarge, outOfMemory and
%   interrupted; match_point_sets raises them as match_point_sets:<reason>.
%
%   Example:
%     P = rand(12, 2);
%     m = point_match_engine(P, P(end:-1:1, :), struct('scale', 1));
%
%   See also match_point_sets.

%!test
%! % A reversed copy at a known scale: every row matched to its mirror.
%! rand('state', 2);
%! P = rand(12, 2);
%! [m, c, v, info] = point_match_engine(P, 2 * P(end:-1:1, :), struct('scale', 2));
%! assert(m, [(1:12)', (12:-1:1)']);
%! assert(info.route, 'spectral');
%! assert(all(c > 0.99 & c <= 1));
%!test
%! % The triplets are the upper triangle of the symmetric affinity.
%! rand('state', 3);
%! P = rand(6, 2);
%! [~, ~, v, ~, T] = point_match_engine(P, P, struct('scale', 1, 'sigma', 0.05));
%! assert(columns(T), 3);
%! assert(all(T(:, 1) < T(:, 2)));
%! assert(all(T(:, 3) > 0 & T(:, 3) <= 4.5));
%!error <point_match_engine:badScale> point_match_engine(ones(4, 2), rand(4, 2), struct())
%!error <point_match_engine:badDimension> point_match_engine(rand(4, 3), rand(4, 3), struct())
%!error <point_match_engine:badOption> point_match_engine(rand(4, 2), rand(4, 2), struct('method', 'magic'))

%!demo
%! P = rand(12, 2);
%! m = point_match_engine(P, P(end:-1:1, :), struct('scale', 1))

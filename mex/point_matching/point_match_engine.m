% point_match_engine  The compiled engine behind match_point_sets.
%
%   [matches, confidence, objective, report] = point_match_engine(P, Q, settings, method)
%   [matches, confidence, objective, report, triplets] = point_match_engine(P, Q, settings, method)
%   [...] = point_match_engine(P, Q, settings, method, descriptorsP, descriptorsQ)
%
%   Called by match_point_sets, which checks the options, fills in their
%   defaults and shapes the results; call match_point_sets instead.
%
%   P (N1 x d) and Q (N2 x d), d = 2 or 3, are real double matrices of
%   finite values; descriptorsP (N1 x k) and descriptorsQ (N2 x k), both
%   empty or both real double matrices of finite values, are the points'
%   descriptors ('auto' adds their agreement as a node term).
%   settings holds match_point_sets' numeric options in this order:
%   [sigma scale maxCandidates seed starts maxAdded particles window
%   temperature tolerance verbose], sigma and scale NaN when not given,
%   verbose nonzero to print one line per stage; method is 'auto',
%   'replicator', 'dense', 'particles' or 'spectral'.  matches (K x 2,
%   1-based rows of P and Q), confidence (K x 1) and objective are
%   match_point_sets' outputs; report is the cell row {route, sigma, scale,
%   radius, pairs, rounds, tried routes (cell column), their objectives,
%   seconds, model, transform} from which match_point_sets makes its info; triplets, when
%   asked for, lists the upper triangle of the last pass's affinity as rows
%   [a b w], 1-based candidates a < b.
%
%   Errors are point_match_engine:<reason>, with the reasons inputCount,
%   badPoints, badDimension, badScale, badOption, badDescriptors, tooLarge,
%   outOfMemory and
%   interrupted; match_point_sets raises them as match_point_sets:<reason>.
%
%   Example:
%     P = rand(12, 2);
%     defaults = [NaN 1 2500 1 60 10 3000 20 1 1e-9 0];   % scale 1 given
%     m = point_match_engine(P, P(end:-1:1, :), defaults, 'auto');
%
%   See also match_point_sets.

%!shared defaults
%! defaults = [NaN NaN 2500 1 60 10 3000 20 1 1e-9 0];

%!test
%! % A reversed copy at a known scale: every row matched to its mirror.
%! rand('state', 2);
%! P = rand(12, 2);
%! settings = defaults;  settings(2) = 2;
%! [m, c, v, report] = point_match_engine(P, 2 * P(end:-1:1, :), settings, 'auto');
%! assert(m, [(1:12)', (12:-1:1)']);
%! assert(report{3}, 2);
%! assert(all(c > 0.99 & c <= 1));
%! assert(numel(report{7}), numel(report{8}));
%!test
%! % The triplets are the upper triangle of the affinity, each score in (0, 4.5].
%! rand('state', 3);
%! P = rand(6, 2);
%! settings = defaults;  settings(1:2) = [0.05 1];
%! [~, ~, v, ~, T] = point_match_engine(P, P, settings, 'spectral');
%! assert(columns(T), 3);
%! assert(all(T(:, 1) < T(:, 2)));
%! assert(all(T(:, 3) > 0 & T(:, 3) <= 4.5));
%!error id=point_match_engine:badScale point_match_engine(ones(4, 2), rand(4, 2), defaults, 'auto')
%!error id=point_match_engine:badDimension point_match_engine(rand(4, 4), rand(4, 4), defaults, 'auto')
%!error id=point_match_engine:badOption point_match_engine(rand(4, 2), rand(4, 2), defaults, 'magic')
%!error id=point_match_engine:badOption point_match_engine(rand(4, 2), rand(4, 2), [1 2 3], 'auto')

%!demo
%! P = rand(12, 2);
%! m = point_match_engine(P, P(end:-1:1, :), [NaN 1 2500 1 60 10 3000 20 1 1e-9 0], 'auto')

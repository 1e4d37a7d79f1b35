function [matches, confidence, objective, info, affinity] = match_point_sets(P, Q, varargin)
  % match_point_sets  Match two point sets seen under a change of view, shape or pose.
  %
  %   [matches, confidence, objective, info] = match_point_sets(P, Q)
  %   [...] = match_point_sets(P, Q, 'name', value, ...)
  %   [matches, confidence, objective, info, affinity] = match_point_sets(...)
  %
  %   P (N1 x d) and Q (N2 x d), d = 2 or 3, are point sets, Q showing some
  %   of P's points after a change that may be a similarity (rotation or
  %   reflection, scale, shift), an affine or projective map, a change of
  %   view of a 3-D object or a smooth warp, with noise; each set may hold
  %   outliers (other d: match_point_sets:badDimension).  A candidate pairs a point of P with a point of Q; two
  %   candidates agree when the distance between their P points matches the
  %   distance between their Q points divided by the scale: the pair scores
  %   4.5 - d^2 / (2 sigma^2) for a distortion d below 3 sigma (the scores of
  %   PairScore and StretchPairList), 0 otherwise.  The affinity is kept as
  %   sparse rows, never as a dense candidates x candidates matrix.  When P
  %   has more than 60 points ('auto') or 80 (a single route), only pairs of
  %   P points closer than the distance to about their 30th ('auto') or 40th
  %   neighbour are scored.
  %
  %   The work is done by one compiled engine (the plug-in point_match_engine,
  %   the same engine as graphmatch.match_point_sets in Python, which gives
  %   the same matches).  It first centres each set and divides both by the
  %   spread of P, so the same problem in any units gives the same matches;
  %   when P's points all coincide the call fails with
  %   match_point_sets:badScale.
  %
  %   matches     K x 2: [row of P, row of Q], one row per match, by row of P.
  %   confidence  K x 1 in [0, 1]: each match's support (its summed affinity
  %               to the other matches) per scored pair it forms with them,
  %               over the largest pair score 4.5.
  %   objective   the summed pairwise affinity of the matches (each pair of
  %               matches once).
  %   info        struct: method, route (the route whose result was kept,
  %               'along lines' for an epipolar result found again near its
  %               lines, 'none' without one), sigma, scale, scaleSearched,
  %               radius (the longest P distance scored), candidates, pairs
  %               (scored pairs of the last pass), rounds (1, or 2 when the finer
  %               scale search ran), tried (struct array: route and the
  %               objective each start of 'auto' reached), model (the
  %               position model of the result: 'similarity', 'affine',
  %               'projective', 'epipolar' or 'none'; a single route
  %               reports the similarity fitted to its matches), transform
  %               (its (d + 1) x (d + 1) map: a point p of P lies near
  %               q = y(1:d) / y(d + 1) in Q's frame, y = transform * [p(:); 1];
  %               for 'epipolar' the 3 x 3 fundamental matrix F of unit norm
  %               instead: q lies on the line F * [p(:); 1], [q(:); 1]' * F *
  %               [p(:); 1] = 0; all NaN for 'none', a warp or no result),
  %               seconds.
  %   affinity    the sparse N1*N2 x N1*N2 affinity of the last pass (candidate
  %               a = (i - 1) * N2 + j pairs row i of P with row j of Q), for
  %               other solvers on the same data.
  %
  %   Options (defaults in brackets; names are case-insensitive):
  %     'sigma'          width of the affinity in P's units [0.1 x the spread
  %                      of P, the mean standard deviation of its coordinates]
  %     'scale'          Q's size over P's, when known; [] searches it: from
  %                      a first guess (the ratio of the two sets' RMS radii)
  %                      in steps of 10%, a quick matching at each factor,
  %                      rated by the points that the similarity fitted to
  %                      it brings within sigma of each other; the scale is
  %                      that of the best-rated fit [[]]
  %     'method'         'auto' (below), 'replicator' (FitnessDynamics),
  %                      'dense' (ModeSweep + CliqueHarvest), 'particles'
  %                      (ParticleMatch) or 'spectral' (leading eigenvector)
  %                      ['auto']
  %     'maxCandidates'  the most candidates (N1 x N2) for which 'particles',
  %                      which needs a dense affinity matrix, runs; above it
  %                      is the error match_point_sets:tooLarge [2500]
  %     'seed'           seed of ParticleMatch, so that every call replays [1]
  %     'verbose'        true prints one line per stage with the time since
  %                      the call began [false]
  %     'descriptorsP', 'descriptorsQ'
  %                      N1 x k and N2 x k feature descriptors of the points
  %                      (what a keypoint detector gives), both or neither
  %                      (else match_point_sets:badDescriptors, as for values
  %                      that are not real and finite): 'auto' adds a node
  %                      term, exp(-|f_i - g_j|^2 / (2 h^2)) for candidate
  %                      (i, j) with h^2 twice the median squared distance
  %                      from a descriptor of P to its nearest of Q, to the
  %                      wide affinities (weighted as half of a full
  %                      matching's pairs) and to the gains and objective of
  %                      the similarity pipeline (half a pair charge per
  %                      other match of a full matching); the single routes
  %                      ignore them [[]]
  %   and the routes' own parameters: 'starts' (ModeSweep start points, the
  %   candidates of the largest weighted degree) [60], 'maxAdded' (ModeSweep's
  %   most candidates added per expand step) [10], 'particles' [3000],
  %   'window' (ParticleMatch's candidates proposed from each candidate, those
  %   of highest affinity) [20], 'temperature' [1], 'tolerance'
  %   (FitnessDynamics) [1e-9].
  %
  %   A single route turns its candidate weights into a one-to-one matching
  %   with Sinkhorn balancing and the Hungarian method, as the demo does, and
  %   keeps the pairs it gave weight.  With the scale searched, a single
  %   route runs at the scale of the similarity fitted to the spectral
  %   start's matching.
  %
  %   'auto' does not trust any one route.  It starts from the leading
  %   eigenvector of the affinity, from the three densest sets that ModeSweep
  %   and CliqueHarvest find and, when the scale was searched, from the
  %   matching that rated it best.  Each start becomes a matching, which is
  %   then improved by repeated assignment: every point takes the partner of
  %   the largest gain against the current matches (its summed affinity to
  %   them, less 2.25 per scored pair it forms with them; hungarianAssign on
  %   the gains), and a point stays unmatched when no gain is positive, until
  %   the matching repeats; then the matches of negative gain are dropped,
  %   the worst first.  All starts are scored on one objective, the summed
  %   pairwise affinity of the matching less 2.25 per scored pair.  The two
  %   best distinct ones go through a second pass: the similarity fitted to
  %   the matching gives the scale and the width of a rebuilt affinity, the
  %   matching is improved on it (as is the spectral start there), and then
  %   every point is paired by position under the fitted similarity
  %   (hungarianAssign on the squared distances from P's points to Q's
  %   mapped ones), refitted until it repeats.  A pair farther apart than a
  %   cut counts as two unmatched points; the cut balances the true matches
  %   expected beyond it (from the residuals' scale) against the chance
  %   pairings expected inside it (from the density of the unmatched
  %   points), so it tightens as outliers grow.  The better second pass on
  %   the objective at the narrower of their widths is kept, unless chance
  %   explains it (its number of false alarms under the fitted similarity,
  %   below, is not under 1e-3).
  %
  %   'auto' then does not trust any one model of the change either.  When
  %   N1 x N2 is at most maxCandidates and 1600, wide starts come first: a
  %   dense affinity of every pair of candidates at four widths, coarse to
  %   fine: the plain distortion of a distance, exp(-(d_ik - d_jl / scale)^2
  %   / w^2) at w = 0.6 x the spread of P, then its distortion relative to
  %   the two distances, r = |d_ik - d_jl / scale| / (d_ik + d_jl / scale),
  %   scored exp(-r^2 / (2 w^2)) at w = 0.2, 0.1 and 0.05 (a change of view
  %   shrinks or stretches distances by tenths, near and far pairs alike).
  %   At each width reweighted random walks, and projected ascent
  %   (hungarianAssign on the gradient, exact line search) from the uniform
  %   weights, the leading eigenvector, the walks and the previous width's
  %   best matching, each give a matching; the scale starts as the ratio of
  %   the sets' RMS radii and is refitted to each width's best matching.
  %   Every matching found (the wide ones, each improved start and each
  %   second pass) goes through the position pass under every model: a similarity (a rotation
  %   in d dimensions, reflections allowed, one scale and a shift), an
  %   affine map and, in the plane, a projective map (a homography), each
  %   fitted robustly (refitted twice on the matches within 2.5 times the
  %   median residual) and placed as above (P mapped into Q's frame, the
  %   assignment of the least summed squared distance, a cut between lost
  %   true matches and chance pairings, fit and placement repeated until the
  %   matching repeats); and under 'none' (a smooth warp) the matching is
  %   kept as it is, each match predicted by the affine map of its six
  %   nearest matches in P.  Each placed matching, and the second pass kept
  %   above as it stands, is rated by its number of false alarms: were Q's
  %   points spread uniformly over their bounding box with no relation to
  %   P, how many chance matchings this close the choices of the model's
  %   minimal matches (N2! / (N2 - m)!), of the count of matches kept and of
  %   the results compared would give (a binomial tail per choice).  The
  %   count is minimised over the number of matches kept; the matches within
  %   the chosen cut, or within 3 (for 'none' 5) times the median residual
  %   of those inside it, are kept.  Of the results below 1e-3 false alarms,
  %   the second pass kept above stays when it has at least 0.9 of the most
  %   matches of a global model (unless that result holds as many matches
  %   and counts 1000 times fewer false alarms); otherwise the global result
  %   with the most matches (the fewest false alarms among equals) is
  %   taken, and a 'none' result replaces it when it has over 4/3 as many
  %   matches.  In
  %   the plane, every matching found is also rated under the epipolar model
  %   of two pictures of a solid scene (points at different depths follow no
  %   map of the plane, but each lies on the line that the fundamental
  %   matrix F gives for its partner): F is fitted by the normalised
  %   eight-point method (rank 2, refitted twice on the matches within 2.5
  %   times the median distance from their lines), by the seven-point
  %   method on 100 samples of seven matches (a fixed generator, so a call
  %   replays exactly) and by the eight-point method on the matches the
  %   best of those keeps; the distances from the lines are counted as
  %   above, with 7 matches fixing the model (F's degrees of freedom) and,
  %   per match, the chance 2 t D / A that its Q point falls within t of
  %   its line (A and D the area and diagonal of Q's bounding box), the
  %   least count standing; the matches within its distance are kept.
  %   Between sets of more than 30 points (the geometric mean of N1 and
  %   N2), an epipolar result of K > 25 matches passes only below 1e-3 x
  %   exp(-1.3 (K - 25)) false alarms: a line leaves a match free along it,
  %   and the matchings that a search finds on such unrelated sets fit some
  %   pencil of lines better than the count allows, by about one nat per
  %   match beyond 20-25 (they passed in 2% of the trials for 30 points
  %   against 40, a tenth at 40 against 40 and nearly all at 80).
  %   The best epipolar result that passes replaces the result
  %   chosen so far when that has under 3/4 of its matches, shares at least
  %   half of them and counts more false alarms (before a second round,
  %   only when some map or warp passed): the result keeps the chosen
  %   one's matches and adds the epipolar ones on
  %   free points that the affine map of their six nearest kept matches
  %   puts within 5 times the kept matches' median such residual, or that
  %   lie as near their line as the farthest kept match under the
  %   fundamental matrix of the kept matches alone (outliers of both sets
  %   pair up along the lines by chance; both when the kept matches are a
  %   map's, which fix no fundamental matrix well).  It replaces the chosen
  %   result as it stands when it holds as many matches and counts fewer
  %   false alarms than the square of the fewest any map gives a result
  %   that keeps 0.9 of the chosen one's matches (a map that only
  %   approximates a small change of view lets a few wrong partners in).
  %   Then a passing result that keeps 0.9 of the chosen result's matches,
  %   holds more and is rated with fewer false alarms replaces it, until
  %   none does, counts of one kind weighed against each other only (the
  %   maps' and the warp's; the epipolar ones); and a passing result of the
  %   chosen one's kind that holds as many matches and counts fewer false
  %   alarms than the square of the fewest of the results that keep 0.9 of
  %   the chosen one's matches replaces it.  Last, where the best epipolar
  %   result keeps 0.9 of a chosen map's (or the warp's) matches and holds
  %   1/0.9 times as many (a map holds one wall of a building, the lines
  %   every wall), its pairs of the points that the matches both hold
  %   leave free join those matches, as an epipolar result holding more
  %   than the chosen one, where they lie near their lines beyond chance:
  %   each pair's distance t from its line is taken under the matrix
  %   fitted to the matches both hold and the other pairs kept, without
  %   it; with n_Q free points of Q uniform over Q's
  %   box (diagonal D, area A) a free point of P finds one within t of its
  %   line with chance n_Q 2 t D / A, and the farthest pair leaves while
  %   the k kept count n_P P(Bin(n_P, p(t_max)) >= k) >= 1e-2 false
  %   alarms.  An epipolar result so chosen
  %   (with N1 x N2 at most 1600 and maxCandidates) is found again along its
  %   lines: each point of P may take only the points of Q within 6 times
  %   the median distance of the result's matches from their lines, weighted
  %   by that distance (exp(-(t / 3m)^2 / 2), m that median), and projected
  %   ascent on the relative distortion at width 0.2 among those, from the
  %   uniform weights, the leading eigenvector and the result itself,
  %   chooses which (the line leaves a point a few partners, the pairs'
  %   agreement tells them apart); a matching so found that holds as many
  %   matches and counts fewer false alarms replaces the result.  Where
  %   nothing passes (on the last round) or the result is an epipolar one,
  %   the same search also starts from the three candidates with the
  %   fewest epipolar false alarms, passing or not, each matching found
  %   drawing the lines of the next search until its count no longer falls
  %   (four rounds at most): a candidate with a few wrong partners still
  %   draws lines near the right ones.  The search picks every partner
  %   near a line, so its counts are lower by chance too, and its result
  %   passes only below 1e-3 x exp(-1.5 (K - 12)) false alarms for K > 12
  %   matches, and exp(-log(n / 30) (K - 12)) times that between sets of
  %   n > 30 points (the geometric mean of their sizes; times the charge
  %   above too); it is the result where nothing passed, and replaces an
  %   epipolar result when it holds as much and counts a thousand times
  %   fewer false alarms.  The
  %   points the chosen result leaves free are then paired where chance
  %   would hardly pair them: each free point of P is predicted by the
  %   affine map of its six nearest matches and by the result's map (for a
  %   similarity, affine or projective result), and a free point of P and
  %   one of Q that are each other's nearest make a pair; were the n_Q free
  %   points of Q uniform over Q's box, a free point of P would find one
  %   within t of a prediction with chance p(t) = (predictions per point)
  %   n_Q pi t^2 / (the box's area; ball and volume in space), and the k
  %   nearest pairs join for the largest k whose count n_P P(Bin(n_P,
  %   p(t_k)) >= k) is below 1e-2 (a landmark off the surfaces the others
  %   lie on misses the point a model puts it at by more than
  %   the others do); the two replacements by the square of the own count
  %   above weigh each result with its free points so paired.  When no
  %   model passes at all, the matchings are rated by their pairs of matches
  %   instead: a pair agrees when its two distances differ by under 5% of
  %   their sum (at the median ratio of the matching's distances), and the
  %   rating is the log of the matchings of that size (C(N1, K) N2! / (N2 -
  %   K)!) plus half the log of the binomial tail of the agreeing pairs
  %   among the K (K - 1) / 2 (half, as the pairs share their matches), the
  %   chance of one pair agreeing being that of any distance of P with any
  %   of Q.  The least rating below -50 (some ten below the least that the
  %   best matching of unrelated sets of 30 points reached in 2000 trials:
  %   random sets and views of two different objects; for larger sets,
  %   -50 (n / 30)^3 with n the geometric mean of N1 and N2, as the best
  %   matching of unrelated sets of 40-120 points, or of 30 against 60-100,
  %   agrees in far more pairs) is reported with model 'none',
  %   after dropping, the worst first, every match with under half of its
  %   pairs agreeing; sets of more than 300 points are not rated this
  %   way.  The result's model and map are info.model and info.transform; a
  %   result of another model than the kept second pass is reported on an
  %   affinity rebuilt at the scale of its matched distances and at a width
  %   that covers their distortion.  When the scale was searched and nothing
  %   passes, a second round runs: the scale is searched again on a finer
  %   grid (the factors exp(-0.48:0.06:0.48) of the ratio of the sets' RMS
  %   radii, each rated by the largest matching that passes the test at a
  %   level divided by the number of matchings tried), 'auto' runs once more
  %   at the best one and every matching of both rounds is rated again. With
  %   no result, no match is reported, info.route is 'none' and info.model
  %   'none'.  The count holds for every size of P and Q: a few points
  %   against hundreds give no match by chance.
  %
  %   Example:
  %     t = pi / 5;  P = rand(25, 2);
  %     Q = 2 * P * [cos(t) sin(t); -sin(t) cos(t)] + 0.002 * randn(25, 2);
  %     matches = match_point_sets(P, Q);      % mostly [k k] rows
  %
  %   See also match_point_sets_batch, StretchPairList, ModeSweep, ParticleMatch.
  if nargin < 2
    print_usage();
  end
  if ~isPointSet(P) || ~isPointSet(Q) || columns(P) ~= columns(Q)
    error('match_point_sets:badPoints', ...
          'P and Q must be real, finite N x 2 or N x 3 matrices with the same number of columns');
  end
  opts = parseOptions(varargin);
  if strcmp(opts.method, 'particles') && rows(P) * rows(Q) > opts.maxCandidates
    error('match_point_sets:tooLarge', ...
          '%d candidates exceed maxCandidates (%d) for the dense affinity that particles need', ...
          rows(P) * rows(Q), opts.maxCandidates);
  end
  F = opts.descriptorsP;
  G = opts.descriptorsQ;
  if xor(isempty(F), isempty(G)) || (~isempty(F) && (rows(F) ~= rows(P) || rows(G) ~= rows(Q) || ...
                                                     columns(F) ~= columns(G)))
    error('match_point_sets:badDescriptors', ...
          'descriptorsP and descriptorsQ must come together, N1 x k and N2 x k for the same k');
  end
  settings = [opts.sigma, opts.scale, opts.maxCandidates, opts.seed, opts.starts, opts.maxAdded, ...
              opts.particles, opts.window, opts.temperature, opts.tolerance, opts.verbose];
  try
    if nargout >= 5
      [matches, confidence, objective, report, triplets] = point_match_engine(double(P), double(Q), settings, opts.method, F, G);
    else
      [matches, confidence, objective, report] = point_match_engine(double(P), double(Q), settings, opts.method, F, G);
    end
  catch err
    % The plug-in's reason words are this function's.
    reason = regexprep(err.identifier, '^point_match_engine:', '');
    if strcmp(reason, err.identifier)
      rethrow(err);
    end
    error(['match_point_sets:' reason], '%s', err.message);
  end
  if nargout >= 4
    info = struct('method', opts.method, 'route', report{1}, 'sigma', report{2}, 'scale', report{3}, ...
                  'scaleSearched', isnan(opts.scale), 'radius', report{4}, 'candidates', rows(P) * rows(Q), ...
                  'pairs', report{5}, 'rounds', report{6}, ...
                  'tried', struct('route', report{7}', 'objective', num2cell(report{8}')), ...
                  'model', report{10}, 'transform', report{11}, 'seconds', report{9});
    if isempty(report{7})
      info.tried = struct('route', {}, 'objective', {});
    end
  end
  if nargout >= 5
    n = rows(P) * rows(Q);
    U = sparse(triplets(:, 1), triplets(:, 2), triplets(:, 3), n, n);
    affinity = U + U';
  end
end

function ok = isPointSet(X)
  % Other column counts than 2 and 3 are the engine's badDimension.
  ok = isnumeric(X) && isreal(X) && ~issparse(X) && ndims(X) == 2 && all(isfinite(X(:)));
end

% The options with every field set; sigma and scale NaN when not given, as
% the plug-in takes them.
function opts = parseOptions(args)
  methods = {'auto', 'replicator', 'dense', 'particles', 'spectral'};
  opts = struct('sigma', NaN, 'scale', NaN, 'method', 'auto', 'maxCandidates', 2500, 'seed', 1, ...
                'starts', 60, 'maxAdded', 10, 'particles', 3000, 'window', 20, 'temperature', 1, ...
                'tolerance', 1e-9, 'verbose', false, 'descriptorsP', [], 'descriptorsQ', []);
  names = fieldnames(opts);
  if mod(numel(args), 2) ~= 0
    last = args{end};
    if ischar(last) && any(strcmpi(last, names))
      error('match_point_sets:badOption', 'option ''%s'' has no value', last);
    end
    error('match_point_sets:badOption', 'options come in name, value pairs');
  end
  for k = 1:2:numel(args)
    name = args{k};
    if ~ischar(name) || ~any(strcmpi(name, names))
      if ischar(name)
        shown = ['''' name ''''];
      else
        shown = sprintf('number %d', (k + 1) / 2);
      end
      error('match_point_sets:badOption', 'unknown option %s; the options are %s', shown, ...
            strjoin(names', ', '));
    end
    name = names{strcmpi(name, names)};
    value = args{k + 1};
    opts.(name) = checkOption(name, value, methods);
  end
end

function value = checkOption(name, value, methods)
  if any(strcmp(name, {'descriptorsP', 'descriptorsQ'}))
    if ~isempty(value) && ~(isnumeric(value) && isreal(value) && ~issparse(value) && ismatrix(value) && ...
                            all(isfinite(value(:))))
      error('match_point_sets:badDescriptors', 'descriptorsP and descriptorsQ must be real, finite matrices');
    end
    value = double(value);
    return;
  end
  scalar = isnumeric(value) && isscalar(value) && isreal(value);
  whole = scalar && value == fix(value);
  switch name
    case {'sigma', 'scale'}
      ok = isempty(value) || (scalar && value > 0 && isfinite(value));
      allowed = '[] or a positive finite scalar';
    case 'method'
      ok = ischar(value) && any(strcmpi(value, methods));
      allowed = ['one of ' strjoin(methods, ', ')];
      if ok
        value = lower(value);
      end
    case 'maxCandidates'
      ok = scalar && value >= 0;
      allowed = 'a scalar of at least 0';
    case 'seed'
      ok = whole && value >= 0 && value < 2^32;
      allowed = 'a whole number from 0 to 2^32 - 1';
    case {'starts', 'maxAdded', 'particles', 'window'}
      ok = whole && value >= 1 && value < 2^31;
      allowed = 'a whole number from 1 to 2^31 - 1';
    case 'temperature'
      ok = scalar && value ~= 0 && ~isnan(value);
      allowed = 'a real scalar, not 0 and not NaN';
    case 'tolerance'
      ok = scalar;
      allowed = 'a real scalar';
    case 'verbose'
      ok = (islogical(value) || isnumeric(value)) && isscalar(value) && isreal(value);
      allowed = 'true or false';
      if ok
        value = logical(value);
      end
  end
  if ~ok
    error('match_point_sets:badOption', 'option ''%s'' must be %s', name, allowed);
  end
  if isnumeric(value) && isempty(value)
    value = NaN;
  elseif isnumeric(value)
    value = double(value);
  end
end

%!shared P, Q, truth
%! % 24 inliers and 6 outliers per set; Q is P's inliers rotated, scaled by
%! % 1.4, shifted, slightly disturbed and shuffled.
%! rand('state', 11); randn('state', 11);
%! inl = rand(24, 2);  t = 0.7;
%! copy = 1.4 * inl * [cos(t) sin(t); -sin(t) cos(t)] + [2 1] + 0.002 * randn(24, 2);
%! P = [inl; rand(6, 2)];
%! Q = [copy; min(copy) + rand(6, 2) .* (max(copy) - min(copy))];
%! perm = randperm(30);  Q = Q(perm, :);
%! truth = zeros(30, 1);  truth(perm(perm <= 24)) = find(perm <= 24);

%!test
%! % 'auto' finds every inlier and nothing else, with the scale unknown; the
%! % objective is the summed PairScore affinity of the matches.
%! [m, c, v, info] = match_point_sets(P, Q);
%! assert(sortrows(m), sortrows([find(truth), truth(truth > 0)]));
%! assert(abs(info.scale - 1.4) < 0.01);
%! assert(info.scaleSearched);
%! assert(all(c > 0.9 & c <= 1));
%! A = PairScore(P, Q / info.scale, info.sigma);
%! a = (m(:, 1) - 1) * 30 + m(:, 2);
%! assert(v, sum(sum(A(a, a))) / 2, 1e-9 * v);

%!test
%! % Every route by name, with a known scale: mostly right, one-to-one, and
%! % the same twice (ParticleMatch is seeded).
%! for method = {'replicator', 'dense', 'particles', 'spectral', 'auto'}
%!   m = match_point_sets(P, Q, 'method', method{1}, 'scale', 1.4, 'sigma', 0.01);
%!   assert(numel(unique(m(:, 1))) == rows(m) && numel(unique(m(:, 2))) == rows(m));
%!   assert(sum(truth(m(:, 1)) == m(:, 2)) >= 20, method{1});
%!   assert(isequal(m, match_point_sets(P, Q, 'method', method{1}, 'scale', 1.4, 'sigma', 0.01)));
%! end

%!test
%! % The same problem in any units gives the same matches, scale and
%! % objective; sigma and radius follow the units.
%! [m, c, v, info] = match_point_sets(P, Q);
%! for unit = [1e-150 1e-20 1e20 1e150]
%!   [m2, c2, v2, info2] = match_point_sets(unit * P, unit * Q);
%!   assert(m2, m);
%!   assert(c2, c, 1e-12);
%!   assert(v2, v, 1e-12 * v);
%!   assert(info2.scale, info.scale, 1e-12);
%!   assert(info2.sigma / unit, info.sigma, 1e-12 * info.sigma);
%! end

%!test
%! % More than 60 points: only near pairs are scored, still no dense matrix.
%! rand('state', 4);
%! X = rand(80, 2);  t = -0.4;
%! Y = X * [cos(t) sin(t); -sin(t) cos(t)];
%! [m, ~, ~, info] = match_point_sets(X, Y(end:-1:1, :), 'scale', 1);
%! assert(m, [(1:80)', (80:-1:1)']);
%! assert(isfinite(info.radius) && info.pairs < 6400^2 / 20);

%!function A = literalAffinity(P, Q, sigma, scale, radius)
%!  % Every candidate pair tested one at a time.
%!  N1 = rows(P);  N2 = rows(Q);  n = N1 * N2;
%!  DP = sqrt((P(:, 1) - P(:, 1)') .^ 2 + (P(:, 2) - P(:, 2)') .^ 2);
%!  DQ = (1 / scale) * sqrt((Q(:, 1) - Q(:, 1)') .^ 2 + (Q(:, 2) - Q(:, 2)') .^ 2);
%!  list = zeros(0, 3);
%!  for a = 1:n
%!    i = floor((a - 1) / N2) + 1;  j = mod(a - 1, N2) + 1;
%!    for b = 1:n
%!      i2 = floor((b - 1) / N2) + 1;  j2 = mod(b - 1, N2) + 1;
%!      if i ~= i2 && j ~= j2 && DP(i, i2) <= radius
%!        d = abs(DP(i, i2) - DQ(j, j2));
%!        if d < 3 * sigma
%!          list(end + 1, :) = [a, b, d];
%!        end
%!      end
%!    end
%!  end
%!  w = 4.5 - ((list(:, 3) .^ 2) * 0.5) / sigma ^ 2;
%!  A = sparse(list(:, 1), list(:, 2), w, n, n);
%!endfunction

%!test
%! % The affinity equals the pairs scored one by one: the same pairs, the
%! % same scores up to the rounding of the engine's unit-spread frame; every
%! % pair (a width wide enough for most pairs to score), and only the near
%! % pairs.
%! rand('state', 21);
%! X = rand(9, 2);  Y = [1.7 * X(end:-1:1, :); rand(3, 2)];
%! [~, ~, ~, info, A] = match_point_sets(X, Y, 'method', 'spectral', 'scale', 1.7, 'sigma', 0.2);
%! L = literalAffinity(X, Y, 0.2, 1.7, Inf);
%! assert(isequal(spones(A), spones(L)));
%! assert(full(max(max(abs(A - L)))) < 1e-12);
%! X = rand(64, 2);  Y = 0.8 * X(1:5, :) + 0.01 * rand(5, 2);
%! [~, ~, ~, info, A] = match_point_sets(X, Y, 'scale', 0.8);
%! assert(isfinite(info.radius));
%! L = literalAffinity(X, Y, info.sigma, info.scale, info.radius);
%! assert(isequal(spones(A), spones(L)));
%! assert(full(max(max(abs(A - L)))) < 1e-12);

%!test
%! % The model of the result and its map: the similarity of the shared
%! % problem, in the input's units (any shift of the sets); a sheared copy
%! % is placed by an affine map (the narrow similarity pipeline finds part
%! % of it, the affine position pass the rest); unrelated sets give none.
%! [m, c, v, info] = match_point_sets(P + 100, Q - 50);
%! assert(info.model, 'similarity');
%! assert(size(info.transform), [3 3]);
%! y = info.transform * [P(m(:, 1), :) + 100, ones(rows(m), 1)]';
%! assert(max(sqrt(sum((y(1:2, :)' - (Q(m(:, 2), :) - 50)) .^ 2, 2))) < 0.02);
%! assert(svd(info.transform(1:2, 1:2)), [1.4; 1.4], 0.01);
%! rand('state', 7);  randn('state', 7);
%! X = rand(40, 2);  A = [1.7 0.6; 0.1 0.6];
%! Y = X * A' + [3 -1] + 0.002 * randn(40, 2);
%! [m, ~, ~, info] = match_point_sets(X, Y(end:-1:1, :));
%! assert(sum(m(:, 2) == 41 - m(:, 1)) >= 36 && all(m(:, 2) == 41 - m(:, 1)));
%! assert(info.model, 'affine');
%! assert(info.transform(1:2, :), [A, [3; -1]], 0.02);
%! [m, ~, ~, info] = match_point_sets(rand(25, 2), rand(25, 2));
%! assert(isempty(m) && strcmp(info.model, 'none') && all(isnan(info.transform(:))));

%!test
%! % Points in space: a turned, scaled, reversed copy found whole, its 4 x 4
%! % map a scaled rotation (any orthogonal U, reflections allowed).
%! rand('state', 9);  randn('state', 9);
%! Z = rand(20, 3);  [U, ~] = qr(randn(3));
%! [m, ~, ~, info] = match_point_sets(Z, 1.5 * Z(end:-1:1, :) * U + [1 2 3]);
%! assert(m, [(1:20)', (20:-1:1)']);
%! assert(info.model, 'similarity');
%! assert(info.transform, [1.5 * U', [1; 2; 3]; 0 0 0 1], 1e-9);

%!test
%! % Descriptors settle what geometry cannot: a square grid and its copy
%! % turned by 90 degrees fit under every symmetry of the square; each
%! % point's descriptor (its partner's, slightly disturbed) picks the one.
%! [gx, gy] = meshgrid(1:5);
%! X = [gx(:), gy(:)];
%! rand('state', 3);  randn('state', 3);
%! perm = randperm(25);
%! F = randn(25, 8);
%! owner = zeros(1, 25);  owner(perm) = 1:25;
%! m = match_point_sets(X, X(perm, :) * [0 1; -1 0], 'descriptorsP', F, 'descriptorsQ', F(perm, :) + 0.05 * randn(25, 8));
%! assert(m, [(1:25)', owner']);

%!test
%! % Sets too small to hold a pair of matches give no match.
%! [m, c, v, info] = match_point_sets([0 0], [1 1; 2 2]);
%! assert(size(m), [0 2]);  assert(size(c), [0 1]);  assert(v, 0);
%! assert(info.route, 'none');

%!test
%! % 'verbose' prints one line per stage; the default prints nothing.
%! text = evalc('match_point_sets(P, Q, ''verbose'', true);');
%! assert(! isempty(strfind(text, 'match_point_sets:')));
%! assert(! isempty(strfind(text, 'scale search')));
%! assert(isempty(evalc('match_point_sets(P, Q);')));

%!function id = errorOf(varargin)
%!  id = '';
%!  try
%!    match_point_sets(varargin{:});
%!  catch err
%!    id = [err.identifier ' ' err.message];
%!  end
%!endfunction

%!test
%! % Each failure has its identifier and a message that says what to change.
%! cases = {
%!   {rand(5, 3), rand(5, 2)},                    'match_point_sets:badPoints', 'same number of columns'
%!   {rand(5, 4), rand(5, 4)},                    'match_point_sets:badDimension', '2 or 3 columns'
%!   {[0 0; NaN 1], rand(5, 2)},                  'match_point_sets:badPoints', 'finite'
%!   {[1 1; 1 1; 1 1], rand(3, 2)},               'match_point_sets:badScale', 'spread'
%!   {rand(5, 2), rand(5, 2), 'method', 'hungarian'}, 'match_point_sets:badOption', 'auto, replicator, dense, particles, spectral'
%!   {rand(5, 2), rand(5, 2), 'sigma', -1},       'match_point_sets:badOption', 'option ''sigma'' must be'
%!   {rand(5, 2), rand(5, 2), 'sigma'},           'match_point_sets:badOption', 'option ''sigma'' has no value'
%!   {rand(5, 2), rand(5, 2), 'colour', 3},       'match_point_sets:badOption', 'unknown option ''colour'''
%!   {rand(60, 2), rand(60, 2), 'method', 'particles'}, 'match_point_sets:tooLarge', 'maxCandidates'
%!   {rand(5, 2), rand(6, 2), 'descriptorsP', rand(5, 3)}, 'match_point_sets:badDescriptors', 'come together'
%!   {rand(5, 2), rand(6, 2), 'descriptorsP', rand(5, 3), 'descriptorsQ', rand(6, 2)}, 'match_point_sets:badDescriptors', 'N1 x k'
%!   {rand(5, 2), rand(6, 2), 'descriptorsP', [NaN; 1; 1; 1; 1], 'descriptorsQ', rand(6, 1)}, 'match_point_sets:badDescriptors', 'finite'
%! };
%! for k = 1:rows(cases)
%!   text = errorOf(cases{k, 1}{:});
%!   assert(strncmp(text, cases{k, 2}, numel(cases{k, 2})), text);
%!   assert(! isempty(strfind(text, cases{k, 3})), text);
%! end

%!error <Invalid call to match_point_sets> match_point_sets(rand(5, 2))

%!demo
%! % 30 points and a rotated, scaled (by 1.5), shifted and noisy copy, with
%! % 10 outliers in each set and the scale unknown: 'auto' finds the scale
%! % and the inliers.
%! rand('state', 1);  randn('state', 1);
%! inl = rand(30, 2);  t = pi / 6;
%! copy = 1.5 * inl * [cos(t) sin(t); -sin(t) cos(t)] + [0.25 -0.15] + 0.01 * randn(30, 2);
%! P = [inl; rand(10, 2)];
%! Q = [copy; min(copy) + rand(10, 2) .* (max(copy) - min(copy))];
%! [m, c, v, info] = match_point_sets(P, Q);
%! printf('%d matches, %d of them true (of 30 inliers); scale %.3f (true 1.5), route %s, %.3f s\n', ...
%!        rows(m), sum(m(:, 1) == m(:, 2) & m(:, 1) <= 30), info.scale, info.route, info.seconds);

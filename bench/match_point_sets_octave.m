function [matches, confidence, objective, info, affinity] = match_point_sets_octave(P, Q, varargin)
  % match_point_sets_octave  match_point_sets as it was written in Octave,
  % before its engine was compiled: kept so that bench/point_matching_bench.m
  % can time it beside the engine on the same problems (its 'octave' rows).
  %
  % Match two 2-D point sets related by rotation, scale and shift.
  %
  %   [matches, confidence, objective, info] = match_point_sets(P, Q)
  %   [...] = match_point_sets(P, Q, 'name', value, ...)
  %   [matches, confidence, objective, info, affinity] = match_point_sets(...)
  %
  %   P (N1 x 2) and Q (N2 x 2) are point sets, Q a rotated (or reflected),
  %   scaled, shifted and noisy copy of some of P's points, each set possibly
  %   holding outliers.  A candidate pairs a point of P with a point of Q; two
  %   candidates agree when the distance between their P points matches the
  %   distance between their Q points divided by the scale: the pair scores
  %   4.5 - d^2 / (2 sigma^2) for a distortion d below 3 sigma (the scores of
  %   PairScore and StretchPairList), 0 otherwise.  The affinity is kept as
  %   sparse triplets, never as a dense candidates x candidates matrix.  When
  %   P has more than 60 points ('auto') or 80 (a single route), only pairs of
  %   P points closer than the distance to about their 30th ('auto') or 40th
  %   neighbour are scored.
  %
  %   matches     K x 2: [row of P, row of Q], one row per match, by row of P.
  %   confidence  K x 1 in [0, 1]: each match's support (its summed affinity
  %               to the other matches) per scored pair it forms with them,
  %               over the largest pair score 4.5.
  %   objective   the summed pairwise affinity of the matches (each pair of
  %               matches once).
  %   info        struct: method, route (the route whose result was kept),
  %               sigma, scale, scaleSearched, radius (the longest P
  %               distance scored), candidates, pairs (scored pairs),
  %               tried (the objective each start reached), seconds.
  %   affinity    the sparse N1*N2 x N1*N2 affinity of the last pass (candidate
  %               a = (i - 1) * N2 + j pairs row i of P with row j of Q), for
  %               other solvers on the same data.
  %
  %   Options (defaults in brackets):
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
  %     'maxCandidates'  the most candidates (N1 x N2) for which the routes
  %                      that need a dense affinity matrix run (particles);
  %                      'particles' above it is an error [2500]
  %     'seed'           seed of ParticleMatch, so that every call replays [1]
  %   and the routes' own parameters: 'starts' (ModeSweep start points, the
  %   candidates of the largest weighted degree) [60], 'maxAdded' (ModeSweep's
  %   most candidates added per expand step) [10], 'particles' [3000],
  %   'window' (ParticleMatch's candidates proposed from each candidate, those
  %   of highest affinity) [20], 'temperature' [1], 'tolerance'
  %   (FitnessDynamics) [1e-9].
  %
  %   A single route turns its candidate weights into a one-to-one matching
  %   with sinkhorn_balance and hungarianAssign, as the demo does, and keeps
  %   the pairs it gave weight.
  %
  %   'auto' does not trust any one route.  It starts from the leading
  %   eigenvector of the affinity, from the three densest sets that ModeSweep
  %   and CliqueHarvest find, from replicator dynamics, where the dense
  %   matrix fits from ParticleMatch and, when the scale was searched, from
  %   the matching that rated it best.  Each start becomes a matching, which
  %   is then improved by repeated assignment: every point takes the partner
  %   of the highest support from the current matches (hungarianAssign on the
  %   supports), and a point stays unmatched when its best support is below a
  %   third of the median support, until nothing changes.  All starts are
  %   scored on one objective, the summed pairwise affinity of the matching.
  %   The two best go through a second pass: the similarity fitted to the
  %   matching gives the scale and the width of a rebuilt affinity, the
  %   matching is improved on it, and then every point is paired by position
  %   under the fitted similarity (hungarianAssign on the squared distances
  %   from P's points to Q's mapped ones), refitted until it repeats.  A pair
  %   farther apart than a cut counts as two unmatched points; the cut
  %   balances the true matches expected beyond it (from the residuals'
  %   scale) against the chance pairings expected inside it (from the
  %   density of the unmatched points), so it tightens as outliers grow.
  %   The better second pass on the objective is kept, unless chance
  %   explains it: when Q's points placed with no relation to P's would pair
  %   as many points within the cut more often than once in a thousand, it
  %   is not a result.  When the scale was searched and neither second pass
  %   is a result, the scale is searched again on a finer grid (the factors
  %   exp(-0.48:0.06:0.48) of the ratio of the sets' RMS radii, each rated
  %   by the largest matching that passes the test at a level divided by
  %   the number of matchings tried) and 'auto' runs once more at the best
  %   one.  With no result, no match is reported and info.route is 'none'.
  %
  %   Example:
  %     t = pi / 5;  P = rand(25, 2);
  %     Q = 2 * P * [cos(t) sin(t); -sin(t) cos(t)] + 0.002 * randn(25, 2);
  %     matches = match_point_sets(P, Q);      % mostly [k k] rows
  %
  %   See also match_point_sets_batch, StretchPairList, ModeSweep, ParticleMatch.
  started = tic;
  opts = parseOptions(P, Q, varargin{:});
  P = double(P);
  Q = double(Q);
  N1 = size(P, 1);
  N2 = size(Q, 1);
  info = struct('method', opts.method, 'route', '', 'sigma', opts.sigma, 'scale', opts.scale, ...
                'scaleSearched', isempty(opts.scale), 'radius', Inf, 'candidates', N1 * N2, ...
                'pairs', 0, 'tried', struct('route', {}, 'objective', {}), 'seconds', 0);
  matches = zeros(0, 2);
  confidence = zeros(0, 1);
  objective = 0;
  affinity = sparse(N1 * N2, N1 * N2);
  if N1 < 2 || N2 < 2
    info.route = 'none';
    if isempty(info.scale)
      info.scale = 1;
    end
    info.seconds = toc(started);
    return;
  end
  radius = pairRadius(P, opts.method);
  info.radius = radius;
  if opts.scaleGiven
    G = buildAffinity(P, Q, opts.sigma, opts.scale, radius);
  else
    % While the scale is searched, only pairs of P points closer than 40
    % sigma are scored, so that a scale 2.5% off leaves them within sigma
    % of agreeing.
    G = scaleSearch(P, Q, opts.sigma, min(radius, 40 * opts.sigma));
  end
  switch opts.method
    case 'auto'
      [x, G, info.route, info.tried] = autoMatch(P, Q, G, opts, radius);
    otherwise
      if ~opts.scaleGiven
        x = dropWeak(G, improve(G, discretize(G, spectralWeights(G))));
        pairs = toPairs(x, N1, N2);
        if size(pairs, 1) >= 3
          G = buildAffinity(P, Q, opts.sigma, fitSimilarity(P(pairs(:, 1), :), Q(pairs(:, 2), :)), radius);
        end
      end
      x = singleRoute(G, opts.method, opts);
      info.route = opts.method;
  end
  info.sigma = G.sigma;
  info.scale = G.scale;
  info.pairs = G.pairs;
  matches = toPairs(x, N1, N2);
  [confidence, objective] = supportOf(G, x, matches);
  affinity = G.A;
  info.seconds = toc(started);
end

function opts = parseOptions(P, Q, varargin)
  if ~isPointSet(P) || ~isPointSet(Q)
    error('match_point_sets:badPoints', 'P and Q must be real, finite N x 2 matrices');
  end
  methods = {'auto', 'replicator', 'dense', 'particles', 'spectral'};
  ip = inputParser;
  ip.FunctionName = 'match_point_sets';
  ip.addParameter('sigma', [], @(v) isempty(v) || (isnumeric(v) && isscalar(v) && isreal(v) && v > 0 && isfinite(v)));
  ip.addParameter('scale', [], @(v) isempty(v) || (isnumeric(v) && isscalar(v) && isreal(v) && v > 0 && isfinite(v)));
  ip.addParameter('method', 'auto', @(v) ischar(v) && any(strcmpi(v, methods)));
  ip.addParameter('maxCandidates', 2500, @(v) isnumeric(v) && isscalar(v) && isreal(v) && v >= 0);
  ip.addParameter('seed', 1, @(v) isnumeric(v) && isscalar(v) && isreal(v) && v >= 0 && v == fix(v) && v < 2^32);
  count = @(v) isnumeric(v) && isscalar(v) && isreal(v) && v >= 1 && v == fix(v);
  ip.addParameter('starts', 60, count);
  ip.addParameter('maxAdded', 10, count);
  ip.addParameter('particles', 3000, @(v) count(v) && v < 2^31);
  ip.addParameter('window', 20, count);
  ip.addParameter('temperature', 1, @(v) isnumeric(v) && isscalar(v) && isreal(v) && v ~= 0 && ~isnan(v));
  ip.addParameter('tolerance', 1e-9, @(v) isnumeric(v) && isscalar(v) && isreal(v));
  try
    ip.parse(varargin{:});
  catch err
    error('match_point_sets:badOption', '%s', err.message);
  end
  opts = ip.Results;
  opts.method = lower(opts.method);
  opts.sigmaGiven = ~isempty(opts.sigma);
  if isempty(opts.sigma)
    opts.sigma = 0.1 * mean(std(double(P), 1, 1));
    if ~(opts.sigma > 0)
      opts.sigma = 1e-3 * max(1, max(abs(double(P(:)))));
    end
  end
  opts.sigma = double(opts.sigma);
  opts.scale = double(opts.scale);
  opts.scaleGiven = ~isempty(opts.scale);
  if strcmp(opts.method, 'particles') && size(P, 1) * size(Q, 1) > opts.maxCandidates
    error('match_point_sets:tooLarge', ...
          '%d candidates exceed maxCandidates (%d) for the dense affinity that particles need', ...
          size(P, 1) * size(Q, 1), opts.maxCandidates);
  end
end

function ok = isPointSet(X)
  ok = isnumeric(X) && isreal(X) && ~issparse(X) && ndims(X) == 2 && size(X, 2) == 2 && all(isfinite(X(:)));
end

% Pairs of P points farther apart than this are not scored: for sets of up
% to 60 points ('auto') or 80 points (a single route) every pair counts,
% beyond that the distance within which a point has about 30 neighbours
% ('auto', whose starts are all improved and refitted) or 40, so the list
% grows with the points, not with their square.
function R = pairRadius(P, method)
  N = size(P, 1);
  if N <= 60 || (N <= 80 && ~strcmp(method, 'auto'))
    R = Inf;
    return;
  end
  D = pointDistances(P);
  d = sort(D(triu(true(N), 1)));
  neighbours = 40 - 10 * strcmp(method, 'auto');
  R = d(ceil(numel(d) * neighbours / (N - 1)));
end

function D = pointDistances(X)
  D = sqrt((X(:, 1) - X(:, 1)') .^ 2 + (X(:, 2) - X(:, 2)') .^ 2);
end

% The scored candidate pairs.  Candidate a = (i - 1) * N2 + j pairs point i
% of P with point j of Q; pair (a, b), a < b, joins a P pair (i, i2), i < i2,
% within the radius with a Q pair (j, j2), j ~= j2, and scores
% 4.5 - d^2 / (2 sigma^2) for d = |DP(i, i2) - s * DQ(j, j2)| < 3 sigma, with
% s = 1 / scale: the triplets of StretchPairList(P, Q, [sigma, 1 / scale])
% without the pairs of candidates that share a point.  Found by a sorted
% join of the P pairs with the unordered Q pairs (j < j2), each join giving
% the two pairs (i j, i2 j2) and (i j2, i2 j), so the cost follows the pairs
% listed; the join runs in blocks of P pairs so that its working arrays stay
% small next to the result.
function G = buildAffinity(P, Q, sigma, scale, radius)
  N1 = size(P, 1);
  N2 = size(Q, 1);
  n = N1 * N2;
  cut = 3 * sigma;
  DP = pointDistances(P);
  DQ = (1 / scale) * pointDistances(Q);
  [i, i2] = find(triu(DP <= radius, 1));
  dp = DP(i + (i2 - 1) * N1);
  [j, j2] = find(triu(true(N2), 1));
  dq = DQ(j + (j2 - 1) * N2);
  [dq, order] = sort(dq);
  j = j(order);
  j2 = j2(order);
  % Q pairs in the open window (dp - cut, dp + cut), widened by rounding
  % margins; the exact test follows.
  slack = 4 * eps(max([dp; dq; cut]));
  first = countAtMost(dq, dp - cut - slack) + 1;
  last = countBelow(dq, dp + cut + slack);
  count = max(last - first + 1, 0);
  joined = find(count > 0);
  total = cumsum(count(joined));
  blockSize = 2e6;
  parts = cell(3, 0);
  from = 1;
  while from <= numel(joined)
    done = 0;
    if from > 1
      done = total(from - 1);
    end
    to = from - 1 + max(1, sum(total(from:end) <= done + blockSize));
    [a, b, w] = joinBlock(joined(from:to), first, count, dp, dq, i, i2, j, j2, N2, cut, sigma);
    parts(:, end + 1) = {a; b; w};
    from = to + 1;
  end
  G.a = vertcat(zeros(0, 1), parts{1, :});
  G.b = vertcat(zeros(0, 1), parts{2, :});
  G.w = vertcat(zeros(0, 1), parts{3, :});
  clear parts;
  G.n = n;
  G.N1 = N1;
  G.N2 = N2;
  G.pairs = numel(G.w);
  U = sparse(G.a, G.b, G.w, n, n);
  G.A = U + U';
  % Which pairs of P points are scored at all (within the radius).
  G.near = double(DP <= radius & ~eye(N1));
  G.mu = 2.25;
  G.sigma = sigma;
  G.scale = scale;
end

% The scored pairs of the P pairs ph: P pair p meets the sorted Q pairs
% first(p) .. first(p) + count(p) - 1, listed one after another (pp, qq) by
% running sums, without the repeated copies of repelem.
function [a, b, w] = joinBlock(ph, first, count, dp, dq, i, i2, j, j2, N2, cut, sigma)
  c = count(ph);
  f = first(ph);
  total = sum(c);
  starts = cumsum(c) - c + 1;
  step = zeros(total, 1);
  step(starts) = diff([0; ph]);
  pp = cumsum(step);
  step(:) = 1;
  step(starts) = f - [1; f(1:end - 1) + c(1:end - 1)] + 1;
  step(1) = f(1);
  qq = cumsum(step);
  clear step;
  d = abs(dp(pp) - dq(qq));
  ok = d < cut;
  pp = pp(ok);
  qq = qq(ok);
  d = d(ok);
  w = 4.5 - ((d .^ 2) * 0.5) / sigma ^ 2;
  ip = (i(pp) - 1) * N2;
  ip2 = (i2(pp) - 1) * N2;
  jq = j(qq);
  jq2 = j2(qq);
  a = [ip + jq; ip + jq2];
  b = [ip2 + jq2; ip2 + jq];
  w = [w; w];
end

% The scale of residuals that are the lengths of 2-D Gaussian errors
% (Rayleigh distributed, median 1.1774 scales), from the median of those
% within 4 scales of the current estimate, three times over, so that wrong
% matches far out do not widen it.
function s = residualScale(resid)
  s = median(resid) / 1.1774;
  for pass = 1:3
    s = median(resid(resid <= 4 * s)) / 1.1774;
  end
end

% Least-squares similarity (rotation or reflection, scale, shift) taking Y
% into X's frame, fitted twice: on all pairs, then on those within 2.5
% times the median residual.  Returns Q's scale against P, every pair's
% residual in P's units and the map itself (Z maps to c * (Z - my) * R + mx).
function [scale, resid, map] = fitSimilarity(X, Y)
  use = true(size(X, 1), 1);
  for pass = 1:2
    mx = mean(X(use, :), 1);
    my = mean(Y(use, :), 1);
    [U, S, V] = svd((Y(use, :) - my)' * (X(use, :) - mx));
    R = U * V';
    c = sum(diag(S)) / sum(sum((Y(use, :) - my) .^ 2));
    resid = sqrt(sum((c * (Y - my) * R + mx - X) .^ 2, 2));
    use = resid <= 2.5 * median(resid);
    if sum(use) < 3
      break;
    end
  end
  scale = 1 / c;
  map = struct('c', c, 'R', R, 'mx', mx, 'my', my);
end

% c(k) = the number of entries of the sorted column v below x(k).
function c = countBelow(v, x)
  [~, order] = sort([x(:); v(:)]);
  fromX = order <= numel(x);
  seen = cumsum(~fromX);
  c = zeros(numel(x), 1);
  c(order(fromX)) = seen(fromX);
end

% c(k) = the number of entries of the sorted column v at most x(k).
function c = countAtMost(v, x)
  [~, order] = sort([v(:); x(:)]);
  fromX = order > numel(v);
  seen = cumsum(~fromX);
  c = zeros(numel(x), 1);
  c(order(fromX) - numel(v)) = seen(fromX);
end

% The first scale: from the ratio of the two sets' RMS radii g, the factors
% g, then g * exp(-0.1) and g * exp(0.1), extended by steps of 0.1 on the
% side of the best while it lies at an end (up to g * exp(+-0.5)), with
% pairs of P points up to 20 sigma apart.  Each factor is rated by its
% quick matching (from the spectral start and, unless that settles it,
% from the densest set that ModeSweep finds from 20 starts, each improved
% by repeated assignment): the number of points that the similarity fitted
% to it brings together (consensus).  (The objective itself grows with the
% scale, as shorter distances in Q agree by chance with more of P's.)  A
% factor that settles the search ends it.  The scale is that of the
% similarity fitted to the best-rated matching, unless it lies more than
% 10% from its factor.  Returns the affinity at that scale, with that
% matching as G.start.
function G = scaleSearch(P, Q, sigma, radius)
  guess = rmsRadius(Q) / rmsRadius(P);
  step = 0.1;
  last = 5;
  steps = -1:1;
  value = -Inf(size(steps));
  fitted = NaN(size(steps));
  matched = cell(size(steps));
  % The guess first, then its neighbours; the search extends on the side
  % of the best while it lies at an end.
  pending = [2 1 3];
  while ~isempty(pending)
    k = pending(1);
    pending(1) = [];
    factor = guess * exp(step * steps(k));
    [value(k), fitted(k), matched{k}] = rateScale(P, Q, sigma, factor, min(radius, 20 * sigma));
    if settles(value(k), fitted(k), factor, size(P, 1), size(Q, 1))
      break;
    end
    if isempty(pending)
      [~, best] = max(value);
      if best == 1 && steps(1) > -last
        steps = [steps(1) - 1, steps];
        value = [-Inf, value];
        fitted = [NaN, fitted];
        matched = [{[]}, matched];
        pending = 1;
      elseif best == numel(steps) && steps(end) < last
        steps(end + 1) = steps(end) + 1;
        value(end + 1) = -Inf;
        fitted(end + 1) = NaN;
        matched{end + 1} = [];
        pending = numel(steps);
      end
    end
  end
  [~, best] = max(value);
  factor = guess * exp(step * steps(best));
  scale = fitted(best);
  if ~(value(best) >= 3 && abs(log(scale / factor)) <= step)
    scale = factor;
  end
  G = buildAffinity(P, Q, sigma, scale, radius);
  % The matching that rated the scale best, as one more start.
  G.start = zeros(G.n, 1);
  if value(best) >= 3
    G.start((matched{best}(:, 1) - 1) * G.N2 + matched{best}(:, 2)) = 1;
  end
end

% A factor's rating (see scaleSearch), the scale of the similarity fitted
% to the matching that gave it (NaN without one) and that matching's
% agreeing pairs.  The densest set is not sought when the spectral start
% alone already settles the search.
function [value, scale, matched] = rateScale(P, Q, sigma, factor, radius)
  G = buildAffinity(P, Q, sigma, factor, radius);
  value = 0;
  scale = NaN;
  matched = zeros(0, 2);
  for t = 1:2
    if t == 1
      start = spectralWeights(G);
    else
      if settles(value, scale, factor, G.N1, G.N2)
        return;
      end
      sets = denseSets(G, 1, 20);
      if isempty(sets)
        return;
      end
      start = setWeights(G, sets{1});
    end
    x = dropWeak(G, improve(G, discretize(G, start)));
    pairs = toPairs(x, G.N1, G.N2);
    if size(pairs, 1) >= 3
      [v, s, m] = consensus(P, Q, pairs, sigma);
      if v > value
        value = v;
        scale = s;
        matched = m;
      end
    end
  end
end

% A factor whose matching brings together half the points of the smaller
% set, at a fitted scale within 10% of it, settles the scale search:
% agreement within sigma by chance is far rarer.
function yes = settles(value, scale, factor, N1, N2)
  yes = value >= 0.5 * min(N1, N2) && abs(log(scale / factor)) <= 0.1;
end

% The points that a similarity fitted to the pairs brings together: Q is
% mapped into P's frame, and a P point and a mapped Q point that are each
% other's nearest and lie within sigma agree.  The similarity is refitted
% to the agreeing points twice.  Returns their count, the scale and the
% agreeing pairs.
function [value, scale, pairs] = consensus(P, Q, pairs, sigma)
  [scale, ~, map] = fitSimilarity(P(pairs(:, 1), :), Q(pairs(:, 2), :));
  N1 = size(P, 1);
  for pass = 1:3
    Z = map.c * (Q - map.my) * map.R + map.mx;
    D2 = (P(:, 1) - Z(:, 1)') .^ 2 + (P(:, 2) - Z(:, 2)') .^ 2;
    [d, j] = min(D2, [], 2);
    [~, i] = min(D2, [], 1);
    agree = d <= sigma ^ 2 & i(j)' == (1:N1)';
    value = sum(agree);
    pairs = [find(agree), j(agree)];
    if value < 3 || pass == 3
      break;
    end
    [scale, ~, map] = fitSimilarity(P(agree, :), Q(j(agree), :));
  end
end

function r = rmsRadius(X)
  r = sqrt(mean(sum((X - mean(X, 1)) .^ 2, 2)));
end

% The leading eigenvector of the affinity by power iteration, at most steps
% products: 20 for the spectral route, 10 for a start of 'auto' or of the
% scale search, which repeated assignment improves (more steps changed no
% result on the benchmark's problems).
function x = spectralWeights(G, steps)
  if nargin < 2
    steps = 10;
  end
  x = ones(G.n, 1) / sqrt(G.n);
  for k = 1:steps
    y = G.A * x;
    ny = norm(y);
    if ny == 0
      return;
    end
    y = y / ny;
    done = norm(y - x) < 1e-6;
    x = y;
    if done
      break;
    end
  end
end

% Candidate weights to a 0/1 matching: the assignment of the largest total
% weight, keeping only pairs with weight.
function x = discretize(G, weights)
  W = reshape(weights, G.N2, G.N1)';
  W(~(W > 0)) = 0;
  x = zeros(G.n, 1);
  if ~any(W(:))
    return;
  end
  assignment = hungarianAssign(max(W(:)) - W);
  rows = find(assignment > 0);
  rows = rows(W(sub2ind(size(W), rows, assignment(rows))) > 0);
  x((rows - 1) * G.N2 + assignment(rows)) = 1;
end

% The gain of every candidate against the matching x: its affinity to the
% matches minus mu for each match it forms a scored pair with (a match at a
% P point within the radius, on another Q point).  The objective grows by a
% candidate's gain when it joins, so a match of negative gain costs more
% than it brings.
function S = gains(G, x, mu, support)
  if nargin < 3
    mu = G.mu;
  end
  if nargin < 4
    support = supportVector(G, x);
  end
  support = reshape(support, G.N2, G.N1)';
  X = reshape(x, G.N2, G.N1)';
  count = G.near * double(any(X, 2));
  [owner, q] = find(X);
  C = repmat(count, 1, G.N2);
  C(:, q) = C(:, q) - G.near(:, owner);
  S = support - mu * C;
end

% A * x for a 0/1 matching x: the sum of the matches' columns.
function s = supportVector(G, x)
  s = full(sum(G.A(:, x > 0), 2));
end

% The objective: the summed affinity of the pairs of matches, each pair
% less mu when it is a scored pair, so that chance agreements do not pay.
function v = matchValue(G, x, support)
  if nargin < 3
    support = supportVector(G, x);
  end
  X = reshape(x, G.N2, G.N1)';
  m = double(any(X, 2));
  v = (x' * support) / 2 - G.mu * (m' * G.near * m) / 2;
end

% Repeated assignment: each round gives every point the partner of the
% largest gain against the current matching (hungarianAssign on the gains),
% leaving unmatched the points whose best gain is not positive, until the
% matching repeats.  The charge per pair rises over the first rounds from
% a quarter of mu to mu, so that a start holding many wrong matches does not
% price out the right ones.  The matching with the best objective seen is
% returned.
function best = improve(G, x)
  support = supportVector(G, x);
  best = x;
  bestValue = matchValue(G, x, support);
  seen = {};
  for round = 1:40
    mu = G.mu * min(1, round / 4);
    S = gains(G, x, mu, support);
    S(S < 0) = 0;
    if ~any(S(:))
      break;
    end
    assignment = hungarianAssign(max(S(:)) - S);
    rows = find(assignment > 0);
    rows = rows(S(sub2ind(size(S), rows, assignment(rows))) > 0);
    next = zeros(G.n, 1);
    next((rows - 1) * G.N2 + assignment(rows)) = 1;
    support = supportVector(G, next);
    value = matchValue(G, next, support);
    if value > bestValue
      best = next;
      bestValue = value;
    end
    key = find(next)';
    if round >= 4 && (isequal(next, x) || any(cellfun(@(s) isequal(s, key), seen)))
      break;
    end
    if round >= 4
      seen{end + 1} = key;
    end
    x = next;
  end
end

% Leaves unmatched, one at a time and the worst first, the matches whose
% gain against the others is negative.
function x = dropWeak(G, x)
  while true
    idx = find(x > 0);
    if isempty(idx)
      return;
    end
    % A match's own candidate adds nothing to its support or its count,
    % so its gain against the matching is its gain against the others.
    St = gains(G, x)';
    [worst, k] = min(St(idx));
    if worst >= 0
      return;
    end
    x(idx(k)) = 0;
  end
end

% 'auto': every start becomes a matching by repeated assignment; the two
% best distinct ones on the objective go through the second pass, and the
% result of the better second pass is kept.
function [x, G, route, tried] = autoMatch(P, Q, G0, opts, radius)
  starts = {};
  names = {};
  starts{end + 1} = spectralWeights(G0);
  names{end + 1} = 'spectral';
  sets = denseSets(G0, 3, opts.starts, opts.maxAdded);
  for k = 1:numel(sets)
    starts{end + 1} = setWeights(G0, sets{k});
    names{end + 1} = sprintf('dense set %d', k);
  end
  if isfield(G0, 'start') && any(G0.start)
    starts{end + 1} = G0.start;
    names{end + 1} = 'scale search';
  end
  if G0.n <= opts.maxCandidates
    starts{end + 1} = particleWeights(G0, opts);
    names{end + 1} = 'particles';
  end
  tried = struct('route', names, 'objective', 0);
  found = {};
  value = [];
  from = {};
  for k = 1:numel(starts)
    candidate = dropWeak(G0, improve(G0, discretize(G0, starts{k})));
    tried(k).objective = matchValue(G0, candidate);
    if any(cellfun(@(y) isequal(y, candidate), found))
      continue;
    end
    found{end + 1} = candidate;
    value(end + 1) = tried(k).objective;
    from{end + 1} = names{k};
  end
  [~, order] = sort(value, 'descend');
  order = order(1:min(2, numel(order)));
  results = cell(1, numel(order));
  graphs = cell(1, numel(order));
  widths = zeros(1, numel(order));
  for k = 1:numel(order)
    [results{k}, graphs{k}] = secondPass(P, Q, G0, found{order(k)}, opts, radius);
    widths(k) = graphs{k}.sigma;
  end
  % The second passes are compared at one width, the narrowest they chose,
  % each at its own scale; a matching that chance explains as well (more
  % often than once in a thousand) is not a candidate.
  best = -Inf;
  x = zeros(G0.n, 1);
  G = G0;
  route = 'none';
  for k = 1:numel(order)
    if chanceOfMatching(P, Q, graphs{k}, results{k}) > 1e-3
      continue;
    end
    pairs = toPairs(results{k}, G0.N1, G0.N2);
    v = pairObjective(P(pairs(:, 1), :), Q(pairs(:, 2), :), min(widths), graphs{k}.scale, radius, G0.mu);
    if v > best
      best = v;
      x = results{k};
      G = graphs{k};
      route = from{order(k)};
    end
  end
  if strcmp(route, 'none') && ~opts.scaleGiven && ~isfield(opts, 'rescue')
    % The searched scale gave nothing beyond chance: search again on a
    % finer grid rated by matchings that pass the chance test.
    scale = rescueScale(P, Q, opts, min(radius, 40 * opts.sigma));
    if ~isempty(scale)
      opts.rescue = true;
      [x, G, route, more] = autoMatch(P, Q, buildAffinity(P, Q, opts.sigma, scale, min(radius, 40 * opts.sigma)), ...
                                      opts, radius);
      tried = [tried, more];
    end
  end
end

% A second scale search, for when the first one led nowhere: the factors
% exp(-0.48:0.06:0.48) of the ratio of the two sets' RMS radii, each rated
% by the matchings from the spectral start and from the densest set that
% ModeSweep finds from as many starts as 'auto' uses, improved, paired by
% position (placeByTransform) and counted when chance does not explain
% them, at the level of the chance test over the number of matchings
% tried.  Returns the scale of the similarity fitted to the largest such
% matching, [] when there is none.
function scale = rescueScale(P, Q, opts, radius)
  guess = rmsRadius(Q) / rmsRadius(P);
  scale = [];
  most = 0;
  factors = exp(-0.48:0.06:0.48);
  % Each of the 2 x 17 matchings is a chance to pass by chance, so each
  % must pass at a thousandth of the level over their number.
  level = 1e-3 / (2 * numel(factors));
  for f = factors
    G = buildAffinity(P, Q, opts.sigma, guess * f, radius);
    starts = {spectralWeights(G)};
    sets = denseSets(G, 1, opts.starts, opts.maxAdded);
    if ~isempty(sets)
      starts{2} = setWeights(G, sets{1});
    end
    for t = 1:numel(starts)
      x = placeByTransform(P, Q, G, dropWeak(G, improve(G, discretize(G, starts{t}))));
      if nnz(x) > most && chanceOfMatching(P, Q, G, x) <= level
        most = nnz(x);
        pairs = toPairs(x, G.N1, G.N2);
        scale = fitSimilarity(P(pairs(:, 1), :), Q(pairs(:, 2), :));
      end
    end
  end
end

% The objective of a matching straight from its points: the pairs of
% matches within the radius, each scoring 4.5 - d^2 / (2 sigma^2) below
% d = 3 sigma, less mu.  X(k, :) matches Y(k, :).
function v = pairObjective(X, Y, sigma, scale, radius, mu)
  if size(X, 1) < 2
    v = 0;
    return;
  end
  dp = pointDistances(X);
  d = abs(dp - pointDistances(Y) / scale);
  score = 4.5 - ((d .^ 2) * 0.5) / sigma ^ 2;
  score(d >= 3 * sigma) = 0;
  counted = triu(dp <= radius, 1);
  v = sum(score(counted) - mu);
end

% The second pass of 'auto'.  The similarity fitted to the matching gives
% the scale and the size of the residuals; unless sigma was given, the
% affinity is rebuilt with a width fitted to the residuals (1.5 times the
% spread of the distance distortions they cause, within a fifth and twice
% the first width), at the fitted scale (unless the scale was given), the
% matching improved on it, and its points paired again by position under
% the similarity fitted to it (placeByTransform).
function [x, G] = secondPass(P, Q, G, x, opts, radius)
  pairs = toPairs(x, G.N1, G.N2);
  if size(pairs, 1) < 3
    return;
  end
  [scale, resid] = fitSimilarity(P(pairs(:, 1), :), Q(pairs(:, 2), :));
  spreadE = residualScale(resid);
  sigma = G.sigma;
  if ~opts.sigmaGiven
    sigma = min(max(1.5 * sqrt(2) * spreadE, G.sigma / 5), 2 * G.sigma);
  end
  if opts.scaleGiven
    scale = G.scale;
  end
  G = buildAffinity(P, Q, sigma, scale, radius);
  y = dropWeak(G, improve(G, x));
  z = dropWeak(G, improve(G, discretize(G, spectralWeights(G))));
  if matchValue(G, z) > matchValue(G, y)
    y = z;
  end
  x = placeByTransform(P, Q, G, y);
end

% The Rayleigh scale of the residuals of a fitted similarity, from their
% mean square: the residuals within 3.5 times the median-based scale
% (residualScale) count, the sum of their squares over the 2 k - 4 degrees
% of freedom left by the four parameters of the fit (k residuals), divided
% by the mean square of a Rayleigh variable cut at 3.5 scales.  More
% precise than the median on a few dozen matches, and as robust to the
% wrong ones far out.
function s = noiseScale(resid)
  cut = 3.5;
  inside = resid(resid <= cut * residualScale(resid));
  k = numel(inside);
  if k < 3
    s = residualScale(resid);
    return;
  end
  tail = exp(-cut ^ 2 / 2);
  truncated = (1 - (1 + cut ^ 2 / 2) * tail) / (1 - tail);
  s = sqrt(sum(inside .^ 2) / (2 * k - 4) / truncated);
end

% Matches by position under the similarity fitted to the matching x: Q is
% mapped into P's frame, and the assignment of the least summed squared
% distance pairs the points (hungarianAssign), a pair farther apart than t
% counting as two unmatched points.  The cut t weighs a lost true match
% against a chance one: with K matches, residuals of Rayleigh scale s and
% the unmatched points of Q spread at density lambda over their bounding
% box, an unmatched P point finds a chance partner within t with
% probability about pi t^2 lambda, a true match lies beyond t with
% probability exp(-t^2 / (2 s^2)), and the two expected counts balance at
% t^2 = 2 s^2 log(K / (2 pi s^2 lambda (N1 - K))), at least 2.5 s.  The
% counts of unmatched points are taken as at least 1, so a matching that
% pairs every point still drops a match whose residual is far beyond what
% the noise explains.  Fit and placement repeat until the matching repeats
% (at most 4 times).
function x = placeByTransform(P, Q, G, x)
  for pass = 1:4
    [D2, t2] = placementCut(P, Q, G, x);
    if isempty(D2)
      return;
    end
    n = max(G.N1, G.N2);
    C = t2 * ones(n);
    C(1:G.N1, 1:G.N2) = min(D2, t2);
    assignment = hungarianAssign(C);
    rows = find(assignment(1:G.N1) > 0 & assignment(1:G.N1) <= G.N2);
    rows = rows(D2(sub2ind(size(D2), rows, assignment(rows))) < t2);
    next = zeros(G.n, 1);
    next((rows - 1) * G.N2 + assignment(rows)) = 1;
    if isequal(next, x)
      return;
    end
    x = next;
  end
end

% The squared distances D2 (N1 x N2) from P's points to Q's mapped into
% P's frame by the similarity fitted to the matching x, the squared cut t2
% of placeByTransform and the area of the mapped Q's bounding box; D2 is
% empty when x holds fewer than 3 matches.
function [D2, t2, area] = placementCut(P, Q, G, x)
  pairs = toPairs(x, G.N1, G.N2);
  K = size(pairs, 1);
  D2 = [];
  t2 = 0;
  area = 0;
  if K < 3
    return;
  end
  [~, resid, map] = fitSimilarity(P(pairs(:, 1), :), Q(pairs(:, 2), :));
  s = max(noiseScale(resid), 1e-9 * rmsRadius(P));
  Z = map.c * (Q - map.my) * map.R + map.mx;
  D2 = (P(:, 1) - Z(:, 1)') .^ 2 + (P(:, 2) - Z(:, 2)') .^ 2;
  area = max(prod(max(Z, [], 1) - min(Z, [], 1)), eps);
  chance = 2 * pi * s ^ 2 * max(G.N1 - K, 1) * max(G.N2 - K, 1) / area;
  t2 = max(2 * s ^ 2 * log(K / chance), (2.5 * s) ^ 2);
end

% The probability that a matching as large as x arises by chance: were Q's
% points placed with no relation to P's, each P point would find one
% within the cut t of placeByTransform with probability
% 1 - exp(-N2 pi t^2 / area), and the count of such points would be about
% Poisson; this is its tail at the number of matches.  A matching that fits
% a similarity no better than chance does not show one.
function p = chanceOfMatching(P, Q, G, x)
  [D2, t2, area] = placementCut(P, Q, G, x);
  p = 1;
  if isempty(D2)
    return;
  end
  expected = G.N1 * (1 - exp(-G.N2 * pi * t2 / area));
  p = gammainc(expected, nnz(x));
end

function x = singleRoute(G, method, opts)
  switch method
    case 'replicator'
      w = replicatorWeights(G, opts.tolerance);
    case 'dense'
      sets = denseSets(G, 1, opts.starts, opts.maxAdded);
      w = zeros(G.n, 1);
      if ~isempty(sets)
        w = setWeights(G, sets{1});
      end
    case 'particles'
      w = particleWeights(G, opts);
    case 'spectral'
      w = spectralWeights(G, 20);
  end
  x = balancedAssignment(G, w);
end

% The demo's discretisation: the N1 x N2 weights (tiny ones and NaN taken as
% 0) balanced by sinkhorn_balance, the assignment of the largest balanced
% weight, and only the pairs that the route gave weight.
function x = balancedAssignment(G, w)
  X = reshape(w, G.N2, G.N1)';
  X(~(X >= 1e-6 * max(X(:)))) = 0;
  x = zeros(G.n, 1);
  if ~any(X(:))
    return;
  end
  B = sinkhorn_balance(X, 1e-9, 1000);
  assignment = hungarianAssign(max(B(:)) - B);
  rows = find(assignment > 0);
  rows = rows(X(sub2ind(size(X), rows, assignment(rows))) > 0);
  x((rows - 1) * G.N2 + assignment(rows)) = 1;
end

function edges = edgeList(G)
  edges = [G.a, G.b, G.w];
end

% A node set as weights: 1 on its candidate pairs, 0 elsewhere.
function w = setWeights(G, nodes)
  w = zeros(G.n, 1);
  w(nodes) = 1;
end

% The densest node sets: ModeSweep from the nStarts candidates of the
% largest weighted degree, CliqueHarvest on its optima, the count sets of
% the largest summed pair affinity.
function sets = denseSets(G, count, nStarts, maxAdded)
  sets = {};
  if G.pairs == 0
    return;
  end
  edges = edgeList(G);
  degree = full(sum(G.A, 2));
  [~, order] = sort(degree, 'descend');
  if nargin < 4
    maxAdded = 10;
  end
  m = min(nStarts, G.n);
  starts = num2cell([order(1:m), ones(m, 1)], 2);
  [W, V] = quietCall(@ModeSweep, 2, edges, {}, starts, [G.n; maxAdded]);
  found = CliqueHarvest(edges, V, W, G.n);
  score = zeros(numel(found), 1);
  for k = 1:numel(found)
    s = found{k};
    score(k) = full(sum(sum(G.A(s, s))));
  end
  [~, rank] = sort(score, 'descend');
  keys = {};
  for k = rank'
    key = found{k}';
    if any(cellfun(@(s) isequal(s, key), keys))
      continue;
    end
    keys{end + 1} = key;
    sets{end + 1} = found{k};
    if numel(sets) == count
      break;
    end
  end
end

function w = replicatorWeights(G, tolerance)
  w = quietCall(@FitnessDynamics, 1, edgeList(G), [G.n, tolerance]);
end

% ParticleMatch on the dense affinity: the candidates of one point of P form
% a group of the first list, those of one point of Q one of the second; each
% candidate's window is the opts.window candidates of highest affinity.
function w = particleWeights(G, opts)
  n = G.n;
  A = full(G.A);
  pIdx = floor((0:n - 1)' / G.N2) + 1;
  qIdx = mod((0:n - 1)', G.N2) + 1;
  groups1 = zeros(n, G.N1, 'int32');
  groups1(sub2ind([n G.N1], (1:n)', pIdx)) = 1;
  groups2 = zeros(n, G.N2, 'int32');
  groups2(sub2ind([n G.N2], (1:n)', qIdx)) = 1;
  [~, order] = sort(A, 1, 'descend');
  window = int32(order(1:min(opts.window, n), :) - 1);
  w = quietCall(@ParticleMatch, 1, A, groups1, groups2, window, int32(opts.particles), opts.temperature, opts.seed);
end

function pairs = toPairs(x, N1, N2)
  idx = find(x > 0);
  pairs = [floor((idx - 1) / N2) + 1, mod(idx - 1, N2) + 1];
end

function [confidence, objective] = supportOf(G, x, matches)
  idx = (matches(:, 1) - 1) * G.N2 + matches(:, 2);
  support = full(G.A(:, idx)' * x);
  objective = sum(support) / 2;
  if isempty(support)
    confidence = zeros(0, 1);
    return;
  end
  % The mean score of a match's scored pairs over the largest score.
  X = reshape(x, G.N2, G.N1)';
  count = G.near(matches(:, 1), :) * double(any(X, 2));
  confidence = min(1, support ./ max(count, 1) / 4.5);
end

% Calls a gateway and keeps its progress lines off the screen.
function varargout = quietCall(gateway, nout, varargin)
  varargout = cell(1, nout);
  evalc('[varargout{:}] = gateway(varargin{:});');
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
%! [m, c, v, info] = match_point_sets_octave(P, Q);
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
%!   m = match_point_sets_octave(P, Q, 'method', method{1}, 'scale', 1.4, 'sigma', 0.01);
%!   assert(numel(unique(m(:, 1))) == rows(m) && numel(unique(m(:, 2))) == rows(m));
%!   assert(sum(truth(m(:, 1)) == m(:, 2)) >= 20, method{1});
%!   assert(isequal(m, match_point_sets_octave(P, Q, 'method', method{1}, 'scale', 1.4, 'sigma', 0.01)));
%! end

%!test
%! % More than 60 points: only near pairs are scored, still no dense matrix.
%! rand('state', 4);
%! X = rand(80, 2);  t = -0.4;
%! Y = X * [cos(t) sin(t); -sin(t) cos(t)];
%! [m, ~, ~, info] = match_point_sets_octave(X, Y(end:-1:1, :), 'scale', 1);
%! assert(m, [(1:80)', (80:-1:1)']);
%! assert(isfinite(info.radius) && info.pairs < 6400^2 / 20);

%!function A = literalAffinity(P, Q, sigma, scale, radius)
%!  % Every candidate pair tested one at a time; the scores of the pairs kept
%!  % in one vector expression, as Octave rounds a scalar d ^ 2 differently.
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
%! % The affinity equals the pairs scored one by one, bit for bit: every pair
%! % (a width wide enough for most pairs to score), and only the near pairs.
%! rand('state', 21);
%! X = rand(9, 2);  Y = [1.7 * X(end:-1:1, :); rand(3, 2)];
%! [~, ~, ~, info, A] = match_point_sets_octave(X, Y, 'method', 'spectral', 'scale', 1.7, 'sigma', 0.2);
%! assert(isequal(A, literalAffinity(X, Y, 0.2, 1.7, Inf)));
%! X = rand(64, 2);  Y = 0.8 * X(1:5, :) + 0.01 * rand(5, 2);
%! [~, ~, ~, info, A] = match_point_sets_octave(X, Y, 'scale', 0.8);
%! assert(isfinite(info.radius));
%! assert(isequal(A, literalAffinity(X, Y, info.sigma, info.scale, info.radius)));

%!test
%! % Sets too small to hold a pair of matches give no match.
%! [m, c, v, info] = match_point_sets_octave([0 0], [1 1; 2 2]);
%! assert(size(m), [0 2]);  assert(size(c), [0 1]);  assert(v, 0);
%! assert(info.route, 'none');

%!error <match_point_sets:badPoints|N x 2> match_point_sets_octave(rand(5, 3), rand(5, 2))
%!error <match_point_sets:badPoints|N x 2> match_point_sets_octave([0 0; NaN 1], rand(5, 2))
%!error <method|METHOD> match_point_sets_octave(rand(5, 2), rand(5, 2), 'method', 'magic')
%!error <sigma|SIGMA> match_point_sets_octave(rand(5, 2), rand(5, 2), 'sigma', -1)
%!error <maxCandidates> match_point_sets_octave(rand(60, 2), rand(60, 2), 'method', 'particles')
%!test
%! try
%!   match_point_sets_octave(rand(5, 2), rand(5, 2), 'colour', 3);
%!   id = '';
%! catch err
%!   id = err.identifier;
%! end
%! assert(id, 'match_point_sets:badOption');

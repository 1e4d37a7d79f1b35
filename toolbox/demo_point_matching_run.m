function result = demo_point_matching_run(varargin)
  % demo_point_matching_run  Match two 2-D point sets three ways and draw the result.
  %
  %   result = demo_point_matching_run()
  %   result = demo_point_matching_run(options)
  %   result = demo_point_matching_run('name', value, ...)
  %
  %   Builds two matching problems from one fixed seed: the second point set
  %   is a rotated, noisy copy of the first's inliers with outliers added to
  %   both sets; in the second problem the copy is also scaled.  The candidate
  %   matches (every point of P with every point of Q) are scored with
  %   PairScore (first problem) or StretchPairList (second problem, with its
  %   scale factor), and the matching is found by three routes:
  %     replicator   FitnessDynamics on the scored pairs
  %     dense sets   ModeSweep from several start points, then CliqueHarvest
  %     particles    ParticleMatch
  %   Each route's candidate weights become a one-to-one assignment through
  %   sinkhorn_balance and hungarianAssign.  Prints one table (problem, route,
  %   matches found, correct ones, accuracy, time) and writes a picture of the
  %   point sets and the matches found.
  %
  %   Options (defaults in brackets):
  %     seed         random seed of the point sets [1]
  %     inliers      points that both sets share [30]
  %     outliers     extra points in each set [10]
  %     noise        standard deviation of the noise added to the copy, as a
  %                  fraction of the spread (the standard deviation of the
  %                  inliers' coordinates) [0.02]
  %     angle        rotation of the copy in radians [pi/6]
  %     scale        scale of the copy in the second problem [1.5]
  %     knownScale   pass the true scale to StretchPairList instead of
  %                  finding it from the data [false]
  %     sigma        width of the affinity, as a fraction of the spread of P;
  %                  empty means 5 * noise (at least 0.01) [[]]
  %     tolerance    FitnessDynamics stopping tolerance [1e-9]
  %     starts       ModeSweep start points (the best-connected candidates) [60]
  %     maxAdded     ModeSweep's most nodes added by one expand step [10]
  %     particles    ParticleMatch particles [3000]
  %     window       ParticleMatch window: the candidates with the highest
  %                  affinity to each candidate [20]
  %     temperature  ParticleMatch temperature [1]
  %     png          where to write the picture; '' writes none
  %                  [<repository>/build/demo/matches.png]
  %     quiet        print nothing [false]
  %
  %   result  struct with fields options, problems (per problem: name, P, Q,
  %           truth, scaleUsed, sigma, candidates, pairs, affinityTime, and
  %           routes with name, matches ([row of P, row of Q] pairs), found,
  %           correct, accuracy, seconds), best (the best route's accuracy per
  %           problem) and png.
  opts = demoOptions(varargin{:});
  if ~isempty(opts.png) && ~isAbsolutePath(opts.png)
    opts.png = fullfile(pwd, opts.png);
  end
  % The point sets come from a seeded generator; the caller's generator
  % states are put back afterwards.
  randState = rand('state');
  randnState = randn('state');
  restoreRandom = onCleanup(@() restoreGenerators(randState, randnState));
  problems = {makeProblem(opts, 1, 'rotated', 1), makeProblem(opts, 2, 'rotated+scaled', opts.scale)};
  for k = 1:numel(problems)
    problems{k} = solveProblem(problems{k}, opts);
  end
  result.options = opts;
  result.problems = [problems{:}];
  result.best = arrayfun(@(p) max([p.routes.accuracy]), result.problems);
  result.png = '';
  if ~opts.quiet
    printTable(result.problems);
  end
  if ~isempty(opts.png)
    drawPicture(result.problems, opts.png);
    result.png = opts.png;
    if ~opts.quiet
      fprintf('\npicture: %s\n', opts.png);
      fprintf('  rows: problems; columns: replicator, dense sets, particles; in each, P left and Q right\n');
      fprintf('  blue: points of P, orange: points of Q, grey: outliers; green line: correct match, red: wrong\n');
    end
  end
end

function opts = demoOptions(varargin)
  root = fileparts(fileparts(mfilename('fullpath')));
  opts = struct('seed', 1, 'inliers', 30, 'outliers', 10, 'noise', 0.02, 'angle', pi / 6, ...
                'scale', 1.5, 'knownScale', false, 'sigma', [], 'tolerance', 1e-9, ...
                'starts', 60, 'maxAdded', 10, 'particles', 3000, 'window', 20, ...
                'temperature', 1, 'png', fullfile(root, 'build', 'demo', 'matches.png'), ...
                'quiet', false);
  if numel(varargin) == 1 && isstruct(varargin{1})
    given = varargin{1};
    names = fieldnames(given);
    values = struct2cell(given);
  else
    if mod(numel(varargin), 2) ~= 0
      error('demo_point_matching:badOptions', 'options come as a struct or as name/value pairs');
    end
    names = varargin(1:2:end);
    values = varargin(2:2:end);
  end
  for k = 1:numel(names)
    if ~isfield(opts, names{k})
      error('demo_point_matching:badOptions', 'unknown option "%s"', names{k});
    end
    opts.(names{k}) = values{k};
  end
  if isempty(opts.sigma)
    % A noise-free copy still needs a width above rounding.
    opts.sigma = 5 * max(opts.noise, 0.002);
  end
end

function restoreGenerators(randState, randnState)
  rand('state', randState);
  randn('state', randnState);
end

function yes = isAbsolutePath(file)
  yes = any(file(1) == '/\\') || (numel(file) > 1 && file(2) == ':');
end

% One problem: P holds the inliers and outliers in shuffled order; Q is the
% inliers rotated by angle about their centre, scaled, moved and disturbed by
% noise, plus outliers spread over the copy's bounding box, also shuffled.
% truth(i) is the row of Q that matches row i of P, 0 for an outlier of P.
function pr = makeProblem(opts, index, name, scale)
  rand('state', opts.seed * 1000 + index);
  randn('state', opts.seed * 1000 + index);
  nIn = opts.inliers;
  nOut = opts.outliers;
  inl = rand(nIn, 2);
  spread = mean(std(inl, 1, 1));
  c = cos(opts.angle);
  s = sin(opts.angle);
  centre = mean(inl, 1);
  copy = scale * (inl - centre) * [c s; -s c] + centre + [0.25 -0.15];
  copy = copy + opts.noise * spread * scale * randn(nIn, 2);
  lo = min(copy, [], 1);
  hi = max(copy, [], 1);
  pOut = rand(nOut, 2);
  qOut = lo + rand(nOut, 2) .* (hi - lo);
  pOrder = randperm(nIn + nOut);
  qOrder = randperm(nIn + nOut);
  allP = [inl; pOut];
  allQ = [copy; qOut];
  pr.name = name;
  pr.P = allP(pOrder, :);
  pr.Q = allQ(qOrder, :);
  qRow(qOrder) = 1:(nIn + nOut);
  source = [qRow(1:nIn), zeros(1, nOut)];
  pr.truth = source(pOrder)';
  pr.nInliers = nIn;
  pr.spread = spread;
  pr.trueScale = scale;
  pr.scaled = scale ~= 1;
end

function pr = solveProblem(pr, opts)
  N1 = size(pr.P, 1);
  N2 = size(pr.Q, 1);
  n = N1 * N2;
  % Candidate a (1-based) pairs point pIdx(a) of P with point qIdx(a) of Q.
  pIdx = floor((0:n - 1)' / N2) + 1;
  qIdx = mod((0:n - 1)', N2) + 1;
  sigma = opts.sigma * spreadOf(pr.P);
  tic;
  if ~pr.scaled
    scaleUsed = 1;
    A = PairScore(pr.P, pr.Q, sigma);
    [a, b] = find(triu(A));
    edges = [a, b, A(sub2ind([n n], a, b))];
  else
    if opts.knownScale
      scaleUsed = pr.trueScale;
    else
      scaleUsed = findScale(pr.P, pr.Q, sigma, pIdx, qIdx, opts);
    end
    edges = StretchPairList(pr.P, pr.Q, [sigma, 1 / scaleUsed]);
  end
  % Two candidates that share a point cannot both be matches: drop their pair.
  edges = edges(pIdx(edges(:, 1)) ~= pIdx(edges(:, 2)) & qIdx(edges(:, 1)) ~= qIdx(edges(:, 2)), :);
  A = full(sparse(edges(:, 1), edges(:, 2), edges(:, 3), n, n));
  A = A + A';
  pr.affinityTime = toc;
  pr.scaleUsed = scaleUsed;
  pr.knownScale = opts.knownScale;
  pr.sigma = sigma;
  pr.candidates = n;
  pr.pairs = size(edges, 1);

  routes = struct('name', {}, 'matches', {}, 'found', {}, 'correct', {}, 'accuracy', {}, 'seconds', {});
  tic;
  x = routeReplicator(edges, n, opts);
  routes(end + 1) = scoreRoute(pr, 'replicator (FitnessDynamics)', toAssignment(x, N1, N2), toc);
  tic;
  x = routeDenseSets(edges, A, n, opts);
  routes(end + 1) = scoreRoute(pr, 'dense sets (ModeSweep+CliqueHarvest)', toAssignment(x, N1, N2), toc);
  tic;
  x = routeParticles(A, pIdx, qIdx, N1, N2, opts);
  routes(end + 1) = scoreRoute(pr, 'particles (ParticleMatch)', toAssignment(x, N1, N2), toc);
  pr.routes = routes;
end

% The standard deviation of a point set's coordinates, averaged over x and y.
function s = spreadOf(points)
  s = mean(std(points, 1, 1));
end

% The scale of Q against P, found from the data alone: a first guess from the
% ratio of the two sets' spreads, then the factor near it (within +-15%, in
% steps of 1%) at which the densest subgraph that ModeSweep finds is densest.
% Distances agree best at the true scale, so that is where the matches form
% the heaviest cluster.
function best = findScale(P, Q, sigma, pIdx, qIdx, opts)
  n = numel(pIdx);
  guess = rmsRadius(Q) / rmsRadius(P);
  grid = guess * exp(-0.15:0.01:0.15);
  value = -inf(size(grid));
  for g = 1:numel(grid)
    edges = StretchPairList(P, Q, [sigma, 1 / grid(g)]);
    edges = edges(pIdx(edges(:, 1)) ~= pIdx(edges(:, 2)) & qIdx(edges(:, 1)) ~= qIdx(edges(:, 2)), :);
    if isempty(edges)
      continue;
    end
    starts = startPoints(edges, n, opts.starts);
    [~, ~, vals] = quietCall(@ModeSweep, 3, edges, {}, starts, [n; opts.maxAdded]);
    value(g) = max(vals);
  end
  [~, k] = max(value);
  best = grid(k);
end

function r = rmsRadius(points)
  r = sqrt(mean(sum((points - mean(points, 1)) .^ 2, 2)));
end

% Replicator dynamics from the barycentre over all candidates; the weights
% at the end are the route's candidate weights.
function x = routeReplicator(edges, n, opts)
  [x, ~] = quietCall(@FitnessDynamics, 2, edges, [n, opts.tolerance]);
end

% ModeSweep from the best-connected candidates, CliqueHarvest to turn every
% local optimum into a plain node set, and the set with the largest summed
% pair affinity (the matching score) wins.
function x = routeDenseSets(edges, A, n, opts)
  starts = startPoints(edges, n, opts.starts);
  [W, V] = quietCall(@ModeSweep, 2, edges, {}, starts, [n; opts.maxAdded]);
  sets = CliqueHarvest(edges, V, W, n);
  score = cellfun(@(s) sum(sum(A(s, s))), sets);
  [~, k] = max(score);
  x = zeros(n, 1);
  x(sets{k}) = 1;
end

% Single-candidate start points: the count candidates of the largest
% weighted degree, each with weight 1.
function starts = startPoints(edges, n, count)
  degree = accumarray([edges(:, 1); edges(:, 2)], [edges(:, 3); edges(:, 3)], [n 1]);
  [~, order] = sort(degree, 'descend');
  count = min(count, n);
  starts = cell(count, 1);
  for k = 1:count
    starts{k} = [order(k), 1];
  end
end

% ParticleMatch: candidates of one point of P form a group of the first list,
% those of one point of Q a group of the second; each candidate's window is
% the candidates of highest affinity to it (0-based).
function x = routeParticles(A, pIdx, qIdx, N1, N2, opts)
  n = numel(pIdx);
  groups1 = zeros(n, N1, 'int32');
  groups1(sub2ind([n N1], (1:n)', pIdx)) = 1;
  groups2 = zeros(n, N2, 'int32');
  groups2(sub2ind([n N2], (1:n)', qIdx)) = 1;
  [~, order] = sort(A, 1, 'descend');
  window = int32(order(1:min(opts.window, n), :) - 1);
  x = quietCall(@ParticleMatch, 1, A, groups1, groups2, window, int32(opts.particles), opts.temperature);
end

% Candidate weights to a one-to-one matching: the N1 x N2 weight matrix is
% balanced by sinkhorn_balance, hungarianAssign picks the assignment of the
% largest balanced weight, and the pairs that the route gave no weight are
% dropped.  Weights below 1e-6 of the largest are taken as zero (replicator
% weights decay towards zero without reaching it), and so are weights that
% are not numbers (the replicator's, on a graph without edges).
function matches = toAssignment(x, N1, N2)
  X = reshape(x, N2, N1)';
  X(~(X >= 1e-6 * max(X(:)))) = 0;
  if ~any(X(:))
    matches = zeros(0, 2);
    return;
  end
  B = sinkhorn_balance(X, 1e-9, 1000);
  assignment = hungarianAssign(max(B(:)) - B);
  rowsP = find(assignment > 0);
  rowsP = rowsP(X(sub2ind([N1 N2], rowsP, assignment(rowsP))) > 0);
  matches = [rowsP, assignment(rowsP)];
end

function route = scoreRoute(pr, name, matches, seconds)
  route.name = name;
  route.matches = matches;
  route.found = size(matches, 1);
  route.correct = sum(pr.truth(matches(:, 1)) == matches(:, 2));
  route.accuracy = route.correct / pr.nInliers;
  route.seconds = seconds;
end

% Calls a gateway and keeps its progress lines off the screen.
function varargout = quietCall(gateway, nout, varargin)
  varargout = cell(1, nout);
  evalc('[varargout{:}] = gateway(varargin{:});');
end

function printTable(problems)
  fprintf('\n%-15s %-38s %7s %7s %9s %9s\n', 'problem', 'route', 'matches', 'correct', 'accuracy', 'time');
  for p = problems
    for r = p.routes
      fprintf('%-15s %-38s %7d %7d %8.1f%% %7.3f s\n', p.name, r.name, r.found, r.correct, ...
              100 * r.accuracy, r.seconds);
    end
  end
  fprintf('\n');
  for p = problems
    fprintf('%s: %d x %d points (%d inliers), %d candidates, %d scored pairs, sigma %.4g, ', ...
            p.name, size(p.P, 1), size(p.Q, 1), p.nInliers, p.candidates, p.pairs, p.sigma);
    if p.scaled
      fprintf('scale %.4g (true %.4g), ', p.scaleUsed, p.trueScale);
    end
    if p.scaled && ~p.knownScale
      fprintf('affinity and scale search %.3f s\n', p.affinityTime);
    else
      fprintf('affinity %.3f s\n', p.affinityTime);
    end
  end
end

% The picture: one row per problem, one column per route; in each cell the
% points of P on the left and those of Q on the right, both drawn at one
% scale, and a line for every match found.  Drawn as an indexed image,
% turned to RGB by palette_to_rgb and written as PNG.
function drawPicture(problems, file)
  colours = [1 1 1;            % 1 background
             0.95 0.95 0.95;   % 2 panel
             0.12 0.35 0.80;   % 3 point of P
             0.95 0.50 0.05;   % 4 point of Q
             0.55 0.55 0.55;   % 5 outlier
             0.10 0.65 0.20;   % 6 correct match
             0.85 0.10 0.10;   % 7 wrong match
             0.70 0.70 0.70];  % 8 panel frame
  panel = 220;
  gap = 12;
  margin = 16;
  nRoutes = numel(problems(1).routes);
  cellWidth = 2 * panel + gap;
  img = ones(numel(problems) * (panel + margin) + margin, nRoutes * (cellWidth + margin) + margin);
  for p = 1:numel(problems)
    pr = problems(p);
    top = margin + (p - 1) * (panel + margin);
    % One pixel size for both sets, so that a scaled copy looks scaled.
    extent = max([max(pr.P) - min(pr.P), max(pr.Q) - min(pr.Q)]);
    unit = (panel - 20) / extent;
    centreP = (max(pr.P) + min(pr.P)) / 2;
    centreQ = (max(pr.Q) + min(pr.Q)) / 2;
    qInlier = false(size(pr.Q, 1), 1);
    qInlier(pr.truth(pr.truth > 0)) = true;
    for r = 1:nRoutes
      left = margin + (r - 1) * (cellWidth + margin);
      img = fillBox(img, top, left, panel, panel, 2, 8);
      img = fillBox(img, top, left + panel + gap, panel, panel, 2, 8);
      [rowP, colP] = toPixels(pr.P, centreP, unit, top, left, panel);
      [rowQ, colQ] = toPixels(pr.Q, centreQ, unit, top, left + panel + gap, panel);
      matches = pr.routes(r).matches;
      right = pr.truth(matches(:, 1)) == matches(:, 2);
      % Wrong matches are drawn last so that they stay visible.
      for m = [find(right); find(~right)]'
        i = matches(m, 1);
        j = matches(m, 2);
        img = drawLine(img, rowP(i), colP(i), rowQ(j), colQ(j), 7 - right(m));
      end
      img = drawDots(img, rowP, colP, 3 + 2 * (pr.truth == 0));
      img = drawDots(img, rowQ, colQ, 4 + ~qInlier);
    end
  end
  rgb = palette_to_rgb(img, colours);
  folder = fileparts(file);
  if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
  end
  imwrite(rgb, file);
end

function [r, c] = toPixels(points, centre, unit, top, left, panel)
  c = round(left + panel / 2 + (points(:, 1) - centre(1)) * unit);
  r = round(top + panel / 2 - (points(:, 2) - centre(2)) * unit);
end

function img = fillBox(img, top, left, height, width, inside, frame)
  img(top:top + height - 1, left:left + width - 1) = frame;
  img(top + 1:top + height - 2, left + 1:left + width - 2) = inside;
end

function img = drawLine(img, r0, c0, r1, c1, colour)
  steps = max(abs(r1 - r0), abs(c1 - c0)) + 1;
  t = linspace(0, 1, steps);
  r = round(r0 + t * (r1 - r0));
  c = round(c0 + t * (c1 - c0));
  inside = r >= 1 & r <= size(img, 1) & c >= 1 & c <= size(img, 2);
  img(sub2ind(size(img), r(inside), c(inside))) = colour;
end

% Discs of radius 3 pixels, one colour per point.
function img = drawDots(img, r, c, colour)
  [dr, dc] = meshgrid(-3:3, -3:3);
  disc = dr .^ 2 + dc .^ 2 <= 9;
  dr = dr(disc);
  dc = dc(disc);
  for k = 1:numel(r)
    rr = r(k) + dr;
    cc = c(k) + dc;
    inside = rr >= 1 & rr <= size(img, 1) & cc >= 1 & cc <= size(img, 2);
    img(sub2ind(size(img), rr(inside), cc(inside))) = colour(k);
  end
end

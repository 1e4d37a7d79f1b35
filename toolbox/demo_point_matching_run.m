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
  %   matches (every point of P with every point of Q) are scored as
  %   PairScore and StretchPairList score them, and match_point_sets finds
  %   the matching by each of its three routes and by 'auto':
  %     replicator   FitnessDynamics on the scored pairs
  %     dense sets   ModeSweep from several start points, then CliqueHarvest
  %     particles    ParticleMatch
  %     auto         several starts and routes scored on one objective, the
  %                  best kept, weakly supported matches left unmatched
  %   Each route's candidate weights become a one-to-one assignment through
  %   sinkhorn_balance and hungarianAssign.  The scale of the second problem
  %   is searched by match_point_sets unless knownScale is set.  Prints one
  %   table (problem, route, matches found, correct ones, accuracy, precision,
  %   time) and writes a picture of the point sets and the matches found.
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
  %     sigma        width of the affinity of the three routes, as a fraction
  %                  of the spread of P; empty means 5 * noise (at least
  %                  0.01); 'auto' takes it only when it is given, and
  %                  otherwise finds its own from the data [[]]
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
  %           truth, scaleUsed, sigma, candidates, pairs, and routes with
  %           name, matches ([row of P, row of Q] pairs), found, correct,
  %           accuracy, precision, seconds, scale, sigma), best (the best
  %           route's accuracy per problem) and png.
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
      fprintf('  rows: problems; columns: replicator, dense sets, particles, auto; in each, P left and Q right\n');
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
  opts.sigmaGiven = ~isempty(opts.sigma);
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

% One problem of the demo (see demo_point_matching_problem).
function pr = makeProblem(opts, index, name, scale)
  pr = demo_point_matching_problem(opts.seed, index, 'inliers', opts.inliers, ...
                                   'outliers', opts.outliers, 'noise', opts.noise, ...
                                   'angle', opts.angle, 'scale', scale);
  pr.name = name;
end

% Every route through match_point_sets.  The routes get the demo's width;
% 'auto' its own unless the sigma option was given.  The first problem is
% known to be unscaled; the second one's scale is searched unless
% knownScale is set.
function pr = solveProblem(pr, opts)
  sigma = opts.sigma * spreadOf(pr.P);
  scaleArgs = {};
  if ~pr.scaled
    scaleArgs = {'scale', 1};
  elseif opts.knownScale
    scaleArgs = {'scale', pr.trueScale};
  end
  routes = struct('name', {}, 'matches', {}, 'found', {}, 'correct', {}, 'accuracy', {}, ...
                  'precision', {}, 'seconds', {}, 'scale', {}, 'sigma', {});
  names = {'replicator (FitnessDynamics)', 'dense sets (ModeSweep+CliqueHarvest)', ...
           'particles (ParticleMatch)', 'auto (match_point_sets)'};
  methods = {'replicator', 'dense', 'particles', 'auto'};
  for k = 1:numel(methods)
    args = [scaleArgs, {'method', methods{k}, 'tolerance', opts.tolerance, 'starts', opts.starts, ...
            'maxAdded', opts.maxAdded, 'particles', opts.particles, 'window', opts.window, ...
            'temperature', opts.temperature}];
    if ~strcmp(methods{k}, 'auto') || opts.sigmaGiven
      args = [args, {'sigma', sigma}];
    end
    tic;
    [matches, ~, ~, info] = match_point_sets(pr.P, pr.Q, args{:});
    routes(end + 1) = scoreRoute(pr, names{k}, matches, toc, info);
    if k == 2
      pr.scaleUsed = info.scale;
      pr.pairs = info.pairs;
    end
  end
  pr.routes = routes;
  pr.knownScale = opts.knownScale;
  pr.sigma = sigma;
  pr.candidates = size(pr.P, 1) * size(pr.Q, 1);
end

% The standard deviation of a point set's coordinates, averaged over x and y.
function s = spreadOf(points)
  s = mean(std(points, 1, 1));
end

function route = scoreRoute(pr, name, matches, seconds, info)
  route.name = name;
  route.matches = matches;
  route.found = size(matches, 1);
  route.correct = sum(pr.truth(matches(:, 1)) == matches(:, 2));
  route.accuracy = route.correct / pr.nInliers;
  route.precision = route.correct / max(route.found, 1);
  route.seconds = seconds;
  route.scale = info.scale;
  route.sigma = info.sigma;
end

function printTable(problems)
  fprintf('\n%-15s %-38s %7s %7s %9s %9s %9s\n', 'problem', 'route', 'matches', 'correct', 'accuracy', ...
          'precision', 'time');
  for p = problems
    for r = p.routes
      fprintf('%-15s %-38s %7d %7d %8.1f%% %8.1f%% %7.3f s\n', p.name, r.name, r.found, r.correct, ...
              100 * r.accuracy, 100 * r.precision, r.seconds);
    end
  end
  fprintf('\n');
  for p = problems
    fprintf('%s: %d x %d points (%d inliers), %d candidates, %d scored pairs, sigma %.4g', ...
            p.name, size(p.P, 1), size(p.Q, 1), p.nInliers, p.candidates, p.pairs, p.sigma);
    if p.scaled
      how = 'searched';
      if p.knownScale
        how = 'given';
      end
      fprintf(', scale %.4g %s (true %.4g); auto: sigma %.4g, scale %.4g', p.scaleUsed, how, ...
              p.trueScale, p.routes(end).sigma, p.routes(end).scale);
    else
      fprintf('; auto: sigma %.4g', p.routes(end).sigma);
    end
    fprintf('\n');
  end
  fprintf('accuracy: correct / inliers; precision: correct / matches; time: the whole call\n');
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

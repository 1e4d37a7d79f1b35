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
      fprintf('  blue dots: points of P, orange squares: points of Q, grey crosses: outliers;\n');
      fprintf('  green line: correct match, red: wrong (the key is in the picture too)\n');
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

% The picture: one row per problem, one column per route.  In each panel the
% points of P on the left and those of Q on the right of a dashed divider,
% both drawn at one scale, and a line for every match found: green when it
% is a true match, red when not.  Row labels name the problems, column labels
% the routes, each panel's title its accuracy and precision, and a legend
% below gives the key.  Drawn offscreen and printed as PNG (any graphics
% toolkit that prints without a display, e.g. gnuplot in octave-cli).
function drawPicture(problems, file)
  blue = [0.12 0.35 0.80];
  orange = [0.95 0.50 0.05];
  grey = [0.60 0.60 0.60];
  green = [0.10 0.65 0.20];
  red = [0.85 0.10 0.10];
  nRoutes = numel(problems(1).routes);
  nProblems = numel(problems);
  warned = warning('off', 'Octave:gnuplot-graphics');
  restoreWarning = onCleanup(@() warning(warned));
  fig = figure('visible', 'off', 'color', 'w', 'paperunits', 'inches', ...
               'paperposition', [0 0 4 * nRoutes + 0.6, 3.4 * nProblems + 1.1]);
  closeFigure = onCleanup(@() close(fig));
  % Panel grid in figure units: a strip on the left for row labels, one on
  % top for the heading and column labels, one at the bottom for the legend.
  left = 0.035;  right = 0.005;  top = 0.09;  bottom = 0.1;
  cellW = (1 - left - right) / nRoutes;
  cellH = (1 - top - bottom) / nProblems;
  labels = axes('position', [0 0 1 1], 'visible', 'off');
  axis(labels, [0 1 0 1]);
  text(0.5, 1 - 0.025, 'P matched to Q: one row per problem, one column per route', 'parent', labels, ...
       'horizontalalignment', 'center', 'fontweight', 'bold', 'fontsize', 12, 'interpreter', 'none');
  for r = 1:nRoutes
    text(left + (r - 0.5) * cellW, 1 - 0.06, problems(1).routes(r).name, 'parent', labels, ...
         'horizontalalignment', 'center', 'fontweight', 'bold', 'fontsize', 11, 'interpreter', 'none');
  end
  for p = 1:nProblems
    pr = problems(p);
    label = pr.name;
    if pr.scaled
      label = sprintf('%s (Q at %.3g x the size of P)', pr.name, pr.trueScale);
    end
    text(left / 2, 1 - top - (p - 0.5) * cellH, label, 'parent', labels, 'rotation', 90, ...
         'horizontalalignment', 'center', 'fontweight', 'bold', 'fontsize', 11, 'interpreter', 'none');
    % One scale for both sets, so that a scaled copy looks scaled; P is
    % centred at 0 and Q at 'shift', with the divider half-way.
    extent = max([max(pr.P) - min(pr.P), max(pr.Q) - min(pr.Q)]);
    shift = 1.12 * extent;
    xyP = pr.P - (max(pr.P) + min(pr.P)) / 2;
    xyQ = pr.Q - (max(pr.Q) + min(pr.Q)) / 2 + [shift 0];
    pOutlier = pr.truth == 0;
    qOutlier = true(size(pr.Q, 1), 1);
    qOutlier(pr.truth(pr.truth > 0)) = false;
    for r = 1:nRoutes
      route = pr.routes(r);
      ax = axes('position', [left + (r - 1) * cellW + 0.006, bottom + (nProblems - p) * cellH + 0.04, ...
                             cellW - 0.012, cellH - 0.095]);
      hold(ax, 'on');
      matches = route.matches;
      right = pr.truth(matches(:, 1)) == matches(:, 2);
      plotLines(ax, xyP(matches(right, 1), :), xyQ(matches(right, 2), :), green);
      plotLines(ax, xyP(matches(~right, 1), :), xyQ(matches(~right, 2), :), red);
      plot(ax, xyP(~pOutlier, 1), xyP(~pOutlier, 2), 'o', 'color', blue, 'markerfacecolor', blue, ...
                  'markersize', 4);
      plot(ax, xyQ(~qOutlier, 1), xyQ(~qOutlier, 2), 's', 'color', orange, 'markerfacecolor', orange, ...
                  'markersize', 4);
      plot(ax, [xyP(pOutlier, 1); NaN; xyQ(qOutlier, 1)], [xyP(pOutlier, 2); NaN; xyQ(qOutlier, 2)], ...
                  'x', 'color', grey, 'markersize', 5);
      plot(ax, [shift shift] / 2, [-0.6 0.6] * extent, '--', 'color', [0.4 0.4 0.4]);
      text(0, 0.58 * extent, 'P', 'parent', ax, 'horizontalalignment', 'center', 'fontweight', 'bold');
      text(shift, 0.58 * extent, 'Q', 'parent', ax, 'horizontalalignment', 'center', 'fontweight', 'bold');
      axis(ax, [-0.56 * extent, shift + 0.56 * extent, -0.62 * extent, 0.62 * extent]);
      set(ax, 'xtick', [], 'ytick', [], 'box', 'on');
      title(ax, sprintf('%s, %s', pr.name, strtok(route.name)), 'interpreter', 'none', 'fontsize', 10);
      xlabel(ax, sprintf('accuracy %.1f%% (%d/%d inliers), precision %.1f%% (%d/%d matches)', ...
                         100 * route.accuracy, route.correct, pr.nInliers, 100 * route.precision, ...
                         route.correct, route.found), 'interpreter', 'none', 'fontsize', 9);
    end
  end
  % The key in a strip of its own below the panels.
  strip = axes('position', [0.05, 0.005, 0.9, bottom - 0.03], 'visible', 'off');
  hold(strip, 'on');
  styles = {{'-', 'color', green, 'linewidth', 1}, {'-', 'color', red, 'linewidth', 1}, ...
            {'o', 'color', blue, 'markerfacecolor', blue, 'markersize', 4}, ...
            {'s', 'color', orange, 'markerfacecolor', orange, 'markersize', 4}, ...
            {'x', 'color', grey, 'markersize', 5}, {'--', 'color', [0.4 0.4 0.4]}};
  key = zeros(1, numel(styles));
  for k = 1:numel(styles)
    key(k) = plot(strip, NaN, NaN, styles{k}{:});
  end
  axis(strip, [0 1 0 1]);
  legend(strip, key, {'correct match', 'wrong match', 'point of P', 'point of Q', 'outlier (in P or Q)', ...
                      'divider between P and Q'}, 'orientation', 'horizontal', 'location', 'north');
  legend(strip, 'boxoff');
  folder = fileparts(file);
  if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
  end
  print(fig, file, '-dpng', '-r90');
end

% The matches as one line object: segments from rows of A to rows of B,
% separated by NaN (a handle for the legend even when there is none).
function h = plotLines(ax, A, B, colour)
  k = size(A, 1);
  x = [A(:, 1)'; B(:, 1)'; NaN(1, k)];
  y = [A(:, 2)'; B(:, 2)'; NaN(1, k)];
  if k == 0
    x = NaN;
    y = NaN;
  end
  h = plot(ax, x(:), y(:), '-', 'color', colour, 'linewidth', 1);
end

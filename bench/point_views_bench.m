% Point-set matching under real changes: match_point_sets 'auto' with its
% defaults beside the classic solvers SM, RRWM and IPFP on the classic
% kernel (every pair an edge, exp(-(d_ij - d_ab)^2 / s^2), s = 0.6 x the
% spread) and on match_point_sets's own affinity, over the families of
% point_problem: views of a 3-D object from a camera turned by 0-90
% degrees, views of a house's corners (walls, roof, windows: repeated
% shapes) and of a hotel's (windows in a grid; also from a camera 12
% radii away) turned by 0-30 degrees, affine maps, thin-plate warps,
% similarities; each with all 30
% points of P or 20 of them against Q's 30, some with outliers; then
% unrelated sets, where no match is the right answer.
% Per cell: accuracy mean / min, precision mean, time mean.
% Environment: POINT_VIEWS_SEEDS (default 20) narrows the run,
% POINT_VIEWS_FIRST_SEED (default 1) moves it to other seeds,
% POINT_VIEWS_FAMILIES (e.g. "view affine") picks families.
here = fileparts(mfilename('fullpath'));
addpath(fullfile(fileparts(here), 'toolbox'), '-end');
addpath(here);
pkg('load', 'parallel');
seeds = 20;
if ~isempty(getenv('POINT_VIEWS_SEEDS'))
  seeds = str2double(getenv('POINT_VIEWS_SEEDS'));
end
firstSeed = 1;
if ~isempty(getenv('POINT_VIEWS_FIRST_SEED'))
  firstSeed = str2double(getenv('POINT_VIEWS_FIRST_SEED'));
end
families = {'view', 'house', 'hotel', 'affine', 'nonrigid', 'similarity', 'outliers', 'unrelated'};
if ~isempty(getenv('POINT_VIEWS_FAMILIES'))
  families = strsplit(strtrim(getenv('POINT_VIEWS_FAMILIES')));
end
% label, family of point_problem, options; the table that each row joins
settings = cell(0, 4);
for sizes = {{'30 vs 30', {}}, {'20 vs 30', {'keepP', 20}}}
  for angle = 0:10:90
    settings(end + 1, :) = {sprintf('%s, %2d deg', sizes{1}{1}, angle), 'view', ...
                            [{'level', angle}, sizes{1}{2}], 'view'};
  end
  for level = 0:0.25:1
    settings(end + 1, :) = {sprintf('%s, %.2f', sizes{1}{1}, level), 'affine', ...
                            [{'level', level}, sizes{1}{2}], 'affine'};
  end
  for level = 0:0.25:1
    settings(end + 1, :) = {sprintf('%s, %.2f', sizes{1}{1}, level), 'nonrigid', ...
                            [{'level', level}, sizes{1}{2}], 'nonrigid'};
  end
  settings(end + 1, :) = {sprintf('%s, noise 2%%', sizes{1}{1}), 'similarity', ...
                          [{'noise', 0.02}, sizes{1}{2}], 'similarity'};
  settings(end + 1, :) = {sprintf('%s, scale 1.5', sizes{1}{1}), 'similarity', ...
                          [{'noise', 0.02, 'scale', 1.5}, sizes{1}{2}], 'similarity'};
  settings(end + 1, :) = {sprintf('%s, +10 each', sizes{1}{1}), 'similarity', ...
                          [{'noise', 0.02, 'outliersP', 10, 'outliersQ', 10}, sizes{1}{2}], 'similarity'};
  for angle = 0:10:30
    settings(end + 1, :) = {sprintf('house %s, %2d deg', sizes{1}{1}, angle), 'view', ...
                            [{'level', angle, 'object', 'house'}, sizes{1}{2}], 'house'};
  end
  for angle = 0:10:30
    settings(end + 1, :) = {sprintf('hotel %s, %2d deg', sizes{1}{1}, angle), 'view', ...
                            [{'level', angle, 'object', 'hotel'}, sizes{1}{2}], 'hotel'};
  end
  for angle = 10:10:20
    settings(end + 1, :) = {sprintf('hotel far %s, %2d deg', sizes{1}{1}, angle), 'view', ...
                            [{'level', angle, 'object', 'hotel', 'distance', 12}, sizes{1}{2}], 'hotel'};
  end
  settings(end + 1, :) = {sprintf('view 30 deg %s, +10 in Q', sizes{1}{1}), 'view', ...
                          [{'level', 30, 'outliersQ', 10}, sizes{1}{2}], 'outliers'};
  settings(end + 1, :) = {sprintf('affine 0.5 %s, +10 each', sizes{1}{1}), 'affine', ...
                          [{'level', 0.5, 'outliersP', 10, 'outliersQ', 10}, sizes{1}{2}], 'outliers'};
end
settings(end + 1, :) = {'random 30 vs 30', 'unrelated', {'level', 0}, 'unrelated'};
settings(end + 1, :) = {'two objects 30 vs 30', 'unrelated', {'level', 1}, 'unrelated'};
settings = settings(ismember(settings(:, 4), families), :);
cases = {};
owner = [];
for s = 1:rows(settings)
  trials = seeds;
  if strcmp(settings{s, 2}, 'unrelated')
    trials = 10 * seeds;
  end
  for seed = firstSeed:firstSeed + trials - 1
    cases{end + 1} = struct('family', settings{s, 2}, 'seed', seed, 'options', {settings{s, 3}});
    owner(end + 1) = s;
  end
end
workers = min(nproc(), 8);
t0 = tic;
results = parcellfun(workers, @point_views_case, cases, 'UniformOutput', false, 'VerboseLevel', 0, ...
                     'ErrorHandler', @(err, varargin) struct('error', err.message));
printf('point views: %d problems (%d seeds per cell) on %d processes in %.0f s\n', numel(cases), seeds, ...
       workers, toc(t0));
failed = cellfun(@(r) isfield(r, 'error'), results);
for k = find(failed)
  printf('failed: %s seed %d: %s\n', cases{k}.family, cases{k}.seed, results{k}.error);
end
results = results(~failed);
owner = owner(~failed);
table = '';
for s = 1:rows(settings)
  rs = [results{owner == s}];
  if isempty(rs)
    continue;
  end
  if ~strcmp(table, settings{s, 4})
    table = settings{s, 4};
    printf('\n%s\n%-28s %15s %7s %9s | %-23s | %-23s | %s\n', table, 'setting', 'auto acc mean/min', ...
           'prec', 'time', 'classic kernel SM/RRWM/IPFP', 'our affinity SM/RRWM/IPFP', 'auto - best classic');
  end
  names = rs(1).name;
  acc = 100 * reshape([rs.accuracy], numel(names), []);
  prec = 100 * reshape([rs.precision], numel(names), []);
  sec = reshape([rs.seconds], numel(names), []);
  if strcmp(table, 'unrelated')
    printf('%-28s no match in %.1f%% of %d (mean reported %.2f, max %d), time %.3f s\n', settings{s, 1}, ...
           mean(acc(1, :)), numel(rs), mean([rs.reported]), max([rs.reported]), mean(sec(1, :)));
    bench_report(sprintf('match_point_sets auto, %s, share with no match (not s)', settings{s, 1}), ...
                 mean(acc(1, :)) / 100, 'at least 0.99', 0.99, Inf);
    continue;
  end
  best = max(mean(acc(2:4, :), 2));
  printf('%-28s %7.1f / %5.1f %7.1f %7.3f s | %6.1f %6.1f %6.1f   | %6.1f %6.1f %6.1f   | %+6.1f\n', ...
         settings{s, 1}, mean(acc(1, :)), min(acc(1, :)), mean(prec(1, :)), mean(sec(1, :)), ...
         mean(acc(2:4, :), 2), mean(acc(5:7, :), 2), mean(acc(1, :)) - best);
  bench_report(sprintf('match_point_sets auto, %s %s, mean', table, settings{s, 1}), mean(sec(1, :)), ...
               'RRWM on the classic kernel (solver only)', mean(sec(3, :)), Inf);
end
printf('\n');

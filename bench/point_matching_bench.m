% Point-set matching: match_point_sets 'auto' against its three routes
% (replicator, dense sets, particles), the classic solvers SM, RRWM and
% IPFP on the routes' affinity and, in three settings, the Octave
% implementation match_point_sets had before its engine was compiled
% (bench/match_point_sets_octave.m, 'octave' in the table), over the demo's problems (20 seeds x its two
% problems, rotated with the scale known and rotated+scaled with the scale
% searched) in each setting; then a batch of 64 problems on every core
% against the same batch run serially.  The problems run in parallel
% (parcellfun), so the times are those of one process on a loaded machine;
% a problem that fails is listed and left out.
% Environment: MATCH_BENCH_SEEDS (default 20) narrows the run.
here = fileparts(mfilename('fullpath'));
addpath(fullfile(fileparts(here), 'toolbox'), '-end');
pkg('load', 'parallel');
seeds = 20;
if ~isempty(getenv('MATCH_BENCH_SEEDS'))
  seeds = str2double(getenv('MATCH_BENCH_SEEDS'));
end
cores = nproc();
all7 = {'auto', 'replicator', 'dense', 'particles', 'SM', 'RRWM', 'IPFP'};
all8 = [all7, {'octave'}];
% name, inliers, outliers, noise, methods
settings = {
  'noise 0%',              30,  0, 0.00, all7
  'noise 1%',              30,  0, 0.01, all7
  'noise 2%',              30,  0, 0.02, all8
  'noise 3%',              30,  0, 0.03, all7
  'noise 4%',              30,  0, 0.04, all7
  'noise 5%',              30,  0, 0.05, all7
  '10 outliers',           30, 10, 0.02, all8
  '20 outliers',           30, 20, 0.02, all7
  '30 outliers',           30, 30, 0.02, all7
  '50 inliers+20 outliers', 50, 20, 0.02, all7
  '100 inliers+20 outliers', 100, 20, 0.02, {'auto', 'dense', 'SM', 'RRWM', 'IPFP', 'octave'}};
% The 1, 5 and 15 minute load averages (Linux), '?' elsewhere.
function text = loadAverage()
  text = '?';
  if exist('/proc/loadavg', 'file')
    fields = strsplit(strtrim(fileread('/proc/loadavg')));
    text = sprintf('%s %s %s', fields{1:3});
  end
end

% Time per problem and peak memory, one process alone (this one), before
% the parallel runs: both problems of a few seeds at 50 + 20 and at
% 100 + 20, one after another, with the machine's load average beside them
% (other jobs share the machine).
% The bars: 1 s at 50 + 20, 0.5 s at 100 + 20.
timed = {'50 inliers+20 outliers', 50, 5, 1; '100 inliers+20 outliers', 100, 3, 0.5};
for s = 1:rows(timed)
  load1 = loadAverage();
  sec = [];
  for seed = 1:timed{s, 3}
    for index = 1:2
      pr = demo_point_matching_problem(seed, index, 'inliers', timed{s, 2}, 'outliers', 20, ...
                                       'noise', 0.02, 'scale', 1 + 0.5 * (index == 2));
      known = {};
      if index == 1
        known = {'scale', 1};
      end
      t0 = tic;
      match_point_sets(pr.P, pr.Q, known{:});
      sec(seed, index) = toc(t0);
    end
  end
  load2 = loadAverage();
  printf('one process, %s: %d problems, mean %.2f s (scale known %.2f s, searched %.2f s), max %.2f s; load average %s -> %s\n', ...
         timed{s, 1}, numel(sec), mean(sec(:)), mean(sec(:, 1)), mean(sec(:, 2)), max(sec(:)), ...
         load1, load2);
  bench_report(sprintf('match_point_sets auto, %s, one process, mean per problem', timed{s, 1}), ...
               mean(sec(:)), sprintf('bar: %d s', timed{s, 4}), timed{s, 4}, 1);
end
peakMB = NaN;
if exist('/proc/self/status', 'file')
  hwm = regexp(fileread('/proc/self/status'), 'VmHWM:\s*(\d+)', 'tokens', 'once');
  peakMB = str2double(hwm{1}) / 1024;
end
printf('one process, peak resident memory of the whole Octave process after 100+20: %.0f MB (bar: under 512 MB)\n', peakMB);
bench_report('match_point_sets auto, 100+20, peak RSS in GB (not s)', peakMB / 1024, 'bar: 0.5 GB', 0.5, 1);

cases = {};
owner = [];
for s = 1:rows(settings)
  for seed = 1:seeds
    for index = 1:2
      cases{end + 1} = struct('seed', seed, 'index', index, 'inliers', settings{s, 2}, ...
                              'outliers', settings{s, 3}, 'noise', settings{s, 4}, ...
                              'methods', {settings{s, 5}});
      owner(end + 1) = s;
    end
  end
end
% The large problems first, so that no worker is left with one at the end.
[~, order] = sort(cellfun(@(c) c.inliers + c.outliers, cases), 'descend');
% At most 8 processes: a process on 100 + 20 points peaks near 1.5 GB.
workers = min(cores, 8);
t0 = tic;
results = cell(size(cases));
results(order) = parcellfun(workers, @point_matching_case, cases(order), 'UniformOutput', false, ...
                            'VerboseLevel', 0, 'ErrorHandler', @(err, varargin) struct('error', err.message));
printf('point matching: %d problems (%d seeds) on %d processes in %.0f s\n', numel(cases), seeds, ...
       workers, toc(t0));
failed = cellfun(@(r) isfield(r, 'error'), results);
for k = find(failed)
  printf('failed: seed %d problem %d, %d+%d, noise %g: %s\n', cases{k}.seed, cases{k}.index, ...
         cases{k}.inliers, cases{k}.outliers, cases{k}.noise, results{k}.error);
end
results = results(~failed);
owner = owner(~failed);
printf('\n%-24s %-11s %17s %17s %16s\n', 'setting', 'method', 'accuracy mean/min', ...
       'precision mean/min', 'time mean/max');
bestRoute = zeros(rows(settings), 1);
bestClassic = zeros(rows(settings), 1);
for s = 1:rows(settings)
  rs = [results{owner == s}];
  names = rs(1).name;
  acc = reshape([rs.accuracy], numel(names), []);
  prec = reshape([rs.precision], numel(names), []);
  sec = reshape([rs.seconds], numel(names), []);
  for k = 1:numel(names)
    printf('%-24s %-11s %8.1f / %5.1f %9.1f / %5.1f %7.3f / %6.3f s\n', settings{s, 1}, names{k}, ...
           100 * mean(acc(k, :)), 100 * min(acc(k, :)), 100 * mean(prec(k, :)), ...
           100 * min(prec(k, :)), mean(sec(k, :)), max(sec(k, :)));
  end
  routes = ismember(names, {'replicator', 'dense', 'particles'});
  classic = ismember(names, {'SM', 'RRWM', 'IPFP'});
  auto = strcmp(names, 'auto');
  bestRoute(s) = max(mean(acc(routes, :), 2));
  bestClassic(s) = max(mean(acc(classic, :), 2));
  printf('%-24s auto - best route %+.1f, auto - best classic %+.1f points; peak memory %.0f MB\n', ...
         settings{s, 1}, 100 * (mean(acc(auto, :)) - bestRoute(s)), ...
         100 * (mean(acc(auto, :)) - bestClassic(s)), max([rs.peakMB]));
  % The floors: no problem below 80% up to 20 outliers, below 60% beyond;
  % precision at least 95% on average.
  accFloor = 0.8 - 0.2 * (settings{s, 3} > 20);
  words = {'no', 'yes'};
  printf('%-24s auto precision %.1f%% (at least 95: %s), worst accuracy %.1f%% (floor %.0f: %s)\n', ...
         settings{s, 1}, 100 * mean(prec(auto, :)), words{1 + (mean(prec(auto, :)) >= 0.95)}, ...
         100 * min(acc(auto, :)), 100 * accFloor, words{1 + (min(acc(auto, :)) >= accFloor)});
  % Ours against today's Octave implementation (bar 0.2) and against RRWM on
  % its dense affinity (bar 1), on the same problems in the same run.
  octave = strcmp(names, 'octave');
  if any(octave)
    rrwm = strcmp(names, 'RRWM');
    printf('%-24s auto %.4f s, octave %.4f s (ratio %.3f), RRWM %.4f s (ratio %.3f); octave accuracy %.1f / %.1f\n', ...
           settings{s, 1}, mean(sec(auto, :)), mean(sec(octave, :)), mean(sec(auto, :)) / mean(sec(octave, :)), ...
           mean(sec(rrwm, :)), mean(sec(auto, :)) / mean(sec(rrwm, :)), 100 * mean(acc(octave, :)), ...
           100 * min(acc(octave, :)));
    bench_report(sprintf('match_point_sets auto vs Octave implementation, %s, mean, %d processes', settings{s, 1}, workers), ...
                 mean(sec(auto, :)), 'the Octave implementation before the engine', mean(sec(octave, :)), 0.2);
    if ~strcmp(settings{s, 1}, '100 inliers+20 outliers')
      bench_report(sprintf('match_point_sets auto vs RRWM, %s, mean, %d processes', settings{s, 1}, workers), ...
                   mean(sec(auto, :)), 'RRWM on the same affinity (solver only)', mean(sec(rrwm, :)), 1);
    end
  end
  if any(strcmp(settings{s, 1}, {'50 inliers+20 outliers', '100 inliers+20 outliers'}))
    rrwm = strcmp(names, 'RRWM');
    % With several processes at once these times are above those of one
    % process alone (above); the bar applies to the latter.
    bench_report(sprintf('match_point_sets auto, %s, mean, %d processes', settings{s, 1}, workers), ...
                 mean(sec(auto, :)), 'RRWM on the same affinity (solver only)', mean(sec(rrwm, :)), Inf);
  end
end
printf('\n');

% A batch of 64 problems (50 inliers, 20 outliers, both kinds) on every
% core against the same batch one after another: large enough that the
% problems, not the start of the processes, take the time.
problems = {};
for seed = 1:32
  for index = 1:2
    pr = demo_point_matching_problem(100 + seed, index, 'inliers', 50, 'outliers', 20, 'scale', 1 + 0.5 * (index == 2));
    options = {};
    if index == 1
      options = {'scale', 1};
    end
    problems{end + 1} = struct('P', pr.P, 'Q', pr.Q, 'options', {options});
  end
end
loadBefore = loadAverage();
t0 = tic;
serial = match_point_sets_batch(problems);
serialSeconds = toc(t0);
t0 = tic;
parallel = match_point_sets_batch(problems, 'workers', cores);
parallelSeconds = toc(t0);
same = true;
for k = 1:numel(problems)
  same = same && isequal(serial(k).matches, parallel(k).matches) && ...
         isequal(serial(k).objective, parallel(k).objective);
end
loadAfter = loadAverage();
printf(['batch of 64: serial %.1f s, %d workers %.1f s, speed-up %.2f (%.2f x the cores, bar 0.6), ' ...
        'same results: %d; load average %s -> %s\n'], serialSeconds, cores, parallelSeconds, ...
       serialSeconds / parallelSeconds, serialSeconds / parallelSeconds / cores, same, ...
       loadBefore, loadAfter);
bench_report(sprintf('match_point_sets_batch 64 problems, %d workers', cores), parallelSeconds, ...
             'the same batch serially', serialSeconds, 1 / (0.6 * cores));

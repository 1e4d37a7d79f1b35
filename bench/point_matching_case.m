function r = point_matching_case(c)
  % r = point_matching_case(c)  One seeded problem of the point-matching
  % benchmark, solved by match_point_sets ('auto' and each route) and by
  % the classic solvers on the routes' affinity.
  %
  %   c: struct with seed, index (1: rotated, scale known to be 1; 2: also
  %   scaled by 1.5, scale searched), inliers, outliers, noise and methods
  %   (names out of auto, replicator, dense, particles, SM, RRWM, IPFP and
  %   octave, the Octave implementation before the engine).
  %   r: struct with fields name (the methods), accuracy (correct / inliers),
  %   precision (correct / reported, 1 when nothing is reported), seconds
  %   (the whole call for match_point_sets; for the classic solvers, the
  %   solver and its matches read off by classic_matches, the affinity
  %   coming from the 'dense' call) and peakMB (the
  %   process's peak resident memory after the case, Linux only).
  scale = 1 + 0.5 * (c.index == 2);
  pr = demo_point_matching_problem(c.seed, c.index, 'inliers', c.inliers, 'outliers', c.outliers, ...
                                   'noise', c.noise, 'scale', scale);
  known = {};
  if c.index == 1
    known = {'scale', 1};
  end
  % The routes' width, as the demo sets it: 5 x the noise (at least 0.01)
  % of the spread of P.
  demoSigma = 5 * max(c.noise, 0.002) * mean(std(pr.P, 1, 1));
  N1 = size(pr.P, 1);
  N2 = size(pr.Q, 1);
  r.name = c.methods;
  r.accuracy = NaN(size(c.methods));
  r.precision = NaN(size(c.methods));
  r.seconds = NaN(size(c.methods));
  A = [];
  for k = 1:numel(c.methods)
    method = c.methods{k};
    t0 = tic;
    switch method
      case 'auto'
        m = match_point_sets(pr.P, pr.Q, known{:});
      case 'octave'
        m = match_point_sets_octave(pr.P, pr.Q, known{:});
      case {'replicator', 'dense', 'particles'}
        if strcmp(method, 'dense')
          [m, ~, ~, ~, A] = match_point_sets(pr.P, pr.Q, known{:}, 'method', 'dense', 'sigma', demoSigma);
        else
          m = match_point_sets(pr.P, pr.Q, known{:}, 'method', method, 'sigma', demoSigma, ...
                               'maxCandidates', 5000);
        end
      otherwise
        if isempty(A)
          [~, ~, ~, ~, A] = match_point_sets(pr.P, pr.Q, known{:}, 'method', 'dense', 'sigma', demoSigma);
        end
        t0 = tic;
        m = classic_matches(method, A, N1, N2);
    end
    r.seconds(k) = toc(t0);
    correct = sum(pr.truth(m(:, 1)) == m(:, 2));
    r.accuracy(k) = correct / pr.nInliers;
    r.precision(k) = correct / max(size(m, 1), 1);
    if isempty(m)
      r.precision(k) = 1;
    end
  end
  r.peakMB = NaN;
  status = '/proc/self/status';
  if exist(status, 'file')
    text = fileread(status);
    hwm = regexp(text, 'VmHWM:\s*(\d+)', 'tokens', 'once');
    if ~isempty(hwm)
      r.peakMB = str2double(hwm{1}) / 1024;
    end
  end
end

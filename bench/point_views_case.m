function r = point_views_case(c)
  % r = point_views_case(c)  One seeded problem of the benchmark of changes
  % of view: match_point_sets 'auto' with its defaults, and the classic
  % solvers SM, RRWM and IPFP on the classic kernel (classic_kernel) and on
  % match_point_sets's own affinity at its defaults (the one its spectral
  % route builds).
  %
  %   c: struct with family, seed and options (point_problem's).
  %   r: struct with name (the methods), accuracy (correct / points of P
  %   with a partner; for an unrelated pair, 1 when nothing is reported),
  %   precision (correct / reported, 1 when nothing is reported), reported
  %   (matches reported) and seconds (the whole call for 'auto', the solver
  %   and its matches read off, classic_matches, for the classic solvers).
  pr = point_problem(c.family, c.seed, c.options{:});
  N1 = rows(pr.P);
  N2 = rows(pr.Q);
  r.name = {'auto', 'SM classic', 'RRWM classic', 'IPFP classic', 'SM ours', 'RRWM ours', 'IPFP ours'};
  if strcmp(c.family, 'unrelated')
    r.name = r.name(1);
  end
  k = numel(r.name);
  r.accuracy = NaN(1, k);
  r.precision = NaN(1, k);
  r.reported = NaN(1, k);
  r.seconds = NaN(1, k);
  for k = 1:numel(r.name)
    method = r.name{k};
    t0 = tic;
    if k == 1
      m = match_point_sets(pr.P, pr.Q);
    else
      if k == 2
        A = classic_kernel(pr.P, pr.Q);
      elseif k == 5
        [~, ~, ~, ~, A] = match_point_sets(pr.P, pr.Q, 'method', 'spectral');
      end
      t0 = tic;
      m = classic_matches(strtok(method), A, N1, N2);
    end
    r.seconds(k) = toc(t0);
    correct = sum(pr.truth(m(:, 1)) == m(:, 2));
    r.reported(k) = rows(m);
    r.accuracy(k) = correct / max(pr.nInliers, 1);
    r.precision(k) = correct / max(rows(m), 1);
    if isempty(m)
      r.precision(k) = 1;
    end
    if pr.nInliers == 0
      r.accuracy(k) = isempty(m);
    end
  end
end

% ModeSweep inside Octave: 1,000 start points of 5 nodes, each in its own
% cluster of 10 nodes, on a graph of 1,000,000 nodes against the same edge
% rows relabelled onto a graph of 10,000 nodes (the whole call, as a user
% pays it).
rand('seed', 5);
clusters = 1000; csize = 10;
[a, b] = find(triu(ones(csize), 1));
rows = [];
for c = 0:clusters - 1
  keep = rand(numel(a), 1) < 0.6;
  nxt = mod(c + 1, clusters) * csize;
  rows = [rows; c * csize + a(keep), c * csize + b(keep), 0.3 + 0.7 * rand(nnz(keep), 1); ...
          c * csize + 8, nxt + 9, 0.05; c * csize + 10, nxt + 7, 0.05];
end
starts = cell(clusters, 1);
label = randperm(1000000, clusters * csize);
times = zeros(1, 2);
results = cell(1, 2);
ns = [clusters * csize, 1000000];
for k = 1:2
  if k == 1
    map = 1:clusters * csize;
  else
    map = label;
  end
  e = [min(map(rows(:, 1)), map(rows(:, 2)))', max(map(rows(:, 1)), map(rows(:, 2)))', rows(:, 3)];
  for c = 1:clusters
    starts{c} = [map((c - 1) * csize + (1:5))', 0.2 * ones(5, 1)];
  end
  best = inf;
  for rep = 1:5
    t0 = tic;
    evalc('[w, v, val] = ModeSweep(e, {}, starts, ns(k));');
    best = min(best, toc(t0));
  end
  times(k) = best;
  results{k} = w;
end
verdict = {'DIFFER', 'identical'}{1 + isequal(results{1}, results{2})};
printf('ModeSweep in Octave: results on 1e6 and 1e4 nodes %s\n', verdict);
bench_report('ModeSweep 1000 starts, Octave call, 1e6 nodes', times(2), 'same on 1e4 nodes', times(1), 1.5);


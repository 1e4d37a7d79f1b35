% FitnessDynamics per step on a random graph of 100,000 nodes and 1,000,000
% edges against the same step in Octave (s = A*x; x = x.*s; t = sum(x);
% x = x/t) and, for reference, scipy.sparse's CSR step on the same graph.
n = 100000; m = 1000000;
rand('seed', 11);
a = floor(rand(2 * m, 1) * n) + 1; b = floor(rand(2 * m, 1) * n) + 1;
keep = find(a != b, m);
lo = min(a(keep), b(keep)); hi = max(a(keep), b(keep));
edges = [lo, hi, rand(m, 1)];
tol = 1e-5;

ours = inf;
for rep = 1:3
  t0 = tic;
  out = evalc('[w, total] = FitnessDynamics(edges, [n tol]);');
  ours = min(ours, toc(t0));
end
steps = numel(strfind(out, "\n"));

A = sparse(lo, hi, edges(:, 3), n, n); A = A + A';
peer = inf;
for rep = 1:3
  x = ones(n, 1) / n;
  t0 = tic;
  for k = 1:steps
    s = A * x; x = x .* s; t = sum(x); x = x / t;
  end
  peer = min(peer, toc(t0));
end
printf('FitnessDynamics: %d steps; max |weights - Octave| = %g\n', steps, max(abs(w - x)));
bench_report(sprintf('FitnessDynamics step (1e5 nodes, 1e6 edges, %d steps)', steps), ours / steps, ...
             'Octave sparse step', peer / steps, 0.5);

% scipy's CSR step on the same graph, for reference (no bar).
file = [tempname() '.bin'];
fid = fopen(file, 'w'); fwrite(fid, [n; m; edges(:)], 'double'); fclose(fid);
[status, text] = system(sprintf('/usr/bin/python3 %s %s %d', ...
                                fullfile(fileparts(mfilename('fullpath')), 'scipy_fitness_step.py'), file, steps));
delete(file);
if status == 0
  bench_report('FitnessDynamics step, scipy CSR for reference', ours / steps, 'scipy CSR step', str2double(text), 0);
else
  printf('scipy reference not run: %s\n', text);
end

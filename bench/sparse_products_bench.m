% lowerhalf_product and diagSandwich against what an Octave user writes
% instead, in the same run:
%   lowerhalf_product(x, L), n = 1e6, L with 5e6 stored lower entries, against
%   Octave's Wfull*x on the full symmetric matrix (1e7 entries) and scipy's
%   CSR W @ x on the same full matrix (Debian's /usr/bin/python3);
%   diagSandwich(A, d1, d2) on a 1e6 x 1e6 matrix with 1e7 entries against
%   spdiags(d1,0,m,m)*A*spdiags(d2,0,n,n), and against the floor in this host:
%   a plug-in that creates the output with mxCreateSparse and copies A into
%   it once (compiled here with mkoctfile).
1;  % a script: the helper below is defined before it is used
function s = timeit_once(f)
  t0 = tic;
  y = f();
  s = toc(t0);
end

rand('seed', 31);
best = @(f, reps) min(arrayfun(@(r) timeit_once(f), 1:reps));

% ---- lowerhalf_product ----
n = 1000000; stored = 5000000;
a = floor(rand(stored * 1.1, 1) * n) + 1; b = floor(rand(stored * 1.1, 1) * n) + 1;
keep = a != b;
lo = min(a(keep), b(keep)); hi = max(a(keep), b(keep));
lin = unique((lo - 1) * n + hi);
lin = lin(randperm(numel(lin), stored));
col = floor((lin - 1) / n) + 1; row = lin - (col - 1) * n;
v = rand(stored, 1);
L = sparse(row, col, v, n, n);
W = L + L';
x = rand(n, 1);
ours = best(@() lowerhalf_product(x, L), 5);
peer = best(@() W * x, 5);
printf('lowerhalf_product: n = %d, %d stored lower entries, %d in W; max |y - W*x| = %g\n', n, nnz(L), nnz(W), ...
       max(abs(lowerhalf_product(x, L) - W * x)));
bench_report('lowerhalf_product n 1e6, 5e6 lower entries', ours, 'Octave Wfull*x', peer, 0.5);

file = [tempname() '.bin'];
fid = fopen(file, 'w'); fwrite(fid, [n; stored; row; col; v; x], 'double'); fclose(fid);
script = [tempname() '.py'];
fid = fopen(script, 'w');
fprintf(fid, "%s\n", ...
  'import sys, time, numpy as np, scipy.sparse as sp', ...
  'd = np.fromfile(sys.argv[1]); n = int(d[0]); m = int(d[1])', ...
  'e = d[2:2 + 3 * m].reshape(3, m); x = d[2 + 3 * m:]', ...
  'L = sp.coo_matrix((e[2], (e[0] - 1, e[1] - 1)), shape=(n, n))', ...
  'W = (L + L.T).tocsr(); best = 1e9', ...
  'for r in range(5):', ...
  '    t0 = time.perf_counter(); y = W @ x; best = min(best, time.perf_counter() - t0)', ...
  'print(best, W.nnz, W.indices.dtype)');
fclose(fid);
[status, text] = system(sprintf('/usr/bin/python3 %s %s', script, file));
delete(script);
delete(file);
if status == 0
  parts = strsplit(strtrim(text));
  printf('scipy: W.nnz = %s, index type %s\n', parts{2}, parts{3});
  bench_report('lowerhalf_product n 1e6, 5e6 lower entries', ours, 'scipy CSR W @ x', str2double(parts{1}), 1.0);
else
  printf('scipy peer not run: %s\n', text);
end
clear L W a b keep lo hi lin col row v x

% ---- diagSandwich ----
m = 1000000; n = 1000000; entries = 10000000;
A = sparse(floor(rand(entries, 1) * m) + 1, floor(rand(entries, 1) * n) + 1, rand(entries, 1), m, n);
d1 = rand(m, 1) + 0.5; d2 = rand(n, 1) + 0.5;
ours = best(@() diagSandwich(A, d1, d2), 5);
floordir = tempname(); mkdir(floordir);
fid = fopen(fullfile(floordir, 'sparse_copy_floor.c'), 'w');
fprintf(fid, "%s\n", ...
  '#include "mex.h"', '#include <string.h>', ...
  'void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {', ...
  '  const mxArray *a = prhs[0]; mwSize n = mxGetN(a); mwIndex nnz = mxGetJc(a)[n];', ...
  '  mxArray *y = mxCreateSparse(mxGetM(a), n, mxGetNzmax(a), mxREAL);', ...
  '  memcpy(mxGetJc(y), mxGetJc(a), (n + 1) * sizeof(mwIndex));', ...
  '  memcpy(mxGetIr(y), mxGetIr(a), nnz * sizeof(mwIndex));', ...
  '  memcpy(mxGetPr(y), mxGetPr(a), nnz * sizeof(double));', ...
  '  plhs[0] = y;', '}');
fclose(fid);
[status, text] = system(sprintf('cd %s && mkoctfile --mex sparse_copy_floor.c 2>&1', floordir));
if status == 0
  addpath(floordir);
  floor = best(@() sparse_copy_floor(A), 5);
  assert(isequal(sparse_copy_floor(A), A));
  rmpath(floordir);
else
  printf('floor plug-in not built: %s\n', text);
end
confirm_recursive_rmdir(false, 'local'); rmdir(floordir, 's');
peer = best(@() spdiags(d1, 0, m, m) * A * spdiags(d2, 0, n, n), 3);
Y = diagSandwich(A, d1, d2);
printf('diagSandwich: %d x %d, %d entries; max |Y - spdiags product| = %g\n', m, n, nnz(A), ...
       full(max(max(abs(Y - spdiags(d1, 0, m, m) * A * spdiags(d2, 0, n, n))))));
bench_report('diagSandwich 1e6 x 1e6, 1e7 entries', ours, 'Octave spdiags*A*spdiags', peer, 0.1);
if status == 0
  bench_report('diagSandwich 1e6 x 1e6, 1e7 entries', ours, 'floor in Octave: create + copy A', floor, 2.0);
end

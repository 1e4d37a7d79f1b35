% PairScore and StretchPairList inside Octave on random point sets of
% N1 = N2 = 40 and 60 (n = 1,600 and 3,600 candidates).
%
% PairScore against
%  - the floor: a plug-in (built here, from the source below) that creates the
%    n x n output through the host and writes each element once; both pay the
%    host's cost of handing a new array back, page faults included;
%  - the vectorised Octave construction of the same matrix.
% StretchPairList (s = 1.1, sigma keeping about 10% of the pairs) against
% PairScore on the same points.  Peak memory is the growth of the peak
% resident size during one call, measured in a fresh Octave process whose
% malloc maps every block of 1 MB or more on its own pages (so memory freed
% earlier in the process cannot hide a peak).  Octave copies every array a
% plug-in returns, so there the floor's peak is already twice its output.

floor_source = {
  '#include "mex.h"'
  '// out = an n x n double matrix created through the host, every element written once.'
  'void mexFunction(int, mxArray *plhs[], int, const mxArray *prhs[]) {'
  '  size_t n = (size_t) mxGetScalar(prhs[0]);'
  '  plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);'
  '  double *v = mxGetPr(plhs[0]);'
  '  for (size_t k = 0; k < n * n; ++k) v[k] = 1.0;'
  '}'};
floor_dir = tempname(); mkdir(floor_dir);
fid = fopen(fullfile(floor_dir, 'pair_score_floor.cpp'), 'w');
fprintf(fid, '%s\n', floor_source{:}); fclose(fid);
[status, text] = system(sprintf('cd %s && mkoctfile --mex -O2 -o pair_score_floor.mex pair_score_floor.cpp 2>&1', floor_dir));
if status != 0, error('floor plug-in: %s', text); end
addpath(floor_dir);

% Peak growth in MB of evaluating `call` (an expression over P, Q, sigma,
% params, n) in a fresh Octave process.
function mb = child_peak_growth(call, P, Q, sigma, params, n, dirs)
  base = tempname();
  save('-binary', [base '.mat'], 'P', 'Q', 'sigma', 'params', 'n');
  lines = [cellfun(@(d) ['addpath(''' d ''');'], dirs, 'UniformOutput', false), {
    ['load(''' base '.mat'');']
    'fid = fopen(''/proc/self/clear_refs'', ''w''); fprintf(fid, ''5''); fclose(fid);'
    'hwm = @() str2double(regexp(fileread(''/proc/self/status''), ''VmHWM:\s*(\d+)'', ''tokens''){1}{1});'
    'before = hwm();'
    ['r = ' call ';']
    'printf(''%.3f\n'', (hwm() - before) / 1024);'}'];
  fid = fopen([base '.m'], 'w'); fprintf(fid, '%s\n', lines{:}); fclose(fid);
  [status, text] = system(sprintf('MALLOC_MMAP_THRESHOLD_=1048576 octave-cli -q -H --no-window-system %s.m', base));
  delete([base '.mat']); delete([base '.m']);
  if status != 0, error('memory probe: %s', text); end
  mb = str2double(strtrim(text));
end
% Best seconds of each function, the functions taken in turn `reps` times,
% so a machine under changing load weighs on all alike.
function s = best_times(fs, reps)
  s = inf(size(fs));
  for k = 1:reps
    for f = 1:numel(fs)
      t0 = tic; r = fs{f}(); s(f) = min(s(f), toc(t0)); clear r;
    end
  end
end
function S = octave_scores(P, Q, sigma)
  N1 = rows(P); N2 = rows(Q); n = N1 * N2;
  dx = P(:,1) - P(:,1)'; dy = P(:,2) - P(:,2)'; DP = sqrt(dx .* dx + dy .* dy);
  dx = Q(:,1) - Q(:,1)'; dy = Q(:,2) - Q(:,2)'; DQ = sqrt(dx .* dx + dy .* dy);
  I = floor((0:n-1) / N2) + 1; J = mod(0:n-1, N2) + 1;
  D = abs(DP(I, I) - DQ(J, J));
  S = 4.5 - ((D .* D * 0.5) / (sigma * sigma));
  S(D >= sigma * 3.0) = 0;
  S(1:n+1:end) = 0;
end
% The width whose cut 3 * sigma keeps about `share` of the pairs, Q scaled by s.
function sigma = width_keeping(share, P, Q, s)
  N1 = rows(P); N2 = rows(Q); n = N1 * N2;
  DP = sqrt((P(:,1) - P(:,1)').^2 + (P(:,2) - P(:,2)').^2);
  DQ = sqrt((Q(:,1) - Q(:,1)').^2 + (Q(:,2) - Q(:,2)').^2);
  a = randi(n, 400000, 1) - 1; b = randi(n, 400000, 1) - 1; keep = a != b; a = a(keep); b = b(keep);
  d = abs(DP(sub2ind([N1 N1], floor(a / N2) + 1, floor(b / N2) + 1)) - s * DQ(sub2ind([N2 N2], mod(a, N2) + 1, mod(b, N2) + 1)));
  sigma = quantile(d, share) / 3;
end

rand('seed', 2024); randn('seed', 2024);
for N = [40 60]
  P = rand(N, 2); Q = rand(N, 2); n = N * N;
  label = sprintf('%dx%d points, n = %d', N, N, n);
  out_mb = n * n * 8 / 2^20;
  sigma = width_keeping(0.1, P, Q, 1);
  t = best_times({@() PairScore(P, Q, sigma), @() pair_score_floor(n), @() octave_scores(P, Q, sigma), ...
                  @() PairScore(P, Q, 1e6)}, 7);
  [ours, flo, peer, wide] = deal(t(1), t(2), t(3), t(4));
  S = PairScore(P, Q, sigma);
  printf('PairScore %s: %.1f%% scored, max |ours - Octave| = %g\n', label, 100 * nnz(S) / (n * n - n), ...
         max(abs(S(:) - octave_scores(P, Q, sigma)(:))));
  clear S;
  bench_report(['Octave PairScore ~10% scored, ' label], ours, 'floor plug-in (create + write)', flo, 1.5);
  bench_report(['Octave PairScore ~10% scored, ' label], ours, 'vectorised Octave', peer, 0.25);
  bench_report(['Octave PairScore all scored, ' label], wide, 'floor plug-in (create + write)', flo, 1.5);

  params = [width_keeping(0.1, P, Q, 1.1), 1.1];
  dirs = {fileparts(which('PairScore')), floor_dir};
  ours_mb = child_peak_growth('PairScore(P, Q, sigma)', P, Q, sigma, params, n, dirs);
  floor_mb = child_peak_growth('pair_score_floor(n)', P, Q, sigma, params, n, dirs);
  printf('PairScore %s: output %.1f MB, peak growth %.1f MB (%.2fx the output); floor plug-in %.1f MB (%.2fx)\n', ...
         label, out_mb, ours_mb, ours_mb / out_mb, floor_mb, floor_mb / out_mb);

  t = best_times({@() StretchPairList(P, Q, params), @() PairScore(P, Q, sigma)}, 7);
  list = t(1); ours = min(ours, t(2));
  T = StretchPairList(P, Q, params); K = rows(T); clear T;
  list_mb = child_peak_growth('StretchPairList(P, Q, params)', P, Q, sigma, params, n, dirs);
  final_mb = K * 3 * 8 / 2^20; tables_mb = 2 * N * N * 8 / 2^20;
  printf(['StretchPairList %s: %d rows (%.1f%% of the pairs), output %.1f MB, tables %.3f MB, peak growth %.1f MB' ...
          ' (%.2fx the output; Octave''s copy of the output included)\n'], ...
         label, K, 100 * K / (n * (n - 1) / 2), final_mb, tables_mb, list_mb, list_mb / final_mb);
  bench_report(['Octave StretchPairList s=1.1, ~10% kept, ' label], list, 'PairScore, same points', ours, 1.5);
end
rmpath(floor_dir);
confirm_recursive_rmdir(false, 'local'); rmdir(floor_dir, 's');

% palette_to_rgb on a 4000 x 4000 double image and a 256-colour map against
% what an Octave user writes instead, in the same run, with the same index
% rules (k = floor(x + 0.5), NaN or below 1 give 1, above P give P):
%   the ind2rgb route: uint8(fix(255 * ind2rgb(k, map) + 0.5));
%   a hand-vectorised look-up: reshape(lut(k, :), [size(X) 3]);
%   the floor in this host: a plug-in that creates the M x N x 3 uint8 output,
%   reads X once and writes 3 bytes per pixel (compiled here with mkoctfile).
1;  % a script: the helpers below are defined before they are used
function s = timeit_once(f)
  t0 = tic;
  y = f();
  s = toc(t0);
end

function k = colour_numbers(X, P)
  k = floor(X + 0.5);
  k(isnan(X) | X < 1) = 1;
  k(X > P) = P;
end

function rgb = ind2rgb_route(X, cmap)
  map = cmap; map(isnan(map) | map < 0) = 0; map(map > 1) = 1;
  rgb = uint8(fix(255 * ind2rgb(colour_numbers(X, rows(cmap)), map) + 0.5));
end

function rgb = lookup_route(X, cmap)
  map = cmap; map(isnan(map) | map < 0) = 0; map(map > 1) = 1;
  lut = uint8(fix(255 * map + 0.5));
  rgb = reshape(lut(colour_numbers(X, rows(cmap)), :), [size(X) 3]);
end

rand('seed', 41);
best = @(f, reps) min(arrayfun(@(r) timeit_once(f), 1:reps));
P = 256;
X = rand(4000, 4000) * (P + 2) - 1;
cmap = rand(P, 3);
ours = best(@() palette_to_rgb(X, cmap), 5);
viaInd2rgb = best(@() ind2rgb_route(X, cmap), 3);
viaLookup = best(@() lookup_route(X, cmap), 3);
assert(isequal(palette_to_rgb(X, cmap), ind2rgb_route(X, cmap), lookup_route(X, cmap)));
bench_report('palette_to_rgb 4000 x 4000 double, 256 colours', ours, 'Octave ind2rgb route', viaInd2rgb, 0.05);
bench_report('palette_to_rgb 4000 x 4000 double, 256 colours', ours, 'Octave vectorised look-up', viaLookup, 0.25);

floordir = tempname(); mkdir(floordir);
fid = fopen(fullfile(floordir, 'rgb_write_floor.c'), 'w');
fprintf(fid, "%s\n", ...
  '#include "mex.h"', ...
  'void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {', ...
  '  const double *x = mxGetPr(prhs[0]); size_t n = mxGetNumberOfElements(prhs[0]);', ...
  '  mwSize dims[3]; dims[0] = mxGetM(prhs[0]); dims[1] = mxGetN(prhs[0]); dims[2] = 3;', ...
  '  mxArray *y = mxCreateNumericArray(3, dims, mxUINT8_CLASS, mxREAL);', ...
  '  unsigned char *r = (unsigned char *) mxGetData(y), *g = r + n, *b = g + n;', ...
  '  for (size_t p = 0; p < n; ++p) { unsigned char v = (unsigned char) (int) x[p]; r[p] = v; g[p] = v; b[p] = v; }', ...
  '  plhs[0] = y;', '}');
fclose(fid);
[status, text] = system(sprintf('cd %s && mkoctfile --mex rgb_write_floor.c 2>&1', floordir));
if status == 0
  addpath(floordir);
  floor = best(@() rgb_write_floor(X), 5);
  rmpath(floordir);
  bench_report('palette_to_rgb 4000 x 4000 double, 256 colours', ours, 'floor in Octave: create, read X, 3 B/px', floor, 2.0);
else
  printf('floor plug-in not built: %s\n', text);
end
confirm_recursive_rmdir(false, 'local'); rmdir(floordir, 's');

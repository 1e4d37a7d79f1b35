% The index-coded products against what an Octave user writes instead, in the
% same run: G*X*H with sparse G and H, and (G*X*H) .* S for the masked forms.
rand('seed', 21);

function s = timed(f)
  t0 = tic;
  r = f();  % keep the result alive until the clock stops, as a caller would
  s = toc(t0);
end

% Best time of reps calls whose results are each released after the clock
% stops: a fresh output lands on fresh pages, as the host pays it.
best = @(f, reps) min(arrayfun(@(k) timed(f), 1:reps));

% Best time of reps calls that reassign one variable, as an iterative caller
% does: the previous result is released inside the timing and the host tends
% to reuse its memory.
function s = bestReassigning(f, reps)
  s = inf;
  Y = f();
  for k = 1:reps
    t0 = tic;
    Y = f();
    s = min(s, toc(t0));
  end
end

% ---- edgeProduct: incidence-like G (1000 x 5000, two ones per column) and
% H (5000 x 1000, two ones per row), X 5000 x 5000.
nodes = 1000; edges = 5000;
rg = floor(rand(2, edges) * nodes) + 1; rh = floor(rand(2, edges) * nodes) + 1;
e2 = kron(1:edges, [1 1]);
Gc = [[rg(:)'; e2], [nodes; edges]];
Hc = [[e2; rh(:)'], [edges; nodes]];
Gs = sparse(rg(:), e2, 1, nodes, edges);
Hs = sparse(e2, rh(:), 1, edges, nodes);
X = rand(edges, edges);
Y = edgeProduct(Gc, X, Hc);
P = Gs * X * Hs;
printf('edgeProduct: max |ours - G*X*H| / max |G*X*H| = %g\n', max(abs(Y(:) - P(:))) / max(abs(P(:))));
ours = best(@() edgeProduct(Gc, X, Hc), 5);
peer = best(@() Gs * X * Hs, 5);
bench_report('edgeProduct incidence 1000x5000, X 5000x5000', ours, 'Octave sparse G*X*H', peer, 1.0);
clear X Y P;

% ---- the masked forms: m = n = M = N = 2000, a pattern of 1% (40,000 entries).
m = 2000; n = 2000; M = 2000; N = 2000;
g = floor(rand(m, 1) * M) + 1; h = floor(rand(1, n) * N) + 1;
X = rand(M, N); Q = rand(m, n);
k = randperm(m * n, m * n / 100);
[si, sj] = ind2sub([m n], k);
Sc = [[si; sj], [m; n]];
Ss = sparse(si, sj, 1, m, n);
Gs = sparse(1:m, g, 1, m, M); Hs = sparse(h, 1:n, 1, N, n);
Y = edgeProductMasked(g, X, h, Sc);
assert(Y, full((Gs * X * Hs) .* Ss));
assert(edgeProductMaskedWeighted(g, X, h, Sc, Q), full((Gs * X * Hs) .* Ss .* Q));
printf('edgeProductMaskedTrace: |ours - Octave| = %g\n', ...
       abs(edgeProductMaskedTrace(g, X, h, Sc, Q) - full(sum(sum((Gs * X * Hs) .* Ss .* Q)))));
reps = 20;
peer = best(@() (Gs * X * Hs) .* Ss, 5);
ours = best(@() edgeProductMasked(g, X, h, Sc), reps);
bench_report('edgeProductMasked 2000x2000, 1% pattern', ours, 'Octave (G*X*H).*S', peer, 0.05);
peer = best(@() (Gs * X * Hs) .* Ss .* Q, 5);
ours = best(@() edgeProductMaskedWeighted(g, X, h, Sc, Q), reps);
bench_report('edgeProductMaskedWeighted 2000x2000, 1% pattern', ours, 'Octave (G*X*H).*S.*Q', peer, 0.05);
peer = best(@() full(sum(sum((Gs * X * Hs) .* Ss .* Q))), 5);
ours = best(@() edgeProductMaskedTrace(g, X, h, Sc, Q), reps);
bench_report('edgeProductMaskedTrace 2000x2000, 1% pattern', ours, 'Octave sum((G*X*H).*S.*Q)', peer, 0.05);
% The same in a loop that reassigns its result.
peer = bestReassigning(@() (Gs * X * Hs) .* Ss, 5);
ours = bestReassigning(@() edgeProductMasked(g, X, h, Sc), reps);
bench_report('edgeProductMasked 1% pattern, result reassigned', ours, 'Octave (G*X*H).*S', peer, 0.05);
floorReassigning = bestReassigning(@() edgeProductMasked(g, X, h, [m; n]), reps);
bench_report('edgeProductMasked floor, result reassigned', floorReassigning, 'Octave (G*X*H).*S', peer, 0);
% For reference: the same call with an empty pattern only creates the
% zero-filled 2000 x 2000 output through the host.
floorTime = best(@() edgeProductMasked(g, X, h, [m; n]), reps);
bench_report('edgeProductMasked floor: create 2000x2000 output', floorTime, 'Octave (G*X*H).*S', peer, 0);

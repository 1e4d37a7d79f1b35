% sinkhorn_balance and balanceWithSlack against the vectorised Octave code a
% user would otherwise write, measured in the same run.

% ---- sinkhorn_balance: 50 iterations at tolerance 0 on positive matrices.
iterations = 50;
rand('seed', 21);
for n = [2000 5000]
  A = 0.5 + rand(n);
  ours = inf;
  for rep = 1:3
    t0 = tic;
    [B, h] = sinkhorn_balance(A, 0, iterations);
    ours = min(ours, toc(t0));
  end
  peer = inf;
  for rep = 1:(1 + (n < 5000))
    t0 = tic;
    C = A; hist = zeros(iterations, 1);
    for t = 1:iterations
      P = C;
      C = C ./ sum(C, 2);
      C = C ./ sum(C, 1);
      hist(t) = norm(C - P, 'fro');
    end
    peer = min(peer, toc(t0));
  end
  printf('sinkhorn_balance %dx%d: ours %.1f ms, Octave %.1f ms per iteration; max |B - C| = %g, max |history diff| = %g\n', ...
         n, n, 1e3 * ours / iterations, 1e3 * peer / iterations, max(abs(B(:) - C(:))), max(abs(h - hist)));
  bench_report(sprintf('sinkhorn_balance %dx%d, %d iterations', n, n, iterations), ours, ...
               'Octave vectorised loop', peer, 0.2);
  clear A B C P;
end

% ---- balanceWithSlack: 1000 x 1000 match matrix, rows and columns, 50 iterations.
side = 1000; N = side * side;
X = rand(N, 1);
[J, I] = meshgrid(0:side-1, 0:side-1);
idx1 = int32(reshape((I + J * side)', [], 1)); id1 = int32(reshape(I', [], 1));
idx2 = int32((0:N-1)'); id2 = int32(floor((0:N-1)' / side));
clear I J;
ours = inf;
for rep = 1:3
  t0 = tic;
  Y = balanceWithSlack(X, idx1, id1, idx2, id2, 0, 0, 1, int32(iterations));
  ours = min(ours, toc(t0));
end
peer = inf;
for rep = 1:2
  t0 = tic;
  g1 = cumsum([1; diff(id1) != 0]); p1 = double(idx1) + 1;
  g2 = cumsum([1; diff(id2) != 0]); p2 = double(idx2) + 1;
  Z = X;
  for t = 1:iterations
    P = Z;
    v = Z(p1); s = accumarray(g1, v); Z(p1) = v ./ s(g1);
    v = Z(p2); s = accumarray(g2, v); Z(p2) = v ./ s(g2);
    D = sum((Z - P) .^ 2);
  end
  peer = min(peer, toc(t0));
end
printf('balanceWithSlack 1e6 entries: ours %.1f ms, Octave %.1f ms per iteration; max |Y - Z| = %g\n', ...
       1e3 * ours / iterations, 1e3 * peer / iterations, max(abs(Y - Z)));
bench_report(sprintf('balanceWithSlack 1e6 entries, %d iterations', iterations), ours, ...
             'Octave accumarray loop', peer, 1 / 3);

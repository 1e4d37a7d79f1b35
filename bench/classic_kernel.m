function K = classic_kernel(P, Q)
  % K = classic_kernel(P, Q)  The affinity a user of the classic solvers
  % builds: every pair of points is an edge, and candidates a = (i, j) and
  % b = (i2, j2) (a = (i - 1) * N2 + j) agree by
  % exp(-(d(i, i2) - d(j, j2))^2 / s^2) with s = 0.6 x the spread of the
  % points (the mean standard deviation of their coordinates over both
  % sets), with no node term; candidates that share a point of either set
  % score 0.  K: dense n x n, n = N1 * N2.
  N1 = rows(P);
  N2 = rows(Q);
  s = 0.6 * mean([std(P, 1, 1), std(Q, 1, 1)]);
  DP = sqrt(sumsq(permute(P, [1 3 2]) - permute(P, [3 1 2]), 3));
  DQ = sqrt(sumsq(permute(Q, [1 3 2]) - permute(Q, [3 1 2]), 3));
  % K((i - 1) * N2 + j, (i2 - 1) * N2 + j2) = k(DP(i, i2), DQ(j, j2)).
  E = kron(DP, ones(N2)) - repmat(DQ, N1, N1);
  K = exp(-E .^ 2 / s ^ 2);
  same = kron(eye(N1), ones(N2)) | repmat(eye(N2), N1, N1);
  K(same) = 0;
end

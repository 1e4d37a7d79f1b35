function m = classic_matches(name, A, N1, N2)
  % m = classic_matches(name, A, N1, N2)  The matches of a classic solver
  % ('SM', 'RRWM' or 'IPFP': classic_sm, classic_rrwm, classic_ipfp) on the
  % affinity A of the N1 x N2 candidates (candidate a = (i - 1) * N2 + j),
  % as rows [row of P, row of Q].
  solver = str2func(['classic_' lower(name)]);
  x = solver(A, N1, N2);
  idx = find(x > 0);
  m = [floor((idx - 1) / N2) + 1, mod(idx - 1, N2) + 1];
end

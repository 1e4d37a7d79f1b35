function x = classic_assign(w, N1, N2)
  % x = classic_assign(w, N1, N2)  The one-to-one matching of the largest
  % total weight (hungarianAssign on max(W) - W) for candidate weights w,
  % candidate a = (i - 1) * N2 + j; x is its n x 1 0/1 indicator.
  W = reshape(full(w), N2, N1)';
  assignment = hungarianAssign(max(W(:)) - W);
  rows = find(assignment > 0);
  x = zeros(N1 * N2, 1);
  x((rows - 1) * N2 + assignment(rows)) = 1;
end

function x = classic_sm(A, N1, N2)
  % x = classic_sm(A, N1, N2)  Spectral matching (Leordeanu and Hebert, 2005).
  %
  %   A: n x n symmetric non-negative affinity (dense or sparse) of the
  %   n = N1 * N2 candidates; candidate a = (i - 1) * N2 + j pairs point i of
  %   the first set with point j of the second.  The principal eigenvector of
  %   A (power iteration to a relative change below 1e-10) gives each
  %   candidate a confidence; the greedy step accepts the candidate of the
  %   largest confidence, rejects every candidate that shares a point with
  %   it, and repeats until every candidate is accepted or rejected or the
  %   largest remaining confidence is 0.  x: the n x 1 0/1 matching.
  n = N1 * N2;
  v = ones(n, 1) / sqrt(n);
  for k = 1:1000
    y = A * v;
    y = y / norm(y);
    done = norm(y - v) < 1e-10;
    v = y;
    if done
      break;
    end
  end
  x = zeros(n, 1);
  left = true(n, 1);
  pIdx = floor((0:n - 1)' / N2) + 1;
  qIdx = mod((0:n - 1)', N2) + 1;
  while any(left)
    c = v;
    c(~left) = -Inf;
    [top, a] = max(c);
    if ~(top > 0)
      break;
    end
    x(a) = 1;
    left(pIdx == pIdx(a) | qIdx == qIdx(a)) = false;
  end
end

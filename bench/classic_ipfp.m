function best = classic_ipfp(A, N1, N2)
  % best = classic_ipfp(A, N1, N2)  Integer projected fixed point
  % (Leordeanu, Hebert and Sukthankar, 2009), started from the uniform
  % solution.
  %
  %   A, N1, N2 as in classic_sm.  Each step projects the gradient A x on the
  %   assignments (b = the assignment of the largest b' A x, Hungarian
  %   method), keeps b when it has the best score b' A b so far, and moves x
  %   to b when the quadratic rises all the way, otherwise by the exact line
  %   search step -C / D (C = x' A (b - x), D = (b - x)' A (b - x)); it stops
  %   when x stops moving (at most 100 steps).  Returns the best b.
  n = N1 * N2;
  x = ones(n, 1) / max(N1, N2);
  best = zeros(n, 1);
  bestScore = -Inf;
  for k = 1:100
    Ax = A * x;
    b = classic_assign(Ax - min(Ax) + 1, N1, N2);
    Ab = A * b;
    score = b' * Ab;
    if score > bestScore
      best = b;
      bestScore = score;
    end
    d = b - x;
    C = x' * (Ab - Ax);
    D = d' * (Ab - Ax);
    if D >= 0
      step = 1;
    else
      step = min(-C / D, 1);
    end
    next = x + step * d;
    done = norm(next - x) < 1e-10;
    x = next;
    if done
      break;
    end
  end
end

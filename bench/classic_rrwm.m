function x = classic_rrwm(A, N1, N2)
  % x = classic_rrwm(A, N1, N2)  Reweighted random walks for graph matching
  % (Cho, Lee and Lee, 2010), with the paper's alpha = 0.2 and beta = 30.
  %
  %   A, N1, N2 as in classic_sm.  The affinity is turned into a random walk
  %   P = A / (largest column sum).  From the uniform distribution, each step
  %   walks x' P, builds the reweighting jump exp(beta * y / max(y)) made
  %   doubly stochastic by Sinkhorn's iteration over the N1 x N2 candidate
  %   matrix, and mixes x = alpha * y + (1 - alpha) * jump (each normalised to
  %   sum 1), until x moves less than 1e-10 (at most 300 steps).  The
  %   matching is the assignment of the largest total x (Hungarian method).
  alpha = 0.2;
  beta = 30;
  n = N1 * N2;
  P = A / max(full(sum(A, 1)));
  x = ones(n, 1) / n;
  for k = 1:300
    y = P' * x;
    jump = exp(beta * y / max(y));
    J = reshape(jump, N2, N1)';
    for s = 1:1000
      J0 = J;
      J = J ./ sum(J, 2);
      J = J ./ sum(J, 1);
      if max(abs(J(:) - J0(:))) < 1e-10
        break;
      end
    end
    jump = reshape(J', [], 1);
    jump = jump / sum(jump);
    next = alpha * y + (1 - alpha) * jump;
    next = next / sum(next);
    done = norm(next - x) < 1e-10;
    x = next;
    if done
      break;
    end
  end
  x = classic_assign(x, N1, N2);
end

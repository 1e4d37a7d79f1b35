% PairScore  Dense pairwise affinity of all candidate matches between two point sets.
%
%   affinity = PairScore(pointsP, pointsQ, sigma)
%
%   pointsP  N1 x 2 (or wider) double matrix, one point of P per row: x, y.
%            Further columns are ignored.  N1 = 0 is allowed.
%   pointsQ  N2 x 2 (or wider) double matrix, the points of Q.
%   sigma    the width: the first element of a non-empty double array.
%
%   Candidate a (1-based, a = 1..n, n = N1*N2) pairs point floor((a-1)/N2)+1
%   of P with point mod(a-1, N2)+1 of Q: the Q index runs fastest.  For two
%   distinct candidates a = (i, j) and b = (i2, j2) the distortion is
%   d = |dist(P(i), P(i2)) - dist(Q(j), Q(j2))| and the score is
%   4.5 - (d^2 * 0.5) / sigma^2 when d < 3 * sigma, 0 otherwise (a NaN
%   distortion or width gives a NaN score).
%
%   affinity  the n x n symmetric matrix of scores; its diagonal is 0.
%
%   Called with other than three inputs it returns nothing.
%   Errors: PairScore:badPoints (not a real double matrix, or rows with fewer
%   than 2 columns), :badSigma (empty or not real double), :tooLarge (the
%   n x n output would exceed 2^31-1 elements, n > 46340; checked before
%   anything is allocated), :outOfMemory.  The three inputs must be real, full
%   double arrays: a sparse, complex, integer, single or logical one is
%   :badPoints or :badSigma.
%
%   Example: two points in each set; the distances are 1 in P and 1.1 in Q.
%     A = PairScore([0 0; 1 0], [0 0; 0 1.1], 0.5)
%   gives
%        0      2.08   2.50   4.48
%        2.08   0      4.48   2.50
%        2.50   4.48   0      2.08
%        4.48   2.50   2.08   0
%   (candidates P1-Q1, P1-Q2, P2-Q1, P2-Q2; d = 0.1 for candidates 1 and 4,
%   so A(1,4) = 4.5 - 0.01 * 0.5 / 0.25 = 4.48).
%
%   See also StretchPairList, FitnessDynamics, ModeSweep, ParticleMatch.

%!test
%! A = PairScore ([0 0; 1 0], [0 0; 0 1.1], 0.5);
%! assert (A, [0 2.08 2.5 4.48; 2.08 0 4.48 2.5; 2.5 4.48 0 2.08; 4.48 2.5 2.08 0], 1e-12);
%!test
%! ## Against the formula written with Octave's vectorised arithmetic.
%! rand ("seed", 5);
%! P = rand (5, 2);  Q = rand (4, 2);  sigma = 0.2;
%! dP = sqrt ((P(:,1) - P(:,1)').^2 + (P(:,2) - P(:,2)').^2);
%! dQ = sqrt ((Q(:,1) - Q(:,1)').^2 + (Q(:,2) - Q(:,2)').^2);
%! [j, i] = ndgrid (1:4, 1:5);  i = i(:);  j = j(:);
%! d = abs (dP(i, i) - dQ(j, j));
%! ref = (4.5 - d.^2 * 0.5 / sigma^2) .* (d < 3 * sigma);
%! ref(1:21:end) = 0;
%! assert (PairScore (P, Q, sigma), ref, 1e-12);
%!error id=PairScore:badPoints PairScore ([1; 2], [0 0; 1 1], 1)
%!error id=PairScore:badSigma PairScore ([0 0], [0 0], [])

%!demo
%! ## The affinity of a point set with a rotated copy of itself is highest
%! ## between pairs of true matches.
%! P = [0 0; 1 0; 0 1; 1 1];  t = pi / 3;
%! A = PairScore (P, P * [cos(t) sin(t); -sin(t) cos(t)], 0.1);
%! truth = (0:3) * 4 + (1:4);   % candidate of P(i) with its own copy
%! printf ('mean affinity among true matches %.2f, over all pairs %.2f\n', ...
%!         mean (mean (A(truth, truth))), mean (A(:)));

% Reference (doc/reference.md is made from this block and the help text above)
%
% ```
% affinity = PairScore(pointsP, pointsQ, sigma)
% ```
%
% The dense affinity matrix over all candidate correspondences between two plane point sets.
%
% **Inputs** (exactly three)
%
% | | |
% |---|---|
% | `pointsP` | N1 x 2 (or wider) real double matrix, one point of P per row: column 1 is x, column 2 is y. Further columns are ignored. N1 = 0 is allowed (`zeros(0,2)` or `[]`). |
% | `pointsQ` | The same for Q, N2 rows. |
% | `sigma` | Real double array, not empty; its first element is the width sigma. |
%
% **Output**
%
% | | |
% |---|---|
% | `affinity` | New n x n real double matrix, n = N1 * N2. Candidate a (1-based) pairs point `floor((a-1)/N2)+1` of P with point `mod(a-1, N2)+1` of Q: the Q index runs fastest. For a ≠ b, with d = abs(dist(P(i),P(i2)) - dist(Q(j),Q(j2))), `affinity(a,b) = 4.5 - ((d^2 * 0.5) / sigma^2)` when d < 3*sigma (also when d or sigma is NaN, giving NaN), and 0 otherwise. Symmetric, diagonal always 0. |
%
% A point's distance to itself is 0, even when its coordinates are NaN. sigma ≤ 0: all 0 (NaN distortions excepted). sigma = Inf: 4.5 for every pair of distinct candidates of finite points.
%
% **Errors**
%
% | Identifier | When |
% |---|---|
% | (none, no output) | Other than three inputs: returns at once, nothing read, nothing stored. |
% | `PairScore:badPoints` | `pointsP` or `pointsQ` is not a dense real double matrix, or has rows and fewer than 2 columns (or 2^31 rows or more). |
% | `PairScore:badSigma` | `sigma` is empty or not a dense real double array. |
% | `PairScore:tooLarge` | n > 46340 (the n x n output would exceed 2^31-1 elements, the kernel's 32-bit sizes), or its bytes would not fit the address space (n > 16383 in a 32-bit build). Raised before anything is allocated. |
% | `PairScore:outOfMemory` | The n x n output, the distance tables and their ranked rows do not fit in the memory available (checked before the output is created; the message gives both sizes), or the distance tables could not be allocated. If the host cannot create the output it raises its own out-of-memory error. |
% | `PairScore:interrupted` | Ctrl-C (checked before every output column). |
%
% **Choices made where behaviour was left open**
% - Inputs outside the contract (fewer than 2 columns, not real double, complex, sparse, an empty `sigma`) get the identified errors above instead of a result: we never read past an array.
% - An empty point matrix with no rows is an empty set whatever its column count.
% - The size check comes before anything is allocated: the output is created first, while the call owns nothing else, so a host out-of-memory error leaks nothing.
% - With no candidate (N1 = 0 or N2 = 0) the 0 x 0 output is returned without building the other set's distance table (a 10^6-point set facing an empty one returns at once instead of trying to allocate 8 TB).
% - The scores are written straight into the output (no second n x n table), and only the scored elements are written: the host's output arrives zero-filled.

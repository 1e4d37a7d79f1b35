% ParticleMatch  Graph matching by sequential Monte Carlo.
%
%   [bestMatch, solSizes, solMembers] = ParticleMatch(M, groupMat1, groupMat2, rankM, nParticle, temperature)
%   [bestMatch, solSizes, solMembers] = ParticleMatch(..., seed)
%
%   M           n x n real double affinities of the n candidate matches
%               (finite values); M(r, c) is the affinity of candidates r, c.
%   groupMat1   int32 n x nGroup1: entry (m, g) is 1 when candidate m is in
%               group g of the first list (for instance: the same point of
%               the first set), else 0.  Candidates of one group exclude each
%               other.  Every candidate needs a group.
%   groupMat2   int32 n x nGroup2, the same for the second list.
%   rankM       int32 nWindow x n: column a holds the 0-based candidates that
%               a proposal made from candidate a looks at (its window).  With
%               0 rows every proposal is uniform over the allowed candidates.
%   nParticle   int32, the number of particles (at least 1).
%   temperature double, not 0 and not NaN.
%   seed        optional: a whole number in 0 .. 2^32-1 of any real numeric
%               class; the run then replays exactly (same outputs, same
%               printed lines) on every platform and in every thread.
%
%   Each particle starts on a candidate drawn in proportion to its column sum
%   of exp(M / temperature) over the candidates it does not conflict with.
%   Each iteration every particle proposes one more compatible candidate from
%   the window of its solution's latest (or smallest) member; the distinct
%   extended solutions are weighted by exp((score - mean score) / temperature)
%   and the particles resampled among them; every second iteration every
%   solution drops its weakest member.  A solution to which nothing can be
%   added is finished and recorded; the run ends when no particle is left.
%   Without a seed the C library's generator is seeded from the clock once
%   per call, so two calls within the same second give the same result.  A
%   seed runs the same algorithm as glibc's rand() with its state kept in the
%   call (values 0 .. 2^31-1): on Linux, seed s gives what a six-input call
%   seeded with srand(s) would; seed 0 acts as 1.
%
%   bestMatch   n x 1: 1 at the members of the best finished solution (the
%               first of the highest score), 0 elsewhere; all 0 when no
%               solution scored above -1.
%   solSizes    10000 x 1: the size of each finished solution in the order
%               they finished, then 0.
%   solMembers  500000 x 1: their members, each solution ascending, as
%               0-BASED candidate numbers, then 0.  Use solSizes to split.
%
%   When more solutions finish than solSizes or solMembers can hold, the
%   first ones that fit entirely are listed, a warning
%   ParticleMatch:solutionsTruncated is issued and bestMatch still covers all.
%
%   Printed diagnostics (the call goes on): "somethig wrong!" (every first
%   record was already finished, e.g. n = 1), "numerical problem1 in
%   Kestrel-new", "numerical problem2 in Kestrel-new", "something wrong. N-th
%   iteration" (solutions longer than 1000), "something wrong. in the
%   desample function"; "error in groupRef" precedes the error below.
%
%   Errors: ParticleMatch:inputCount, :badAffinity, :noCandidates, :tooLarge,
%   :badGroups, :badWindow, :badParticleCount, :badTemperature, :badSeed,
%   :noGroup, :outOfMemory.
%
%   Example: two points in each set give 4 candidates (P1-Q1, P1-Q2, P2-Q1,
%   P2-Q2); the consistent pairs are {1, 4} (affinity 4) and {2, 3} (1).
%     M = [0 0 0 4; 0 0 1 0; 0 1 0 0; 4 0 0 0];
%     g1 = int32([1 0; 1 0; 0 1; 0 1]);  g2 = int32([1 0; 0 1; 1 0; 0 1]);
%     best = ParticleMatch(M, g1, g2, zeros(0, 4, 'int32'), int32(100), 1, 1)
%   gives best = [1; 0; 0; 1].
%
%   See also PairScore, StretchPairList, hungarianAssign, sinkhorn_balance.

%!shared M, g1, g2, none
%! M = [0 0 0 4; 0 0 1 0; 0 1 0 0; 4 0 0 0];
%! g1 = int32 ([1 0; 1 0; 0 1; 0 1]);  g2 = int32 ([1 0; 0 1; 1 0; 0 1]);
%! none = zeros (0, 4, "int32");
%!test
%! [best, sizes, members] = ParticleMatch (M, g1, g2, none, int32 (100), 1, 1);
%! assert (best, [1; 0; 0; 1]);
%! ## every finished solution is one of the two consistent pairs (0-based)
%! k = nnz (sizes);
%! assert (all (sizes(1:k) == 2));
%! sol = reshape (members(1:2*k), 2, k)';
%! assert (all (ismember (sol, [0 3; 1 2], "rows")));
%!test
%! ## A seed replays the run exactly.
%! [b1, s1, m1] = ParticleMatch (M, g1, g2, int32 ([3 2 1 0]), int32 (50), 0.5, 42);
%! [b2, s2, m2] = ParticleMatch (M, g1, g2, int32 ([3 2 1 0]), int32 (50), 0.5, 42);
%! assert (isequal (b1, b2) && isequal (s1, s2) && isequal (m1, m2));
%!error id=ParticleMatch:badGroups ParticleMatch (M, double (g1), g2, none, int32 (10), 1)
%!error id=ParticleMatch:badTemperature ParticleMatch (M, g1, g2, none, int32 (10), 0)

%!demo
%! ## Match a rotated copy of 6 points; the candidates of a point exclude each other.
%! P = [0 0; 1 0; 0 1; 1 1; 2 0.5; 0.5 2];  t = pi / 5;
%! Q = P * [cos(t) sin(t); -sin(t) cos(t)];  Q = Q([4 1 6 2 5 3], :);
%! N = 6;  n = N * N;  a = (1:n)';
%! M = PairScore (P, Q, 0.1);
%! g1 = zeros (n, N, "int32");  g1(sub2ind ([n N], a, floor ((a - 1) / N) + 1)) = 1;
%! g2 = zeros (n, N, "int32");  g2(sub2ind ([n N], a, mod (a - 1, N) + 1)) = 1;
%! best = ParticleMatch (M, g1, g2, zeros (0, n, "int32"), int32 (500), 1, 1);
%! [q, p] = find (reshape (best, N, N));
%! printf ('P(%d) -> Q(%d)\n', [p q]');

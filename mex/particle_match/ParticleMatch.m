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
%   :noGroup, :outOfMemory.  The classes above are required: M or temperature
%   sparse, complex, integer, single or logical is :badAffinity or
%   :badTemperature; groupMat1, groupMat2, rankM or nParticle of any class but
%   real full int32 is :badGroups, :badWindow or :badParticleCount; a sparse,
%   complex or logical seed is :badSeed.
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

% Reference (doc/reference.md is made from this block and the help text above)
%
% ```
% [bestMatch, solSizes, solMembers] = ParticleMatch(M, groupMat1, groupMat2, rankM, nParticle, temperature)
% [bestMatch, solSizes, solMembers] = ParticleMatch(M, groupMat1, groupMat2, rankM, nParticle, temperature, seed)
% ```
%
% A population of `nParticle` particles grows partial solutions: ascending lists of mutually
% compatible candidate matches. All particles that hold the same partial solution share one record.
% Each particle starts on one candidate. In each iteration every particle proposes one more candidate
% from its record's proposal (the window of the record's latest member, or of its smallest member
% after a removal step). The distinct extended solutions are weighted by
% exp((score - mean score) / temperature) and the particles are resampled among them. After every
% second iteration each solution drops its weakest member. A solution that cannot grow is recorded,
% and its particles leave the population. The run ends when no particle is left.
%
% | Input | Content |
% |---|---|
% | `M` | n x n real double, finite values: M(r, c) is the affinity of candidates r and c (1-based in MATLAB, 0-based r-1, c-1 inside). |
% | `groupMat1` | int32, n rows, `nGroup1` columns: (m, g) = 1 when candidate m is in group g of the first list (for example, its point of the first set). Only entries equal to 1 count. Every candidate needs a group. |
% | `groupMat2` | int32, n rows, `nGroup2` columns: the same for the second list. |
% | `rankM` | int32, `nWindow` x n: column a lists the 0-based candidates that a proposal made from a looks at. 0 rows are allowed; every proposal is then uniform over the available candidates. |
% | `nParticle` | int32, first element used, at least 1. |
% | `temperature` | real double, first element used, neither 0 nor NaN (it may be negative or infinite). |
% | `seed` | optional: a real numeric scalar of any class (double, single, an integer class) holding a whole number in 0..2^32-1. |
%
% | Output | Content |
% |---|---|
% | `bestMatch` | n x 1 double: 1 at each member of the best finished solution (the first to finish among those with the highest score). All 0 when no finished solution scores above -1. |
% | `solSizes` | 10000 x 1 double: the size of each finished solution, in the order they finished, then 0. |
% | `solMembers` | 500000 x 1 double: the members of those solutions, concatenated, each solution ascending, as **0-based** candidate numbers, then 0. Use `solSizes` to tell where the list ends. |
%
% Outputs are stored only in the slots the caller asks for (`best = ParticleMatch(...)` creates only
% the first one). With six inputs, random numbers come from the C library's `rand()`, seeded once per
% call with `srand(time(NULL))`. Two calls in the same second therefore give identical results. The
% range is the platform's `RAND_MAX`.
%
% With a seed, the call draws from the kernel's `SeededRandom(seed)` instead: glibc's `rand()`
% algorithm (additive feedback, r[i] = r[i-3] + r[i-31] mod 2^32, values r[i] >> 1 in 0..2^31-1)
% with its state held by the call. The same seed therefore gives the same outputs and the same
% printed lines on every platform, in every thread and from every caller of the kernel; on Linux it
% is the sequence that `srand(seed)` gives, so seeding with the second in which a six-input call ran
% replays that call. Seed 0 acts as seed 1, as in `srand`.
%
% Printed lines (the call goes on after each):
% - "somethig wrong!" when every first-drawn record is already finished, for example n = 1. On the
%   Windows 32-bit build it reads "somethig wrong! aaaaaa ".
% - "numerical problem1 in Kestrel-new" for each weight exponent above log(1.7e308/u). That weight
%   is capped.
% - "numerical problem2 in Kestrel-new" when the weights sum to less than 1e-5. The resampling is
%   then uniform.
% - "something wrong. N-th iteration " when solutions would grow beyond 1000 members. The run ends,
%   and the outputs hold what was recorded so far.
% - "something wrong. in the desample function" when a record has nothing available after a
%   removal (cannot happen with consistent groups).
% - "error in groupRef" is printed before the `ParticleMatch:noGroup` error below.
%
% Errors:
%
% | Identifier | When |
% |---|---|
% | `ParticleMatch:inputCount` | not six or seven inputs |
% | `ParticleMatch:badAffinity` | input 1 not a real, dense, double, square 2-D matrix, or holding Inf/NaN |
% | `ParticleMatch:noCandidates` | input 1 has no rows |
% | `ParticleMatch:tooLarge` | n*n, or the element count of input 2, 3 or 4, does not fit 2^31-1 |
% | `ParticleMatch:badGroups` | input 2 or 3 not an int32 matrix with n rows |
% | `ParticleMatch:badWindow` | input 4 not an int32 matrix with n columns (or 0 rows), or an entry outside 0..n-1 (the message names the first) |
% | `ParticleMatch:badParticleCount` | input 5 not a non-empty int32 array, or its first element below 1 |
% | `ParticleMatch:badTemperature` | input 6 not a non-empty real double array, or its first element 0 or NaN |
% | `ParticleMatch:badSeed` | input 7 not a real, dense, numeric scalar (a logical, char, cell, complex, sparse, empty or longer array), or not a whole number in 0..2^32-1 (negative, fractional, NaN, Inf, 2^32 or more); checked after the other inputs |
% | `ParticleMatch:noGroup` | a candidate has no group in input 2 or 3 (after "error in groupRef" is printed; the message names the candidate and the list) |
% | `ParticleMatch:outOfMemory` | the particle arrays and the records an iteration may build do not fit in the memory available (checked before the particles exist and before every iteration; the message gives both sizes), or the working memory could not be allocated |
% | `ParticleMatch:interrupted` | Ctrl-C (checked every 1024 particles and every few records) |
%
% Warning `ParticleMatch:solutionsTruncated`: more solutions finished than `solSizes` (10000) or
% `solMembers` (500000) can hold.
%
% Choices made where the behaviour was left open:
% - **Missing group.** After "error in groupRef" the call ends with `ParticleMatch:noGroup`. No group
%   lookup ever uses -1. Carrying on was not an option: a candidate without a group does not even
%   exclude itself, so it could be added twice.
% - **Particles finished in setup.** Their solutions are recorded and "somethig wrong!" is printed.
%   Their count is then taken off `nParticle`, so the iteration runs only with the live particles,
%   and the call ends when none is left (n = 1: one solution {0}, `bestMatch` = 1). With consistent
%   groups this happens in two ways. Either every pair of candidates conflicts, and then every
%   particle is finished at once. Or a draw of exactly 1.0 on a first-draw cdf whose sum rounds
%   below 1 falls back to the last candidate, and that candidate conflicts with all others; then
%   only those particles are finished. Both cases are tested, the second against the literal
%   reference.
% - **Buffer capacity.** A finished solution is listed only if both its size and all its members
%   fit. After the first one that does not fit, nothing more is listed, so the lists always hold a
%   prefix of the finished solutions in order. Every finished solution still competes for
%   `bestMatch`, and a warning says that the lists were cut. Nothing is written beyond the two
%   buffers.
% - **Seed.** Optional seventh input, so that a run can be replayed, and so that independent calls
%   (a batch, several workers) are reproducible. It goes to the kernel's own generator, not to
%   `srand`, so a seeded call leaves the C library's state alone and calls in several threads do not
%   disturb each other.
% - **Input checks** are as in the error table: classes and shapes, n >= 1, `nParticle` >= 1, the
%   temperature neither 0 nor NaN, window entries in 0..n-1, finite M. Entries of inputs 2 and 3
%   other than 1 simply do not make a member.
% - **Overflow and underflow of exp in the proposals and in the first draw.** When every
%   exponential of a window (or of the first draw) overflows to Inf or underflows to 0, the plain
%   formulas would give Inf/Inf or 0/0 and draw a candidate that is not available. The values are
%   then scaled by the largest exponent, exp(z - zmax), so the distribution keeps its shape over
%   the available candidates. Results are unchanged wherever the plain formulas stay finite.

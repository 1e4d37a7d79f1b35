% StretchPairList  Scored pairs of candidate matches, with Q's distances scaled.
%
%   triplets = StretchPairList(pointsP, pointsQ, params)
%
%   pointsP  N1 x 2 (or wider) double matrix, one point of P per row: x, y.
%   pointsQ  N2 x 2 (or wider) double matrix, the points of Q.
%   params   [sigma, s]: the width and the scale factor for Q's distances
%            (further elements are ignored).
%
%   Candidates are numbered as in PairScore: a = (i-1)*N2 + j for point i
%   of P and point j of Q.  For two candidates a < b the distortion is
%   d = |dist(P(i), P(i2)) - s * dist(Q(j), Q(j2))|, and the pair is listed
%   when d < 3 * sigma (or d is NaN) with score 4.5 - (d^2 * 0.5) / sigma^2.
%
%   triplets  K x 3 double matrix, one row [a, b, score] per listed pair,
%             a < b, ordered by a and then by b.  With s = 1 the rows are
%             exactly the scored upper-triangle entries of PairScore.
%             A pair scored exactly 0 by rounding is still listed.
%
%   Called with other than three inputs it returns nothing.
%   Errors: StretchPairList:badPoints, :badParams (fewer than 2 elements or
%   not real double), :tooLarge (N1*N2 > 2^31-1, or a set of more than
%   46340 points facing a non-empty one; checked before anything is
%   allocated), :tooManyPairs (more than 2^31-1 rows), :outOfMemory.  The
%   three inputs must be real, full double arrays: a sparse, complex,
%   integer, single or logical one is :badPoints or :badParams.
%
%   Example: Q is twice the size of the set in the PairScore example, and
%   s = 0.5 undoes the scaling.
%     T = StretchPairList([0 0; 1 0], [0 0; 0 2.2], [0.5 0.5])
%   gives the rows [1 2 2.08; 1 3 2.5; 1 4 4.48; 2 3 4.48; 2 4 2.5; 3 4 2.08].
%
%   See also PairScore, FitnessDynamics, ModeSweep, CliqueHarvest.

%!test
%! T = StretchPairList ([0 0; 1 0], [0 0; 0 2.2], [0.5 0.5]);
%! assert (T, [1 2 2.08; 1 3 2.5; 1 4 4.48; 2 3 4.48; 2 4 2.5; 3 4 2.08], 1e-12);
%!test
%! ## With s = 1 the rows are PairScore's scored upper triangle, bit for bit.
%! rand ("seed", 9);
%! P = rand (6, 2);  Q = rand (5, 2);
%! A = PairScore (P, Q, 0.1);
%! [a, b] = find (triu (A));
%! [~, order] = sortrows ([a b]);
%! ref = [a(order), b(order), A(sub2ind (size (A), a(order), b(order)))];
%! assert (isequal (StretchPairList (P, Q, [0.1 1]), ref));
%!error id=StretchPairList:badParams StretchPairList ([0 0], [0 0], 0.1)

%!demo
%! ## Scoring a copy scaled by 1.5: the factor 1/1.5 gives the most pairs
%! ## of (almost) undistorted distances.
%! rand ("seed", 2);  P = rand (8, 2);  Q = 1.5 * P;
%! for s = [1 1/1.5 0.5]
%!   T = StretchPairList (P, Q, [0.05 s]);
%!   printf ('s = %.3f: %4d pairs, %4d scoring above 4.4\n', s, rows (T), nnz (T(:, 3) > 4.4));
%! end

% Reference (doc/reference.md is made from this block and the help text above)
%
% ```
% triplets = StretchPairList(pointsP, pointsQ, params)
% ```
%
% The scored pairs of candidates as triplets, with Q's distances scaled by a factor s.
%
% **Inputs** (exactly three)
%
% | | |
% |---|---|
% | `pointsP`, `pointsQ` | As for PairScore. |
% | `params` | Real double array with at least 2 elements: `params(1)` = sigma, `params(2)` = s. Further elements are ignored. |
%
% **Output**
%
% | | |
% |---|---|
% | `triplets` | New K x 3 real double matrix, one row `[a, b, score]` per pair of 1-based candidates a < b whose distortion d = abs(dist(P(i),P(i2)) - s*dist(Q(j),Q(j2))) (the product first, then the difference, then the absolute value) is not ≥ 3*sigma; score = `4.5 - ((d^2 * 0.5) / sigma^2)`. Rows ordered by a, then b. A pair scoring exactly 0 by rounding is listed. With s = 1 the rows are exactly the scored upper-triangle entries of PairScore, same values. No candidate, no pair under the cut, or sigma ≤ 0: 0 x 3. |
%
% **Errors**
%
% | Identifier | When |
% |---|---|
% | (none, no output) | Other than three inputs. |
% | `StretchPairList:badPoints` | As `PairScore:badPoints`. |
% | `StretchPairList:badParams` | `params` has fewer than 2 elements or is not a dense real double array. |
% | `StretchPairList:tooLarge` | N1 * N2 > 2^31-1, or a set of more than 46340 points faces a non-empty one (its distance table would pass 2^31-1 entries). Raised before anything is allocated. |
% | `StretchPairList:tooManyPairs` | More than 2^31-1 pairs score. |
% | `StretchPairList:outOfMemory` | The distance tables do not fit in the memory available, or the pair list and the output it is copied to would not (the list asks as it grows, so it stops early instead of growing toward `:tooManyPairs`); the message gives both sizes. Also when an allocation fails. |
% | `StretchPairList:interrupted` | Ctrl-C (checked for every first candidate). |
%
% **Choices made where behaviour was left open**
% - Inputs outside the contract get the identified errors above (as for PairScore).
% - Growth policy of the list: fixed chunks of 65,536 pairs (1 MB), so growing never copies an entry. Each chunk is freed once copied into the output, so the list shrinks while the output fills. The output is created once, at its final size K x 3, after the last pair.
% - With no candidate the 0 x 3 output is returned without building a distance table.

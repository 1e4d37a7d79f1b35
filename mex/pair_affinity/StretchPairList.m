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
%   allocated), :tooManyPairs (more than 2^31-1 rows), :outOfMemory.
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

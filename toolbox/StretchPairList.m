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

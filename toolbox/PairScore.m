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
%   anything is allocated), :outOfMemory.

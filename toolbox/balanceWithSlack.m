% balanceWithSlack  Bistochastic normalisation of an entry list with slack.
%
%   balanced = balanceWithSlack(X, idx1, id1, idx2, id2, tol, slackMode, slackFactor, maxIter)
%
%   X            double column of entry values; N = rows(X) and the first N
%                values are used (a row vector counts as N = 1).
%   idx1, idx2   int32, at least N elements: 0-based positions into X listing
%                the entries so that the entries of one group stand together.
%   id1, id2     int32, at least N elements: idX(k) is the group of entry
%                idxX(k); a group is a run of equal consecutive values.
%   tol          double; stops when the squared Euclidean change of an
%                iteration is below tol^2 (NaN: no iteration).
%   slackMode    double: 1 scales the last id2(N) entries by slackFactor after
%                the domain-1 step, 2 the last id1(N) entries after the
%                domain-2 step; any other value does no slack scaling.
%   slackFactor  double.
%   maxIter      int32 iteration cap (0 or less: no iteration).
%
%   Each iteration divides every entry by the sum of its domain-1 group, then
%   by the sum of its domain-2 group (a zero sum is not guarded).  The result
%   is N x 1 double in the order of X; X itself is not changed.  An empty X
%   gives a 0 x 1 result.
%
%   Errors: balanceWithSlack:inputCount (fewer than nine inputs), :badClass
%   (an input not of the class above, or complex or sparse), :shortList (an
%   index or group list with fewer than N elements), :emptyParameter,
%   :badPosition (a position outside 0..N-1), :badSlackCount (the slack count
%   of the mode in use exceeds N), :tooLarge, :outOfMemory.

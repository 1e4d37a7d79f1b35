function result = match_point_sets_one(args)
  % match_point_sets_one  One problem of match_point_sets_batch.
  %
  %   result = match_point_sets_one({P, Q, name, value, ...})
  %
  %   Calls match_point_sets(P, Q, name, value, ...) and returns its four
  %   outputs as the fields matches, confidence, objective and info of one
  %   struct, with error [].  When the call fails, error holds its
  %   identifier and message (match_point_sets_batch adds the problem's
  %   index) and the other fields are an empty matching, objective NaN and
  %   info [], so that a batch keeps every other problem's result.
  %   match_point_sets_batch hands it to parcellfun and netcellfun, which
  %   call a function of one argument by its name.
  %
  %   Example:
  %     r = match_point_sets_one({rand(8, 2), rand(8, 2), 'scale', 1});
  %
  %   See also match_point_sets_batch, match_point_sets.
  result = struct('matches', zeros(0, 2), 'confidence', zeros(0, 1), 'objective', NaN, 'info', [], 'error', []);
  try
    [result.matches, result.confidence, result.objective, result.info] = match_point_sets(args{:});
  catch err
    result.error = struct('identifier', err.identifier, 'message', err.message, 'index', NaN);
  end
end

%!test
%! P = rand(10, 2);
%! r = match_point_sets_one({P, P(end:-1:1, :), 'scale', 1});
%! assert(r.matches, [(1:10)', (10:-1:1)']);
%! assert(isempty(r.error));
%!test
%! r = match_point_sets_one({rand(5, 3), rand(5, 2)});
%! assert(r.error.identifier, 'match_point_sets:badPoints');
%! assert(isnan(r.objective) && isempty(r.info));

function result = match_point_sets_one(args)
  % match_point_sets_one  One problem of match_point_sets_batch.
  %
  %   result = match_point_sets_one({P, Q, name, value, ...})
  %
  %   Calls match_point_sets(P, Q, name, value, ...) and returns its four
  %   outputs as the fields matches, confidence, objective and info of one
  %   struct.  match_point_sets_batch hands it to parcellfun and netcellfun,
  %   which call a function of one argument by its name.
  [result.matches, result.confidence, result.objective, result.info] = match_point_sets(args{:});
end

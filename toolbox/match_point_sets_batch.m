function results = match_point_sets_batch(problems, varargin)
  % match_point_sets_batch  match_point_sets on many independent problems.
  %
  %   results = match_point_sets_batch(problems)
  %   results = match_point_sets_batch(problems, 'workers', k)
  %   results = match_point_sets_batch(problems, 'connections', sockets)
  %
  %   problems  cell array (or struct array) of problems.  A problem is a
  %             struct with fields P and Q and, optionally, options: a cell
  %             array of match_point_sets name/value pairs; or a cell array
  %             {P, Q, name, value, ...}.
  %   results   struct array, one element per problem in the same order, with
  %             the fields matches, confidence, objective and info of
  %             match_point_sets.
  %
  %   Options:
  %     'workers'      processes to run at once [1].  In Octave, more than one
  %                    runs the problems on the parallel package (pkg load
  %                    parallel; parcellfun), one process per worker; in
  %                    MATLAB, parfor on the current pool when one exists,
  %                    else one after another.
  %     'connections'  a cluster from the parallel package's pconnect: the
  %                    problems run on its servers through netcellfun (each
  %                    server must have the toolbox and the plug-ins on its
  %                    path, see doc/guide.md).  [] runs locally [[]]
  %
  %   match_point_sets is seeded (its 'seed' option, 1 by default), so every
  %   problem gives the same result wherever and in whatever order it runs:
  %   a batch gives exactly what calling match_point_sets on each problem
  %   gives, apart from info.seconds.
  %
  %   Example:
  %     t = pi / 7;  R = [cos(t) sin(t); -sin(t) cos(t)];
  %     for k = 1:4
  %       P = rand(20, 2);  problems{k} = struct('P', P, 'Q', P * R);
  %     end
  %     results = match_point_sets_batch(problems, 'workers', 2);
  %     [results.objective]
  %
  %   See also match_point_sets, parcellfun, netcellfun.
  ip = inputParser;
  ip.FunctionName = 'match_point_sets_batch';
  ip.addParameter('workers', 1, @(v) isnumeric(v) && isscalar(v) && isreal(v) && v >= 1 && v == fix(v));
  ip.addParameter('connections', []);
  try
    ip.parse(varargin{:});
  catch err
    error('match_point_sets_batch:badOption', '%s', err.message);
  end
  opts = ip.Results;
  if isstruct(problems)
    problems = num2cell(problems);
  end
  if ~iscell(problems)
    error('match_point_sets_batch:badProblems', 'problems must be a cell array or a struct array');
  end
  problems = problems(:)';
  for k = 1:numel(problems)
    problems{k} = asArguments(problems{k}, k);
  end
  inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isempty(problems)
    out = {};
  elseif ~isempty(opts.connections)
    if ~inOctave
      error('match_point_sets_batch:noCluster', 'connections need the parallel package of Octave');
    end
    out = netcellfun(opts.connections, @match_point_sets_one, problems, 'UniformOutput', false);
  elseif opts.workers > 1 && inOctave
    pkg('load', 'parallel');
    % The dearest problems go first, so that no process is left with a
    % large one while the others wait at the end.
    [~, order] = sort(cellfun(@expectedCost, problems), 'descend');
    out = cell(size(problems));
    out(order) = parcellfun(min(opts.workers, numel(problems)), @match_point_sets_one, problems(order), ...
                            'UniformOutput', false, 'VerboseLevel', 0);
  elseif opts.workers > 1 && hasPool()
    out = cell(size(problems));
    parfor k = 1:numel(problems)
      out{k} = match_point_sets_one(problems{k});
    end
  else
    out = cellfun(@match_point_sets_one, problems, 'UniformOutput', false);
  end
  results = struct('matches', {}, 'confidence', {}, 'objective', {}, 'info', {});
  for k = 1:numel(out)
    results(k) = out{k};
  end
  results = reshape(results, [], 1);
end

function args = asArguments(problem, k)
  if isstruct(problem) && isscalar(problem) && isfield(problem, 'P') && isfield(problem, 'Q')
    args = {problem.P, problem.Q};
    if isfield(problem, 'options')
      args = [args, problem.options(:)'];
    end
  elseif iscell(problem) && numel(problem) >= 2
    args = problem(:)';
  else
    error('match_point_sets_batch:badProblems', ...
          'problem %d must be a struct with fields P and Q or a cell {P, Q, ...}', k);
  end
end

% A problem's relative cost: its candidates squared (the scored pairs grow
% about so), three times over when the scale is searched.
function c = expectedCost(args)
  c = (size(args{1}, 1) * size(args{2}, 1)) ^ 2;
  names = args(3:2:end);
  given = false;
  for k = 1:numel(names)
    if ischar(names{k}) && strcmpi(names{k}, 'scale') && 2 * k + 2 <= numel(args)
      given = ~isempty(args{2 * k + 2});
    end
  end
  if ~given
    c = 3 * c;
  end
end

function yes = hasPool()
  yes = false;
  try
    yes = ~isempty(gcp('nocreate'));
  catch
  end
end

%!shared problems
%! t = pi / 7;  R = [cos(t) sin(t); -sin(t) cos(t)];
%! rand('state', 3);
%! problems = {};
%! for k = 1:4
%!   P = rand(18, 2);
%!   problems{k} = struct('P', P, 'Q', 1.3 * P(end:-1:1, :) * R, 'options', {{'scale', 1.3}});
%! end
%! problems{5} = {rand(12, 2), rand(14, 2), 'method', 'dense'};

%!test
%! % Serial calls, the serial batch and a batch on three processes agree.
%! serial = match_point_sets_batch(problems);
%! parallel = match_point_sets_batch(problems, 'workers', 3);
%! assert(size(serial), [5 1]);
%! for k = 1:5
%!   args = problems{k};
%!   if isstruct(args), args = [{args.P, args.Q}, args.options]; end
%!   [m, c, v] = match_point_sets(args{:});
%!   for r = {serial(k), parallel(k)}
%!     r = r{1};
%!     assert(r.matches, m);
%!     assert(r.confidence, c);
%!     assert(r.objective, v);
%!   end
%!   assert(rmfield(serial(k).info, 'seconds'), rmfield(parallel(k).info, 'seconds'));
%! end
%! for k = 1:4
%!   assert(serial(k).matches, [(1:18)', (18:-1:1)']);
%! end

%!test
%! assert(isempty(match_point_sets_batch({})));
%!error <match_point_sets_batch:badProblems|struct with fields> match_point_sets_batch({struct('P', 1)})
%!error <validation of WORKERS|workers> match_point_sets_batch({}, 'workers', 0)

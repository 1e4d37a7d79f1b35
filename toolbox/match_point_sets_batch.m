function results = match_point_sets_batch(problems, varargin)
  % match_point_sets_batch  match_point_sets on many independent problems.
  %
  %   results = match_point_sets_batch(problems)
  %   results = match_point_sets_batch(problems, 'workers', k)
  %   results = match_point_sets_batch(problems, 'connections', sockets)
  %   results = match_point_sets_batch(..., 'stopOnError', true)
  %
  %   problems  cell array (or struct array) of problems.  A problem is a
  %             struct with fields P and Q and, optionally, options: a cell
  %             array of match_point_sets name/value pairs; or a cell array
  %             {P, Q, name, value, ...}.
  %   results   struct array, one element per problem in the same order, with
  %             the fields matches, confidence, objective and info of
  %             match_point_sets and error: [] for a problem that was
  %             solved; for one that failed, a struct with its identifier,
  %             message and index (the problem's position), and then
  %             matches zeros(0, 2), confidence zeros(0, 1), objective NaN
  %             and info [].  A failing problem does not stop the others.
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
  %                    path, see the README).  [] runs locally [[]]
  %     'stopOnError'  true: the first failing problem ends the batch with
  %                    its error (identifier kept, the message led by the
  %                    problem's index); serially nothing after it runs, on
  %                    workers or servers the batch fails with the failure of
  %                    the lowest index once they return [false]
  %     'verbose'      true prints one line per problem (serially) or the
  %                    parallel package's progress (workers) [true when the
  %                    batch is expected to take more than 5 s, else false]
  %   When a worker process dies (killed, out of memory), the parallel
  %   package cannot return any result: the batch fails with
  %   match_point_sets_batch:workerDied.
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
  opts = parseOptions(varargin);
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
  cost = cellfun(@expectedSeconds, problems);
  verbose = opts.verbose;
  if isempty(verbose)
    verbose = sum(cost) / max(1, opts.workers) > 5;
  end
  if isempty(problems)
    out = {};
  elseif ~isempty(opts.connections)
    if ~inOctave
      error('match_point_sets_batch:noCluster', 'connections need the parallel package of Octave');
    end
    out = guarded(@() netcellfun(opts.connections, @match_point_sets_one, problems, 'UniformOutput', false));
  elseif opts.workers > 1 && inOctave
    if isempty(which('parcellfun'))
      try
        pkg('load', 'parallel');
      catch err
        error('match_point_sets_batch:noParallel', ...
              'more than one worker needs the parallel package (pkg load parallel): %s', err.message);
      end
    end
    % The dearest problems go first, so that no process is left with a
    % large one while the others wait at the end.
    [~, order] = sort(cost, 'descend');
    out = cell(size(problems));
    out(order) = guarded(@() parcellfun(min(opts.workers, numel(problems)), @match_point_sets_one, ...
                                        problems(order), 'UniformOutput', false, 'VerboseLevel', double(verbose)));
  elseif opts.workers > 1 && hasPool()
    out = cell(size(problems));
    parfor k = 1:numel(problems)
      out{k} = match_point_sets_one(problems{k});
    end
  else
    out = cell(size(problems));
    for k = 1:numel(problems)
      started = tic;
      out{k} = match_point_sets_one(problems{k});
      if verbose
        printf('match_point_sets_batch: problem %d of %d: %s (%.2f s)\n', k, numel(problems), ...
               outcome(out{k}), toc(started));
      end
      if opts.stopOnError && ~isempty(out{k}.error)
        break;
      end
    end
  end
  results = struct('matches', {}, 'confidence', {}, 'objective', {}, 'info', {}, 'error', {});
  for k = 1:numel(out)
    if isempty(out{k})
      continue;
    end
    if ~isempty(out{k}.error)
      out{k}.error.index = k;
      if opts.stopOnError
        error(out{k}.error.identifier, 'problem %d: %s', k, out{k}.error.message);
      end
    end
    results(k) = out{k};
  end
  results = reshape(results, [], 1);
end

function opts = parseOptions(args)
  opts = struct('workers', 1, 'connections', [], 'stopOnError', false, 'verbose', []);
  names = fieldnames(opts);
  if mod(numel(args), 2) ~= 0
    error('match_point_sets_batch:badOption', 'option ''%s'' has no value', num2str(args{end}));
  end
  for k = 1:2:numel(args)
    if ~ischar(args{k}) || ~any(strcmpi(args{k}, names))
      error('match_point_sets_batch:badOption', 'unknown option; the options are %s', strjoin(names', ', '));
    end
    name = names{strcmpi(args{k}, names)};
    value = args{k + 1};
    switch name
      case 'workers'
        ok = isnumeric(value) && isscalar(value) && isreal(value) && value >= 1 && value == fix(value);
        allowed = 'a whole number of at least 1';
      case 'connections'
        ok = true;
        allowed = '';
      otherwise
        ok = (islogical(value) || isnumeric(value)) && isscalar(value) && isreal(value);
        allowed = 'true or false';
        value = logical(value);
    end
    if ~ok
      error('match_point_sets_batch:badOption', 'option ''%s'' must be %s', name, allowed);
    end
    opts.(name) = value;
  end
end

% Runs fun, the parallel package's map; a worker that dies leaves it
% without a result, which is reported as such.
function out = guarded(fun)
  try
    out = fun();
  catch err
    if ~isempty(strfind(err.message, 'could not receive result')) || ...
       ~isempty(strfind(err.message, 'child process'))
      error('match_point_sets_batch:workerDied', ...
            'a worker process ended before returning its result (%s); the batch has no results', err.message);
    end
    rethrow(err);
  end
end

function text = outcome(result)
  if isempty(result.error)
    text = sprintf('%d matches', rows(result.matches));
  else
    text = [result.error.identifier ': ' result.error.message];
  end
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

% A problem's expected time in seconds, from its candidates n: about
% 0.02 s at n = 1600 (30 + 10 points each), growing as n^1.3, half as much
% again when the scale is searched.
function c = expectedSeconds(args)
  c = 0.02 * (size(args{1}, 1) * size(args{2}, 1) / 1600) ^ 1.3;
  names = args(3:2:end);
  given = false;
  for k = 1:numel(names)
    if ischar(names{k}) && strcmpi(names{k}, 'scale') && 2 * k + 2 <= numel(args)
      given = ~isempty(args{2 * k + 2});
    end
  end
  if ~given
    c = 1.5 * c;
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
%!   assert(isempty(serial(k).error) && isempty(parallel(k).error));
%! end
%! for k = 1:4
%!   assert(serial(k).matches, [(1:18)', (18:-1:1)']);
%! end

%!test
%! % One failing problem gives its error in its own result, serially and on
%! % three workers; every other problem's result is kept and equals a call.
%! rand('state', 5);
%! problems = {{rand(9, 2), rand(9, 2)}, {[rand(8, 2); NaN NaN], rand(9, 2)}, {rand(9, 2), rand(9, 2)}};
%! for workers = [1 3]
%!   r = match_point_sets_batch(problems, 'workers', workers);
%!   assert(size(r), [3 1]);
%!   assert(isempty(r(1).error) && isempty(r(3).error));
%!   assert(r(2).error.identifier, 'match_point_sets:badPoints');
%!   assert(r(2).error.index, 2);
%!   assert(! isempty(strfind(r(2).error.message, 'finite')));
%!   assert(size(r(2).matches), [0 2]);
%!   for k = [1 3]
%!     [m, c, v] = match_point_sets(problems{k}{:});
%!     assert(r(k).matches, m);  assert(r(k).confidence, c);  assert(r(k).objective, v);
%!   end
%! end

%!test
%! % 'stopOnError' ends the batch with the first failure, its identifier kept.
%! problems = {{rand(9, 2), rand(9, 2)}, {[rand(8, 2); NaN NaN], rand(9, 2)}, {rand(9, 2), rand(9, 2), 'sigma', -1}};
%! for workers = [1 2]
%!   try
%!     match_point_sets_batch(problems, 'stopOnError', true, 'workers', workers);
%!     id = '';
%!   catch err
%!     id = err.identifier;
%!     msg = err.message;
%!   end
%!   assert(id, 'match_point_sets:badPoints');
%!   assert(strncmp(msg, 'problem 2:', 10));
%! end

%!test
%! assert(isempty(match_point_sets_batch({})));
%!error <match_point_sets_batch:badProblems|struct with fields> match_point_sets_batch({struct('P', 1)})
%!error <option 'workers' must be a whole number> match_point_sets_batch({}, 'workers', 0)

function run_case()
  % run_case  One row of cases.tsv, from the environment: BAD_GATEWAY,
  % BAD_NARGOUT, BAD_EXPECTED, BAD_ARGS and, for a call with every argument
  % replaced by one wrong value, BAD_VALUE.  Prints "PASS" or "FAIL <why>".
  gw = getenv('BAD_GATEWAY');
  nout = str2double(getenv('BAD_NARGOUT'));
  expected = strtrim(getenv('BAD_EXPECTED'));
  args = eval(['{' getenv('BAD_ARGS') '}']);
  value = getenv('BAD_VALUE');
  if ~isempty(value)
    args = repmat({eval(value)}, 1, numel(args));
    expected = 'any';
  end
  out = cell(1, nout);
  failed = false;
  try
    if nout == 0
      evalc('feval(gw, args{:});');
    else
      evalc('[out{:}] = feval(gw, args{:});');
    end
  catch err
    failed = true;
  end
  % A gateway that returns without setting the outputs asked for makes Octave
  % raise "element number 1 undefined in return list".
  silent = failed && ~isempty(regexp(err.message, 'undefined in return list', 'once'));
  if silent
    got = 'a return without outputs';
  elseif failed
    % Octave puts "<gw>: " before the message of a plug-in's error.
    message = regexprep(err.message, ['^' gw ': '], '');
    got = sprintf('error [%s] %s', err.identifier, message);
  else
    got = 'a result';
  end
  [kind, rest] = strtok(expected, ':');
  rest = strtrim(regexprep(rest, '^:', ''));
  switch kind
    case 'ok'
      good = ~failed;
      if good && ~isempty(rest)
        good = isequal(eval(rest), true);
        if ~good
          got = 'a result for which the expression is false';
        end
      end
    case 'silent'
      good = silent;
    case 'id'
      good = failed && ~silent && strcmp(err.identifier, rest);
    case 'msg'
      good = failed && ~silent && isempty(err.identifier) && strncmp(message, rest, numel(rest));
    case 'any'
      if silent
        good = documentedSilence(gw, args);
      else
        good = ~failed || documented(gw, err.identifier, message);
      end
    otherwise
      printf('FAIL unknown expected outcome "%s"\n', expected);
      return;
  end
  if good
    printf('PASS\n');
  else
    printf('FAIL expected %s, got %s\n', expected, got);
  end
end

% The rows of tests/catalogue/documented_errors.tsv for gw, as {kind, text} pairs.
function entries = catalogue(gw)
  lines = strsplit(fileread(fullfile(fileparts(mfilename('fullpath')), '..', 'catalogue', 'documented_errors.tsv')), "\n");
  entries = cell(0, 2);
  for k = 1:numel(lines)
    f = strsplit(lines{k}, "\t");
    if numel(f) >= 3 && strcmp(f{1}, gw)
      entries(end + 1, :) = {f{2}, strjoin(f(3:end), "\t")};
    end
  end
end

% True for <gw>:<reason> and for the identifiers and message starts the
% catalogue lists for gw.
function ok = documented(gw, id, message)
  ok = strncmp(id, [gw ':'], numel(gw) + 1);
  entries = catalogue(gw);
  for k = 1:size(entries, 1)
    if strcmp(entries{k, 1}, 'id')
      ok = ok || strcmp(id, entries{k, 2});
    elseif strcmp(entries{k, 1}, 'message')
      ok = ok || (isempty(id) && strncmp(message, entries{k, 2}, numel(entries{k, 2})));
    end
  end
end

% True when a "silent" row of the catalogue (an Octave condition over args)
% says that gw returns without outputs for these arguments.
function ok = documentedSilence(gw, args) %#ok<INUSD>
  ok = false;
  entries = catalogue(gw);
  for k = 1:size(entries, 1)
    if strcmp(entries{k, 1}, 'silent')
      ok = ok || isequal(eval(entries{k, 2}), true);
    end
  end
end

function class_outcomes(gw, args, expected)
  % class_outcomes(gw, args, expected)  Calls gw(args{:}) with each argument
  % in turn made sparse, complex, of an integer class and logical (for a cell
  % argument: its first cell), and checks each call's outcome.  expected{k}
  % is the outcome for argument k, one for all four classes or a 1 x 4 cell
  % {sparse, complex, integer, logical}; an outcome is
  %   'ok'           the call returns a result;
  %   'word'         an error with identifier <gw>:word;
  %   'a:b'          an error with exactly that identifier;
  %   'msg:TEXT'     an error without identifier whose message starts with TEXT.
  % The integer form of an int32 argument is int8, of any other int32.
  % Shared by the tests of this folder (run_tests puts it on the path).
  kinds = {'sparse', 'complex', 'integer', 'logical'};
  for k = 1:numel(args)
    outcomes = expected{k};
    if ischar(outcomes)
      outcomes = repmat({outcomes}, 1, 4);
    end
    for c = 1:4
      b = args;
      if iscell(args{k})
        b{k}{1} = classVariant(args{k}{1}, kinds{c});
      else
        b{k} = classVariant(args{k}, kinds{c});
      end
      want = outcomes{c};
      where = sprintf('%s, argument %d %s', gw, k, kinds{c});
      try
        evalc('r = feval(gw, b{:});');
        got = 'ok';
        id = '';
        message = '';
      catch err
        got = 'error';
        id = err.identifier;
        message = regexprep(err.message, ['^' gw ': '], '');
      end
      if strcmp(want, 'ok')
        assert(strcmp(got, 'ok'), '%s: expected a result, got [%s] %s', where, id, message);
      elseif strncmp(want, 'msg:', 4)
        text = want(5:end);
        assert(strcmp(got, 'error') && isempty(id) && strncmp(message, text, numel(text)), ...
               '%s: expected the message "%s", got [%s] %s', where, text, id, message);
      else
        if isempty(strfind(want, ':'))
          want = [gw ':' want];
        end
        assert(strcmp(id, want), '%s: expected %s, got %s [%s] %s', where, want, got, id, message);
      end
    end
  end
end

function b = classVariant(a, kind)
  switch kind
    case 'sparse'
      b = sparse(double(a));
    case 'complex'
      b = complex(double(a));  % stays sparse when a is
    case 'integer'
      if isa(a, 'int32')
        b = int8(a);
      else
        b = int32(full(a));
      end
    case 'logical'
      b = a ~= 0;
  end
end

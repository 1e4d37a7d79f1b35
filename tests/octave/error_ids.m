function ids = error_ids(calls)
  % ids = error_ids(calls)  The error identifier of each call, or 'no error'
  % for one that ends without error.  A call is a function handle of no
  % inputs or a statement to evaluate.  Shared by the tests of this folder
  % (run_tests puts it on the path).
  ids = cell(1, numel(calls));
  for c = 1:numel(calls)
    try
      if ischar(calls{c})
        eval([calls{c} ';']);
      else
        calls{c}();
      end
      ids{c} = 'no error';
    catch err
      ids{c} = err.identifier;
    end
  end
end

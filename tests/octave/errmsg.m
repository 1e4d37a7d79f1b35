function msg = errmsg(code)
  % msg = errmsg(code)  Evaluates the statement `code` in the caller and
  % answers {message, identifier} of its error, the message without Octave's
  % "<function>: " prefix; {'no error', ''} when there is none.  Shared by the
  % tests of this folder (run_tests puts it on the path).
  try
    evalin('caller', code);
    msg = {'no error', ''};
  catch err
    msg = {regexprep(err.message, '^[A-Za-z_]+: ', ''), err.identifier};
  end
end

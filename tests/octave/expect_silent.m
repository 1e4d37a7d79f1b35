function expect_silent(f, varargin)
  % expect_silent(f, args1, args2, ...)  For each cell array of inputs,
  % f(args{:}) prints nothing and sets no output, so that asking for one
  % fails: what a gateway does when called with a number of inputs it does
  % not take.  Shared by the tests of this folder (run_tests puts it on the
  % path).
  for k = 1:numel(varargin)
    args = varargin{k};
    assert(evalc('f(args{:})'), '');
    fail('out = f(args{:});', 'value on the left hand side|undefined|not defined');
  end
end

function ok = run_help_tests(names)
  % run_help_tests(names)  Run the %!test and %!demo blocks of some functions.
  %
  %   names is a cell array of function names (or a folder: every .mex in it).
  %   For each name, the %!test blocks found by Octave's test (in the .m help
  %   file beside the plug-in) must all pass, and there must be at least one;
  %   every %!demo block must run without an error.  Prints one line per
  %   function and then "help-summary: N passed, N failed".
  if ischar(names)
    files = dir(fullfile(names, '*.mex'));
    names = regexprep({files.name}, '\.mex$', '');
  end
  passed = 0;
  failed = 0;
  for k = 1:numel(names)
    name = names{k};
    log = evalc('[n, nmax] = test(name, ''quiet'', stdout);');
    [code, idx] = test(name, 'grabdemo');
    demoFailures = {};
    for d = 1:numel(idx) - 1
      out = evalc('demo(name, d);');
      if ~isempty(regexp(out, sprintf('%s example %d: failed', name, d), 'once'))
        demoFailures{end + 1} = out;
      end
    end
    nDemo = max(numel(idx) - 1, 0);
    bad = (nmax - n) + numel(demoFailures);
    if nmax == 0
      bad = bad + 1;
      printf('help       %-28s no tests found beside %s\n', name, which(name));
    end
    if nDemo == 0
      bad = bad + 1;
      printf('help       %-28s no demo found\n', name);
    end
    printf('help       %-28s %5d passed, %d failed (%d tests, %d demos)\n', name, ...
           n + nDemo - numel(demoFailures), bad, nmax, nDemo);
    if n < nmax
      printf('%s', log);
    end
    for d = 1:numel(demoFailures)
      printf('%s\n', demoFailures{d});
    end
    passed = passed + n + nDemo - numel(demoFailures);
    failed = failed + bad;
  end
  printf('help-summary: %d passed, %d failed\n', passed, failed);
  ok = failed == 0;
end

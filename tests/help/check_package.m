function ok = check_package(prefix)
  % check_package(prefix)  Check the loaded graphmatch package as Octave's tools see it.
  %
  %   pkg describe must work and give the version graphmatch_version returns,
  %   news graphmatch must show the NEWS of this version, Contents.m must name
  %   the version and every function the INDEX lists, those functions must
  %   come from the installed package (under prefix), pkg test graphmatch
  %   must find tests and pass them all, and
  %   the tests and demos beside every installed plug-in must pass and run
  %   (run_help_tests).  Prints "package: ..." lines, then run_help_tests'
  %   summary; a failed check raises an error.
  d = pkg('describe', 'graphmatch');
  d = d{1};
  names = {};
  for k = 1:numel(d.provides)
    names = [names, d.provides{k}.functions];
  end
  printf('package: pkg describe: %s %s, %d functions in %d categories\n', ...
         d.name, d.version, numel(names), numel(d.provides));
  if ~strcmp(d.version, graphmatch_version())
    error('check_package: pkg describe gives version %s, graphmatch_version %s', d.version, graphmatch_version());
  end
  news = evalc('news graphmatch');
  if isempty(strfind(news, ['graphmatch ' d.version]))
    error('check_package: news graphmatch does not describe version %s', d.version);
  end
  contents = fileread(file_in_loadpath('Contents.m'));
  if isempty(strfind(contents, ['Version ' d.version]))
    error('check_package: Contents.m does not name version %s', d.version);
  end
  unlisted = names(cellfun(@(n) isempty(regexp(contents, ['\<' n '\>'], 'once')), names));
  if ~isempty(unlisted)
    error('check_package: Contents.m does not list %s', strjoin(unlisted, ', '));
  end
  where = cellfun(@which, names, 'UniformOutput', false);
  outside = names(~strncmp(where, prefix, numel(prefix)));
  if ~isempty(outside)
    error('check_package: not from the installed package: %s', strjoin(outside, ', '));
  end
  % Octave's own runner over the installed folders; it writes fntests.log to
  % the current folder, so it runs from the prefix.
  here = pwd;
  cd(prefix);
  report = evalc('pkg test graphmatch');
  cd(here);
  pass = str2double(regexp(report, 'PASS\s+(\d+)', 'tokens', 'once'));
  fail = str2double(regexp(report, 'FAIL\s+(\d+)', 'tokens', 'once'));
  if isempty(pass) || isnan(pass) || pass == 0 || isempty(fail) || fail ~= 0
    printf('%s', report);
    error('check_package: pkg test graphmatch did not pass');
  end
  printf('package: pkg test graphmatch: %d passed, %d failed\n', pass, fail);
  gateways = names(cellfun(@(n) exist(n) == 3, names));
  printf('package: news graphmatch and %d plug-ins found in the package\n', numel(gateways));
  ok = run_help_tests(gateways);
end

function ok = run_tests(testdir, rooms)
  % run_tests(testdir, rooms)  Run the Octave tests of the toolbox.
  %
  %   Runs the %!test blocks of every <room>_test.m file in testdir (default:
  %   tests/octave beside the toolbox folder) against the plug-ins on the path.
  %   rooms, a space-separated list, restricts the run to those files.  Prints
  %   one line per file and then "octave-summary: N passed, N failed".
  if nargin < 1 || isempty(testdir)
    testdir = fullfile(fileparts(fileparts(mfilename('fullpath'))), 'tests', 'octave');
  end
  if nargin < 2
    rooms = '';
  end
  wanted = strsplit(strtrim(rooms));
  % Helpers the test files share live beside them.
  addpath(testdir);
  unwind = onCleanup(@() rmpath(testdir));
  files = dir(fullfile(testdir, '*_test.m'));
  passed = 0;
  failed = 0;
  for k = 1:numel(files)
    room = regexprep(files(k).name, '_test\.m$', '');
    if ~isempty(strtrim(rooms)) && ~any(strcmp(room, wanted))
      continue;
    end
    file = fullfile(testdir, files(k).name);
    [n, nmax] = test(file, 'quiet', stdout);
    printf('octave     %-28s %5d passed, %d failed\n', files(k).name, n, nmax - n);
    passed = passed + n;
    failed = failed + (nmax - n);
  end
  printf('octave-summary: %d passed, %d failed\n', passed, failed);
  ok = failed == 0;
end

%!test
%! ## One file that passes and one that fails, and the room filter.
%! dir = tempname ();  mkdir (dir);
%! unwind_protect
%!   fid = fopen (fullfile (dir, "good_test.m"), "w");  fprintf (fid, "%%!assert (1 + 1, 2)\n");  fclose (fid);
%!   fid = fopen (fullfile (dir, "bad_test.m"), "w");  fprintf (fid, "%%!assert (1 + 1, 3)\n");  fclose (fid);
%!   out = evalc ("ok = run_tests (dir, '');");
%!   assert (! ok);
%!   assert (! isempty (strfind (out, "octave-summary: 1 passed, 1 failed")));
%!   out = evalc ("ok = run_tests (dir, 'good');");
%!   assert (ok);
%!   assert (! isempty (strfind (out, "octave-summary: 1 passed, 0 failed")));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

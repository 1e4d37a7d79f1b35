% What keeps an Octave session alive around the plug-ins: Ctrl-C ends a long
% call quickly, absurd sizes are refused before memory is committed, and
% repeated calls on cell arrays do not grow the process.

%!function [lines, found] = read_until(out, marker, seconds)
%!  % Lines the child prints until one contains `marker` or `seconds` pass.
%!  lines = {};
%!  found = false;
%!  t = tic;
%!  while toc(t) < seconds
%!    s = fgetl(out);
%!    if ischar(s)
%!      lines{end+1} = s;
%!      if ! isempty(strfind(s, marker))
%!        found = true;
%!        return;
%!      end
%!    else
%!      fclear(out);
%!      pause(0.01);
%!    end
%!  end
%!endfunction

%!function quiet_sweep(e)
%!  evalc('ModeSweep(e, {}, {[1 0.5; 2 0.5]}, 3);');
%!endfunction

%!function r = resident_bytes()
%!  v = sscanf(fileread('/proc/self/statm'), '%d');
%!  r = v(2) * 4096;
%!endfunction

%!test
%! % A child session runs each long call, gets SIGINT after 1 s, reports the
%! % interruption within 1 s and still answers afterwards.
%! plugins = fileparts(which('sinkhorn_balance'));
%! [in, out, pid] = popen2('sh', {'-c', 'exec octave-cli -q -H -i --no-line-editing --no-window-system 2>&1'});
%! unwind_protect
%!   fcntl(out, F_SETFL, O_NONBLOCK);
%!   fputs(in, sprintf("addpath('%s'); disp('ready')\n", plugins));
%!   fflush(in);
%!   [~, ok] = read_until(out, 'ready', 60);
%!   assert(ok);
%!   setup = ['A = rand(2000); N = 4e6; X = rand(N, 1); idx = int32((0:N-1)''); ' ...
%!            'id1 = int32(floor((0:N-1)'' / 100)); id2 = int32(mod((0:N-1)'', 1000)); ' ...
%!            'ord2 = int32(sortrows([double(id2) (0:N-1)''])(:, 2)); id2s = int32(sort(double(id2))); ' ...
%!            'e = [(1:1e6-1)'' (2:1e6)'' ones(1e6-1, 1)]; g = num2cell((1:2e5)''); disp(''set'')'];
%!   fputs(in, [setup "\n"]);
%!   fflush(in);
%!   [~, ok] = read_until(out, 'set', 60);
%!   assert(ok);
%!   calls = {'sinkhorn_balance(A, 0, 1e6);', 'sinkhorn_balance', ...
%!            'balanceWithSlack(X, idx, id1, ord2, id2s, 0, 0, 1, int32(1e6));', 'balanceWithSlack', ...
%!            'NeighbourRank(e, g, [1e6 3]);', 'NeighbourRank'};
%!   for k = 1:2:numel(calls)
%!     fputs(in, [calls{k} " disp('finished')\n"]);
%!     fflush(in);
%!     pause(1);
%!     t = tic;
%!     kill(pid, 2);
%!     fputs(in, "disp('next')\n");
%!     fflush(in);
%!     [lines, ok] = read_until(out, 'next', 10);
%!     elapsed = toc(t);
%!     text = strjoin(lines, "\n");
%!     assert(ok, 'no answer after the interrupt of %s', calls{k + 1});
%!     assert(elapsed < 1, '%s took %.2f s to end after SIGINT', calls{k + 1}, elapsed);
%!     assert(isempty(strfind(text, 'finished')), '%s ran to its end', calls{k + 1});
%!     assert(! isempty(strfind(text, [calls{k + 1} ': the call was interrupted'])), text);
%!   end
%!   fputs(in, "disp(6 * 7)\n");
%!   fflush(in);
%!   [~, ok] = read_until(out, '42', 10);
%!   assert(ok);
%! unwind_protect_cleanup
%!   fclose(in);
%!   kill(pid, 9);
%!   waitpid(pid);
%!   fclose(out);
%! end_unwind_protect

%!test
%! % Under a 4.5 GB address-space limit each of these asks for far more than
%! % is left: an :outOfMemory error that says how much, before any large
%! % allocation (the child's peak resident memory stays small).  The pair
%! % list's 2.5e8 pairs (10 GB with their output) are counted before any is
%! % stored.
%! plugins = fileparts(which('FitnessDynamics'));
%! calls = {'NeighbourRank(zeros(0,3), {[1]}, [5e8 0])', ...
%!          'FitnessDynamics(zeros(0,3), [9e8 1e-9])', ...
%!          'CliqueHarvest(zeros(0,3), {[1]}, {[1]}, 8e8)', ...
%!          'ParticleMatch(rand(3), int32(eye(3)), int32(eye(3)), int32([0 1 2]), int32(2^31-1), 1)', ...
%!          'StretchPairList(rand(150,2), rand(150,2), [1e6 1])'};
%! script = sprintf("addpath('%s'); ", plugins);
%! for k = 1:numel(calls)
%!   script = [script sprintf("try, %s; disp('admitted'); catch e, printf('%%s|%%s|', e.identifier, e.message); end; ", calls{k})];
%!   script = [script "s = fileread('/proc/self/status'); printf('%d\\n', sscanf(s(strfind(s, 'VmHWM:') + 6:end), '%d'));"];
%! end
%! file = [tempname() '.m'];
%! fid = fopen(file, 'w');
%! fputs(fid, script);
%! fclose(fid);
%! [status, text] = system(sprintf('ulimit -v 4500000; octave-cli -q -H --no-window-system %s 2>&1', file));
%! delete(file);
%! lines = strsplit(strtrim(text), "\n");
%! assert(numel(lines), numel(calls), text);
%! for k = 1:numel(calls)
%!   gateway = strtok(calls{k}, '(');
%!   parts = strsplit(lines{k}, '|');
%!   assert(numel(parts), 3, lines{k});
%!   assert(parts{1}, [gateway ':outOfMemory'], calls{k});
%!   assert(! isempty(regexp(parts{2}, 'needs [0-9.]+ [kMG]B of working memory but [0-9.]+ [kMG]B are available', 'once')), parts{2});
%!   peak_kb = str2double(parts{3});
%!   assert(peak_kb < 5e5, '%s: the child reached %d kB', calls{k}, peak_kb);
%! end

%!test
%! % Octave leaks a few bytes for a cell array whose columns are asked for
%! % before its first cell is read; the gateways that take cell arrays read
%! % them without that.  100,000 calls of each may not grow the process by
%! % 2 MB (with the leak: about 8 MB).
%! e = [1 2 1; 2 3 1; 1 3 1];
%! calls = {@() CliqueHarvest(e, {[1; 2; 3]}, {[1; 1; 1]}, 3), ...
%!          @() NeighbourRank(e, {[1; 2]}, [3 2]), ...
%!          @() quiet_sweep(e)};
%! for k = 1:numel(calls)
%!   f = calls{k};
%!   for i = 1:2000
%!     f();
%!   end
%!   before = resident_bytes();
%!   for i = 1:100000
%!     f();
%!   end
%!   growth = resident_bytes() - before;
%!   assert(growth < 2e6, 'call %d grew the process by %.1f MB', k, growth / 1e6);
%! end

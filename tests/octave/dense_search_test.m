% ModeSweep inside Octave.

%!function [W, N, vals] = sweep_in_octave(e, starts, n, maxAdded, wf, rtol, otol, gf)
%!  % The sweep written afresh with dense matrices, to compare with the plug-in.
%!  keep = fix(e(:,1)) < fix(e(:,2));
%!  A = full(sparse(fix(e(keep,1)), fix(e(keep,2)), e(keep,3), n, n)); A = A + A';
%!  W = cell(numel(starts), 1); N = W; vals = zeros(numel(starts), 1);
%!  for k = 1:numel(starts)
%!    V = starts{k}(:,1)'; x = starts{k}(:,2);
%!    value = x' * A(V,V) * x; e0 = value; posV = V;
%!    [V, x, value, posV, done] = expand_step(A, V, x, value, posV, maxAdded, wf, gf);
%!    while ~done
%!      [V, x, value] = shrink_step(A, V, x, value, wf, rtol);
%!      d = value;
%!      if otol > d - e0, break; end
%!      e0 = d;
%!      [V, x, value, posV, done] = expand_step(A, V, x, value, posV, maxAdded, wf, gf);
%!    end
%!    W{k} = x; N{k} = V'; vals(k) = value;
%!  end
%!endfunction
%!function [V, x, value] = shrink_step(A, V, x, value, wf, rtol)
%!  if numel(V) == 1, return; end
%!  B = A(V,V); prev = 0;
%!  while true
%!    x = x .* (B * x); value = sum(x); x = x / value;
%!    if rtol > (value - prev) / prev, break; end
%!    prev = value;
%!  end
%!  keep = x > wf;
%!  if ~all(keep), V = V(keep); x = x(keep) / sum(x(keep)); end
%!endfunction
%!function [V, x, value, posV, done] = expand_step(A, V, x, value, posV, maxAdded, wf, gf)
%!  done = true;
%!  C = setdiff(find(any(A(V,:) ~= 0, 1)), posV);
%!  if isempty(C), return; end
%!  gain = (x' * A(V,C))' - value;
%!  R = C(gain > gf); g = gain(gain > gf);
%!  if numel(R) > maxAdded
%!    [g, i] = sort(g, 'descend'); R = R(i);  % distinct gains here: any sort order
%!    R = R(1:maxAdded); g = g(1:maxAdded);
%!  end
%!  s = sum(g); tot = sum(g .^ 2);
%!  if isempty(R) || wf > s, return; end
%!  cross = g' * A(R,R) * g;
%!  curv = s * value * s + 2 * s * tot - cross;
%!  t = 1 / s;
%!  if curv > 0, t = min(t, tot / curv); end
%!  x = [x - t * s * x; t * g];
%!  value = 2 * tot * t - t * curv * t + value;
%!  V = [V, R(:)']; posV = V; done = false;
%!endfunction

%!test
%! % Two start points on a triangle with a pendant: the triangle, then the pair {2, 1}.
%! e = [1 2 1; 2 3 1; 1 3 1; 3 4 0.1];
%! out = evalc('[w, v, val] = ModeSweep(e, {}, {[1 1]; [4 1]}, 4);');
%! assert(out, sprintf('Evolve from the 0 start points\nEvolve from the 1 start points\n'));
%! assert(size(w), [2 1]); assert(size(v), [2 1]); assert(size(val), [2 1]);
%! assert(w{1}, [1; 1; 1] / 3);
%! assert(v{1}, [1; 2; 3]);
%! assert(w{2}, [0.5; 0.5]);
%! assert(v{2}, [2; 1]);
%! assert(val, [2/3; 0.5]);

%!test
%! % Wrong input counts and params with no rows: nothing printed, no output, no error.
%! e = [1 2 1];
%! expect_silent(@ModeSweep, {e, {}, {[1 1]}}, {e, {}, {[1 1]}, 2, 5}, {e, {}, {[1 1]}, zeros(0, 1)});

%!test
%! % No start points: empty columns; nothing to add: the start point comes back.
%! out = evalc('[w, v, val] = ModeSweep([1 2 1], {}, {}, 2);');
%! assert(out, '');
%! assert(size(w), [0 1]); assert(size(v), [0 1]); assert(size(val), [0 1]);
%! assert(iscell(w) && iscell(v));
%! evalc('[w, v, val] = ModeSweep([1 2 2], {}, {[2 0.7; 1 0.9]; [3 1]}, 3);');
%! assert(w, {[0.7; 0.9]; 1});
%! assert(v, {[2; 1]; 3});
%! assert(val, [2 * 2 * 0.7 * 0.9; 0], eps);

%!test
%! % A row vector gives n alone; a column gives the other parameters too.
%! e = [1 2 0.4; 1 3 0.5; 1 4 0.6; 1 5 0.7; 2 3 0.3; 3 4 0.35; 4 5 0.45; 2 5 0.5];
%! evalc('[w1, v1] = ModeSweep(e, {}, {[1 1]}, [10 1 0.01]);');
%! evalc('[w2, v2] = ModeSweep(e, {}, {[1 1]}, [10; 10; 0.001]);');
%! evalc('[w3, v3] = ModeSweep(e, {}, {[1 1]}, [10; 1; 0.01]);');
%! assert(v1, v2); assert(w1, w2);
%! assert(~isequal(v1, v3) || ~isequal(w1, w3));

%!test
%! % Against the sweep written with dense matrices on a random graph.
%! rand('seed', 7);
%! n = 40; m = 200;
%! e = [randi(n, m, 2), 0.2 + rand(m, 1)];
%! starts = cell(12, 1);
%! for k = 1:12
%!   nodes = randperm(n, randi(3))';
%!   starts{k} = [nodes, ones(numel(nodes), 1) / numel(nodes)];
%! end
%! for params = {[n; n; 0.001; 1e-5; 0.001; 1e-10], [n; 2; 0.01; 1e-7; 1e-4; 1e-10]}
%!   p = params{1};
%!   out = evalc('[w, v, val] = ModeSweep(e, {}, starts, p);');
%!   assert(numel(strfind(out, 'Evolve from the')), 12);
%!   [W, N, vals] = sweep_in_octave(e, starts, n, p(2), p(3), p(4), p(5), p(6));
%!   for k = 1:12
%!     % Nodes join in order of discovery along the edge rows; compare as sets.
%!     [a, i] = sort(v{k}); [b, j] = sort(N{k});
%!     assert(a, b);
%!     assert(w{k}(i), W{k}(j), 1e-9);
%!     assert(abs(sum(w{k}) - 1) < 1e-12);
%!   end
%!   assert(val, vals, 1e-9);
%! end

%!test
%! % The outputs feed CliqueHarvest as they are (weights and node cells).
%! if exist('CliqueHarvest') == 3
%!   e = [1 2 1; 2 3 1; 1 3 1; 3 4 0.1];
%!   evalc('[w, v] = ModeSweep(e, {}, {[1 1]; [4 1]}, 4);');
%!   sets = CliqueHarvest(e, v, w, 4);
%!   assert(sets, {[1; 2; 3]; [1; 2]});
%! end

%!test
%! % Outer tolerances that are not positive end with the documented result;
%! % replicator tolerances that are not positive run each shrink step to its
%! % fixed point, which keeps node 3 of the second start point: the triangle.
%! e = [1 2 1; 2 3 1; 1 3 1; 3 4 0.1];
%! for t = [0, -1, NaN]
%!   evalc('[w, v] = ModeSweep(e, {}, {[1 1]; [4 1]}, [4; 4; 0.001; 1e-5; t]);');
%!   assert(v, {[1; 2; 3]; [2; 1]});
%!   evalc('[w, v, val] = ModeSweep(e, {}, {[1 1]; [4 1]}, [4; 4; 0.001; t; t]);');
%!   assert(v, {[1; 2; 3]; [3; 2; 1]});
%!   assert(w{2}, [1; 1; 1] / 3, 1e-8);
%!   assert(val, [2/3; 2/3], 1e-8);
%! end

%!error <edge row 1 has a node number outside 1..3> ModeSweep([1 4 1], {}, {[1 1]}, 3)
%!error <at least 3 columns> ModeSweep([1 2], {}, {[1 1]}, 3)
%!error <3 rows; it must have 0 or n = 4> ModeSweep([1 2 1], {1; 2; 3}, {[1 1]}, 4)
%!error <start point 1 holds a node number outside 1..3> ModeSweep([1 2 1], {}, {[5 1]}, 3)
%!error <start point 1 lists node 2 twice> ModeSweep([1 2 1], {}, {[2 0.5; 2 0.5]}, 3)
%!test
%! calls = {'ModeSweep([1 2 1], {}, {[1 1]}, -1)', 'ModeSweep([1 2 1], {2; 7}, {[1 1]}, 2)', ...
%!          'ModeSweep([1 2 1], {}, {[1 1]}, int32(3))', 'ModeSweep([1 2 1], {}, {''ab''}, 3)', ...
%!          'ModeSweep([1 2 1], {}, {[1 1]}, [3; -2])'};
%! assert(error_ids(calls), {'ModeSweep:badNodeCount', 'ModeSweep:badCandidateNode', 'ModeSweep:badParams', ...
%!              'ModeSweep:badStartPoint', 'ModeSweep:badParams'});
%! assert(help('ModeSweep')(1) != 0);

%!test
%! % Sparse, complex, integer and logical arguments (for cells: their first cell).
%! class_outcomes('ModeSweep', {[1 2 1; 2 3 1; 1 3 1], {[2; 3]; 1; [1; 2]}, {[3 1]}, [3; 2; 0.001; 0; 0; 0]}, ...
%!                {'badEdges', 'badCandidateLists', 'badStartPoint', 'badParams'});

% ParticleMatch inside Octave.

%!function [M, g1, g2, rankM] = matching_problem(P, Q, sigma, nWindow)
%!  % Candidate a (0-based) pairs point floor(a / N2) + 1 of P with point
%!  % mod(a, N2) + 1 of Q; pairwise score of the distance distortion.
%!  N1 = rows(P); N2 = rows(Q); n = N1 * N2;
%!  [j, i] = meshgrid(1:N2, 1:N1); i = reshape(i', [], 1); j = reshape(j', [], 1);
%!  DP = sqrt((P(:,1) - P(:,1)').^2 + (P(:,2) - P(:,2)').^2);
%!  DQ = sqrt((Q(:,1) - Q(:,1)').^2 + (Q(:,2) - Q(:,2)').^2);
%!  d = abs(DP(i, i) - DQ(j, j));
%!  M = 4.5 - d.^2 * 0.5 / sigma^2;
%!  M(d >= 3 * sigma) = 0;
%!  M(logical(eye(n))) = 0;
%!  g1 = int32(i == (1:N1));
%!  g2 = int32(j == (1:N2));
%!  [~, idx] = sort(M, 1, 'descend');
%!  rankM = int32(idx(1:min(nWindow, n), :) - 1);
%!endfunction

%!function sols = listed(sizes, members)
%!  sols = {}; at = 0;
%!  for k = 1:numel(sizes)
%!    if sizes(k) == 0, break; end
%!    sols{end+1} = members(at + (1:sizes(k)))'; at = at + sizes(k);
%!  end
%!endfunction

%!test
%! % A noise-free copy of 7 points: the true matching is found, every listed
%! % solution is ascending, conflict-free and maximal, and bestMatch is the
%! % first listed solution of the highest score.
%! rand('seed', 5);
%! P = rand(7, 2) * 10;
%! [M, g1, g2, rankM] = matching_problem(P, P, 1, 10);
%! out = evalc('[best, sizes, members] = ParticleMatch(M, g1, g2, rankM, int32(300), 1);');
%! assert(size(best), [49 1]);
%! assert(size(sizes), [10000 1]);
%! assert(size(members), [500000 1]);
%! truth = zeros(49, 1); truth((0:6) * 7 + (0:6) + 1) = 1;
%! assert(best, truth);
%! sols = listed(sizes, members);
%! assert(numel(sols) > 0);
%! C = (double(g1) * double(g1)' + double(g2) * double(g2)') > 0;
%! scores = zeros(numel(sols), 1);
%! for k = 1:numel(sols)
%!   s = sols{k} + 1;
%!   assert(all(diff(s) > 0));
%!   assert(sum(sum(C(s, s))), numel(s));          % only the diagonal
%!   assert(all(any(C(:, s), 2)));                  % nothing can be added
%!   scores(k) = sum(sum(M(s, s))) / 2;
%! end
%! first = find(scores >= max(scores) - 1e-9, 1);
%! expect = zeros(49, 1); expect(sols{first} + 1) = 1;
%! assert(best, expect);

%!test
%! % Noisy, shuffled copy: the invariants hold at two temperatures.
%! rand('seed', 8); randn('seed', 8);
%! P = rand(6, 2) * 10; Q = P(randperm(6), :) + randn(6, 2) * 0.3;
%! [M, g1, g2, rankM] = matching_problem(P, Q, 1, 4);
%! C = (double(g1) * double(g1)' + double(g2) * double(g2)') > 0;
%! for T = [1 0.2]
%!   evalc('[best, sizes, members] = ParticleMatch(M, g1, g2, rankM, int32(60), T);');
%!   sols = listed(sizes, members);
%!   for k = 1:numel(sols)
%!     s = sols{k} + 1;
%!     assert(all(diff(s) > 0));
%!     assert(sum(sum(C(s, s))), numel(s));
%!     assert(all(any(C(:, s), 2)));
%!   end
%!   assert(sum(best) > 0);
%! end

%!test
%! % The generator is seeded from the clock in seconds: two calls within the
%! % same second give identical outputs (checked when no second boundary
%! % passed between them).
%! rand('seed', 2);
%! P = rand(5, 2) * 10;
%! [M, g1, g2, rankM] = matching_problem(P, P + 0.2 * rand(5, 2), 1, 6);
%! for attempt = 1:5
%!   t0 = time();
%!   evalc('[b1, s1, m1] = ParticleMatch(M, g1, g2, rankM, int32(30), 1);');
%!   evalc('[b2, s2, m2] = ParticleMatch(M, g1, g2, rankM, int32(30), 1);');
%!   if floor(time()) == floor(t0), break; end
%! end
%! if floor(time()) == floor(t0)
%!   assert(isequal(b1, b2) && isequal(s1, s2) && isequal(m1, m2));
%! end

%!test
%! % One candidate: finished in setup, one solution {0}, the call ends.
%! out = evalc('[best, sizes, members] = ParticleMatch(0, int32(1), int32(1), int32(0), int32(5), 1);');
%! assert(out, sprintf('somethig wrong!\n'));
%! assert(best, 1);
%! assert(sizes(1:2), [1; 0]);
%! assert(members(1), 0);

%!test
%! % Fewer outputs requested; a window of no rows is uniform.
%! [M, g1, g2] = matching_problem([0 0; 1 0], [0 0; 2 0], 1, 4);
%! evalc('best = ParticleMatch(M, g1, g2, zeros(0, 4, ''int32''), int32(10), 1);');
%! assert(sum(best), 2);
%! assert(any(isequal(find(best)', [1 4]) || isequal(find(best)', [2 3])));

%!error <ParticleMatch:badParticleCount|at least 1> ParticleMatch(zeros(4), int32(eye(4)), int32(eye(4)), zeros(0,4,'int32'), int32(0), 1)
%!error <outside the candidates> ParticleMatch(zeros(2), int32(eye(2)), int32(eye(2)), int32([0 2]), int32(3), 1)
%!error <other than 0> ParticleMatch(zeros(2), int32(eye(2)), int32(eye(2)), int32([0 1]), int32(3), 0)
%!error <other than 0> ParticleMatch(zeros(2), int32(eye(2)), int32(eye(2)), int32([0 1]), int32(3), NaN)
%!error <int32> ParticleMatch(zeros(2), eye(2), int32(eye(2)), int32([0 1]), int32(3), 1)
%!error <no rows> ParticleMatch(zeros(0), int32(zeros(0,1)), int32(zeros(0,1)), int32(zeros(0,0)), int32(3), 1)
%!test
%! ids = {};
%! calls = {'ParticleMatch(zeros(2), int32(eye(2)), int32(eye(2)), int32([0 1]), 3, 1)', ...
%!          'ParticleMatch(zeros(2), int32([1;0]), int32(eye(2)), int32([0 1]), int32(3), 1)', ...
%!          'ParticleMatch(zeros(2,3), int32(eye(2)), int32(eye(2)), int32([0 1]), int32(3), 1)', ...
%!          'ParticleMatch(zeros(2))'};
%! for k = 1:numel(calls)
%!   try
%!     evalc(calls{k});
%!     ids{k} = 'none';
%!   catch err
%!     ids{k} = err.identifier;
%!   end
%! end
%! assert(ids, {'ParticleMatch:badParticleCount', 'ParticleMatch:noGroup', ...
%!              'ParticleMatch:badAffinity', 'ParticleMatch:inputCount'});
%! assert(help('ParticleMatch')(1) != 0);

%!test
%! % A seed replays the call: the same outputs and the same printed lines,
%! % whatever numeric class carries it; other seeds give other runs.
%! rand('seed', 3); randn('seed', 3);
%! P = rand(7, 2) * 10;
%! [M, g1, g2, rankM] = matching_problem(P, P + 0.3 * randn(7, 2), 1, 8);
%! M2 = 200 * M;        % exponents beyond the cap: "numerical problem1" lines
%! runs = {};
%! for seed = {7, uint32(7), single(7), 8, 4294967295}
%!   [out1, b, s, m] = evalc('ParticleMatch(M2, g1, g2, rankM, int32(200), 0.5, seed{1})');
%!   runs{end+1} = {out1, b, s, m};
%! end
%! assert(!isempty(strfind(runs{1}{1}, 'numerical problem1 in Kestrel-new')));
%! assert(isequal(runs{1}, runs{2}, runs{3}));
%! [~, ~, ~, m7] = evalc('ParticleMatch(M, g1, g2, rankM, int32(200), 0.5, 7)');
%! [~, ~, ~, m7b] = evalc('ParticleMatch(M, g1, g2, rankM, int32(200), 0.5, 7)');
%! [~, ~, ~, m8] = evalc('ParticleMatch(M, g1, g2, rankM, int32(200), 0.5, 8)');
%! assert(isequal(m7, m7b));
%! assert(!isequal(m7, m8) || !isequal(runs{1}{4}, runs{4}{4}));

%!test
%! % Seeds that are not non-negative whole numbers below 2^32 are refused.
%! [M, g1, g2, rankM] = matching_problem([0 0; 1 0], [0 0; 2 0], 1, 4);
%! for seed = {-1, 0.5, NaN, Inf, 2^32, [1 2], [], 1i, 'a', true, {1}, int8(-3), sparse(1)}
%!   try
%!     ParticleMatch(M, g1, g2, rankM, int32(5), 1, seed{1});
%!     id = 'none';
%!   catch err
%!     id = err.identifier;
%!   end
%!   assert(id, 'ParticleMatch:badSeed');
%! end

%!test
%! % Sparse, complex, integer and logical arguments: M and temperature real full double, the
%! % groups, window and particle count real full int32 (int8 is refused), the seed any real
%! % numeric class.
%! M = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0];
%! args = {M, int32([1 0; 1 0; 0 1; 0 1]), int32([1 0; 0 1; 1 0; 0 1]), int32([1 2 3 0; 2 3 0 1]), int32(10), 1, 99};
%! class_outcomes('ParticleMatch', args, {'badAffinity', 'badGroups', 'badGroups', 'badWindow', 'badParticleCount', ...
%!                'badTemperature', {'badSeed', 'badSeed', 'ok', 'badSeed'}});

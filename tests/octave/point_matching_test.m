% match_point_sets 'auto' on seeded problems of the demo's kind: the
% accuracy floor (correct / inliers) with up to 20 outliers per set and
% with 30, and the share of its matches that are right.

%!function onPath()
%!  % The problem generator of the demo stays in toolbox/ (the package ships
%!  % match_point_sets, which the installed one then supplies).
%!  if isempty(which('demo_point_matching_problem'))
%!    addpath(fullfile(pwd, 'toolbox'), '-end');
%!  end
%!endfunction

%!function check(inliers, outliers, noise, seeds, accuracyFloor, precisionFloor)
%!  onPath();
%!  for seed = seeds
%!    for index = 1:2
%!      scale = 1 + 0.5 * (index == 2);
%!      pr = demo_point_matching_problem(seed, index, 'inliers', inliers, 'outliers', outliers, ...
%!                                       'noise', noise, 'scale', scale);
%!      args = {};
%!      if index == 1
%!        args = {'scale', 1};
%!      end
%!      m = match_point_sets(pr.P, pr.Q, args{:});
%!      correct = sum(pr.truth(m(:, 1)) == m(:, 2));
%!      where = sprintf('%d+%d noise %g seed %d problem %d', inliers, outliers, noise, seed, index);
%!      assert(correct / inliers >= accuracyFloor, ['accuracy: ' where]);
%!      assert(correct / max(rows(m), 1) >= precisionFloor, ['precision: ' where]);
%!    end
%!  end
%!endfunction

%!test check(30, 0, 0.05, 1:2, 0.9, 0.95)
%!test check(30, 20, 0.02, 1:2, 0.8, 0.9)
%!test check(30, 30, 0.02, 1, 0.6, 0.85)
%!test
%! % With no outliers every inlier is kept, also one whose residual lies
%! % over 4 times the noise scale (seed 2, second problem, and seed 20,
%! % first problem, at 1% noise).
%! check(30, 0, 0.01, [2 20], 1, 1)
%!test
%! % 30 outliers per set: the pairs that outliers form by chance near
%! % where the fitted similarity puts a partner stay few.
%! check(30, 30, 0.02, 2:3, 0.85, 0.9)
%!test
%! % Seed 9's scaled problem with 30 outliers: a search that settles on a
%! % wrong scale gives nothing beyond chance, and the second, finer search
%! % finds the scale.
%! check(30, 30, 0.02, 9, 0.9, 0.9)

%!test
%! % Two unrelated sets: whatever the search finds, chance explains it as
%! % well, so nothing is reported, with the scale searched or given.
%! onPath();
%! for seed = 1:3
%!   rand('state', seed);
%!   P = rand(30, 2);
%!   Q = rand(30, 2);
%!   [m, c, v, info] = match_point_sets(P, Q);
%!   assert(size(m), [0 2]);  assert(size(c), [0 1]);  assert(info.route, 'none');
%!   assert(isempty(match_point_sets(P, Q, 'scale', 1)));
%! end

%!test
%! % The examples and checks kept beside the two functions.
%! onPath();
%! for f = {'match_point_sets', 'match_point_sets_batch'}
%!   [n, total] = test(f{1}, 'quiet');
%!   assert(n, total, f{1});
%! end

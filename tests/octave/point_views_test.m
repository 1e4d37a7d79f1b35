% match_point_sets 'auto' across kinds of change (the families of
% bench/point_problem.m): floors on a few seeded problems per family, no
% match between unrelated sets of any size, descriptors, 3-D sets and the
% fitted model in the result.

%!function onPath()
%!  % The package installs the plug-ins only; the functions come from the tree.
%!  if isempty(which('match_point_sets'))
%!    addpath(fullfile(pwd, 'toolbox'), '-end');
%!  end
%!  if isempty(which('point_problem'))
%!    addpath(fullfile(pwd, 'bench'), '-end');
%!  end
%!endfunction

%!function [correct, reported, info, pr] = solve(family, seed, varargin)
%!  onPath();
%!  pr = point_problem(family, seed, varargin{:});
%!  [m, ~, ~, info] = match_point_sets(pr.P, pr.Q);
%!  correct = sum(pr.truth(m(:, 1)) == m(:, 2));
%!  reported = rows(m);
%!endfunction

%!test
%! % The generator: seeded, the truth pairs inliers with the rows of Q that
%! % the family's map puts them on (noise 0), the sizes as asked.
%! onPath();
%! a = point_problem('affine', 4, 'noise', 0, 'keepP', 20, 'outliersP', 3, 'outliersQ', 5);
%! b = point_problem('affine', 4, 'noise', 0, 'keepP', 20, 'outliersP', 3, 'outliersQ', 5);
%! assert(isequal(a, b));
%! assert(size(a.P), [23 2]);  assert(size(a.Q), [35 2]);  assert(a.nInliers, 20);
%! i = find(a.truth);
%! A = [a.P(i, :), ones(20, 1)] \ a.Q(a.truth(i), :);
%! assert(norm([a.P(i, :), ones(20, 1)] * A - a.Q(a.truth(i), :), 'fro') < 1e-9);
%! s = point_problem('similarity', 2, 'noise', 0, 'dim', 3, 'scale', 1.3);
%! X = s.P - mean(s.P);  Y = s.Q(s.truth, :) - mean(s.Q(s.truth, :));
%! assert(svd(Y' * X) / 1.3, svd(X' * X), 1e-9);
%! % A change of view keeps the points on surfaces facing both cameras:
%! % at 0 degrees (elevations within 4 degrees) the pictures nearly agree.
%! v = point_problem('view', 3, 'level', 0, 'noise', 0);
%! d = sqrt(sum((v.P - v.Q(v.truth, :)) .^ 2, 2));
%! assert(max(d) < 0.15 * mean(std(v.P, 1, 1)) * 10);
%! u = point_problem('unrelated', 1);
%! assert(all(u.truth == 0) && u.nInliers == 0);
%! % A house's corners replay too, and also nearly agree at 0 degrees.
%! h = point_problem('view', 3, 'level', 0, 'noise', 0, 'object', 'house');
%! assert(isequal(h, point_problem('view', 3, 'level', 0, 'noise', 0, 'object', 'house')));
%! d = sqrt(sum((h.P - h.Q(h.truth, :)) .^ 2, 2));
%! assert(size(h.P), [30 2]);  assert(max(d) < 1.5 * mean(std(h.P, 1, 1)));
%! assert(error_ids({@() point_problem('view', 1, 'object', 'castle'), ...
%!                   @() point_problem('view', 1, 'distance', 0.5)}), ...
%!        {'point_problem:badObject', 'point_problem:badDistance'});
%! % A hotel's corners: its windows in rows, so many points share a height.
%! t = point_problem('view', 3, 'level', 0, 'noise', 0, 'object', 'hotel');
%! assert(isequal(t, point_problem('view', 3, 'level', 0, 'noise', 0, 'object', 'hotel')));
%! assert(size(t.P), [30 2]);
%! % A camera far away is nearly an affine one: the pairs [p q] of two of
%! % its pictures lie near a 3-D affine subspace of the plane's 4-D pairs,
%! % and nearer the farther the camera.
%! flat = @(v) min(svd([v.P, v.Q(v.truth, :)] - mean([v.P, v.Q(v.truth, :)]))) / norm(std(v.P, 1, 1));
%! near = point_problem('view', 3, 'level', 20, 'noise', 0);
%! far = point_problem('view', 3, 'level', 20, 'noise', 0, 'distance', 100);
%! assert(flat(far) < 0.05 * flat(near));

%!test
%! % Floors per family, 30 vs 30 and 20 vs 30: most points right, and the
%! % matches reported almost all right.
%! cases = {'similarity', {'noise', 0.02, 'scale', 1.5}, 0.9
%!          'affine', {'level', 0.5}, 0.9
%!          'affine', {'level', 0.5, 'keepP', 20}, 0.85
%!          'view', {'level', 10}, 0.9
%!          'view', {'level', 10, 'keepP', 20}, 0.8
%!          'nonrigid', {'level', 0.5}, 0.8};
%! for k = 1:rows(cases)
%!   for seed = 1:2
%!     [correct, reported, info, pr] = solve(cases{k, 1}, 100 + seed, cases{k, 2}{:});
%!     where = sprintf('%s %s seed %d', cases{k, 1}, strjoin(cellfun(@num2str, cases{k, 2}, 'UniformOutput', false), ' '), seed);
%!     assert(correct / pr.nInliers >= cases{k, 3}, ['accuracy: ' where]);
%!     assert(correct / max(reported, 1) >= 0.9, ['precision: ' where]);
%!   end
%! end

%!test
%! % A house's corners seen 10 degrees apart, 30 and 20 of them against 30:
%! % windows repeat the same shape along the walls, at the same heights
%! % (so along the same epipolar lines), yet most points are right and the
%! % matches reported mostly right.
%! for keep = [30 20]
%!   right = 0;  reported = 0;  inliers = 0;
%!   for seed = 101:104
%!     [c, r, ~, pr] = solve('view', seed, 'level', 10, 'object', 'house', 'keepP', keep);
%!     right += c;  reported += r;  inliers += pr.nInliers;
%!   end
%!   assert(right / inliers >= 0.85, sprintf('accuracy, %d vs 30', keep));
%!   assert(right / reported >= 0.9, sprintf('precision, %d vs 30', keep));
%! end

%!test
%! % A map of the plane holds the landmarks of one wall of a building and
%! % a few of another; the lines hold them all.  The epipolar result that
%! % keeps the map's matches is completed by the pairs of the points the
%! % two leave free that lie on their lines beyond chance: every problem
%! % ends with all 30 points matched, each right (23-26 of 30 before; seed
%! % 203's similarity had a wrong partner, which the two do not share).
%! cases = {210, {'level', 10, 'object', 'house'}
%!          220, {'level', 10, 'object', 'house'}
%!          217, {'level', 10, 'object', 'hotel'}
%!          203, {'level', 10, 'object', 'hotel'}
%!          204, {'level', 10, 'object', 'hotel', 'distance', 12}
%!          218, {'level', 20, 'object', 'hotel'}};
%! for k = 1:rows(cases)
%!   [correct, reported, info] = solve('view', cases{k, 1}, cases{k, 2}{:});
%!   where = sprintf('seed %d %s', cases{k, 1}, strjoin(cellfun(@num2str, cases{k, 2}, 'UniformOutput', false), ' '));
%!   assert(correct == 30 && reported == 30 && strcmp(info.model, 'epipolar'), where);
%! end

%!test
%! % Unrelated sets give no match: independent random sets, views of two
%! % different objects, and a few points against hundreds (which any
%! % three of the hundreds fit well by chance).
%! for seed = 1:3
%!   for level = 0:1
%!     [~, reported, info] = solve('unrelated', seed, 'level', level);
%!     assert(reported, 0);  assert(info.route, 'none');
%!   end
%! end
%! rand('seed', 1);
%! [m, c, v, info] = match_point_sets(rand(3, 2), rand(500, 2));
%! assert(size(m), [0 2]);  assert(info.route, 'none');  assert(info.model, 'none');
%! for n = [3 4 6 10]
%!   for seed = 1:2
%!     rand('state', 50 + seed);
%!     assert(isempty(match_point_sets(rand(n, 2), rand(500, 2))), sprintf('%d vs 500', n));
%!   end
%! end

%!test
%! % Changes of view where no candidate passes (the first four) or the
%! % epipolar result holds a few wrong partners (23 right of 27), while
%! % the best-fitting candidates hold most of the truth: searched again
%! % along their lines, each search drawing the next one's lines, they end
%! % fully or nearly right (the first four gave no match before).
%! cases = {204, {'level', 30, 'keepP', 20}, 20
%!          208, {'level', 30, 'keepP', 20}, 19
%!          212, {'level', 20, 'keepP', 20, 'object', 'hotel', 'distance', 12}, 20
%!          211, {'level', 60}, 30
%!          220, {'level', 40}, 28};
%! for k = 1:rows(cases)
%!   [correct, reported, info] = solve('view', cases{k, 1}, cases{k, 2}{:});
%!   where = sprintf('seed %d %s', cases{k, 1}, strjoin(cellfun(@num2str, cases{k, 2}, 'UniformOutput', false), ' '));
%!   assert(correct >= cases{k, 3} && correct / reported >= 0.9, where);
%!   assert(info.model, 'epipolar');
%! end

%!test
%! % Larger unrelated sets give no match either: a search over more points
%! % finds matchings whose pairs agree, and whose points keep their order
%! % along some pencil of lines, well beyond what chance gives a matching
%! % of 30 (each of these passed before the levels fell with the sizes).
%! cases = {4, 0, {'inliers', 40}; ...
%!          1, 0, {'inliers', 50}; 2, 0, {'inliers', 50}; 4, 0, {'inliers', 50}; 1, 1, {'inliers', 50}; ...
%!          1, 0, {'inliers', 80}; 1, 1, {'inliers', 80}; ...
%!          2, 0, {'outliersQ', 70}; 3, 0, {'outliersQ', 70}; 4, 1, {'outliersQ', 70}};
%! for k = 1:rows(cases)
%!   [~, reported, info] = solve('unrelated', cases{k, 1}, 'level', cases{k, 2}, cases{k, 3}{:});
%!   where = sprintf('seed %d level %d %s %d', cases{k, 1}, cases{k, 2}, cases{k, 3}{:});
%!   assert(reported == 0 && strcmp(info.route, 'none'), where);
%! end

%!test
%! % The fitted model and its map: an affine change is placed by an
%! % affine or projective model whose map takes P's points onto their
%! % partners; a similarity change by one that is a similarity.
%! [~, ~, info, pr] = solve('affine', 7, 'level', 0.5, 'noise', 0.002);
%! assert(any(strcmp(info.model, {'affine', 'projective'})));
%! assert(size(info.transform), [3 3]);
%! i = find(pr.truth);
%! y = info.transform * [pr.P(i, :)'; ones(1, numel(i))];
%! err = sqrt(sum((y(1:2, :) ./ y(3, :) - pr.Q(pr.truth(i), :)') .^ 2, 1));
%! assert(max(err) < 0.05 * mean(std(pr.Q, 1, 1)));

%!test
%! % Two pictures of a solid object turned by 30 degrees: no map of the
%! % plane holds, the epipolar model does; its fundamental matrix, in the
%! % input's units, puts each reported match on its line and the points
%! % of P paired with other points of Q off theirs.
%! [correct, reported, info, pr] = solve('view', 102, 'level', 30);
%! assert(info.model, 'epipolar');
%! assert(correct / pr.nInliers >= 0.9);  assert(correct / reported >= 0.9);
%! F = info.transform;
%! assert(size(F), [3 3]);  assert(norm(F, 'fro'), 1, 1e-12);  assert(abs(det(F)) < 1e-9);
%! i = find(pr.truth);
%! off = @(p, q) abs(sum([q, ones(rows(q), 1)]' .* (F * [p, ones(rows(p), 1)]'), 1)) ./ ...
%!               sqrt(sum((F(1:2, :) * [p, ones(rows(p), 1)]') .^ 2, 1));
%! spread = mean(std(pr.Q, 1, 1));
%! assert(median(off(pr.P(i, :), pr.Q(pr.truth(i), :))) < 0.02 * spread);
%! assert(median(off(pr.P(i, :), pr.Q(pr.truth(i(end:-1:1)), :))) > 0.1 * spread);

%!test
%! % A model fits a change only so far: one landmark lies farther from the
%! % point the result's model puts it at than the others do, and the
%! % result leaves it free; the free points left are so few that none lies
%! % that near by chance, so it is paired.  Every problem here ends with all
%! % its points matched, each right.
%! for c = {{'affine', 202, {'level', 1}}, {'view', 208, {'level', 10}}, ...
%!          {'view', 207, {'level', 30}}, {'nonrigid', 202, {'level', 0.75}}}
%!   [family, seed, options] = c{1}{:};
%!   [correct, reported, ~, pr] = solve(family, seed, options{:});
%!   assert(isequal([correct reported], [pr.nInliers pr.nInliers]), sprintf('%s seed %d', family, seed));
%! end

%!test
%! % 20 points against 30, a small change: the similarity kept at its
%! % narrow width takes a wrong partner (19 right of 20), where an affine or
%! % projective map holds all 20 and counts over a thousand times fewer
%! % false alarms, so the map's result is reported.
%! for c = {{'affine', 216, {'level', 0.25}}, {'view', 201, {'level', 10}}}
%!   [family, seed, options] = c{1}{:};
%!   [correct, reported, info] = solve(family, seed, options{:}, 'keepP', 20);
%!   assert(isequal([correct reported], [20 20]), sprintf('%s seed %d', family, seed));
%!   assert(any(strcmp(info.model, {'affine', 'projective'})), sprintf('%s seed %d', family, seed));
%! end

%!test
%! % A thin-plate warp whose affine part holds 26 or 27 of the 30 points:
%! % a result under another model that keeps nearly all of them, holds
%! % more and is rated with fewer false alarms replaces it, so all 30 are
%! % reported.
%! for seed = [202 210]
%!   [correct, reported] = solve('nonrigid', seed, 'level', 0.5);
%!   assert(isequal([correct reported], [30 30]), sprintf('seed %d', seed));
%! end

%!test
%! % Epipolar results that report every match right.  Two pictures 30
%! % degrees apart whose epipolar result holds 21 right of 24 and 23 of 25:
%! % found again among the partners near each point's line, the matching
%! % holds 29 and all 30 (the last point of the first paired where its
%! % neighbours put it).  Two pictures 10 degrees apart, where a map of the
%! % plane nearly holds: the map's result lets in a few partners near the
%! % points it predicts (24 right of 29, 23 of 24, 18 of 24), while the
%! % epipolar result holds as many matches and counts fewer false alarms
%! % than the square of the fewest any map gives the map's correspondence,
%! % so it takes the map's place.
%! for c = {{30, 203, 30}, {30, 220, 30}, {10, 209, 29}, {10, 213, 30}, {10, 219, 30}}
%!   [level, seed, want] = c{1}{:};
%!   [correct, reported, info] = solve('view', seed, 'level', level);
%!   assert(isequal([correct reported], [want want]), sprintf('%d degrees, seed %d', level, seed));
%!   assert(info.model, 'epipolar');
%! end

%!test
%! % A result of the chosen one's kind that holds as much and counts fewer
%! % false alarms than the square of the chosen correspondence's own count
%! % replaces it though it keeps fewer of its matches: 20 points of an
%! % affine change against 30, where the similarity kept at its narrow width
%! % holds 17 right of 20 and the affine map all 20; two pictures 40 degrees
%! % apart, where an epipolar result confirmed from a wrong core holds 15
%! % right of 18.
%! [correct, reported, info] = solve('affine', 213, 'level', 0.5, 'keepP', 20);
%! assert([correct reported], [20 20]);  assert(info.model, 'affine');
%! [correct, reported, info] = solve('view', 202, 'level', 40);
%! assert(correct >= 26 && correct / reported >= 0.85);  assert(info.model, 'epipolar');

%!test
%! % Results are weighed against counts of their own kind.  Two pictures
%! % 10 degrees apart: the epipolar result of 29 right matches takes the
%! % place of the one confirmed from a similarity's 20 (and its last point
%! % is then paired where its neighbours put it).  A similarity with
%! % outliers in both sets (100 + 20, and 30 + 30): an epipolar result that
%! % holds a few more matches, outliers paired along lines, never replaces
%! % it, neither by holding more nor by counting fewer false alarms.
%! [correct, reported, info] = solve('view', 216, 'level', 10);
%! assert([correct reported], [30 30]);  assert(info.model, 'epipolar');
%! for c = {{5, 1, 100, 20, 98, 100}, {20, 1, 30, 30, 29, 30}}
%!   [seed, index, inliers, outliers, least, most] = c{1}{:};
%!   pr = demo_point_matching_problem(seed, index, 'inliers', inliers, 'outliers', outliers, 'noise', 0.02);
%!   [m, ~, ~, info] = match_point_sets(pr.P, pr.Q, 'scale', 1);
%!   correct = sum(pr.truth(m(:, 1)) == m(:, 2));
%!   assert(info.model, 'similarity');
%!   assert(correct >= least && rows(m) <= most, sprintf('%d + %d', inliers, outliers));
%! end

%!test
%! % 30 outliers in each set, Q scaled by 1.5: the first round's wrong
%! % matching (its errors all along one direction) also fits an epipolar
%! % geometry, but the finer scale search finds the similarity that holds,
%! % and that result stands.
%! onPath();
%! pr = demo_point_matching_problem(9, 2, 'inliers', 30, 'outliers', 30, 'noise', 0.02, 'scale', 1.5);
%! [m, ~, ~, info] = match_point_sets(pr.P, pr.Q);
%! correct = sum(pr.truth(m(:, 1)) == m(:, 2));
%! assert(correct >= 27);  assert(correct / rows(m) >= 0.9);
%! assert(info.model, 'similarity');

%!test
%! % 3-D sets: a rotation in space with scale and noise, all 30 found, the
%! % map a 4 x 4 similarity (its linear part a scaled orthogonal matrix).
%! [correct, reported, info, pr] = solve('similarity', 3, 'dim', 3, 'scale', 1.2, 'noise', 0.01);
%! assert(correct, 30);  assert(reported, 30);
%! assert(size(info.transform), [4 4]);
%! L = info.transform(1:3, 1:3);
%! if strcmp(info.model, 'similarity')
%!   assert(L' * L, 1.44 * eye(3), 0.05);
%! end

%!test
%! % Descriptors settle what geometry cannot: a square grid and its copy
%! % turned by 90 degrees match under every symmetry of the square, but
%! % each point's descriptor (its partner's, slightly disturbed) picks one.
%! onPath();
%! [gx, gy] = meshgrid(1:5);
%! P = [gx(:), gy(:)];
%! rand('state', 3);  randn('state', 3);
%! perm = randperm(25);
%! Q = P(perm, :) * [0 1; -1 0];
%! F = randn(25, 8);
%! G = F(perm, :) + 0.05 * randn(25, 8);
%! truth(perm) = 1:25;
%! m = match_point_sets(P, Q, 'descriptorsP', F, 'descriptorsQ', G);
%! assert(rows(m), 25);
%! assert(m(:, 2), truth(m(:, 1))');

%!error <descriptorsP and descriptorsQ> match_point_sets(rand(5, 2), rand(6, 2), 'descriptorsP', rand(5, 3))
%!error <descriptorsP and descriptorsQ> match_point_sets(rand(5, 2), rand(6, 2), 'descriptorsP', rand(5, 3), 'descriptorsQ', rand(5, 3))
%!error <same number of columns> match_point_sets(rand(5, 3), rand(6, 2))

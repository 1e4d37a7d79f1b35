% The point-matching demo, run as ./dev demo runs it: a script started with
% run() from the toolbox folder.  Its best route must keep recovering at
% least 90% of the true inlier matches on both problems, 'auto' as well with
% at least 95% of its matches right, and it must write its picture.

%!test
%! % The package installs the plug-ins only; the demo then comes from the tree.
%! where = fileparts(which('demo_point_matching_run'));
%! added = isempty(where);
%! if added
%!   where = fullfile(pwd, 'toolbox');
%!   addpath(where, '-end');
%! end
%! png = [tempname() '.png'];
%! unwind_protect
%!   demo_options = struct('png', png);
%!   before = pwd;
%!   printed = evalc('run(fullfile(where, ''demo_point_matching.m''));');
%!   r = demo_result;
%!   assert(numel(r.problems), 2);
%!   assert(r.best >= 0.9);
%!   assert(numel(r.problems(1).routes), 4);
%!   for p = r.problems
%!     auto = p.routes(end);
%!     assert(auto.name, 'auto (match_point_sets)');
%!     assert(auto.accuracy >= 0.9 && auto.precision >= 0.95);
%!   end
%!   % One table row per problem and route, and the picture's path.
%!   for p = r.problems
%!     for route = p.routes
%!       assert(~isempty(strfind(printed, route.name)));
%!       assert(route.correct <= route.found);
%!       assert(route.accuracy, route.correct / p.nInliers);
%!       assert(route.precision, route.correct / route.found);
%!     end
%!   end
%!   assert(~isempty(strfind(printed, ['picture: ' png])));
%!   % The true scale of the second problem is recovered from the data.
%!   assert(abs(log(r.problems(2).scaleUsed / r.problems(2).trueScale)) < 0.02);
%!   % An RGB picture with correct matches drawn in the key's green.
%!   img = double(imread(png));
%!   assert(size(img, 3), 3);
%!   assert(size(img, 2) > size(img, 1) && size(img, 1) >= 400);
%!   green = abs(img(:, :, 1) - 26) < 40 & abs(img(:, :, 2) - 166) < 40 & abs(img(:, :, 3) - 51) < 40;
%!   assert(nnz(green) > 100);
%!   % The caller's folder is unchanged.
%!   assert(pwd, before);
%! unwind_protect_cleanup
%!   if exist(png, 'file')
%!     delete(png);
%!   end
%!   if added
%!     rmpath(where);
%!   end
%! end_unwind_protect

function pr = point_problem(family, seed, varargin)
  % point_problem  One seeded point-matching problem of a family of changes.
  %
  %   pr = point_problem(family, seed)
  %   pr = point_problem(family, seed, 'name', value, ...)
  %
  %   family  what relates Q to P:
  %     'similarity'  today's benchmark problem: the inliers uniform in the
  %                   unit square, Q rotated by 'level' radians (pi/6 when
  %                   level is []) about their centre, scaled by 'scale',
  %                   moved by [0.25 -0.15];
  %     'affine'      a random linear map R(a) [1 k; 0 1] diag(e^g, e^-g) R(b)
  %                   with shear k and log anisotropy g drawn uniformly from
  %                   +-0.6 level and +-0.5 level (level 0..1), a random overall scale in
  %                   [0.7, 1.4] and a shift;
  %     'view'        3-D landmarks on the surfaces of an object (a box, a
  %                   cylinder or three blobs, chosen by the seed), seen by a
  %                   pinhole camera 'distance' object radii away that turns
  %                   about the object's vertical axis by 'level' degrees (0..90) between
  %                   the two pictures, looking down by 10-30 degrees (within
  %                   2 degrees of each other); P and Q are
  %                   the two projections of the landmarks on the surfaces
  %                   that face both cameras (seen in both pictures);
  %                   with 'object' 'house', the landmarks are corners of
  %                   a building instead: of its walls, of the two ends of
  %                   its gable roof's ridge and of rectangular windows on
  %                   its walls (repeated shapes, as on real buildings);
  %                   with 'object' 'hotel', the corners of its walls and
  %                   of windows of one size in rows and evenly spaced
  %                   columns on every wall (a grid of repeated shapes);
  %     'nonrigid'    a thin-plate warp of the unit square through 9 control
  %                   points moved by Gaussian steps of level x 0.12 (level
  %                   0..1 the bending), after a random similarity;
  %     'unrelated'   no relation: level 0 draws P and Q independently in
  %                   the unit square; level 1 takes P from one object's
  %                   view and Q from a view of another object.
  %   seed    the generators rand and randn are set from it (and from the
  %           family's number), so a problem replays exactly.
  %
  %   Options (defaults in brackets):
  %     'inliers'    points seen in both sets [30]
  %     'keepP'      how many of the inliers P holds (e.g. 20 of 30; all of
  %                  them are in Q) [inliers]
  %     'outliersP', 'outliersQ'  extra points with no partner, uniform over
  %                  the bounding box of the set's inliers [0]
  %     'noise'      Gaussian noise on Q's inliers per coordinate, as a
  %                  fraction of the spread of Q's inliers (the mean standard
  %                  deviation of their coordinates) [0.01]
  %     'level'      the size of the change, by family (above) [family's]
  %     'scale'      Q's overall scale for 'similarity' [1]
  %     'dim'        2, or 3 for 'similarity' and 'affine' in 3-D (a random
  %                  rotation, or linear map, in three dimensions) [2]
  %     'object'     for 'view': 'any' (a box, a cylinder or three blobs,
  %                  chosen by the seed), 'house' or 'hotel' ['any']
  %     'distance'   for 'view' and 'unrelated': the camera's distance in
  %                  object radii (above 1; the farther, the nearer an
  %                  affine camera) [4]
  %
  %   pr  struct: P (N1 x d), Q (N2 x d), truth (N1 x 1: the row of Q that
  %       matches row i of P, 0 for a point of P without partner), nInliers
  %       (the points of P with a partner), family, level.
  opts = struct('inliers', 30, 'keepP', [], 'outliersP', 0, 'outliersQ', 0, 'noise', 0.01, ...
                'level', [], 'scale', 1, 'dim', 2, 'object', 'any', 'distance', 4);
  for k = 1:2:numel(varargin)
    if ~isfield(opts, varargin{k})
      error('point_problem:badOption', 'unknown option "%s"', varargin{k});
    end
    opts.(varargin{k}) = varargin{k + 1};
  end
  if ~(isscalar(opts.distance) && opts.distance > 1)
    error('point_problem:badDistance', 'the camera distance must be a scalar above 1');
  end
  families = {'similarity', 'affine', 'view', 'nonrigid', 'unrelated'};
  f = find(strcmp(family, families));
  if isempty(f)
    error('point_problem:badFamily', 'unknown family "%s"', family);
  end
  rand('state', seed * 7919 + f);
  randn('state', seed * 7919 + f);
  n = opts.inliers;
  d = opts.dim;
  level = opts.level;
  switch family
    case 'similarity'
      if isempty(level)
        level = pi / 6;
      end
      X = rand(n, d);
      Y = opts.scale * (X - mean(X, 1)) * rotation(d, level) + mean(X, 1) + [0.25 -0.15 0.1](1:d);
    case 'affine'
      if isempty(level)
        level = 0.5;
      end
      X = rand(n, d);
      Y = (X - mean(X, 1)) * affineMap(d, level) + [0.25 -0.15 0.1](1:d);
    case 'view'
      if isempty(level)
        level = 30;
      end
      if strcmp(opts.object, 'house')
        shape = 4;
      elseif strcmp(opts.object, 'hotel')
        shape = 5;
      elseif strcmp(opts.object, 'any')
        shape = randi(3);
      else
        error('point_problem:badObject', 'unknown object "%s"', opts.object);
      end
      [X, Y] = twoViews(shape, n, level, opts.distance);
    case 'nonrigid'
      if isempty(level)
        level = 0.5;
      end
      X = rand(n, 2);
      Y = thinPlateWarp(X, level) * rotation(2, 2 * pi * rand()) * (0.8 + 0.6 * rand()) + [0.25 -0.15];
    case 'unrelated'
      if isempty(level)
        level = 0;
      end
      if level == 0
        X = rand(n, d);
        Y = rand(n, d);
      else
        shapes = randperm(3);
        X = twoViews(shapes(1), n, 0, opts.distance);
        Y = twoViews(shapes(2), n, 0, opts.distance);
      end
  end
  spread = mean(std(Y, 1, 1));
  Y = Y + opts.noise * spread * randn(size(Y));
  keep = opts.keepP;
  if isempty(keep)
    keep = n;
  end
  kept = sort(randperm(n, keep));
  X = X(kept, :);
  pOut = boxPoints(X, opts.outliersP);
  qOut = boxPoints(Y, opts.outliersQ);
  allP = [X; pOut];
  allQ = [Y; qOut];
  pOrder = randperm(rows(allP));
  qOrder = randperm(rows(allQ));
  pr.P = allP(pOrder, :);
  pr.Q = allQ(qOrder, :);
  qRow(qOrder) = 1:rows(allQ);
  source = [qRow(kept), zeros(1, opts.outliersP)];
  if strcmp(family, 'unrelated')
    source(:) = 0;
  end
  pr.truth = source(pOrder)';
  pr.nInliers = nnz(pr.truth);
  pr.family = family;
  pr.level = level;
end

% A random rotation in d dimensions by angle t (d = 2), or a uniformly drawn
% 3-D rotation whose angle is t about a random axis (d = 3).
function R = rotation(d, t)
  if d == 2
    R = [cos(t) sin(t); -sin(t) cos(t)];
  else
    u = randn(1, 3);
    u = u / norm(u);
    K = [0 -u(3) u(2); u(3) 0 -u(1); -u(2) u(1) 0];
    R = eye(3) + sin(t) * K + (1 - cos(t)) * K * K;
  end
end

% A random linear map: rotation, shear up to 0.6 level, log anisotropy up
% to 0.5 level, rotation, overall scale in [0.7, 1.4].
function A = affineMap(d, level)
  S = eye(d);
  S(1, 2) = 0.6 * level * (2 * rand() - 1);
  g = 0.5 * level * (2 * rand(1, d) - 1);
  g = g - mean(g);
  A = rotation(d, 2 * pi * rand()) * S * diag(exp(g)) * rotation(d, 2 * pi * rand());
  A = A * (0.7 + 0.7 * rand());
end

% Points and their outward normals on the surface of a box (1), a
% cylinder (2), three blobs (3) or a house (4: corners only), about unit
% size, as rows (x, y across, z up), 40 n of them (the house: 3 n) to
% choose the visible ones from.
function [W, N] = objectSurface(n, shape)
  many = 40 * n;
  switch shape
    case 1
      % Faces chosen by area; a point uniform on its face.
      sides = [1.2 0.8 1.0] .* (0.8 + 0.4 * rand(1, 3));
      area = [sides(2) * sides(3), sides(1) * sides(3), sides(1) * sides(2)];
      W = (rand(many, 3) - 0.5) .* sides;
      N = zeros(many, 3);
      for k = 1:many
        axis = find(rand() * sum(area) <= cumsum(area), 1);
        side = 2 * randi(2) - 3;
        W(k, axis) = side * sides(axis) / 2;
        N(k, axis) = side;
      end
    case 2
      % The curved side only: landmarks on a can's label.
      r = 0.5 * (0.8 + 0.4 * rand());
      h = 1.2 * (0.8 + 0.4 * rand());
      t = 2 * pi * rand(many, 1);
      N = [cos(t), sin(t), zeros(many, 1)];
      W = [r * N(:, 1:2), h * (rand(many, 1) - 0.5)];
    case 3
      centres = 0.6 * randn(3, 3);
      owner = randi(3, many, 1);
      N = randn(many, 3);
      N = N ./ sqrt(sum(N .^ 2, 2));
      W = centres(owner, :) + 0.3 * N;
    case 4
      [W, N] = houseCorners(3 * n);
    case 5
      [W, N] = hotelCorners();
  end
  centre = mean(W, 1);
  W = W - centre;
end

% At least k corners of a house, in random order, with the outward normals
% of the surfaces they lie on: the 8 corners of its walls (a box of random
% sides; normals along the diagonals), the two ends of its roof's ridge,
% and the 4 corners of each of as many windows as it takes, rectangles of
% random size placed at random on the four walls.
function [W, N] = houseCorners(k)
  sides = [1.2 0.8 0.7] .* (0.8 + 0.4 * rand(1, 3));
  ridge = 0.4 * (0.6 + 0.8 * rand());
  [W, N] = wallCorners(sides);
  W = [W; -sides(1) / 2, 0, sides(3) + ridge; sides(1) / 2, 0, sides(3) + ridge];
  N = [N; [-1 0 1; 1 0 1] / sqrt(2)];
  while rows(W) < k
    wall = randi(4);
    w = 0.08 + 0.1 * rand();
    h = 0.08 + 0.12 * rand();
    along = 1 + (wall > 2);
    u = (rand() - 0.5) * (sides(3 - along) - 2 * w);
    z = 0.1 + rand() * (sides(3) - h - 0.15);
    [C, normal] = windowCorners(sides, wall, u, z, w, h);
    W = [W; C];
    N = [N; repmat(normal, 4, 1)];
  end
  order = randperm(rows(W));
  W = W(order, :);
  N = N(order, :);
end

% The corners of a hotel, in random order, with the outward normals of the
% surfaces they lie on: the 8 corners of its walls (a box of random sides)
% and the 4 corners of each of its windows, all of one random size, in
% rows of equal height (4 or 5 floors) and columns evenly spaced along
% each wall: a grid of repeated shapes.
function [W, N] = hotelCorners()
  sides = [1.2 0.8 0.9] .* (0.8 + 0.4 * rand(1, 3));
  [W, N] = wallCorners(sides);
  floors = 3 + randi(2);
  w = 0.06 + 0.04 * rand();
  h = 0.08 + 0.04 * rand();
  for wall = 1:4
    span = sides(2 - (wall > 2));  % the wall's length: walls 1 and 2 run along y
    columns = max(2, floor(span / (2.2 * w)));
    for c = 1:columns
      u = -span / 2 + span * (c - 0.5) / columns;
      for f = 1:floors
        [C, normal] = windowCorners(sides, wall, u, sides(3) * (f - 0.6) / floors, w, h);
        W = [W; C];
        N = [N; repmat(normal, 4, 1)];
      end
    end
  end
  order = randperm(rows(W));
  W = W(order, :);
  N = N(order, :);
end

% The 8 corners of walls of the given sides (a box standing on z = 0,
% centred on the z axis) and their outward normals, along the diagonals.
function [W, N] = wallCorners(sides)
  [sx, sy, sz] = ndgrid([-1 1], [-1 1], [0 1]);
  W = [sx(:) * sides(1) / 2, sy(:) * sides(2) / 2, sz(:) * sides(3)];
  N = [[sx(:), sy(:)] / sqrt(2), zeros(8, 1)];
end

% The 4 corners C of a window w wide and h high on wall 1-4 of the walls of
% the given sides (walls 1 and 2 face along x, 3 and 4 along y), centred at
% u along the wall, its sill at height z; normal: the wall's outward one.
function [C, normal] = windowCorners(sides, wall, u, z, w, h)
  along = 1 + (wall > 2);
  side = 2 * mod(wall, 2) - 1;
  C = zeros(4, 3);
  C(:, 3 - along) = u + [-1; 1; -1; 1] * w / 2;
  C(:, along) = side * sides(along) / 2;
  C(:, 3) = z + [0; 0; 1; 1] * h;
  normal = zeros(1, 3);
  normal(along) = side;
end

% n landmarks of the object seen in two pictures: from a camera at azimuth
% a0 and from one turned by level degrees about the vertical axis, each
% `distance` object radii away and looking down by 10 to 30 degrees (within
% 2 degrees of the same elevation in both), focal length scaled so that the
% object is about unit size.  A landmark is kept only when its surface faces both
% cameras, so it is seen in both pictures (as a landmark marked in both
% frames is); the blobs' landmarks are not tested against the other blobs.
% X and Y: the landmarks' projections in the two pictures.
function [X, Y] = twoViews(shape, n, level, distance)
  [W, N] = objectSurface(n, shape);
  radius = max(sqrt(sum(W .^ 2, 2)));
  a0 = 2 * pi * rand();
  tilt = (10 + 20 * rand() + 2 * (2 * rand(1, 2) - 1)) * pi / 180;
  a1 = a0 + level * pi / 180;
  [~, c0] = project(W, a0, tilt(1), distance * radius);
  [~, c1] = project(W, a1, tilt(2), distance * radius);
  seen = sum(N .* (c0 - W), 2) > 0 & sum(N .* (c1 - W), 2) > 0;
  idx = find(seen);
  if numel(idx) < n
    idx = [idx; find(~seen)];
  end
  W = W(idx(1:n), :);
  X = project(W, a0, tilt(1), distance * radius);
  Y = project(W, a1, tilt(2), distance * radius);
end

% The picture of the rows of W from the camera at the given azimuth and
% tilt, distance from the origin, and the camera's position.
function [X, camera] = project(W, azimuth, tilt, distance)
  Rz = [cos(azimuth) -sin(azimuth) 0; sin(azimuth) cos(azimuth) 0; 0 0 1];
  Rx = [1 0 0; 0 cos(tilt) -sin(tilt); 0 sin(tilt) cos(tilt)];
  M = Rz * Rx;
  C = W * M;
  % Camera on the y axis of the turned frame looking at the origin: depth
  % along y.
  depth = distance + C(:, 2);
  X = distance * [C(:, 1), C(:, 3)] ./ depth;
  camera = [0, -distance, 0] * M';
end

% The thin-plate spline through 9 control points on a 3 x 3 grid of the
% unit square, moved by Gaussian steps of level * 0.12, applied to X.
function Y = thinPlateWarp(X, level)
  [gx, gy] = meshgrid([0.1 0.5 0.9]);
  C = [gx(:), gy(:)];
  D = C + level * 0.12 * randn(size(C));
  U = @(A, B) tpsKernel(sqrt((A(:, 1) - B(:, 1)') .^ 2 + (A(:, 2) - B(:, 2)') .^ 2));
  m = rows(C);
  L = [U(C, C), [ones(m, 1), C]; [ones(m, 1), C]', zeros(3)];
  coef = L \ [D; zeros(3, 2)];
  Y = [U(X, C), ones(rows(X), 1), X] * coef;
end

function K = tpsKernel(r)
  K = r .^ 2 .* log(r .^ 2 + (r == 0));
end

% k points uniform over the bounding box of X.
function Z = boxPoints(X, k)
  lo = min(X, [], 1);
  hi = max(X, [], 1);
  Z = lo + rand(k, columns(X)) .* (hi - lo);
end

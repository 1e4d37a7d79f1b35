function pr = demo_point_matching_problem(seed, index, varargin)
  % demo_point_matching_problem  One seeded point-matching problem of the demo.
  %
  %   pr = demo_point_matching_problem(seed, index)
  %   pr = demo_point_matching_problem(seed, index, 'name', value, ...)
  %
  %   P holds the inliers (uniform in the unit square) and the outliers, in
  %   shuffled order.  Q holds the inliers rotated by angle about their
  %   centre, scaled, moved by [0.25 -0.15] and disturbed by Gaussian noise of
  %   noise * spread * scale per coordinate (spread: the standard deviation of
  %   the inliers' coordinates), plus outliers spread uniformly over the
  %   copy's bounding box, also shuffled.  The generators rand and randn are
  %   set from seed * 1000 + index; index 1 and 2 are the demo's two problems.
  %
  %   Options (defaults in brackets): inliers [30], outliers [10],
  %   noise [0.02], angle [pi/6], scale [1].
  %
  %   pr  struct: P, Q, truth (truth(i) is the row of Q that matches row i of
  %       P, 0 for an outlier of P), nInliers, spread, trueScale, scaled.
  opts = struct('inliers', 30, 'outliers', 10, 'noise', 0.02, 'angle', pi / 6, 'scale', 1);
  for k = 1:2:numel(varargin)
    if ~isfield(opts, varargin{k})
      error('demo_point_matching_problem:badOption', 'unknown option "%s"', varargin{k});
    end
    opts.(varargin{k}) = varargin{k + 1};
  end
  rand('state', seed * 1000 + index);
  randn('state', seed * 1000 + index);
  nIn = opts.inliers;
  nOut = opts.outliers;
  scale = opts.scale;
  inl = rand(nIn, 2);
  spread = mean(std(inl, 1, 1));
  c = cos(opts.angle);
  s = sin(opts.angle);
  centre = mean(inl, 1);
  copy = scale * (inl - centre) * [c s; -s c] + centre + [0.25 -0.15];
  copy = copy + opts.noise * spread * scale * randn(nIn, 2);
  lo = min(copy, [], 1);
  hi = max(copy, [], 1);
  pOut = rand(nOut, 2);
  qOut = lo + rand(nOut, 2) .* (hi - lo);
  pOrder = randperm(nIn + nOut);
  qOrder = randperm(nIn + nOut);
  allP = [inl; pOut];
  allQ = [copy; qOut];
  pr.P = allP(pOrder, :);
  pr.Q = allQ(qOrder, :);
  qRow(qOrder) = 1:(nIn + nOut);
  source = [qRow(1:nIn), zeros(1, nOut)];
  pr.truth = source(pOrder)';
  pr.nInliers = nIn;
  pr.spread = spread;
  pr.trueScale = scale;
  pr.scaled = scale ~= 1;
end

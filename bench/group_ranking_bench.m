% NeighbourRank on a sparse graph of 1,000,000 nodes and 4,000,000 edges with
% 100 groups of 10 members and k = 20 (most scores are 0: the ranking is one
% long run of equal keys), against the vectorised Octave equivalent per group
% (v = indicator of the group; s = A*v; [~, i] = sort(s, 'descend'); i(1:k)),
% with A built beforehand and not timed.
n = 1000000; m = 4000000; G = 100; members = 10; k = 20;
rand('seed', 21);
a = floor(rand(2 * m, 1) * n) + 1; b = floor(rand(2 * m, 1) * n) + 1;
keep = find(a != b, m);
lo = min(a(keep), b(keep)); hi = max(a(keep), b(keep));
edges = [lo, hi, rand(m, 1)];
groups = arrayfun(@(g) floor(rand(members, 1) * n) + 1, (1:G)', 'UniformOutput', false);

ours = inf;
for rep = 1:3
  t0 = tic;
  r = NeighbourRank(edges, groups, [n k]);
  ours = min(ours, toc(t0));
end

t0 = tic;
A = sparse(lo, hi, edges(:, 3), n, n); A = A + A';
build = toc(t0);
peer = inf;
for rep = 1:3
  t0 = tic;
  for g = 1:G
    v = zeros(n, 1); v(groups{g}) = 1;
    s = A * v; [~, i] = sort(s, 'descend'); p = i(1:k);
  end
  peer = min(peer, toc(t0));
end
% With a sparse indicator the product touches only the members' columns.
peerSparse = inf;
for rep = 1:3
  t0 = tic;
  for g = 1:G
    v = sparse(groups{g}, 1, 1, n, 1);
    s = A * v; [~, i] = sort(s, 'descend'); p = i(1:k);
  end
  peerSparse = min(peerSparse, toc(t0));
end

% The scores agree; only the order of equal scores differs (Octave's sort is stable).
v = zeros(n, 1); v(groups{G}) = 1; s = A * v;
printf('NeighbourRank: top score %g (ours %g); building A takes %.3f s\n', max(s), s(r(1, G)), build);
bench_report('NeighbourRank 1e6 nodes, 4e6 edges, 100 groups, k=20', ours, 'Octave A*v + sort per group', peer, 1.5);
bench_report('NeighbourRank same, sparse indicator peer', ours, 'Octave A*sparse(v) + sort', peerSparse, 1.5);

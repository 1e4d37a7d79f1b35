% Replicator dynamics on a small graph: two triangles joined by one edge,
% one of them with heavier edges.  The weights concentrate on the heavy one.
edges = [1 2 1; 2 3 1; 1 3 1; 3 4 0.5; 4 5 2; 5 6 2; 4 6 2];
[weights, total] = FitnessDynamics(edges, [6 1e-6]);
printf('\nweights per node:\n');
printf('  node %d: %.4f\n', [1:6; weights']);
printf('final total x''Ax: %.6f\n', total);

% demo_point_matching  Point-set matching end to end with the toolbox's plug-ins.
%
%   Run from the repository root with  ./dev demo,  or inside Octave or MATLAB
%   with toolbox/ and the built plug-ins (build/octave) on the path:
%     run('toolbox/demo_point_matching.m')
%
%   Two problems from one fixed seed: a rotated, noisy copy of 30 points with
%   10 outliers added to each set, and the same with the copy also scaled.
%   match_point_sets matches them by each of its routes, replicator
%   dynamics (FitnessDynamics), multi-start dense-subgraph search
%   (ModeSweep, then CliqueHarvest) and sequential Monte Carlo
%   (ParticleMatch), and by 'auto', which runs several starts and routes and
%   keeps the best on one objective.  Prints a table of the matches found,
%   their accuracy (correct / inliers) and precision (correct / matches)
%   against the ground truth and the time, and writes build/demo/matches.png.
%
%   To change the problem, set demo_options before running, for example
%     demo_options = struct('inliers', 50, 'outliers', 20, 'noise', 0.03, 'scale', 2);
%     run('toolbox/demo_point_matching.m')
%   (every option is listed in  help demo_point_matching_run).  The results
%   are left in demo_result.
if ~exist('demo_options', 'var')
  demo_options = struct();
end
demo_result = demo_point_matching_run(demo_options);

% Graph matching and dense-subgraph discovery: native layer
% Version 0.2.0 (2026-12-31)
%
% Dense subgraphs
%   ModeSweep                 - Multi-start search for dense weighted subgraphs.
%   CliqueHarvest             - Dense node sets grown from weighted clusters.
%   FitnessDynamics           - Replicator dynamics on a weighted graph.
%
% Matching and assignment
%   match_point_sets          - Match two point sets seen under a change of view, shape or pose.
%   ParticleMatch             - Graph matching by sequential Monte Carlo.
%   hungarianAssign           - Optimal assignment of rows to columns.
%   match_point_sets_batch    - match_point_sets on many independent problems.
%   match_point_sets_one      - One problem of match_point_sets_batch, by name for the parallel package.
%   point_match_engine        - The compiled engine behind match_point_sets.
%
% Matching data
%   PairScore                 - Dense pairwise affinity of all candidate matches.
%   StretchPairList           - Scored pairs of candidate matches, Q's distances scaled.
%   NeighbourRank             - The nodes most strongly connected to each of several groups.
%
% Bistochastic normalisation
%   sinkhorn_balance          - Bistochastic normalisation of a dense matrix.
%   balanceWithSlack          - Bistochastic normalisation of an entry list with slack.
%
% Products
%   edgeProduct               - G * X * H with 0/1 factors given as lists of their ones.
%   edgeProductMasked         - G * X * H at the entries of a sparsity pattern.
%   edgeProductMaskedWeighted - Masked G * X * H times a weight matrix.
%   edgeProductMaskedTrace    - Sum of Q times G * X * H over a sparsity pattern.
%   lowerhalf_product         - Symmetric sparse matrix, one triangle stored, times a vector.
%   diagSandwich              - Sparse matrix scaled by row and column factors.
%
% Utilities
%   palette_to_rgb            - Indexed image and colour map to an 8-bit RGB image.
%   unitFill                  - Fill every requested output with the host's ones(...).
%   graphmatch_version        - The version of the toolbox, as a string.
%   run_tests                 - Run the Octave test files of a test folder.
%
% In the repository's toolbox/ folder (not in the Octave package)
%   demo_point_matching       - Point-set matching end to end (a script).
%   demo_point_matching_run   - The same demo as a function, with options.
%   build_plugins             - Compile every gateway for the running host.
%
% Every function has a help text with an example; "demo <name>" runs its
% demos and "test <name>" its tests.

# What every plug-in shares, read by CMakeLists.txt, toolbox/build_plugins.m
# and the Makefile of the Octave package (./dev package); keep it in make's
# "NAME = value" form.  Paths are relative to the top folder.
#
# Results are compared exactly: no fused multiply-add, no reordered sums.
PLUGIN_CXXFLAGS = -O2 -std=c++17 -ffp-contract=off -fno-fast-math
# Linked into every plug-in after the gateway and its room's sources.
PLUGIN_COMMON = src/common/graph_records.cpp mex/kit/host_kit.cpp
# Rooms whose kernels call the kernels of other rooms: ROOM_PEERS_<room> names
# the rooms whose src/<room>/*.cpp are linked into that room's plug-ins too.
# Only the engine of the main job stands on other rooms.
ROOM_PEERS_point_matching = assignment bistochastic dense_search dense_recovery replicator particle_match

// Start weights for the matchings: each route's candidate weights (n
// entries), which discretize or balancedAssignment turn into a matching.
#ifndef POINT_MATCHING_STARTS_H
#define POINT_MATCHING_STARTS_H

#include "common/interrupt.h"
#include "point_matching/affinity.h"

#include <cstdint>
#include <vector>

// Power-iteration products of the spectral start: kSpectralStartSteps for a
// start of 'auto' or of the scale search (which repeated assignment
// improves, so more steps changed no result), kSpectralRouteSteps for the
// spectral route; the iteration also ends when the unit vector moves less
// than kSpectralSettled.
constexpr int32_t kSpectralStartSteps = 10;
constexpr int32_t kSpectralRouteSteps = 20;
constexpr double kSpectralSettled = 1e-6;

// The leading eigenvector of the affinity by power iteration from the
// uniform unit vector.
std::vector<double> spectralWeights(const Affinity &G, int32_t steps = kSpectralStartSteps,
                                    InterruptPoll &interrupt = InterruptPoll::never());

// The `count` densest node sets: ModeSweep from the nStarts candidates of
// the largest weighted degree (each alone at weight 1, adding at most
// maxAdded per expand step), CliqueHarvest on its optima, the distinct sets
// of the largest summed pair affinity, ascending candidates each.  G's rows
// are lent to the sweep and are back when the call returns or throws.
std::vector<std::vector<int32_t>> denseSets(Affinity &G, int32_t count, int32_t nStarts, int32_t maxAdded,
                                            InterruptPoll &interrupt = InterruptPoll::never());

// A node set as weights: 1 on its candidates, 0 elsewhere.
std::vector<double> setWeights(const Affinity &G, const std::vector<int32_t> &nodes);

// FitnessDynamics' weights from the uniform start.
std::vector<double> replicatorWeights(const Affinity &G, double tolerance,
                                      InterruptPoll &interrupt = InterruptPoll::never());

// ParticleMatch on the dense affinity: the candidates of a point of P form a
// group of the first list, those of a point of Q one of the second; each
// candidate's window is its `window` candidates of highest affinity (ties by
// ascending candidate).  false when memory for the run is refused: with
// `memory`, the run admits its particles on top of the heldBytes the caller
// holds.
bool particleWeights(const Affinity &G, int32_t particles, int32_t window, double temperature, uint32_t seed,
                     std::vector<double> &weights, InterruptPoll &interrupt = InterruptPoll::never(),
                     const MemoryBudget *memory = nullptr, uint64_t heldBytes = 0);

#endif

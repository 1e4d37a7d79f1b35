/*
 * Checks an edge matrix and converts its rows to WeightedEdge records, noting bad input under
 * identifiers the caller supplies.
 */
#include "kit/gateway_util.h"

namespace gw {

int32_t edgeMatrixRows(const mxArray *edges, const char *badEdgesId, Failure &failure) {
  int32_t m = isRealDouble(edges) ? rows32(edges) : -1;
  if (m < 0 || (m > 0 && mxGetN(edges) < 3)) {
    failure.set(badEdgesId, "edges must be a real double matrix with at least 3 columns");
    return -1;
  }
  return m;
}

std::vector<WeightedEdge> readEdgeList(const mxArray *edges, int32_t m, int32_t n, const char *badNodeId,
                                      Failure &failure) {
  int32_t badRow = 0;
  std::vector<WeightedEdge> list = readEdgeRows(mxGetPr(edges), m, n, &badRow);
  // Row numbers start at 1, so 0 means no bad row; the list is returned either way, so callers
  // must test failure first.
  if (badRow != 0) failure.set(badNodeId, "edge row %d has a node number outside 1..%d", badRow, n);
  return list;
}

}  // namespace gw

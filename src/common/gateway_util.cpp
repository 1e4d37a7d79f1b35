/*
 * Tests a size against physical memory and turns an edge matrix into an edge list. edgeMatrixRows
 * runs first, since readEdgeList reads the matrix unchecked, using that row count. Both note bad
 * input in the caller's Failure without raising it.
 */
#include "common/gateway_util.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace gw {

bool fitsInMemory(size_t count, size_t size) {
  // Dividing keeps count * size from wrapping to a small product that would pass the test below.
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return false;
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return true;  // unknown: let the allocator decide
  return count * size <= status.ullTotalPhys;
#else
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;  // unknown: let the allocator decide
  return count * size <= static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
#endif
}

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
  // The list is returned even then, out-of-range edges included, so test failure before using it.
  if (badRow != 0) failure.set(badNodeId, "edge row %d has a node number outside 1..%d", badRow, n);
  return list;
}

}  // namespace gw

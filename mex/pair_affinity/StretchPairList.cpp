// triplets = StretchPairList(pointsP, pointsQ, params)
//
// The scored pairs of candidate correspondences between the plane point sets
// P (N1 x 2) and Q (N2 x 2), with the distances within Q scaled by
// s = params(2) and width sigma = params(1): one row [a b score] per pair of
// 1-based candidates a < b that scores, ordered by a, then b.  A call with
// other than three inputs returns silently.
#include "mex.h"

#include "kit/gateway_util.h"
#include "kit/host_services.h"
#include "pair_affinity/pair_affinity.h"
#include "pair_affinity/point_input.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Column 1: first + 1, column 2: second + 1, column 3: weight.  Each chunk is
// released once copied, so the list shrinks while the output fills.
void writeTriplets(PairList &list, double *out, size_t K) {
  size_t r = 0;
  for (int32_t c = 0; c < list.chunkCount(); ++c) {
    const WeightedEdge *e = list.chunk(c);
    const int32_t m = list.chunkSize(c);
    for (int32_t k = 0; k < m; ++k) {
      out[r + k] = static_cast<double>(e[k].first) + 1.0;
      out[K + r + k] = static_cast<double>(e[k].second) + 1.0;
      out[2 * K + r + k] = e[k].weight;
    }
    r += static_cast<size_t>(m);
    list.releaseChunk(c);
  }
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 3) return;
  int32_t N1 = 0, N2 = 0;
  pair_input::readPointCounts(prhs[0], prhs[1], "StretchPairList:badPoints", N1, N2);
  const double *params = pair_input::readLeadingValues(prhs[2], 2);
  if (!params) gw::fail("StretchPairList:badParams", "params must be a real double array [sigma, s]");
  int32_t n = 0;
  if (!gw::productFitsInt32(static_cast<size_t>(N1), static_cast<size_t>(N2), n))
    gw::fail("StretchPairList:tooLarge", "%d x %d points give more than 2^31-1 candidates", static_cast<int>(N1),
             static_cast<int>(N2));
  if (n == 0) {  // no candidate, no pair: a large set facing an empty one builds no table
    plhs[0] = mxCreateDoubleMatrix(0, 3, mxREAL);
    return;
  }
  // Each distance table has N^2 entries, 32-bit indexed.
  int32_t entries = 0;
  if (!gw::productFitsInt32(static_cast<size_t>(N1), static_cast<size_t>(N1), entries) ||
      !gw::productFitsInt32(static_cast<size_t>(N2), static_cast<size_t>(N2), entries))
    gw::fail("StretchPairList:tooLarge", "a set of %d points has too large a distance table (at most 46340 points)",
             static_cast<int>(N1 > N2 ? N1 : N2));

  // The points, the two distance tables and Q's scaled copy; the pair list
  // asks for itself and the output as it grows.
  WorkingSet tables;
  tables.add(static_cast<uint64_t>(N1) + static_cast<uint64_t>(N2), sizeof(Point2D))
      .add(static_cast<uint64_t>(N1) * static_cast<uint64_t>(N1), sizeof(double))
      .add(static_cast<uint64_t>(N2) * static_cast<uint64_t>(N2), 2 * sizeof(double));
  gw::Failure failure;
  if (!gw::admitWorkingSet(tables.bytes(), "StretchPairList:outOfMemory", "the distance tables", failure))
    failure.raise();
  InterruptPoll interrupt = gw::hostInterrupt();
  PairListBudget budget{GrowthAdmission(gw::hostMemoryBudget()), tables.bytes(), 3 * sizeof(double)};
  try {
    std::vector<Point2D> P = pair_input::readPoints(prhs[0], N1);
    std::vector<Point2D> Q = pair_input::readPoints(prhs[1], N2);
    std::vector<double> DP = distanceTable(P.data(), N1);
    std::vector<double> DQ = distanceTable(Q.data(), N2);
    PairList list;
    const StretchStatus status =
        stretchPairList(DP.data(), N1, DQ.data(), N2, params[0], params[1], list, interrupt, &budget);
    {
      // What the call holds at its end: the tables, the full chunks (and
      // their pointers) and the output.
      const uint64_t chunks = static_cast<uint64_t>(list.chunkCount());
      WorkingSet end = tables;
      end.add(chunks, PairList::kChunkLength * sizeof(WeightedEdge) + 2 * sizeof(void *))
          .add(static_cast<uint64_t>(list.size()), 3 * sizeof(double));
      gw::noteWorkingSet(std::max(end.bytes(), budget.admission.needed()));
    }
    if (status == StretchStatus::tooManyPairs) {
      failure.set("StretchPairList:tooManyPairs", "more than 2^31-1 pairs score");
    } else if (status == StretchStatus::outOfMemory) {
      char message[256];
      memory_admission::describeShortage("the pair list", budget.admission.needed(), budget.admission.available(),
                                         message, sizeof message);
      failure.set("StretchPairList:outOfMemory", "%s", message);
    } else {
      const size_t K = static_cast<size_t>(list.size());
      plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(K), 3, mxREAL);
      writeTriplets(list, mxGetPr(plhs[0]), K);
    }
  } catch (const std::bad_alloc &) {
    failure.set("StretchPairList:outOfMemory", "not enough memory for the distance tables and the pair list");
  } catch (const Interrupted &) {
    failure.set("StretchPairList:interrupted", "%s", gw::kInterruptedMessage);
  }
  if (failure.isSet()) failure.raise();
}

// triplets = StretchPairList(pointsP, pointsQ, params)
//
// The scored pairs of candidate correspondences between the plane point sets
// P (N1 x 2) and Q (N2 x 2), with the distances within Q scaled by
// s = params(2) and width sigma = params(1): one row [a b score] per pair of
// 1-based candidates a < b that scores, ordered by a, then b.  A call with
// other than three inputs returns silently.
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "pair_affinity/pair_affinity.h"

#include <algorithm>
#include <cstdint>

namespace {

using R = PairAffinityReason;

// Column 1: first + 1, column 2: second + 1, column 3: weight.  Each chunk is
// released once copied, so the list shrinks while the output fills.
void putTriplets(PairList &list, double *out, size_t K) {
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
  hostkit::runGateway("StretchPairList", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    int32_t N1 = 0, N2 = 0;
    if (!hostkit::getPointCount(prhs[0], N1))
      return failure.note(R::badPoints, "pointsP must be a real double matrix with at least 2 columns");
    if (!hostkit::getPointCount(prhs[1], N2))
      return failure.note(R::badPoints, "pointsQ must be a real double matrix with at least 2 columns");
    const double *params = hostkit::getLeadingValues(prhs[2], 2);
    if (!params) return failure.note(R::badParams);
    int32_t n = 0;
    if (!productFitsInt32(N1, N2, n))
      return failure.note(R::tooLarge, "%d x %d points give more than 2^31-1 candidates", static_cast<int>(N1),
                          static_cast<int>(N2));
    if (n == 0) {  // no candidate, no pair: a large set facing an empty one builds no table
      plhs[0] = mxCreateDoubleMatrix(0, 3, mxREAL);
      return;
    }
    // Each distance table has N^2 entries, 32-bit indexed.
    if (!productFitsInt32(N1, N1) || !productFitsInt32(N2, N2))
      return failure.note(R::tooLarge, "a set of %d points has too large a distance table (at most 46340 points)",
                          static_cast<int>(N1 > N2 ? N1 : N2));

    // The points, the two distance tables and Q's scaled copy; the pairs are
    // counted and admitted with the output before the list is filled.
    WorkingSet tables;
    tables.add(static_cast<uint64_t>(N1) + static_cast<uint64_t>(N2), sizeof(Point2D))
        .add(static_cast<uint64_t>(N1) * static_cast<uint64_t>(N1), sizeof(double))
        .add(static_cast<uint64_t>(N2) * static_cast<uint64_t>(N2), 2 * sizeof(double));
    if (!hostkit::admitWorkingSet(tables.bytes(), "the distance tables", failure)) return;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    PairListBudget budget{GrowthAdmission(hostkit::hostMemoryBudget()), tables.bytes(), 3 * sizeof(double)};
    const std::vector<Point2D> P = hostkit::getPoints<Point2D>(prhs[0], N1);
    const std::vector<Point2D> Q = hostkit::getPoints<Point2D>(prhs[1], N2);
    const std::vector<double> DP = distanceTable(P.data(), N1);
    const std::vector<double> DQ = distanceTable(Q.data(), N2);
    PairList list;
    const StretchStatus status =
        stretchPairList(DP.data(), N1, DQ.data(), N2, params[0], params[1], list, interrupt, &budget);
    // What the call holds at its end: the tables, the list's chunks and the output.
    hostkit::noteWorkingSet(std::max(
        memory_admission::sumOf(tables.bytes(), stretchPairListBytes(list.size(), 3 * sizeof(double))),
        budget.admission.needed()));
    if (status == StretchStatus::outOfMemory)
      return hostkit::noteShortage("the pair list", budget.admission.needed(), budget.admission.available(), failure);
    if (status != StretchStatus::ok) return failure.note(reasonFor(status));
    const size_t K = static_cast<size_t>(list.size());
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(K), 3, mxREAL);
    putTriplets(list, mxGetPr(plhs[0]), K);
  });
}

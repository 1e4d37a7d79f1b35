// affinity = PairScore(pointsP, pointsQ, sigma)
//
// The dense n x n affinity of all candidate correspondences between the plane
// point sets P (N1 x 2) and Q (N2 x 2), n = N1 * N2, candidate a + 1 pairing
// point floor(a / N2) + 1 of P with point mod(a, N2) + 1 of Q.  A call with
// other than three inputs returns silently.
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "pair_affinity/pair_affinity.h"

#include <cstdint>
#include <limits>

namespace {

using R = PairAffinityReason;

// True when the n x n output has at most INT32_MAX elements (the kernel's
// 32-bit sizes) and its bytes fit the address space (the tighter bound in a
// 32-bit build).
bool outputFits(int64_t n) {
  if (n > 46340) return false;  // 46341^2 > INT32_MAX
  if (n * n > std::numeric_limits<int32_t>::max()) return false;
  const uint64_t bytes = static_cast<uint64_t>(n) * static_cast<uint64_t>(n) * sizeof(double);
  return bytes <= static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max());
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 3) return;
  hostkit::runGateway("PairScore", "not enough memory for the distance tables", [&](hostkit::Failure &failure) {
    int32_t N1 = 0, N2 = 0;
    if (!hostkit::getPointCount(prhs[0], N1))
      return failure.note(R::badPoints, "pointsP must be a real double matrix with at least 2 columns");
    if (!hostkit::getPointCount(prhs[1], N2))
      return failure.note(R::badPoints, "pointsQ must be a real double matrix with at least 2 columns");
    const double *sigma = hostkit::getLeadingValues(prhs[2], 1);
    if (!sigma) return failure.note(R::badSigma);
    const int64_t n = static_cast<int64_t>(N1) * N2;
    if (!outputFits(n))
      return failure.note(R::tooLarge, "%d x %d points give %lld candidates: the %lld x %lld output is too large",
                          static_cast<int>(N1), static_cast<int>(N2), static_cast<long long>(n),
                          static_cast<long long>(n), static_cast<long long>(n));

    // The output; the points; per set its distance table and the table's rows
    // ranked by distance (16 bytes an entry, with room for the entries that
    // are not finite), and each row's count and list.  Without candidates
    // nothing but the empty output is built.
    if (n > 0) {
      WorkingSet need;
      const uint64_t squares = static_cast<uint64_t>(N1) * N1 + static_cast<uint64_t>(N2) * N2;
      need.add(static_cast<uint64_t>(n) * static_cast<uint64_t>(n), sizeof(double))
          .add(squares, 2 * sizeof(double) + 16)
          .add(static_cast<uint64_t>(N1) + static_cast<uint64_t>(N2), sizeof(Point2D) + 32);
      if (!hostkit::admitWorkingSet(need.bytes(), "the affinity of this many candidates", failure)) return;
    }

    // The output first, while this call owns nothing else; every element is
    // then written by the kernel.  With no candidate there is nothing to
    // score, and a large point set facing an empty one builds no table.
    const mwSize size = static_cast<mwSize>(n);
    plhs[0] = mxCreateDoubleMatrix(size, size, mxREAL);
    if (n == 0) return;
    InterruptPoll interrupt = hostkit::hostInterrupt();
    const std::vector<Point2D> P = hostkit::getPoints<Point2D>(prhs[0], N1);
    const std::vector<Point2D> Q = hostkit::getPoints<Point2D>(prhs[1], N2);
    const std::vector<double> DP = distanceTable(P.data(), N1);
    const std::vector<double> DQ = distanceTable(Q.data(), N2);
    pairScoreMatrix(DP.data(), N1, DQ.data(), N2, sigma[0], mxGetPr(plhs[0]), interrupt);
  });
}

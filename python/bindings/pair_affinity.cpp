// graphmatch._pair_affinity: pair_score over pairScoreMatrix and
// stretch_pair_list over stretchPairList.
//
// Candidate a (0-based) pairs point a // N2 of P with point a % N2 of Q (the
// Q index runs fastest), n = N1 * N2 candidates.
#include "binding_util.h"

#include "pair_affinity/pair_affinity.h"

#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// Point r of a (N, >= 2) array: (x, y) = (column 0, column 1); further
// columns are ignored.
std::vector<Point2D> getPoints(py::handle obj, const char *name) {
  // Row order puts the x and y of point r side by side, at r * cols and r * cols + 1, which the
  // indexing below relies on.
  const gmb::Matrix m = gmb::getMatrix(obj, name, "badPoints", gmb::Order::row);
  // Skipped when there are no rows, so an empty input is accepted as an empty point set whatever
  // its column count.
  if (m.rows > 0 && m.cols < 2)
    gmb::valueError("badPoints", std::string(name) + " must have at least 2 columns (x, y)");
  // 46340 squared is 2147395600, just under 2^31-1 = 2147483647, while 46341 squared is 2147488281
  // and exceeds it.
  if (m.rows > 46340)
    gmb::valueError("tooLarge", std::string(name) + " has more than 46340 points: its distance table would "
                                                    "have more than 2^31-1 entries");
  std::vector<Point2D> points(static_cast<size_t>(m.rows));
  // The cast makes the product size_t, so an array with many extra columns cannot overflow a
  // 32-bit index.
  for (int32_t r = 0; r < m.rows; ++r)
    points[r] = {m.data[static_cast<size_t>(r) * m.cols], m.data[static_cast<size_t>(r) * m.cols + 1]};
  return points;
}

const char *const kScoreDoc = R"doc(pair_score(p, q, sigma)

The dense affinity of all candidate correspondences between two plane
point sets: candidate a pairs point a // N2 of p with point a % N2 of q,
and two candidates a = (i, j), b = (i2, j2) score
    4.5 - d**2 * 0.5 / sigma**2,  d = | |p[i] - p[i2]| - |q[j] - q[j2]| |,
when d < 3 * sigma, else 0.  The diagonal is 0; the matrix is symmetric.

Parameters
----------
p : array_like, shape (N1, >= 2), real numeric; columns 0 and 1 are x, y
q : array_like, shape (N2, >= 2)
sigma : float

Returns
-------
affinity : ndarray of float64, shape (N1 * N2, N1 * N2)

Raises
------
TypeError
    badPoints (points not real numeric), badSigma.
ValueError
    badPoints (not 2-D, fewer than 2 columns), badSigma, tooLarge (more than
    46340 candidates).
MemoryError
    outOfMemory: the output exceeds the machine's memory.

Example
-------
>>> import graphmatch
>>> graphmatch.pair_score([[0, 0], [1, 0]], [[0, 0], [2, 0]], 1.0).tolist()
[[0.0, 2.5, 4.0, 4.0], [2.5, 0.0, 4.0, 4.0], [4.0, 4.0, 0.0, 2.5], [4.0, 4.0, 2.5, 0.0]]
)doc";

// Builds one distance table per point set and lets pairScoreMatrix compare them. In the docstring
// example, candidates 0 = (0, 0) and 1 = (0, 1) share a point of p, so d = |0 - 2| = 2 and the
// score is 4.5 - 4 * 0.5 = 2.5. Candidates 0 and 2 = (1, 0) share a point of q, so d = |1 - 0| = 1
// and the score is 4.
py::array_t<double> pairScore(py::handle pIn, py::handle qIn, py::handle sigmaIn) {
  const std::vector<Point2D> P = getPoints(pIn, "p"), Q = getPoints(qIn, "q");
  const double sigma = gmb::getScalar(sigmaIn, "sigma", "badSigma");
  const int32_t N1 = static_cast<int32_t>(P.size()), N2 = static_cast<int32_t>(Q.size());
  const int64_t n = static_cast<int64_t>(N1) * N2;
  // The output has n * n elements, so the bound that applies to each point set applies again to
  // the number of candidates. Two sets of 300 points give 90000 candidates and are refused,
  // although each set alone is small.
  if (n > 46340)
    gmb::valueError("tooLarge", std::to_string(N1) + " x " + std::to_string(N2) + " points give " +
                                    std::to_string(n) + " candidates: the output would have more than 2^31-1 elements");
  // At the largest accepted n, 46340, this is 17179164800 bytes, about 17 GB, so passing the count
  // limit does not mean that the output fits.
  const double bytes = 8.0 * static_cast<double>(n) * static_cast<double>(n);
  if (!gmb::fitsInMemoryIfLarge(bytes)) gmb::memoryError("the output is larger than the machine's memory");
  py::array_t<double> out = gmb::zeros<double>({n, n});
  // An empty point set on either side gives a 0 x 0 array without entering the kernel.
  if (n == 0) return out;
  // Taken before the kernel starts, so the lambda works on a raw pointer and leaves the array
  // object alone. out stays alive in this frame for as long as the pointer is used.
  double *data = out.mutable_data();
  // The distance tables are allocated inside the lambda, so the message given here covers them.
  // They are freed when the lambda ends.
  gmb::runKernel("not enough memory for the distance tables", [&](InterruptPoll &poll) {
    std::vector<double> DP = distanceTable(P.data(), N1), DQ = distanceTable(Q.data(), N2);
    pairScoreMatrix(DP.data(), N1, DQ.data(), N2, sigma, data, poll);
  });
  return out;
}

const char *const kStretchDoc = R"doc(stretch_pair_list(p, q, sigma, scale=1.0)

The scored pairs of candidate correspondences between two plane point sets,
with the distances within q multiplied by scale: one row (a, b, score) per
pair of candidates a < b (0-based) whose distortion
    d = | |p[i] - p[i2]| - scale * |q[j] - q[j2]| |
is below 3 * sigma, with score 4.5 - d**2 * 0.5 / sigma**2; rows ordered by
a, then b.  With scale 1 these are the pairs and values of pair_score above
its diagonal.

Parameters
----------
p, q : array_like, shapes (N1, >= 2) and (N2, >= 2)
sigma, scale : float

Returns
-------
triplets : ndarray of float64, shape (K, 3), Fortran order
    Columns: a, b (0-based candidate numbers, exact in float64), score: the
    edge matrix that the graph functions take.

Raises
------
As pair_score (badParams for sigma or scale), and ValueError tooManyPairs
when more than 2^31-1 pairs score.

Example
-------
>>> import graphmatch
>>> graphmatch.stretch_pair_list([[0, 0], [2, 0]], [[0, 0], [1, 0]], 0.5, 2.0).tolist()
[[0.0, 3.0, 4.5], [1.0, 2.0, 4.5]]
)doc";

// Works in two passes: the first collects the scoring pairs in a chunked list, since their number
// K is unknown beforehand, and the second copies them into a K x 3 array. In the docstring
// example, candidates 0 = (0, 0) and 3 = (1, 1) have d = |2 - 2 * 1| = 0 and score 4.5. Candidates
// 0 and 1 have d = |0 - 2| = 2, not below 3 * 0.5, and give no row.
py::array_t<double> stretchPairs(py::handle pIn, py::handle qIn, py::handle sigmaIn, py::handle scaleIn) {
  const std::vector<Point2D> P = getPoints(pIn, "p"), Q = getPoints(qIn, "q");
  const double sigma = gmb::getScalar(sigmaIn, "sigma", "badParams");
  const double scale = gmb::getScalar(scaleIn, "scale", "badParams");
  const int32_t N1 = static_cast<int32_t>(P.size()), N2 = static_cast<int32_t>(Q.size());
  // Here the number of candidates itself has to fit in 32 bits, not its square as in pairScore,
  // because just the pairs that score are stored.
  if (!gmb::productFitsInt32(N1, N2))
    gmb::valueError("tooLarge", std::to_string(N1) + " x " + std::to_string(N2) +
                                    " points give more than 2^31-1 candidates");
  PairList list;
  // Stays ok when a point set is empty and the kernel is skipped. The list is then empty too, and
  // the result has shape (0, 3).
  StretchStatus status = StretchStatus::ok;
  if (static_cast<int64_t>(N1) * N2 > 0) {
    status = gmb::runKernel("not enough memory for the distance tables and the pair list", [&](InterruptPoll &poll) {
      std::vector<double> DP = distanceTable(P.data(), N1), DQ = distanceTable(Q.data(), N2);
      // The list asks for memory as it grows: its chunks and the triplets it becomes.
      PairListBudget budget{GrowthAdmission(MemoryBudget())};
      // The bytes of the two tables, which stay allocated while the list grows. Tables for 1000
      // and 500 points hold 1250000 doubles, or 10000000 bytes.
      budget.fixedBytes = 8 * (static_cast<uint64_t>(DP.size()) + DQ.size());
      // Each pair will also need a 24-byte output row. Counting it during growth lets the search
      // stop early instead of collecting a list whose triplets could not be allocated.
      budget.outputBytesPerPair = 3 * sizeof(double);
      return stretchPairList(DP.data(), N1, DQ.data(), N2, sigma, scale, list, poll, &budget);
    });
  }
  // A failure inside the kernel arrives as a status and is raised here, after runKernel has
  // returned. Both tests come before list.size() is used, so a list cut short is not returned as a
  // result.
  if (status == StretchStatus::tooManyPairs) gmb::valueError("tooManyPairs", "more than 2^31-1 pairs score");
  if (status == StretchStatus::outOfMemory)
    gmb::memoryError("the scored pairs and their triplets need more memory than the system has available");
  const py::ssize_t K = static_cast<py::ssize_t>(list.size());
  // 24 is three doubles per row. It is asked again now that K is known and the array is about to
  // be allocated.
  if (!gmb::fitsInMemoryIfLarge(24.0 * static_cast<double>(K)))
    gmb::memoryError("the triplets are larger than the machine's memory");
  py::array_t<double> out = gmb::uninitialized<double>({K, 3});  // every element is written below
  double *t = out.mutable_data();
  gmb::runKernel("not enough memory", [&](InterruptPoll &) {
    // Each chunk is released once copied, so the list shrinks while the output fills.
    size_t r = 0;
    // Fills the array column by column: row r + k has its a at r + k, its b at K + r + k and its
    // score at 2 * K + r + k. The two rows (0, 3, 4.5) and (1, 2, 4.5) are thus stored as 0, 1, 3,
    // 2, 4.5, 4.5. Chunks are visited in list order, which keeps the order of the rows.
    for (int32_t c = 0; c < list.chunkCount(); ++c) {
      const WeightedEdge *e = list.chunk(c);
      const int32_t m = list.chunkSize(c);
      for (int32_t k = 0; k < m; ++k) {
        t[r + k] = static_cast<double>(e[k].first);
        t[K + r + k] = static_cast<double>(e[k].second);
        t[2 * K + r + k] = e[k].weight;
      }
      r += static_cast<size_t>(m);
      // e points into this chunk, so the release has to follow the copy. The row offset was
      // advanced with m, which was read beforehand.
      list.releaseChunk(c);
    }
  });
  return out;
}

}  // namespace

PYBIND11_MODULE(_pair_affinity, m) {
  py::options options;
  options.disable_function_signatures();
  gmb::initModule(m);
  m.def("pair_score", &pairScore, py::arg("p"), py::arg("q"), py::arg("sigma"), kScoreDoc);
  // The default of 1.0 leaves the distances within q unscaled, which is the case whose scores
  // agree with pair_score.
  m.def("stretch_pair_list", &stretchPairs, py::arg("p"), py::arg("q"), py::arg("sigma"), py::arg("scale") = 1.0,
        kStretchDoc);
}

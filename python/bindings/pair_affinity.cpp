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

// The points of an (N, 2) array: row r is the point (x, y).  Points given
// as columns (2, N) or with a third coordinate are refused, not read on the
// wrong axis; a (2, 2) array is two points, one per row.
std::vector<Point2D> getPoints(py::handle obj, const char *name) {
  const python_binding::Matrix m = python_binding::getMatrix(obj, name, "badPoints", python_binding::Order::row);
  if (m.cols != 2 && !(m.rows == 0 && m.cols == 0)) {
    std::string hint = m.rows == 2 ? " (points given as the columns of a 2 x N array: pass its transpose)" : "";
    python_binding::valueError("badPoints", std::string(name) + " must have shape (N, 2), one point (x, y) per row, not (" +
                                                std::to_string(m.rows) + ", " + std::to_string(m.cols) + ")" + hint);
  }
  if (m.rows > 46340)
    python_binding::valueError("tooLarge", std::string(name) + " has more than 46340 points: its distance table would "
                                                    "have more than 2^31-1 entries");
  std::vector<Point2D> points(static_cast<size_t>(m.rows));
  for (int32_t r = 0; r < m.rows; ++r) points[r] = {m.data[static_cast<size_t>(r) * 2], m.data[static_cast<size_t>(r) * 2 + 1]};
  return points;
}

// A width sigma: a real number above 0 (TypeError / ValueError `reason`).
double getSigma(py::handle obj, const char *reason) {
  const double sigma = python_binding::getScalar(obj, "sigma", reason);
  if (!(sigma > 0)) python_binding::valueError(reason, "sigma must be above 0, not " + std::to_string(sigma));
  return sigma;
}

// What pairScoreMatrix holds besides its output: the points, per set its
// distance table (8 bytes an entry) and the table's rows ranked by distance
// (16 bytes an entry), and each row's count and list of entries that are
// not finite.
WorkingSet pairScoreTables(int64_t N1, int64_t N2) {
  const uint64_t squares = static_cast<uint64_t>(N1 * N1) + static_cast<uint64_t>(N2 * N2);
  return WorkingSet().add(squares, sizeof(double) + 16).add(static_cast<uint64_t>(N1 + N2), sizeof(Point2D) + 32);
}

// What stretchPairList holds before its list: the points, P's distance
// table and Q's with its scaled copy.
WorkingSet stretchTables(int64_t N1, int64_t N2) {
  return WorkingSet()
      .add(static_cast<uint64_t>(N1 + N2), sizeof(Point2D))
      .add(static_cast<uint64_t>(N1 * N1), sizeof(double))
      .add(static_cast<uint64_t>(N2 * N2), 2 * sizeof(double));
}

const char *const kScoreDoc = R"doc(pair_score(p, q, sigma)

The dense affinity of all candidate correspondences between two plane
point sets: candidate a pairs point a // N2 of p with point a % N2 of q,
and two candidates a = (i, j), b = (i2, j2) score
    4.5 - d**2 * 0.5 / sigma**2,  d = | |p[i] - p[i2]| - |q[j] - q[j2]| |,
when d < 3 * sigma, else 0.  The diagonal is 0; the matrix is symmetric.

Parameters
----------
p : array_like, shape (N1, 2), real numeric; one point (x, y) per row
q : array_like, shape (N2, 2)
sigma : float, above 0

Returns
-------
affinity : ndarray of float64, shape (N1 * N2, N1 * N2)

Raises
------
TypeError
    badPoints (points not real numeric), badSigma (not a real number).
ValueError
    badPoints (not of shape (N, 2): points given as columns are refused),
    badSigma (not above 0), tooLarge (more than 46340 candidates).
MemoryError
    outOfMemory: the output and the distance tables with their ranked rows
    exceed the memory the system has available.

Example
-------
>>> import graphmatch
>>> graphmatch.pair_score([[0, 0], [1, 0]], [[0, 0], [2, 0]], 1.0).tolist()
[[0.0, 2.5, 4.0, 4.0], [2.5, 0.0, 4.0, 4.0], [4.0, 4.0, 0.0, 2.5], [4.0, 4.0, 2.5, 0.0]]
)doc";

py::array_t<double> pairScore(py::handle pIn, py::handle qIn, py::handle sigmaIn) {
  const std::vector<Point2D> P = getPoints(pIn, "p"), Q = getPoints(qIn, "q");
  const double sigma = getSigma(sigmaIn, "badSigma");
  const int32_t N1 = static_cast<int32_t>(P.size()), N2 = static_cast<int32_t>(Q.size());
  const int64_t n = static_cast<int64_t>(N1) * N2;
  if (n > 46340)
    python_binding::valueError("tooLarge", std::to_string(N1) + " x " + std::to_string(N2) + " points give " +
                                    std::to_string(n) + " candidates: the output would have more than 2^31-1 elements");
  // Without candidates nothing but the empty output is built.
  py::array_t<double> out = python_binding::zeros<double>({n, n}, true, n ? pairScoreTables(N1, N2) : WorkingSet(),
                                                           "the affinity of this many candidates");
  if (n == 0) return out;
  double *data = out.mutable_data();
  python_binding::runKernel("not enough memory for the distance tables", [&](InterruptPoll &poll) {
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
p, q : array_like, shapes (N1, 2) and (N2, 2)
sigma : float, above 0
scale : float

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

py::array_t<double> stretchPairs(py::handle pIn, py::handle qIn, py::handle sigmaIn, py::handle scaleIn) {
  const std::vector<Point2D> P = getPoints(pIn, "p"), Q = getPoints(qIn, "q");
  const double sigma = getSigma(sigmaIn, "badParams");
  const double scale = python_binding::getScalar(scaleIn, "scale", "badParams");
  const int32_t N1 = static_cast<int32_t>(P.size()), N2 = static_cast<int32_t>(Q.size());
  if (!productFitsInt32(N1, N2))
    python_binding::valueError("tooLarge", std::to_string(N1) + " x " + std::to_string(N2) +
                                    " points give more than 2^31-1 candidates");
  PairList list;
  StretchStatus status = StretchStatus::ok;
  if (static_cast<int64_t>(N1) * N2 > 0) {
    python_binding::admitMemory(stretchTables(N1, N2), "the distance tables");
    status = python_binding::runKernel("not enough memory for the distance tables and the pair list", [&](InterruptPoll &poll) {
      std::vector<double> DP = distanceTable(P.data(), N1), DQ = distanceTable(Q.data(), N2);
      // The list asks for memory as it grows: its chunks and the triplets it becomes.
      PairListBudget budget{GrowthAdmission(MemoryBudget())};
      budget.fixedBytes = stretchTables(N1, N2).bytes();
      budget.outputBytesPerPair = 3 * sizeof(double);
      return stretchPairList(DP.data(), N1, DQ.data(), N2, sigma, scale, list, poll, &budget);
    });
  }
  if (status == StretchStatus::outOfMemory)
    python_binding::raiseStatus(status, "the scored pairs and their triplets need more memory than the system has available");
  if (status != StretchStatus::ok) python_binding::raiseStatus(status);
  const py::ssize_t K = static_cast<py::ssize_t>(list.size());
  py::array_t<double> out = python_binding::uninitialized<double>({K, 3});  // every element is written below
  double *t = out.mutable_data();
  python_binding::runKernel("not enough memory", [&](InterruptPoll &) {
    // Each chunk is released once copied, so the list shrinks while the output fills.
    size_t r = 0;
    for (int32_t c = 0; c < list.chunkCount(); ++c) {
      const WeightedEdge *e = list.chunk(c);
      const int32_t m = list.chunkSize(c);
      for (int32_t k = 0; k < m; ++k) {
        t[r + k] = static_cast<double>(e[k].first);
        t[K + r + k] = static_cast<double>(e[k].second);
        t[2 * K + r + k] = e[k].weight;
      }
      r += static_cast<size_t>(m);
      list.releaseChunk(c);
    }
  });
  return out;
}

}  // namespace

PYBIND11_MODULE(_pair_affinity, m) {
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("pair_score", &pairScore, py::arg("p"), py::arg("q"), py::arg("sigma"), kScoreDoc);
  m.def("stretch_pair_list", &stretchPairs, py::arg("p"), py::arg("q"), py::arg("sigma"), py::arg("scale") = 1.0,
        kStretchDoc);
}

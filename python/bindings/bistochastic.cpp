// graphmatch._bistochastic: sinkhorn_balance over sinkhornBalance and
// balance_with_slack over bistocNorm.
#include "binding_util.h"

#include "bistochastic/bistoc_norm.h"
#include "bistochastic/sinkhorn.h"
#include "bistochastic/sinkhorn_parallel.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace py = pybind11;

const char *const kSinkhornDoc = R"doc(sinkhorn_balance(a, tol=1e-9, max_iter=1000, workers=1)

Makes a matrix (nearly) doubly stochastic: scales its rows, then its
columns, to unit sums, again and again, until one iteration changes the
matrix by less than tol (Frobenius norm of the change) or max_iter
iterations have run.  A row or column that sums to zero stays zero.

Parameters
----------
a : array_like, shape (m, n)
    Real numeric matrix, any memory order; it is not changed.
tol : float
    The loop stops once tol > the change of an iteration; tol <= 0 runs
    max_iter iterations.
max_iter : int or float
    Iteration cap, truncated toward zero; NaN, infinities and values beyond
    the 32-bit range run no iteration, as in the plug-in.
workers : int or None
    Threads for the call: 1 (the default) runs the single-threaded kernel,
    None uses every core.  Threads pay off only with several idle cores:
    each iteration then reads and writes the matrix twice.  The result (matrix and history) is the same, bit for bit, for
    every number of workers.  Matrices under 2**18 elements always run on
    one thread.

Returns
-------
balanced : ndarray of float64, shape (m, n), Fortran order
history : ndarray of float64, shape (iterations,)
    The change measured after each iteration.

Raises
------
TypeError
    badInput: a is not of a real numeric dtype; badScalar: tol or max_iter
    is not a real number, workers is not an integer or None.
ValueError
    badInput (a is not 2-D), badScalar (tol or max_iter not a single
    number, workers below 1), tooLarge.

Example
-------
>>> import graphmatch
>>> balanced, history = graphmatch.sinkhorn_balance([[1.0, 3.0], [2.0, 2.0]], tol=1e-12)
>>> balanced.sum(axis=0).round(12).tolist(), balanced.sum(axis=1).round(6).tolist()
([1.0, 1.0], [1.0, 1.0])
)doc";

// Below this many elements the threads cost more than they save.
constexpr int64_t kThreadedElements = int64_t(1) << 18;

int workerCount(py::handle workersIn) {
  if (workersIn.is_none()) return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  if (PyBool_Check(workersIn.ptr()) || !PyIndex_Check(workersIn.ptr()))
    gmb::typeError("badScalar", "workers must be an integer or None");
  const long long w = py::int_(py::reinterpret_borrow<py::object>(workersIn)).cast<long long>();
  if (w < 1) gmb::valueError("badScalar", "workers must be at least 1, not " + std::to_string(w));
  return static_cast<int>(std::min<long long>(w, 1024));
}

py::tuple balanceMatrix(py::handle aIn, py::handle tolIn, py::handle capIn, py::handle workersIn) {
  const gmb::Matrix a = gmb::getMatrix(aIn, "a", "badInput");
  const double tol = gmb::getScalar(tolIn, "tol", "badScalar");
  const int32_t cap = iterationCap(gmb::getScalar(capIn, "max_iter", "badScalar"));
  int workers = workerCount(workersIn);
  if (static_cast<int64_t>(a.rows) * a.cols < kThreadedElements) workers = 1;
  // The balancing runs in the output itself, a copy of a.
  py::array_t<double> balanced = gmb::copyColumnMajor(a);
  double *data = balanced.mutable_data();
  std::vector<double> history = gmb::runKernel("not enough memory for the balancing scratch and history", [&](InterruptPoll &poll) {
    if (workers == 1) return ::sinkhornBalance(data, a.rows, a.cols, tol, cap, poll);
    return ::sinkhornBalanceParallel(data, a.rows, a.cols, tol, cap, workers, poll);
  });
  py::array_t<double> changes(static_cast<py::ssize_t>(history.size()));
  std::copy(history.begin(), history.end(), changes.mutable_data());
  return py::make_tuple(balanced, changes);
}

const char *const kSlackDoc = R"doc(balance_with_slack(x, idx1, id1, idx2, id2, tol=1e-9, slack_mode=0, slack_factor=1.0, max_iter=1000)

Balances a list of N entries so that the entries of every group of two
groupings (domain 1 and domain 2, typically the rows and the columns of a
candidate-match matrix) sum to one, alternating between the two domains
until one iteration changes the entries by less than tol (Euclidean norm)
or max_iter iterations have run.  Optionally, after the normalisation of
one domain, the last entries (the slack entries, stored last) are
multiplied by slack_factor.

For domain d, idx_d lists the 0-based positions of the entries so that the
entries of one group stand together, and id_d[k] is the group of entry
idx_d[k]; a group is a maximal run of equal consecutive values of id_d.
With s1 = id2[N-1] and s2 = id1[N-1]: slack_mode 1 scales the last s1
entries after the domain-1 step, slack_mode 2 the last s2 entries after
the domain-2 step, any other value does no slack scaling.  A zero group
sum is not guarded: its entries become infinite or NaN.

Parameters
----------
x : array_like, shape (N,)
    Entry values (real numeric); not changed.
idx1, id1, idx2, id2 : array_like of int, shape (N,)
    Orderings (0-based positions, each in 0..N-1) and group lists.
tol, slack_mode, slack_factor : float
max_iter : int

Returns
-------
balanced : ndarray of float64, shape (N,)

Raises
------
TypeError
    badClass: x not real numeric, an ordering or group list not of an
    integer dtype; badScalar for the scalars.
ValueError
    badClass (x not 1-D, values beyond 32 bits), shortList (a list whose
    length differs from N), badPosition (a position outside 0..N-1),
    badSlackCount (the slack count of the mode in use exceeds N),
    badScalar, tooLarge.

Example
-------
>>> import graphmatch
>>> # a 2 x 2 matrix [[1, 3], [2, 2]] as a list, column by column
>>> x = [1.0, 2.0, 3.0, 2.0]
>>> rows = dict(idx1=[0, 2, 1, 3], id1=[0, 0, 1, 1])  # entries of row 0, then of row 1
>>> cols = dict(idx2=[0, 1, 2, 3], id2=[0, 0, 1, 1])  # entries of column 0, then of column 1
>>> b = graphmatch.balance_with_slack(x, **rows, **cols, tol=1e-12)
>>> (b[0] + b[1]).round(12), (b[0] + b[2]).round(6)
(1.0, 1.0)
)doc";

py::array_t<double> balanceList(py::handle xIn, py::handle idx1In, py::handle id1In, py::handle idx2In,
                                     py::handle id2In, py::handle tolIn, py::handle modeIn, py::handle factorIn,
                                     py::handle capIn) {
  const gmb::Vector x = gmb::getVector(xIn, "x", "badClass");
  if (gmb::asArray(xIn).ndim() != 1) gmb::valueError("badClass", "x must be 1-D");
  const int32_t n = x.count;
  const char *names[4] = {"idx1", "id1", "idx2", "id2"};
  py::handle inputs[4] = {idx1In, id1In, idx2In, id2In};
  gmb::IntVector lists[4];
  for (int k = 0; k < 4; ++k) {
    lists[k] = gmb::getInt32Vector(inputs[k], names[k], "badClass", "badClass");
    if (lists[k].count != n)
      gmb::valueError("shortList", std::string(names[k]) + " has " + std::to_string(lists[k].count) +
                                       " elements, x has " + std::to_string(n));
  }
  double tol = gmb::getScalar(tolIn, "tol", "badScalar");
  double slackMode = gmb::getScalar(modeIn, "slack_mode", "badScalar");
  double slackFactor = gmb::getScalar(factorIn, "slack_factor", "badScalar");
  const double capValue = gmb::getScalar(capIn, "max_iter", "badScalar");
  if (!(capValue >= -2147483648.0 && capValue <= 2147483647.0) || capValue != static_cast<int32_t>(capValue))
    gmb::valueError("badScalar", "max_iter must be a 32-bit integer");
  int maxIter = static_cast<int>(capValue);

  py::array_t<double> out = gmb::zeros<double>({n});
  if (n == 0) return out;
  for (int k : {0, 2})
    for (int32_t j = 0; j < n; ++j)
      if (lists[k].data[j] < 0 || lists[k].data[j] >= n)
        gmb::valueError("badPosition", std::string(names[k]) + "[" + std::to_string(j) + "] = " +
                                           std::to_string(lists[k].data[j]) + " is outside 0..N-1 (N = " +
                                           std::to_string(n) + ")");
  // The slack count of the mode in use must not reach beyond the list: s1
  // is the last of id2, s2 the last of id1.
  for (int mode = 1; mode <= 2; ++mode) {
    const int k = mode == 1 ? 3 : 1;
    const int32_t count = lists[k].data[n - 1];
    if (slackMode == mode && count > n)
      gmb::valueError("badSlackCount", "slack mode " + std::to_string(mode) + " scales " + names[k] +
                                           "[N-1] = " + std::to_string(count) + " entries, more than N = " +
                                           std::to_string(n));
  }
  double *data = out.mutable_data();
  std::copy(x.data, x.data + n, data);
  // The kernel takes non-const lists and only reads them.
  int *l[4];
  for (int k = 0; k < 4; ++k) l[k] = const_cast<int *>(reinterpret_cast<const int *>(lists[k].data));
  gmb::runKernel("not enough memory for the balancing scratch", [&](InterruptPoll &poll) {
    bistocNorm(data, n, l[0], l[1], l[2], l[3], &tol, &slackMode, &slackFactor, &maxIter, data, poll);
  });
  return out;
}

}  // namespace

PYBIND11_MODULE(_bistochastic, m) {
  py::options options;
  options.disable_function_signatures();
  gmb::initModule(m);
  m.def("sinkhorn_balance", &balanceMatrix, py::arg("a"), py::arg("tol") = 1e-9, py::arg("max_iter") = 1000,
        py::arg("workers") = 1, kSinkhornDoc);
  m.def("balance_with_slack", &balanceList, py::arg("x"), py::arg("idx1"), py::arg("id1"), py::arg("idx2"),
        py::arg("id2"), py::arg("tol") = 1e-9, py::arg("slack_mode") = 0.0, py::arg("slack_factor") = 1.0,
        py::arg("max_iter") = 1000, kSlackDoc);
}

// graphmatch._bistochastic: sinkhorn_balance over sinkhornBalance and
// balance_with_slack over bistocNorm.
#include "binding_util.h"

#include "bistochastic/bistoc_norm.h"
#include "bistochastic/sinkhorn.h"
#include "bistochastic/sinkhorn_threaded.h"
#include "bistochastic/sinkhorn_scaled.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace py = pybind11;

// The text opens with the signature because pybind11's own signature lines are switched off in the
// module block. The defaults written here are therefore plain text and have to be kept equal to
// the py::arg defaults there by hand.
const char *const kSinkhornDoc = R"doc(sinkhorn_balance(a, tol=1e-9, max_iter=1000, workers=None, exact=True)

Makes a matrix (nearly) doubly stochastic: scales its rows, then its
columns, to unit sums, again and again, until one iteration changes the
matrix by less than tol (Frobenius norm of the change) or max_iter
iterations have run.  A row or column that sums to zero stays zero.

Two ways to run it:

exact=True (the default) rewrites the matrix every iteration, exactly as
the plug-in does: the same bits as the plug-in, history included.

exact=False keeps the balanced matrix as diag(u) @ a @ diag(v) and updates
the two vectors, u = 1 / (a @ v) then v = 1 / (a.T @ u), reading the
matrix once per iteration on every core and writing the result once at the
end; the change of each iteration is measured exactly as above (from the
vectors).  Same iteration in exact arithmetic, so the matrix and the
history agree with exact=True to about 1e-13 relative (the rounding of the
two ways differs), the iteration count too unless a change lands within
rounding of tol.  Its bits depend on the shape and memory order of a but
not on workers.  It takes matrices of finite non-negative entries whose
scaling vectors stay finite; any other matrix (negative, NaN or infinite
entries, row or column sums beyond the double range) runs the exact way
instead, so the result is the plug-in's.  A Fortran-ordered float64
input is read in place column by column, a C-ordered one row by row (any
other input is first copied to C order), so no transposed copy is made;
the result has the order the input was read in.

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
    Threads for the call.  None (the default): one for exact=True, every
    core for exact=False.  With exact=True, threads pay off only with several
    idle cores (each iteration then reads and writes the matrix twice) and
    the result is the same, bit for bit, for every number of workers;
    matrices under 2**18 elements always run on one thread.  With
    exact=False, at most one thread per 2**15 elements is used.
exact : bool
    True: the plug-in's arithmetic; False: the scaling vectors (above).

Returns
-------
balanced : ndarray of float64, shape (m, n)
    Fortran order; with exact=False, Fortran order for a Fortran-ordered
    a and C order for any other.
history : ndarray of float64, shape (iterations,)
    The change measured after each iteration.

Raises
------
TypeError
    badInput: a is not of a real numeric dtype; badScalar: tol or max_iter
    is not a real number, workers is not an integer or None, exact is not a
    bool.
ValueError
    badInput (a is not 2-D), badScalar (tol or max_iter not a single
    number, workers below 1 or beyond 2**31-1), tooLarge.
MemoryError
    outOfMemory: the output and a history of max_iter changes (counted in
    full before the balancing starts) do not fit.

Example
-------
>>> import graphmatch
>>> balanced, history = graphmatch.sinkhorn_balance([[1.0, 3.0], [2.0, 2.0]], tol=1e-12)
>>> balanced.sum(axis=0).round(12).tolist(), balanced.sum(axis=1).round(6).tolist()
([1.0, 1.0], [1.0, 1.0])
>>> fast, _ = graphmatch.sinkhorn_balance([[1.0, 3.0], [2.0, 2.0]], tol=1e-12, exact=False)
>>> bool(abs(fast - balanced).max() < 1e-12)
True
)doc";

// Below this many elements the threads of the exact way cost more than they save.
constexpr int64_t kThreadedElements = int64_t(1) << 18;


// The history as an array that owns the vector itself, so a long history
// is not held twice.
py::array_t<double> toArray(std::vector<double> &&v) {
  // Moving the vector hands over its buffer without copying the entries. The heap object must
  // outlive this function, because the array returned below points straight into it; the capsule
  // deletes it when the last array referring to it goes.
  auto *owned = new std::vector<double>(std::move(v));
  py::capsule owner(owned, [](void *p) { delete static_cast<std::vector<double> *>(p); });
  // Passing the capsule as base makes numpy use the vector's buffer in place instead of copying
  // it. With no iterations run the shape is (0,).
  return py::array_t<double>({static_cast<py::ssize_t>(owned->size())}, {static_cast<py::ssize_t>(sizeof(double))},
                             owned->data(), owner);
}

// What a balancing holds besides its output: the history of up to `cap`
// changes, in a vector that doubles as it grows (up to twice its entries
// while it moves), and the row and column factors.
WorkingSet historyAndFactors(const python_binding::Matrix &a, int32_t cap) {
  // A negative cap counts as 0, since casting it to uint64_t would ask for an absurd size. For a 2
  // x 2 matrix and cap 1000 this counts 1000 * 16 bytes of history and 3 * 4 * 8 bytes of factors.
  return WorkingSet()
      .add(static_cast<uint64_t>(std::max(cap, 0)), 2 * sizeof(double))
      .add(3 * (static_cast<uint64_t>(a.rows) + static_cast<uint64_t>(a.cols)), sizeof(double));
}

// The plug-in's way: the balancing runs in the output itself, a
// column-major copy of a (`a` read in column order).
py::tuple balanceExactly(const python_binding::Matrix &a, double tol, int32_t cap, int workers) {
  // 0 stands for None and means one thread here. The product is taken in 64 bits and compared
  // strictly: 512 x 512 is exactly 2^18 elements and may use threads, 511 x 512 runs on one
  // whatever was asked.
  if (workers == 0 || static_cast<int64_t>(a.rows) * a.cols < kThreadedElements) workers = 1;
  // copyColumnMajor copies the bytes as they lie, so `a` must have been read in column order; a
  // row-ordered one would come out transposed. The output, history and factors are admitted
  // together before anything is allocated.
  py::array_t<double> balanced = python_binding::copyColumnMajor(a, historyAndFactors(a, cap), "the balancing and its history");
  // The raw pointer is fetched while the GIL is still held, so that the lambda below touches no
  // Python object.
  double *data = balanced.mutable_data();
  // The changes come back as the kernel's return value. On an interrupt or a failed allocation
  // runKernel throws instead, so a half-balanced matrix is dropped during unwinding and does not
  // reach the caller.
  std::vector<double> history = python_binding::runKernel("not enough memory for the balancing scratch and history", [&](InterruptPoll &poll) {
    if (workers == 1) return ::sinkhornBalance(data, a.rows, a.cols, tol, cap, poll);
    return ::sinkhornBalanceParallel(data, a.rows, a.cols, tol, cap, workers, poll);
  });
  return py::make_tuple(balanced, toArray(std::move(history)));
}

// The scaling vectors, read from `a` in its own order (`columns`: column
// order); the exact way when the kernel refuses the matrix.
py::tuple balanceByScaling(const python_binding::Matrix &a, bool columns, double tol, int32_t cap, int workers) {
  // The way out for small cases and refused matrices, on one thread whatever `workers` says. A
  // row-ordered `a` is first converted to column order, because balanceExactly copies its bytes
  // unchanged: [[1, 3], [2, 2]] lies as 1, 3, 2, 2 by rows but must be 1, 2, 3, 2 by columns. The
  // temporary Matrix lives until the call has returned, so its data stays valid throughout.
  auto exactly = [&] {
    if (columns) return balanceExactly(a, tol, cap, 1);
    return balanceExactly(python_binding::getMatrix(a.keep, "a", "badInput"), tol, cap, 1);
  };
  // An empty matrix or a cap that allows no iteration gives the scaling vectors nothing to do, so
  // the exact way settles these before an output is allocated here.
  if (static_cast<int64_t>(a.rows) * a.cols == 0 || cap <= 0) return exactly();
  // The output takes the memory order `a` was read in. Its elements are indeterminate until the
  // kernel reports success, so it may be returned only when `done` is true.
  py::array_t<double> balanced = python_binding::uninitialized<double>({a.rows, a.cols}, columns, historyAndFactors(a, cap),
                                                                       "the balancing and its history");  // written whole at the end
  double *data = balanced.mutable_data();
  std::vector<double> history;
  // None means every core here, unlike in balanceExactly. everyCore gives at least 1 even where
  // the system cannot tell its core count.
  const int threads = workers == 0 ? python_binding::everyCore() : workers;
  // The result tells whether the kernel accepted the matrix, while the history is filled through
  // the reference. The kernel takes the order as a row-major flag, hence !columns.
  const bool done = python_binding::runKernel("not enough memory for the balancing vectors and history", [&](InterruptPoll &poll) {
    return ::sinkhornBalanceScaled(a.data, a.rows, a.cols, !columns, tol, cap, threads, data, history, poll);
  });
  // After a refusal, whatever the output and `history` hold is abandoned: the exact way starts
  // again from `a`, which is still unchanged, and builds its own history. Without the release
  // below, two outputs of full size would be held at once.
  if (!done) {
    balanced = py::array_t<double>();  // freed before the exact way's copy is made
    return exactly();
  }
  return py::make_tuple(balanced, toArray(std::move(history)));
}

// The arguments come in as bare handles so that the checks here, not pybind11's conversions,
// decide the exception and its reason word. They are checked one after another, so with several
// bad arguments the first one read is reported. `exact` has to come first because it decides the
// order the matrix is read in.
py::tuple balanceMatrix(py::handle aIn, py::handle tolIn, py::handle capIn, py::handle workersIn, py::handle exactIn) {
  const bool exact = python_binding::getFlag(exactIn, "exact", "badScalar");
  // The scaling vectors read a Fortran-ordered input column by column and
  // anything else row by row, so that no transposed copy is made.
  const py::array given = python_binding::asArray(aIn);
  // The exact way needs column order whatever the input is. Otherwise the flag decides: a list
  // becomes a C-ordered array and is read by rows, a strided slice has neither order and is copied
  // by rows, and a contiguous single column has both and counts as columns.
  const bool columns = exact || (given.flags() & py::array::f_style) != 0;
  // This local keeps the array behind a.data alive while a kernel runs without the GIL. That array
  // may be the caller's own, so it is only to be read.
  const python_binding::Matrix a = python_binding::getMatrix(given, "a", "badInput", columns ? python_binding::Order::column : python_binding::Order::row);
  const double tol = python_binding::getScalar(tolIn, "tol", "badScalar");
  // A Python int too large for a double, such as 10**400, arrives here as an infinity rather than
  // an error, and so falls under the rule for infinities.
  const int32_t cap = iterationCap(python_binding::getScalar(capIn, "max_iter", "badScalar"));
  // 0 for None is passed on as it is, because the two ways replace it with different defaults.
  const int workers = python_binding::workerCount(workersIn);
  if (exact) return balanceExactly(a, tol, cap, workers);
  return balanceByScaling(a, columns, tol, cap, workers);
}

// The example traced by hand: a domain-1 step divides 1 and 3 by 4 and both 2s by 4, giving the
// list 0.25, 0.5, 0.75, 0.5. A domain-2 step then divides the first pair by 0.75 and the second by
// 1.25, giving 1/3, 2/3, 0.6, 0.4.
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
  const python_binding::Vector x = python_binding::getVector(xIn, "x", "badClass");
  // getVector flattens any shape, so a 2 x 2 array would pass as four entries; the dimension count
  // has to be taken from the input itself.
  if (python_binding::asArray(xIn).ndim() != 1) python_binding::valueError("badClass", "x must be 1-D");
  const int32_t n = x.count;
  const char *names[4] = {"idx1", "id1", "idx2", "id2"};
  py::handle inputs[4] = {idx1In, id1In, idx2In, id2In};
  // The order of the four is relied on below: 0 and 2 are the orderings, 1 and 3 the group lists.
  // The array also keeps their data alive while the kernel runs.
  python_binding::IntVector lists[4];
  for (int k = 0; k < 4; ++k) {
    lists[k] = python_binding::getInt32Vector(inputs[k], names[k], "badClass", "badClass");
    // The kernel gets the single length n for x and all four lists, so each must have exactly that
    // many elements.
    if (lists[k].count != n)
      python_binding::valueError("shortList", std::string(names[k]) + " has " + std::to_string(lists[k].count) +
                                       " elements, x has " + std::to_string(n));
  }
  // These scalars are not const because the kernel takes them by address.
  double tol = python_binding::getScalar(tolIn, "tol", "badScalar");
  double slackMode = python_binding::getScalar(modeIn, "slack_mode", "badScalar");
  double slackFactor = python_binding::getScalar(factorIn, "slack_factor", "badScalar");
  const double capValue = python_binding::getScalar(capIn, "max_iter", "badScalar");
  // The negated range test also catches NaN, for which both comparisons are false, and it must
  // stand before the cast, which is undefined for values outside the range. A fraction is refused,
  // not truncated: 2.5 casts to 2 and differs. Negative integers pass.
  if (!(capValue >= -2147483648.0 && capValue <= 2147483647.0) || capValue != static_cast<int32_t>(capValue))
    python_binding::valueError("badScalar", "max_iter must be a 32-bit integer");
  int maxIter = static_cast<int>(capValue);

  // The kernel's scratch beside the output: the previous entries, per
  // domain the start of every group, and one sum per group.
  const WorkingSet scratch = bistocNormScratch(n, lists[1].data, lists[3].data);
  py::array_t<double> out = python_binding::zeros<double>({n}, true, scratch, "the balancing of this many entries");
  // With no entries there is no id1[N-1] or id2[N-1] to take a slack count from, so the empty
  // output is returned before the lists are examined.
  if (n == 0) return out;
  // The checks the plug-in makes too, with its reason words.
  const EntryListCheck check =
      checkEntryLists(n, lists[0].data, lists[1].data, lists[2].data, lists[3].data, slackMode);
  // Faults must be raised before the kernel starts, as it uses the positions to index the entries.
  // With N = 4 and idx1[2] = 4 the message reads "idx1[2] = 4 is outside 0..N-1 (N = 4)".
  if (check.fault == EntryListFault::badPosition) {
    const char *name = check.list == 1 ? "idx1" : "idx2";
    python_binding::raiseStatus(check.fault, std::string(name) + "[" + std::to_string(check.at) + "] = " +
                                                 std::to_string(check.value) + " is outside 0..N-1 (N = " +
                                                 std::to_string(n) + ")");
  }
  // Here check.list is the slack mode, and the count comes from the other domain's group list:
  // mode 1 reads id2, mode 2 reads id1. With N = 4 and id2 ending in 5, mode 1 is refused.
  if (check.fault == EntryListFault::badSlackCount)
    python_binding::raiseStatus(check.fault, "slack mode " + std::to_string(check.list) + " scales " +
                                                 (check.list == 1 ? "id2" : "id1") + "[N-1] = " +
                                                 std::to_string(check.value) + " entries, more than N = " +
                                                 std::to_string(n));
  double *data = out.mutable_data();
  // x.data may be the caller's own array, so the kernel works on this copy.
  std::copy(x.data, x.data + n, data);
  // The kernel takes non-const lists and only reads them.
  int *l[4];
  // A list that already was contiguous int32 is the caller's own memory, so a kernel that wrote
  // through these pointers would change the caller's array.
  for (int k = 0; k < 4; ++k) l[k] = const_cast<int *>(reinterpret_cast<const int *>(lists[k].data));
  python_binding::runKernel("not enough memory for the balancing scratch", [&](InterruptPoll &poll) {
    // `data` is passed as both input and output, so the entries are balanced in place.
    bistocNorm(data, n, l[0], l[1], l[2], l[3], &tol, &slackMode, &slackFactor, &maxIter, data, poll);
  });
  return out;
}

}  // namespace

PYBIND11_MODULE(_bistochastic, m) {
  // The setting lasts only as long as this object, so it must stay in scope until the last m.def.
  py::options options;
  options.disable_function_signatures();
  // This must run at import: without the noted main thread, CallInterrupt would not recognise it,
  // and Ctrl-C would not stop a running kernel.
  python_binding::initModule(m);
  m.def("sinkhorn_balance", &balanceMatrix, py::arg("a"), py::arg("tol") = 1e-9, py::arg("max_iter") = 1000,
        py::arg("workers") = py::none(), py::arg("exact") = true, kSinkhornDoc);
  m.def("balance_with_slack", &balanceList, py::arg("x"), py::arg("idx1"), py::arg("id1"), py::arg("idx2"),
        py::arg("id2"), py::arg("tol") = 1e-9, py::arg("slack_mode") = 0.0, py::arg("slack_factor") = 1.0,
        py::arg("max_iter") = 1000, kSlackDoc);
}

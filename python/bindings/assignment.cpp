// graphmatch._assignment: hungarian_assign over assignmentoptimal.
#include "binding_util.h"

#include "assignment/assignment.h"
#include "assignment/assignment_memory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <chrono>
#include <vector>

namespace {

namespace py = pybind11;

// In the example the total 5 is 1 (row 0, column 1) + 2 (row 1, column 0) + 2 (row 2, column 2).
// Taking the 0 of row 1 instead costs 6 either way: 4 + 0 + 2 or 3 + 0 + 3.
const char *const kDoc = R"doc(hungarian_assign(costs)

Optimal assignment of the rows of a non-negative cost matrix to its columns
(the Hungarian method, starred and primed zeros).  min(rows, columns) pairs
are placed with the smallest total cost; infinite costs (+inf or -inf) mark
forbidden pairs.  Among several optimal assignments the one returned follows
the scan order of the method, the same as the hungarianAssign plug-in.
For scipy's form of the problem (any real costs, maximize, the pairs as
row and column indices) see linear_sum_assignment.

Parameters
----------
costs : array_like, shape (rows, cols)
    Real costs >= 0 or infinite, any memory order and real dtype.

Returns
-------
assignment : ndarray of intp, shape (rows,)
    The 0-based column of each row, -1 for a row without a column (also one
    that could only be placed on a forbidden entry).
total : float
    The sum of the costs of the assigned pairs.

Raises
------
TypeError
    badCosts: costs is not of a real numeric dtype.
ValueError
    badCosts (not 2-D), negativeCost (a finite cost below 0), nanCost (a NaN
    cost), costRange (the stand-in for infinite costs overflows), tooLarge.
MemoryError
    outOfMemory: the solver's working copy of the costs does not fit.

Example
-------
>>> import numpy as np, graphmatch
>>> assignment, total = graphmatch.hungarian_assign([[4, 1, 3], [2, 0, 5], [3, 2, 2]])
>>> assignment.tolist(), total
([1, 0, 2], 5.0)
)doc";

// The costs as the solver reads them: a float64 array in C order (numpy's
// default) is handed over as it is, stored row by row, and so is one in
// Fortran order, stored column by column; anything else is converted to
// Fortran order first.
struct Costs {
  python_binding::Matrix matrix;
  bool rowMajor = false;
};

// rowMajor and the matrix must agree: only the branch that keeps a C-order buffer sets the flag,
// and everything that goes through getMatrix leaves it false.
Costs getCosts(py::handle costsIn) {
  Costs c;
  if (py::isinstance<py::array>(costsIn)) {
    py::array a = py::reinterpret_borrow<py::array>(costsIn);
    // Byte order counts as well as the type: the buffer is read directly through a const double
    // pointer, which would misread a byte-swapped float64 array.
    const bool float64 = a.dtype().kind() == 'f' && a.dtype().itemsize() == 8 && a.dtype().attr("isnative").cast<bool>();
    // A contiguous array with a single row or column, 1 x 5 say, carries both order flags and
    // reads the same either way, so it takes the general path below. So does one whose element
    // count does not fit 32 bits.
    if (float64 && a.ndim() == 2 && (a.flags() & py::array::c_style) && !(a.flags() & py::array::f_style) &&
        productFitsInt32(a.shape(0), a.shape(1))) {
      // Holding the array keeps its buffer alive for as long as the raw data pointer is in use.
      c.matrix.keep = a;
      c.matrix.data = static_cast<const double *>(a.data());
      c.matrix.rows = static_cast<int32_t>(a.shape(0));
      c.matrix.cols = static_cast<int32_t>(a.shape(1));
      c.rowMajor = true;
      return c;
    }
  }
  // Lists, other dtypes, strided slices and Fortran-order arrays arrive here.
  c.matrix = python_binding::getMatrix(costsIn, "costs", "badCosts");
  return c;
}

// Picks the entry point that matches the storage order. Both fill one double per row in columns,
// so the caller must size it to m.rows first.
AssignStatus solve(const Costs &c, double *columns, double *total, InterruptPoll &poll) {
  const python_binding::Matrix &m = c.matrix;
  return c.rowMajor ? assignmentoptimalRowMajor(columns, total, m.data, m.rows, m.cols, poll)
                    : assignmentoptimal(columns, total, m.data, m.rows, m.cols, poll);
}

// The solver's working memory: a copy of the costs and the solvers' per-row
// and per-column records.
WorkingSet solverMemory(int32_t rows, int32_t cols) { return assignmentWorkingSet(rows, cols); }

py::tuple hungarianAssign(py::handle costsIn) {
  const Costs costs = getCosts(costsIn);
  const int32_t nRows = costs.matrix.rows;
  // Memory is checked before the solver allocates anything, and after getCosts, because the
  // estimate needs the dimensions.
  python_binding::admitMemory(solverMemory(nRows, costs.matrix.cols), "the assignment of these costs");
  std::vector<double> columns;
  double total = 0;
  const AssignStatus status = python_binding::runKernel("not enough memory for the working copy of the costs", [&](InterruptPoll &poll) {
    columns.resize(static_cast<size_t>(nRows));
    return solve(costs, columns.data(), &total, poll);
  });
  if (status != AssignStatus::ok) python_binding::raiseStatus(status);
  // The kernel numbers columns from 0 with -1 for none, as Python does.
  py::array_t<py::ssize_t> assignment(nRows);
  py::ssize_t *a = assignment.mutable_data();
  // Columns come back as doubles; each is a whole number below 2^31 or -1, so the cast loses
  // nothing.
  for (int32_t r = 0; r < nRows; ++r) a[r] = static_cast<py::ssize_t>(columns[r]);
  return py::make_tuple(assignment, total);
}

const char *const kLsaDoc = R"doc(linear_sum_assignment(cost_matrix, maximize=False)

The linear sum assignment problem, as scipy.optimize.linear_sum_assignment
states and answers it: each row is assigned to at most one column and each
column to at most one row, min(rows, columns) pairs in all, with the
smallest (maximize=False) or largest total cost.  Any real costs, negative
ones too; +inf (-inf when maximizing) marks a forbidden pair.

The fast solver of hungarian_assign answers: it takes costs >= 0, so the
costs are shifted first, c - min(c) (maximize: max(c) - c, over the finite
costs).  The shift is exact when the costs and their extremes lie on a
common binary grid (integers below 2**53, say); otherwise each shifted cost
is rounded once, by at most half a unit in its last place.  Costs that are
already >= 0 are not shifted when minimizing.

Parameters
----------
cost_matrix : array_like, shape (rows, cols)
    Real costs (bool and integer dtypes too), any memory order.
maximize : bool, default False
    Whether to find the assignment of largest total cost.

Returns
-------
row_ind, col_ind : ndarray of int64
    The assigned pairs: row_ind sorted, cost_matrix[row_ind, col_ind] their
    costs, of length min(rows, cols).

Raises
------
TypeError
    badCosts: the costs are not real numbers (strings, objects, complex).
ValueError
    badCosts: "expected a matrix (2-D array)"; nanCost: "matrix contains
    invalid numeric entries" (NaN); invalidCost: the same message for -inf
    (+inf when maximizing); infeasibleCost: "cost matrix is infeasible" (no
    complete assignment avoids the forbidden pairs); costRange, tooLarge.
MemoryError
    outOfMemory: the shifted copy and the solver's working copy do not fit.

Example
-------
>>> import numpy as np, graphmatch
>>> cost = np.array([[4, 1, 3], [2, 0, 5], [3, 2, 2]])
>>> row_ind, col_ind = graphmatch.linear_sum_assignment(cost)
>>> col_ind.tolist(), int(cost[row_ind, col_ind].sum())
([1, 0, 2], 5)
>>> graphmatch.linear_sum_assignment(-cost, maximize=True)[1].tolist()
[1, 0, 2]
)doc";

// The costs of linear_sum_assignment as the solver takes them: float64,
// row by row (an input in C order) or column by column, every finite entry
// >= 0 and a forbidden one +inf.
struct SolverCosts {
  // Owns the memory that read points into: the given array, its converted form or the shifted
  // copy.
  py::array keep;
  double *data = nullptr;  // null while keep is the caller's array
  // Set on both the shifted and the unshifted path, so the solver takes its costs from here and
  // not from data.
  const double *read = nullptr;
  int32_t rows = 0, cols = 0;
  bool rowMajor = false;
};

// Subtracting one constant from every cost changes each complete assignment's total by the same
// amount, min(rows, cols) times the constant, so the best assignment stays the best. Minimizing
// over -2, 1, 3 has lo = -2 and gives 0, 3, 5; maximizing over 1, 4 has hi = 4 and gives 3, 0, so
// the largest cost becomes the cheapest.
SolverCosts shiftedCosts(py::handle costIn, bool maximize) {
  const py::array given = python_binding::asArray(costIn);
  if (given.ndim() != 2)
    python_binding::valueError("badCosts", "expected a matrix (2-D array), got a " +
                                               std::string(py::repr(given.attr("shape"))) + " array");
  if (!python_binding::isRealNumeric(given))
    python_binding::typeError("badCosts", "Cannot cast array data from " + std::string(py::repr(given.dtype())) +
                                              " to dtype('float64'): the costs must be real numbers");
  SolverCosts c;
  // Decided before the conversion, and getMatrix is then asked for the same order, so the flag
  // describes whatever buffer comes back. An input that is not contiguous is taken column by
  // column.
  c.rowMajor = (given.flags() & py::array::c_style) && !(given.flags() & py::array::f_style);
  const python_binding::Matrix m = python_binding::getMatrix(
      given, "cost_matrix", "badCosts", c.rowMajor ? python_binding::Order::row : python_binding::Order::column);
  c.keep = m.keep;
  c.read = m.data;
  c.rows = m.rows;
  c.cols = m.cols;
  const size_t count = static_cast<size_t>(m.rows) * static_cast<size_t>(m.cols);
  // One pass: the invalid entries and the extremes of the finite ones.
  const double inf = std::numeric_limits<double>::infinity();
  // The infinity that would win outright is invalid, and its opposite marks a forbidden pair: -inf
  // and +inf when minimizing, the reverse when maximizing.
  const double invalid = maximize ? inf : -inf;
  // These starting values survive when no entry is finite or the matrix is empty; the code below
  // relies on that.
  double lo = inf, hi = -inf;
  bool nan = false, bad = false;
  for (size_t k = 0; k < count; ++k) {
    const double v = m.data[k];
    // Only NaN differs from itself. The pass runs to the end without stopping at a bad entry, so
    // NaN is reported ahead of an invalid infinity wherever the two stand.
    if (v != v) nan = true;
    else if (v == invalid) bad = true;
    else if (v != -invalid) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  if (nan) python_binding::valueError("nanCost", "matrix contains invalid numeric entries (NaN)");
  if (bad)
    python_binding::valueError("invalidCost", std::string("matrix contains invalid numeric entries (") +
                                                  (maximize ? "+inf when maximizing" : "-inf") + ")");
  // Maximizing goes on even when every cost is >= 0, since the subtraction from hi is also what
  // reverses the order.
  if (!maximize && !(lo < 0)) return c;  // already >= 0 (or nothing finite): no shift
  // c - lo, or hi - c, both >= 0; halved first when the range itself overflows.
  const double scale = std::isfinite(hi - lo) ? 1.0 : 0.5;
  // The same object means getMatrix converted nothing, and writing into it would change the
  // caller's costs. Otherwise the converted array is overwritten in place.
  if (c.keep.ptr() == given.ptr()) {
    // The copy has the layout of the source, so index k names the same entry in both buffers.
    py::array_t<double> copy = python_binding::uninitialized<double>({c.rows, c.cols}, !c.rowMajor, WorkingSet(),
                                                                     "the shifted copy of the costs");
    // m.keep still refers to the source, so m.data stays readable in the loop below.
    c.keep = copy;
  }
  c.data = static_cast<double *>(c.keep.mutable_data());
  // Base and entries are scaled alike. With costs from -1e308 to 1e308 the range overflows, scale
  // is 0.5 and base -5e307, and the shifted costs run from 0 to 1e308.
  const double base = (maximize ? hi : lo) * scale;
  // Source and target may be one buffer; this works because entry k is read before it is written
  // and no other entry is touched.
  for (size_t k = 0; k < count; ++k) {
    const double v = m.data[k] * scale;
    // Scaling leaves an infinity as it is. The test must come before the subtraction: when
    // maximizing with every pair forbidden, base is itself -inf and base - v would be NaN.
    if (v == -invalid * scale) c.data[k] = inf;
    else c.data[k] = maximize ? base - v : v - base;
  }
  c.read = c.data;
  return c;
}

py::tuple linearSumAssignment(py::handle costIn, py::handle maximizeIn) {
  // Python truth rules apply, so 1 or a numpy bool works as well as True.
  const bool maximize = py::bool_(py::reinterpret_borrow<py::object>(maximizeIn));
  const SolverCosts c = shiftedCosts(costIn, maximize);
  python_binding::admitMemory(solverMemory(c.rows, c.cols), "the assignment of these costs");
  std::vector<double> columns(static_cast<size_t>(c.rows));
  // The solver's total belongs to the shifted costs, so it is not returned; callers sum
  // cost_matrix[row_ind, col_ind] instead.
  double total = 0;
  const AssignStatus status = python_binding::runKernel("not enough memory for the working copy of the costs", [&](InterruptPoll &poll) {
    return c.rowMajor ? assignmentoptimalRowMajor(columns.data(), &total, c.read, c.rows, c.cols, poll)
                      : assignmentoptimal(columns.data(), &total, c.read, c.rows, c.cols, poll);
  });
  // NaN and negative costs were refused above, so only costRange is left.
  if (status != AssignStatus::ok) python_binding::raiseStatus(status);
  // Counts the rows that got a column. A 3 x 2 problem leaves one row at -1 and is still complete
  // with 2 pairs, whereas a 2 x 2 problem with a fully forbidden row reaches only 1 and is
  // refused.
  int32_t pairs = 0;
  for (double col : columns) pairs += col >= 0;
  if (pairs < std::min(c.rows, c.cols)) python_binding::valueError("infeasibleCost", "cost matrix is infeasible");
  py::array_t<int64_t> rowInd(pairs), colInd(pairs);
  int64_t *r = rowInd.mutable_data(), *k = colInd.mutable_data();
  // Rows are visited in ascending order, which makes row_ind sorted; at advances only on an
  // assigned row, so exactly pairs entries are filled.
  for (int32_t row = 0, at = 0; row < c.rows; ++row)
    if (columns[row] >= 0) r[at] = row, k[at] = static_cast<int64_t>(columns[row]), ++at;
  return py::make_tuple(rowInd, colInd);
}

// Seconds per kernel call on costs, best of `rounds` runs of `repeats` calls,
// timed inside C++: the benchmarks subtract it from the time of a Python
// call to show what the binding itself costs.
double timeKernel(py::handle costsIn, int repeats, int rounds) {
  // Conversion and the allocation of columns happen before the clock starts, so neither counts
  // towards the result.
  const Costs costs = getCosts(costsIn);
  std::vector<double> columns(static_cast<size_t>(costs.matrix.rows));
  double total = 0, best = 1e300;
  // No Python object may be touched from here on. Being declared after costs, this guard is
  // destroyed first, so the lock is held again when the array reference in costs is dropped.
  py::gil_scoped_release release;
  for (int k = 0; k < rounds; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) solve(costs, columns.data(), &total, InterruptPoll::never());
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
    // The minimum keeps the round least disturbed by other load: 100 repeats in 0.02 s count as
    // 0.0002 s per call.
    best = std::min(best, t.count() / repeats);
  }
  return best;
}

}  // namespace

PYBIND11_MODULE(_assignment, m) {
  py::options options;
  // The docstrings begin with their own signature line, so pybind11's generated one is turned off.
  // The setting lasts while options is in scope and has to precede the definitions.
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("hungarian_assign", &hungarianAssign, py::arg("costs"), kDoc);
  m.def("linear_sum_assignment", &linearSumAssignment, py::arg("cost_matrix"), py::arg("maximize") = false, kLsaDoc);
  m.def("_time_kernel", &timeKernel, py::arg("costs"), py::arg("repeats"), py::arg("rounds"),
        "seconds per assignmentoptimal call on costs (best of rounds), for the benchmarks");
}

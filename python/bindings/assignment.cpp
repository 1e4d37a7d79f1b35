// graphmatch._assignment: hungarian_assign over assignmentoptimal.
#include "binding_util.h"

#include "assignment/assignment.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

namespace py = pybind11;

const char *const kDoc = R"doc(hungarian_assign(costs)

Optimal assignment of the rows of a non-negative cost matrix to its columns
(the Hungarian method, starred and primed zeros).  min(rows, columns) pairs
are placed with the smallest total cost; infinite costs (+inf or -inf) mark
forbidden pairs.  Among several optimal assignments the one returned follows
the scan order of the method, the same as the hungarianAssign plug-in.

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

Costs getCosts(py::handle costsIn) {
  Costs c;
  if (py::isinstance<py::array>(costsIn)) {
    py::array a = py::reinterpret_borrow<py::array>(costsIn);
    const bool float64 = a.dtype().kind() == 'f' && a.dtype().itemsize() == 8 && a.dtype().attr("isnative").cast<bool>();
    if (float64 && a.ndim() == 2 && (a.flags() & py::array::c_style) && !(a.flags() & py::array::f_style) &&
        python_binding::productFitsInt32(a.shape(0), a.shape(1))) {
      c.matrix.keep = a;
      c.matrix.data = static_cast<const double *>(a.data());
      c.matrix.rows = static_cast<int32_t>(a.shape(0));
      c.matrix.cols = static_cast<int32_t>(a.shape(1));
      c.rowMajor = true;
      return c;
    }
  }
  c.matrix = python_binding::getMatrix(costsIn, "costs", "badCosts");
  return c;
}

AssignStatus solve(const Costs &c, double *columns, double *total, InterruptPoll &poll) {
  const python_binding::Matrix &m = c.matrix;
  return c.rowMajor ? assignmentoptimalRowMajor(columns, total, m.data, m.rows, m.cols, poll)
                    : assignmentoptimal(columns, total, m.data, m.rows, m.cols, poll);
}

py::tuple hungarianAssign(py::handle costsIn) {
  const Costs costs = getCosts(costsIn);
  const int32_t nRows = costs.matrix.rows;
  std::vector<double> columns;
  double total = 0;
  const AssignStatus status = python_binding::runKernel("not enough memory for the working copy of the costs", [&](InterruptPoll &poll) {
    columns.resize(static_cast<size_t>(nRows));
    return solve(costs, columns.data(), &total, poll);
  });
  switch (status) {
    case AssignStatus::ok: break;
    case AssignStatus::negativeCost: python_binding::valueError("negativeCost", "All matrix elements have to be non-negative.");
    case AssignStatus::nanCost: python_binding::valueError("nanCost", "costs must not contain NaN");
    case AssignStatus::costRange:
      python_binding::valueError("costRange", "the costs are too large: the stand-in for infinite costs or the sums of costs overflow");
  }
  // The kernel numbers columns from 0 with -1 for none, as Python does.
  py::array_t<py::ssize_t> assignment(nRows);
  py::ssize_t *a = assignment.mutable_data();
  for (int32_t r = 0; r < nRows; ++r) a[r] = static_cast<py::ssize_t>(columns[r]);
  return py::make_tuple(assignment, total);
}

// Seconds per kernel call on costs, best of `rounds` runs of `repeats` calls,
// timed inside C++: the benchmarks subtract it from the time of a Python
// call to show what the binding itself costs.
double timeKernel(py::handle costsIn, int repeats, int rounds) {
  const Costs costs = getCosts(costsIn);
  std::vector<double> columns(static_cast<size_t>(costs.matrix.rows));
  double total = 0, best = 1e300;
  py::gil_scoped_release release;
  for (int k = 0; k < rounds; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) solve(costs, columns.data(), &total, InterruptPoll::never());
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
    best = std::min(best, t.count() / repeats);
  }
  return best;
}

}  // namespace

PYBIND11_MODULE(_assignment, m) {
  py::options options;
  options.disable_function_signatures();
  python_binding::initModule(m);
  m.def("hungarian_assign", &hungarianAssign, py::arg("costs"), kDoc);
  m.def("_time_kernel", &timeKernel, py::arg("costs"), py::arg("repeats"), py::arg("rounds"),
        "seconds per assignmentoptimal call on costs (best of rounds), for the benchmarks");
}

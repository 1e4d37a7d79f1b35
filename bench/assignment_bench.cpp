// Driven by bench/assignment_bench.py, which makes the matrices, times
// scipy.optimize.linear_sum_assignment on them and prints the BENCH lines:
//   assignment_bench FILE REPEATS [reference]
// FILE holds rows, cols (as doubles) and the column-major costs.  Prints
// "seconds total route" for hungarianAssign called through the host (best of
// REPEATS; route: which solver answered, from one more call of the kernel:
// "paths" or "exact-order"), or "seconds total -" for the step-by-step
// procedure with "reference".
// Without arguments it prints nothing.
#include "bench_report.h"
#include "host.h"
#include "assignment/assignment.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 3) return 0;
  std::FILE *f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  double dims[2];
  if (std::fread(dims, sizeof(double), 2, f) != 2) return 1;
  size_t rows = static_cast<size_t>(dims[0]), cols = static_cast<size_t>(dims[1]);
  std::vector<double> costs(rows * cols);
  if (std::fread(costs.data(), sizeof(double), costs.size(), f) != costs.size()) return 1;
  std::fclose(f);
  int repeats = std::atoi(argv[2]);
  double total = 0;
  double seconds;
  const char *route = "-";
  if (argc > 3 && std::strcmp(argv[3], "reference") == 0) {
    std::vector<double> assignment(rows);
    seconds = bestSeconds(repeats, [&] {
      assignmentoptimalReference(assignment.data(), &total, costs.data(), static_cast<int32_t>(rows),
                                 static_cast<int32_t>(cols));
    });
  } else {
    mexhost::Plugin p("hungarianAssign");
    auto input = mexhost::doubleMatrix(rows, cols, costs);
    mexhost::CallOptions options;
    options.checkInputs = false;
    seconds = bestSeconds(repeats, [&] {
      auto r = p.call(2, {input.get()}, options);
      total = mxGetScalar(r.outputs[1].get());
    });
    std::vector<double> assignment(rows);
    double kernelTotal = 0;
    assignment_detail::Route used = assignment_detail::Route::none;
    assignment_detail::assignmentoptimalRouted(assignment.data(), &kernelTotal, costs.data(),
                                               static_cast<int32_t>(rows), static_cast<int32_t>(cols), &used);
    route = used == assignment_detail::Route::shortestPaths ? "paths"
            : used == assignment_detail::Route::exactOrder  ? "exact-order"
                                                            : "none";
  }
  std::printf("%.9g %.17g %s\n", seconds, total, route);
  return 0;
}

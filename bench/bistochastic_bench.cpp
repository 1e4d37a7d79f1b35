// sinkhorn_balance against the memory-bandwidth floor of its work: the output
// created by the host and filled with the converted input, then one read and
// one write of the whole matrix per iteration.  balanceWithSlack's kernel on a
// 1000 x 1000 match matrix is timed for reference (its bar is in the Octave
// benchmark).
#include "bench_report.h"
#include "bistochastic/bistoc_norm.h"
#include "host.h"

#include <cstring>
#include <random>
#include <vector>

using namespace mexhost;

namespace {

void sinkhornAgainstFloor(size_t m, size_t n, int iterations) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  Array A = doubleMatrix(m, n);
  double *a = mxGetPr(A.get());
  for (size_t k = 0; k < m * n; ++k) a[k] = u(rng);
  Array tol = doubleScalar(0), cap = doubleScalar(iterations);
  Plugin p("sinkhorn_balance");
  CallOptions fast;
  fast.checkInputs = false;
  size_t historyLength = 0;
  double ours = bestSeconds(3, [&] {
    CallResult r = p.call(2, {A.get(), tol.get(), cap.get()}, fast);
    historyLength = mxGetM(r.outputs[1].get());
  });
  if (historyLength != static_cast<size_t>(iterations)) std::printf("unexpected history length %zu\n", historyLength);
  volatile double sink = 0;
  double floor = bestSeconds(3, [&] {
    mwSize dims[2] = {m, n};
    Array out(mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL));
    double *b = mxGetPr(out.get());
    std::memcpy(b, a, m * n * sizeof(double));
    for (int t = 0; t < iterations; ++t) {
      const double s = 1.0 + t * 1e-9;
      for (size_t k = 0; k < m * n; ++k) b[k] = b[k] * s;
    }
    sink = sink + b[m * n - 1];
  });
  // The change is one sum over all elements in storage order: a chain of
  // dependent additions that no fusing of passes removes.
  std::vector<double> squares(m * n, 1e-9);
  double chain = bestSeconds(3, [&] {
    for (int t = 0; t < iterations; ++t) {
      double s = 0.0;
      for (size_t k = 0; k < m * n; ++k) s = s + squares[k] * squares[k];
      sink = sink + s;
    }
  });
  char name[128];
  std::snprintf(name, sizeof name, "sinkhorn_balance %zux%zu, %d iterations", m, n, iterations);
  benchReport(name, ours, "floor: copy + 1 r/w pass per iteration", floor, 2.0);
  std::snprintf(name, sizeof name, "sinkhorn_balance %zux%zu, reference: serial sum chain", m, n);
  benchReport(name, ours, "one dependent add per element", chain, 0);
  std::printf("sinkhorn_balance %zux%zu: %.3f ms per iteration, floor %.3f ms (%.1f GB/s per pass), "
              "add chain %.3f ms\n", m, n, 1e3 * ours / iterations, 1e3 * floor / iterations,
              2.0 * m * n * 8 * iterations / floor / 1e9, 1e3 * chain / iterations);
}

void bistocNormKernel(int side, int iterations) {
  const int n = side * side;
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> x(n);
  std::vector<int> idx1(n), id1(n), idx2(n), id2(n);
  for (int k = 0; k < n; ++k) x[k] = u(rng);
  for (int i = 0, k = 0; i < side; ++i)
    for (int j = 0; j < side; ++j, ++k) {
      idx1[k] = i + j * side;
      id1[k] = i;
    }
  for (int k = 0; k < n; ++k) {
    idx2[k] = k;
    id2[k] = k / side;
  }
  double tol = 0, mode = 0, factor = 1;
  std::vector<double> work(n);
  double ours = bestSeconds(3, [&] {
    work = x;
    bistocNorm(work.data(), n, idx1.data(), id1.data(), idx2.data(), id2.data(), &tol, &mode, &factor, &iterations,
               work.data());
  });
  std::printf("bistocNorm %dx%d match matrix, %d iterations: %.3f ms per iteration\n", side, side, iterations,
              1e3 * ours / iterations);
}

}  // namespace

int main() {
  sinkhornAgainstFloor(2000, 2000, 50);
  sinkhornAgainstFloor(5000, 5000, 50);
  bistocNormKernel(1000, 50);
  return 0;
}

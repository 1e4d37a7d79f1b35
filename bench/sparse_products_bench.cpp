// diagSandwich through mexhost against the floor of its work in the same
// host: create the output with mxCreateSparse and copy A into it once.  Also
// the lowerhalf_product kernel on its own, for reference.
#include "bench_report.h"
#include "host.h"
#include "sparse_products/symmetric_product.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace mexhost;

namespace {

// m x n sparse with `perColumn` distinct random rows per column, values in (0, 1).
Array randomSparse(size_t m, size_t n, size_t perColumn, std::mt19937_64 &rng) {
  Array a(mxCreateSparse(m, n, n * perColumn, mxREAL));
  mwIndex *ir = mxGetIr(a.get()), *jc = mxGetJc(a.get());
  double *pr = mxGetPr(a.get());
  std::uniform_real_distribution<double> u(0, 1);
  size_t k = 0;
  for (size_t j = 0; j < n; ++j) {
    jc[j] = k;
    size_t begin = k;
    while (k - begin < perColumn) {
      mwIndex r = rng() % m;
      if (std::find(ir + begin, ir + k, r) == ir + k) ir[k++] = r;
    }
    std::sort(ir + begin, ir + k);
    for (size_t q = begin; q < k; ++q) pr[q] = u(rng);
  }
  jc[n] = k;
  return a;
}

}  // namespace

int main() {
  std::mt19937_64 rng(17);
  const size_t m = 1000000, n = 1000000, perColumn = 10;
  Array A = randomSparse(m, n, perColumn, rng);
  std::vector<double> d1(m), d2(n);
  for (double &v : d1) v = 0.5 + (rng() % 1000) / 1000.0;
  for (double &v : d2) v = 0.5 + (rng() % 1000) / 1000.0;
  Array D1 = columnVector(d1), D2 = rowVector(d2);

  Plugin sandwich("diagSandwich");
  CallOptions fast;
  fast.checkInputs = false;
  double ours = bestSeconds(5, [&] {
    CallResult r = sandwich.call(1, {A.get(), D1.get(), D2.get()}, fast);
    if (r.failed) std::printf("diagSandwich failed: %s\n", r.message.c_str());
  });
  const size_t nnz = mxGetJc(A.get())[n];
  double floor = bestSeconds(5, [&] {
    Array Y(mxCreateSparse(m, n, mxGetNzmax(A.get()), mxREAL));
    std::memcpy(mxGetJc(Y.get()), mxGetJc(A.get()), (n + 1) * sizeof(mwIndex));
    std::memcpy(mxGetIr(Y.get()), mxGetIr(A.get()), nnz * sizeof(mwIndex));
    std::memcpy(mxGetPr(Y.get()), mxGetPr(A.get()), nnz * sizeof(double));
  });
  benchReport("diagSandwich 1e6 x 1e6, 1e7 entries (mexhost)", ours, "floor: create + copy A once", floor, 2.0);

  // The symmetric product kernel alone on n = 1e6 with 5 stored lower entries per column.
  const int N = 1000000;
  std::vector<double> w, x(N), y(N);
  std::vector<unsigned long> ir, jc(N + 1);
  for (int i = 0; i < N; ++i) {
    jc[i] = ir.size();
    std::vector<unsigned long> rows;
    while (rows.size() < 5) {
      unsigned long r = i + rng() % (N - i);
      if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
      if (static_cast<long>(rows.size()) == N - i) break;
    }
    std::sort(rows.begin(), rows.end());
    for (unsigned long r : rows) {
      ir.push_back(r);
      w.push_back(1.0 / (1 + r % 7));
    }
    x[i] = 1.0 + i % 3;
  }
  jc[N] = ir.size();
  double kernel = bestSeconds(5, [&] {
    CSRsymm_VecMult_CAB_double_tril(N, w.data(), ir.data(), jc.data(), x.data(), y.data());
  });
  benchReport("CSRsymm_VecMult_CAB_double_tril kernel, n 1e6, 5e6 lower", kernel, "(reference, no peer)", kernel, 0);
  return 0;
}

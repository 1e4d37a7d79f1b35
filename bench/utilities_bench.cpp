// palette_to_rgb through mexhost against the floor of its work in the same
// host: create the M x N x 3 uint8 output, read X once, write 3 bytes per pixel.
#include "bench_report.h"
#include "host.h"

#include <cstdint>
#include <random>

using namespace mexhost;

int main() {
  const size_t M = 4000, N = 4000, P = 256;
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  Array X = doubleMatrix(M, N);
  double *x = mxGetPr(X.get());
  for (size_t p = 0; p < M * N; ++p) x[p] = u(rng) * (P + 2) - 1;
  Array cmap = doubleMatrix(P, 3);
  for (size_t k = 0; k < 3 * P; ++k) mxGetPr(cmap.get())[k] = u(rng);

  Plugin palette("palette_to_rgb");
  CallOptions fast;
  fast.checkInputs = false;
  double ours = bestSeconds(5, [&] {
    CallResult r = palette.call(1, {X.get(), cmap.get()}, fast);
    if (r.failed) std::printf("palette_to_rgb failed: %s\n", r.message.c_str());
  });
  double floor = bestSeconds(5, [&] {
    const mwSize dims[3] = {M, N, 3};
    Array rgb(mxCreateNumericArray(3, dims, mxUINT8_CLASS, mxREAL));
    uint8_t *r = static_cast<uint8_t *>(mxGetData(rgb.get())), *g = r + M * N, *b = g + M * N;
    for (size_t p = 0; p < M * N; ++p) {
      const uint8_t v = static_cast<uint8_t>(static_cast<int>(x[p]));
      r[p] = v;
      g[p] = v;
      b[p] = v;
    }
  });
  benchReport("palette_to_rgb 4000 x 4000 double, 256 colours (mexhost)", ours,
              "floor: create, read X, 3 B/px", floor, 2.0);
  return 0;
}

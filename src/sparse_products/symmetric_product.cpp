#include "sparse_products/symmetric_product.h"

void CSRsymm_VecMult_CAB_double_tril(int n, double const *w, unsigned long const *ir, unsigned long const *jc,
                                     double const *x, double *y) {
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    const double xi = x[i];
    double acc = y[i];
    int k = static_cast<int>(jc[i]);
    const int end = static_cast<int>(jc[i + 1]);
    if (k < end && static_cast<int>(ir[k]) == i) {
      acc = acc + w[k] * xi;
      ++k;
    }
    for (; k < end; ++k) {
      const int r = static_cast<int>(ir[k]);
      const double v = w[k];
      y[r] = y[r] + v * xi;    // stored position (r, i)
      acc = acc + x[r] * v;    // mirrored position (i, r)
    }
    y[i] = acc;
  }
}

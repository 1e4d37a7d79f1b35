// sinkhornBalanceScaled written out one vector at a time, on one thread,
// with every sum in the order that kernel's contract gives: the oracle for
// the threaded sweeps (tests only).
#ifndef BISTOCHASTIC_SINKHORN_SCALED_REFERENCE_H
#define BISTOCHASTIC_SINKHORN_SCALED_REFERENCE_H

#include "bistochastic/sinkhorn_scaled.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

inline bool sinkhornScaledReference(const std::vector<double> &a, int32_t m, int32_t n, bool rowMajor, double tol,
                                    int32_t cap, std::vector<double> &out, std::vector<double> &history) {
  history.clear();
  if (m <= 0 || n <= 0) return false;
  out = a;
  if (cap <= 0) return true;
  const size_t L = rowMajor ? m : n, K = rowMajor ? n : m;
  const size_t B = static_cast<size_t>(sinkhornScaledBlocks(static_cast<int64_t>(L), static_cast<int64_t>(K)));
  auto x = [&](size_t l, size_t k) { return a[l * K + k]; };
  for (double v : a)
    if (!(v >= 0.0)) return false;
  auto usable = [](double s) {
    const double top = std::numeric_limits<double>::max();
    return s == 0.0 || (s > 0.0 && s <= top && 1.0 / s <= top);
  };
  auto inv = [](double s) { return s != 0.0 ? 1.0 / s : s; };
  // Four partial sums by k mod 4, then the rest in order.
  auto fourWay = [&](auto term) {
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    size_t k = 0;
    for (; k + 4 <= K; k += 4)
      for (size_t r = 0; r < 4; ++r) p[r] = p[r] + term(k + r);
    double total = (p[0] + p[2]) + (p[1] + p[3]);
    for (; k < K; ++k) total = total + term(k);
    return total;
  };
  // Sums over the lines: within each block in order, then the blocks in order.
  auto overLines = [&](auto lineValue) {
    double total = 0.0;
    for (size_t b = 0; b < B; ++b) {
      double block = 0.0;
      bool first = true;
      for (size_t l = L * b / B; l < L * (b + 1) / B; ++l) {
        block = first ? lineValue(l) : block + lineValue(l);
        first = false;
      }
      total = b == 0 ? block : total + block;
    }
    return total;
  };
  bool ok = true;
  auto lineFactors = [&](const std::vector<double> &g) {
    std::vector<double> f(L);
    for (size_t l = 0; l < L; ++l) {
      const double s = fourWay([&](size_t k) { return x(l, k) * g[k]; });
      ok = ok && usable(s);
      f[l] = inv(s);
    }
    return f;
  };
  auto crossFactors = [&](const std::vector<double> &f) {
    std::vector<double> g(K);
    for (size_t k = 0; k < K; ++k) {
      const double s = overLines([&](size_t l) { return x(l, k) * f[l]; });
      ok = ok && usable(s);
      g[k] = inv(s);
    }
    return g;
  };
  auto change = [&](const std::vector<double> &f1, const std::vector<double> &g1, const std::vector<double> &f0,
                    const std::vector<double> &g0) {
    double sum = 0.0;
    for (size_t b = 0; b < B; ++b) {
      double block = 0.0;
      for (size_t l = L * b / B; l < L * (b + 1) / B; ++l)
        block = block + fourWay([&](size_t k) {
                  const double d = x(l, k) * (f1[l] * g1[k] - f0[l] * g0[k]);
                  return d * d;
                });
      sum = sum + block;
    }
    return std::sqrt(sum);
  };
  std::vector<double> f0(L, 1.0), g0(K, 1.0), f, g;
  if (!rowMajor) {
    g = crossFactors(f0);  // u_1
    f = lineFactors(g);    // v_1
  } else {
    f = lineFactors(g0);   // u_1
    g = crossFactors(f);   // v_1
  }
  for (int32_t t = 1;; ++t) {
    if (!ok) return false;
    const double c = change(f, g, f0, g0);
    history.push_back(c);
    const bool stop = tol > c || t >= cap;
    std::vector<double> f2, g2;
    // The sweep that ends iteration t also sums for the next cross vector
    // (columns) or finds all of iteration t + 1 (rows), unless t is the cap.
    if (t < cap) {
      if (!rowMajor) {
        g2 = crossFactors(f);
        if (!stop) f2 = lineFactors(g2);
      } else {
        f2 = lineFactors(g);
        g2 = crossFactors(f2);
      }
    }
    if (!ok) return false;
    if (stop) break;
    f0 = f, g0 = g, f = f2, g = g2;
  }
  for (size_t l = 0; l < L; ++l)
    for (size_t k = 0; k < K; ++k)
      out[l * K + k] = rowMajor ? (x(l, k) * f[l]) * g[k] : (x(l, k) * g[k]) * f[l];
  return true;
}

#endif

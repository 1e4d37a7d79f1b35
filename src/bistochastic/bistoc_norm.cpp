#include "bistochastic/bistoc_norm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The groups of one domain: group g covers ordering positions
// start[g] .. start[g+1]-1.  The group lists never change, so the runs are
// found once per call.
struct Domain {
  const int *idx;
  std::vector<int32_t> start;
};

Domain findGroups(const int *idx, const int *id, int32_t n) {
  Domain d{idx, {}};
  int32_t groups = 1;
  for (int32_t k = 1; k < n; ++k) groups += id[k] != id[k - 1];
  d.start.reserve(static_cast<size_t>(groups) + 1);
  d.start.push_back(0);
  for (int32_t k = 1; k < n; ++k)
    if (id[k] != id[k - 1]) d.start.push_back(k);
  d.start.push_back(n);
  return d;
}

// Divides every entry by its group's sum.  All sums are taken before any
// entry changes, each along the ordering from the group's first entry, so the
// result is that of running sums spread backward over each group.
void normaliseDomain(double *X, const Domain &d, std::vector<double> &sums) {
  const int *idx = d.idx;
  const size_t groups = d.start.size() - 1;
  for (size_t g = 0; g < groups; ++g) {
    int32_t k = d.start[g];
    const int32_t end = d.start[g + 1];
    double t = X[idx[k]];
    for (++k; k < end; ++k) t = t + X[idx[k]];
    sums[g] = t;
  }
  for (size_t g = 0; g < groups; ++g) {
    const double t = sums[g];
    for (int32_t k = d.start[g]; k < d.start[g + 1]; ++k) X[idx[k]] = X[idx[k]] / t;
  }
}

// Multiplies the last `count` entries (none when count <= 0; count <= n).
void scaleSlack(double *X, int32_t n, int32_t count, double factor) {
  if (count <= 0) return;
  for (int32_t k = n - count; k < n; ++k) X[k] = X[k] * factor;
}

}  // namespace

void bistocNorm(double *X, int N, int *idx1, int *id1, int *idx2, int *id2, double *tol, double *slackMode,
                double *slackFactor, int *maxIter, double *out) {
  if (N <= 0) return;
  const int32_t n = N;
  const int32_t s1 = id2[n - 1], s2 = id1[n - 1];
  const double tol2 = *tol * *tol;
  const double mode = *slackMode, factor = *slackFactor;
  const int32_t cap = *maxIter;
  if (!std::isnan(tol2) && cap > 0) {
    const Domain d1 = findGroups(idx1, id1, n), d2 = findGroups(idx2, id2, n);
    std::vector<double> previous(static_cast<size_t>(n));
    std::vector<double> sums(std::max(d1.start.size(), d2.start.size()) - 1);
    for (int32_t i = 1;; ++i) {
      std::copy(X, X + n, previous.begin());
      normaliseDomain(X, d1, sums);
      if (mode == 1) scaleSlack(X, n, s1, factor);
      normaliseDomain(X, d2, sums);
      if (mode == 2) scaleSlack(X, n, s2, factor);
      double D = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        const double e = X[k] - previous[k];
        D = D + e * e;
      }
      if (!(D >= tol2 && i < cap)) break;
    }
  }
  if (out != X) std::copy(X, X + n, out);
}

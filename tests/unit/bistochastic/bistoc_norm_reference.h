// bistocNorm written literally: running sums along the ordering, totals
// spread backward, division, slack scaling (tests only).
#ifndef BISTOCHASTIC_BISTOC_NORM_REFERENCE_H
#define BISTOCHASTIC_BISTOC_NORM_REFERENCE_H

#include <cmath>
#include <vector>

// Divides each group of entries by its total, first along ordering 1, then along ordering 2, until
// the squared change falls below tol * tol or maxIter rounds are done. N must be at least 1, since
// both slack counts are read first.
inline void bistocNormReference(std::vector<double> &X, int N, const int *idx1, const int *id1, const int *idx2,
                                const int *id2, double tol, double slackMode, double slackFactor, int maxIter) {
  int s1 = id2[N - 1], s2 = id1[N - 1];
  if (std::isnan(tol * tol) || maxIter <= 0) return;
  std::vector<double> previous(N), t(N);
  auto domain = [&](const int *idx, const int *id) {
    t[0] = X[idx[0]];
    for (int k = 1; k < N; ++k) t[k] = id[k] == id[k - 1] ? t[k - 1] + X[idx[k]] : X[idx[k]];
    // Only the last entry of a run holds its total: 1, 3 gives 1, 4, then 4, 4.
    for (int k = N - 2; k >= 0; --k)
      if (id[k] == id[k + 1]) t[k] = t[k + 1];
    for (int k = 0; k < N; ++k) X[idx[k]] = X[idx[k]] / t[k];
  };
  for (int i = 1;; ++i) {
    previous = X;
    domain(idx1, id1);
    if (slackMode == 1)
      for (int k = N - s1; k < N; ++k) X[k] = X[k] * slackFactor;
    domain(idx2, id2);
    if (slackMode == 2)
      for (int k = N - s2; k < N; ++k) X[k] = X[k] * slackFactor;
    double D = 0.0;
    for (int k = 0; k < N; ++k) D = D + (X[k] - previous[k]) * (X[k] - previous[k]);
    // A NaN change fails the comparison, so it ends the loop.
    if (!(D >= tol * tol && i < maxIter)) break;
  }
}

#endif

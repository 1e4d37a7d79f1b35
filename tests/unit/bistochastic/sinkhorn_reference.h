// The balancing procedure written literally, step by step, with the copy of
// the previous matrix: the oracle for the fused kernel (tests only).
#ifndef BISTOCHASTIC_SINKHORN_REFERENCE_H
#define BISTOCHASTIC_SINKHORN_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

// Scales the rows and then the columns of A, a column-major M x N matrix, in place, over and over.
// The loop ends once the root of the summed squared changes of one iteration falls below tol, or
// after cap iterations; that root is recorded each time, so the returned history is as long as the
// iteration count. A zero sum keeps the factor 0, which avoids a division by zero. A NaN change
// compares false and runs on to the cap.
inline std::vector<double> sinkhornReference(std::vector<double> &A, int32_t M, int32_t N, double tol, int32_t cap) {
  std::vector<double> previous(A.size()), rowFactor(M), colFactor(N), history;
  auto at = [&](std::vector<double> &v, int32_t i, int32_t j) -> double & { return v[i + static_cast<size_t>(j) * M]; };
  for (int32_t t = 0; t < cap; ++t) {
    previous = A;
    for (int32_t i = 0; i < M; ++i) rowFactor[i] = 0.0;
    for (int32_t j = 0; j < N; ++j)
      for (int32_t i = 0; i < M; ++i) rowFactor[i] += at(A, i, j);
    for (int32_t i = 0; i < M; ++i)
      if (rowFactor[i] != 0.0) rowFactor[i] = 1.0 / rowFactor[i];
    for (int32_t j = 0; j < N; ++j)
      for (int32_t i = 0; i < M; ++i) at(A, i, j) *= rowFactor[i];
    for (int32_t j = 0; j < N; ++j) {
      colFactor[j] = 0.0;
      for (int32_t i = 0; i < M; ++i) colFactor[j] += at(A, i, j);
    }
    for (int32_t j = 0; j < N; ++j)
      if (colFactor[j] != 0.0) colFactor[j] = 1.0 / colFactor[j];
    for (int32_t j = 0; j < N; ++j)
      for (int32_t i = 0; i < M; ++i) at(A, i, j) *= colFactor[j];
    double sum = 0.0;
    for (size_t k = 0; k < A.size(); ++k) sum += (A[k] - previous[k]) * (A[k] - previous[k]);
    double change = std::sqrt(sum);
    history.push_back(change);
    if (tol > change) break;
  }
  return history;
}

#endif

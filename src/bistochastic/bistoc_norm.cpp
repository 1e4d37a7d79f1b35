#include "bistochastic/bistoc_norm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// The groups of one domain: group g covers ordering positions
// start[g] .. start[g+1]-1.  The group lists never change, so the runs are
// found once per call, and so is whether the ordering is a permutation.
struct Domain {
  const int *idx;
  std::vector<int32_t> start;
  bool permutation;
};

Domain findGroups(const int *idx, const int *id, int32_t n) {
  Domain d{idx, {}, true};
  int32_t groups = 1;
  for (int32_t k = 1; k < n; ++k) groups += id[k] != id[k - 1];
  d.start.reserve(static_cast<size_t>(groups) + 1);
  d.start.push_back(0);
  for (int32_t k = 1; k < n; ++k)
    if (id[k] != id[k - 1]) d.start.push_back(k);
  d.start.push_back(n);
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int32_t k = 0; k < n && d.permutation; ++k) {
    d.permutation = !seen[idx[k]];
    seen[idx[k]] = true;
  }
  return d;
}

// Sum of a group along the ordering, from its first entry.
inline double groupSum(const double *X, const int *idx, int32_t k, int32_t end) {
  double t = X[idx[k]];
  for (++k; k < end; ++k) t = t + X[idx[k]];
  return t;
}

// X[idx[k]] = X[idx[k]] / t for k in begin..end-1, the entries distinct.
inline void divideGroup(double *X, const int *idx, int32_t k, int32_t end, double t) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128d tt = _mm_set1_pd(t);
  for (; k + 2 <= end; k += 2) {
    double *p = X + idx[k], *q = X + idx[k + 1];
    const __m128d v = _mm_div_pd(_mm_loadh_pd(_mm_load_sd(p), q), tt);
    _mm_storel_pd(p, v);
    _mm_storeh_pd(q, v);
  }
#endif
  for (; k < end; ++k) X[idx[k]] = X[idx[k]] / t;
}

// Divides every entry by its group's sum, each sum taken along the ordering
// from the group's first entry before any entry of the group changes: the
// result of running sums spread backward over each group.
void normaliseDomain(double *X, const Domain &d, std::vector<double> &sums) {
  const int *idx = d.idx;
  const int32_t *start = d.start.data();
  const size_t groups = d.start.size() - 1;
  if (!d.permutation) {
    // An entry may belong to several groups: take every sum before any division.
    for (size_t g = 0; g < groups; ++g) sums[g] = groupSum(X, idx, start[g], start[g + 1]);
    for (size_t g = 0; g < groups; ++g)
      for (int32_t k = start[g]; k < start[g + 1]; ++k) X[idx[k]] = X[idx[k]] / sums[g];
    return;
  }
  // Groups are disjoint: each is divided as soon as its sum is known, two
  // groups at a time so that their serial sums overlap.
  size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    int32_t a = start[g], b = start[g + 1];
    const int32_t aEnd = start[g + 1], bEnd = start[g + 2];
    double ta = X[idx[a++]], tb = X[idx[b++]];
    for (; a < aEnd && b < bEnd; ++a, ++b) {
      ta = ta + X[idx[a]];
      tb = tb + X[idx[b]];
    }
    for (; a < aEnd; ++a) ta = ta + X[idx[a]];
    for (; b < bEnd; ++b) tb = tb + X[idx[b]];
    divideGroup(X, idx, start[g], aEnd, ta);
    divideGroup(X, idx, start[g + 1], bEnd, tb);
  }
  if (g < groups) divideGroup(X, idx, start[g], start[g + 1], groupSum(X, idx, start[g], start[g + 1]));
}

// Multiplies the last `count` entries (none when count <= 0; count <= n).
void scaleSlack(double *X, int32_t n, int32_t count, double factor) {
  if (count <= 0) return;
  for (int32_t k = n - count; k < n; ++k) X[k] = X[k] * factor;
}

}  // namespace

void bistocNorm(double *X, int N, int *idx1, int *id1, int *idx2, int *id2, double *tol, double *slackMode,
                double *slackFactor, int *maxIter, double *out, InterruptPoll &interrupt) {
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
    std::copy(X, X + n, previous.begin());
    for (int32_t i = 1;; ++i) {
      interrupt.check(static_cast<uint64_t>(n));
      normaliseDomain(X, d1, sums);
      if (mode == 1) scaleSlack(X, n, s1, factor);
      interrupt.check(static_cast<uint64_t>(n));
      normaliseDomain(X, d2, sums);
      if (mode == 2) scaleSlack(X, n, s2, factor);
      // The change, and the copy of X the next iteration starts from.
      double D = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        const double e = X[k] - previous[k];
        D = D + e * e;
        previous[k] = X[k];
      }
      if (!(D >= tol2 && i < cap)) break;
    }
  }
  if (out != X) std::copy(X, X + n, out);
}

EntryListCheck checkEntryLists(int32_t N, const int32_t *idx1, const int32_t *id1, const int32_t *idx2,
                               const int32_t *id2, double slackMode) {
  EntryListCheck check;
  const int32_t *orderings[2] = {idx1, idx2};
  for (int32_t d = 0; d < 2; ++d)
    for (int32_t k = 0; k < N; ++k)
      if (orderings[d][k] < 0 || orderings[d][k] >= N) {
        check.fault = EntryListFault::badPosition;
        check.list = d + 1;
        check.at = k;
        check.value = orderings[d][k];
        return check;
      }
  // s1, the last of id2, is scaled in mode 1; s2, the last of id1, in mode 2.
  const int32_t slack[2] = {id2[N - 1], id1[N - 1]};
  for (int32_t mode = 1; mode <= 2; ++mode)
    if (slackMode == mode && slack[mode - 1] > N) {
      check.fault = EntryListFault::badSlackCount;
      check.list = mode;
      check.value = slack[mode - 1];
      return check;
    }
  return check;
}

WorkingSet bistocNormScratch(int32_t N, const int32_t *id1, const int32_t *id2) {
  WorkingSet scratch;
  if (N <= 0) return scratch;
  int32_t groups = 0;
  for (const int32_t *id : {id1, id2}) {
    int32_t runs = 1;
    for (int32_t k = 1; k < N; ++k) runs += id[k] != id[k - 1];
    scratch.add(static_cast<uint64_t>(runs) + 1, sizeof(int32_t)).add(static_cast<uint64_t>(N) / 8 + 8);
    groups = std::max(groups, runs);
  }
  return scratch.add(static_cast<uint64_t>(N) + groups, sizeof(double));
}

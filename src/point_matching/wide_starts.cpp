/*
 * Builds dense affinities between candidate pairs and turns them into one-to-one matchings by
 * climbing x'Kx from several starting weights. wideMatchings works rung by rung: kernel, walk,
 * ascents, then scoring on that kernel. The best matching of a rung seeds an ascent of the next
 * one and refits its scale, so the rungs depend on their order. rematchAllowed makes a single pass
 * of the same kind, with the kernel and its products limited to a Support. Weight vectors are
 * indexed by candidate throughout, and the data passed between steps lives in locals of the two
 * entry functions.
 */
#include "point_matching/wide_starts.h"

#include "point_matching/affinity.h"
#include "point_matching/pair_agreement.h"
#include "point_matching/scale_width.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// y = K x for the dense symmetric K (n x n, row-major), each row summed in
// column order.  With a support, only its candidates' rows and columns of
// K are read, as if every other entry were 0, and y is 0 off it: the same
// sums as over the whole of such a K, each term left out being 0.
void multiply(const std::vector<double> &K, const std::vector<double> &x, std::vector<double> &y, int64_t n,
              InterruptPoll &interrupt, const Support *support = nullptr) {
  // y is cleared before x is read, so the two must be different vectors.
  y.assign(static_cast<size_t>(n), 0.0);
  if (support) {
    for (int64_t a : support->at) {
      const double *row = K.data() + a * n;
      double v = 0.0;
      for (int64_t b : support->at) v += row[b] * x[b];
      y[a] = v;
    }
    interrupt.check(static_cast<uint64_t>(support->at.size()) * support->at.size());
    return;
  }
  for (int64_t a = 0; a < n; ++a) {
    const double *row = K.data() + a * n;
    double v = 0.0;
    for (int64_t b = 0; b < n; ++b) v += row[b] * x[b];
    y[a] = v;
  }
  interrupt.check(static_cast<uint64_t>(n) * n);
}

// K b for a 0/1 matching b: the sum of the matches' rows (K symmetric), in
// the order of the matches (with a support, as in multiply).
void multiplyMatching(const std::vector<double> &K, const Matching &b, std::vector<double> &y, int64_t n,
                      const Support *support = nullptr) {
  y.assign(static_cast<size_t>(n), 0.0);
  // A match off the support adds nothing, since its whole row counts as 0.
  for (int32_t c : b) {
    const double *row = K.data() + static_cast<int64_t>(c) * n;
    if (!support) {
      for (int64_t a = 0; a < n; ++a) y[a] += row[a];
    } else if (support->in[c]) {
      for (int64_t a : support->at) y[a] += row[a];
    }
  }
}

// The one-to-one matching of the largest total weight (weights n = N1 N2):
// the least-cost assignment on max(w) - w.
Matching assignLargest(const std::vector<double> &w, int32_t N1, int32_t N2, InterruptPoll &interrupt) {
  // Subtracting from the maximum turns the largest total into the least cost without negative
  // costs: weights 3, 1, 2 become costs 0, 2, 1. The two problems agree among matchings of equal
  // size, where the sum of the maxima is the same constant.
  double top = -std::numeric_limits<double>::infinity();
  for (double v : w) top = std::max(top, v);
  std::vector<double> cost(w.size());
  for (size_t a = 0; a < w.size(); ++a) cost[a] = top - w[a];
  const std::vector<int32_t> assignment = assignRows(cost, N1, N2, interrupt);
  Matching x;
  // A negative entry marks a row left without a partner. Row 2 assigned to column 3 with N2 = 4
  // gives candidate 11. Rows are visited in rising order, so equal matchings are equal element by
  // element, which the duplicate searches below rely on. The index is formed in 32 bits, so N1 *
  // N2 must fit there.
  for (int32_t i = 0; i < N1; ++i)
    if (assignment[i] >= 0) x.push_back(i * N2 + assignment[i]);
  return x;
}

// Sums over ordered pairs, so each pair of different matches counts twice (K symmetric) and each
// diagonal entry once. An empty matching scores 0.
double quadratic(const std::vector<double> &K, const Matching &b, int64_t n) {
  double v = 0.0;
  for (int32_t c : b)
    for (int32_t e : b) v += K[static_cast<int64_t>(c) * n + e];
  return v;
}

// Power iteration from the equal vector of unit length, rescaled to unit length after each product
// so that it neither overflows nor fades out. With a support, the first product already zeroes the
// entries off it.
std::vector<double> leadingVector(const std::vector<double> &K, int64_t n, InterruptPoll &interrupt,
                                  const Support *support = nullptr) {
  std::vector<double> v(static_cast<size_t>(n), 1.0 / std::sqrt(static_cast<double>(n))), y;
  for (int32_t step = 0; step < kWideSpectralSteps; ++step) {
    multiply(K, v, y, n, interrupt, support);
    double norm = 0.0;
    for (double t : y) norm += t * t;
    norm = std::sqrt(norm);
    // A zero product cannot be normalised; the last usable vector is returned, which on the first
    // step is the equal one. The negated test also catches a norm that is not a number.
    if (!(norm > 0.0)) return v;
    for (int64_t a = 0; a < n; ++a) v[a] = y[a] / norm;
  }
  return v;
}

}  // namespace

std::vector<double> wideKernel(const PointRows &P, const PointRows &Q, double scale, WideRung rung,
                               const std::vector<double> *node, const Support *support) {
  const int32_t N1 = P.count, N2 = Q.count;
  const int64_t n = static_cast<int64_t>(N1) * N2;
  // Distances are tabulated once per set, as each is used for many entries of K. Those of Q are
  // divided by scale here, which must therefore not be 0.
  std::vector<double> DP(static_cast<size_t>(N1) * N1), DQ(static_cast<size_t>(N2) * N2);
  for (int32_t i = 0; i < N1; ++i)
    for (int32_t k = 0; k < N1; ++k) DP[static_cast<size_t>(i) * N1 + k] = pointDistance(P, i, P, k);
  for (int32_t j = 0; j < N2; ++j)
    for (int32_t l = 0; l < N2; ++l) DQ[static_cast<size_t>(j) * N2 + l] = pointDistance(Q, j, Q, l) / scale;
  std::vector<double> K(static_cast<size_t>(n * n), 0.0);
  const double w2 = rung.width * rung.width;
  auto score = [&](double A, double B) {
    if (rung.kind == WideKind::plain) return std::exp(-((A - B) * (A - B)) / w2);
    // The relative form depends only on the ratio of the distances: 3 against 2 and 0.3 against
    // 0.2 both give r = 0.2, hence exp(-0.5), about 0.61, at width 0.2. The floor on the
    // denominator makes two zero distances give r = 0 and score 1 instead of 0 / 0.
    const double r = std::fabs(A - B) / std::max(A + B, std::numeric_limits<double>::min());
    return std::exp(-(r * r) / (2 * w2));
  };
  if (support) {
    for (int64_t a : support->at) {
      const int64_t i = a / N2, j = a % N2;
      double *row = K.data() + a * n;
      for (int64_t b : support->at) {
        const int64_t k = b / N2, l = b % N2;
        if (k != i && l != j) row[b] = score(DP[i * N1 + k], DQ[j * N2 + l]);
      }
    }
  } else {
    for (int32_t i = 0; i < N1; ++i)
      for (int32_t j = 0; j < N2; ++j) {
        double *row = K.data() + (static_cast<int64_t>(i) * N2 + j) * n;
        for (int32_t k = 0; k < N1; ++k) {
          // Candidates sharing a row or a column cannot both be in a one-to-one matching; skipping
          // them leaves the 0 that K was filled with.
          if (k == i) continue;
          const double A = DP[static_cast<size_t>(i) * N1 + k];
          for (int32_t l = 0; l < N2; ++l) {
            if (l == j) continue;
            row[static_cast<int64_t>(k) * N2 + l] = score(A, DQ[static_cast<size_t>(j) * N2 + l]);
          }
        }
      }
  }
  // With N1 = 5 and N2 = 7 the factor is 0.5 * 4 = 2. This runs over all candidates even with a
  // support, so K can be nonzero on the diagonal off it, and later products must be given the same
  // support.
  if (node)
    for (int64_t a = 0; a < n; ++a) K[a * n + a] = 0.5 * (std::min(N1, N2) - 1) * (*node)[a];
  return K;
}

std::vector<double> reweightedWalk(const std::vector<double> &K, int32_t N1, int32_t N2, InterruptPoll &interrupt) {
  const int64_t n = static_cast<int64_t>(N1) * N2;
  // Dividing by the largest column sum brings every column sum of a non-negative K to at most 1.
  // If no sum is positive there is nothing to walk on, and the uniform weights are returned.
  double largest = 0.0;
  for (int64_t a = 0; a < n; ++a) {
    double column = 0.0;
    for (int64_t b = 0; b < n; ++b) column += K[b * n + a];
    largest = std::max(largest, column);
  }
  std::vector<double> x(static_cast<size_t>(n), 1.0 / n), y, J(static_cast<size_t>(n)), J0;
  if (!(largest > 0.0)) return x;
  for (int32_t step = 0; step < kWalkSteps; ++step) {
    multiply(K, x, y, n, interrupt);
    double top = 0.0, total = 0.0;
    for (double &v : y) {
      v /= largest;
      top = std::max(top, v);
      total += v;
    }
    if (!(top > 0.0)) return x;
    // Dividing by top bounds the exponent at kJumpInflation whatever the size of y. The best
    // candidate gets exp(30) and one half as good exp(15), so the jump strongly favours the
    // leaders, while every entry stays positive for a non-negative y and no row or column sum
    // below is 0.
    for (int64_t a = 0; a < n; ++a) J[a] = std::exp(kJumpInflation * y[a] / top);
    for (int32_t sweep = 0; sweep < kSinkhornSweeps; ++sweep) {
      // The change is measured over a whole sweep, always after the column pass. For N1 != N2 rows
      // and columns cannot all sum to 1 at once, yet the result after each column pass can still
      // settle.
      J0 = J;
      for (int32_t i = 0; i < N1; ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < N2; ++j) s += J[static_cast<size_t>(i) * N2 + j];
        for (int32_t j = 0; j < N2; ++j) J[static_cast<size_t>(i) * N2 + j] /= s;
      }
      for (int32_t j = 0; j < N2; ++j) {
        double s = 0.0;
        for (int32_t i = 0; i < N1; ++i) s += J[static_cast<size_t>(i) * N2 + j];
        for (int32_t i = 0; i < N1; ++i) J[static_cast<size_t>(i) * N2 + j] /= s;
      }
      double moved = 0.0;
      for (int64_t a = 0; a < n; ++a) moved = std::max(moved, std::fabs(J[a] - J0[a]));
      if (moved < kWalkSettled) break;
    }
    // After the column pass the entries of J add up to about N2, not 1, so both parts of the mix
    // are brought to total 1 before kWalkShare weighs them.
    double jumpTotal = 0.0;
    for (double v : J) jumpTotal += v;
    std::vector<double> next(static_cast<size_t>(n));
    double sum = 0.0;
    for (int64_t a = 0; a < n; ++a) {
      next[a] = kWalkShare * y[a] / total + (1 - kWalkShare) * J[a] / jumpTotal;
      sum += next[a];
    }
    double moved = 0.0;
    for (int64_t a = 0; a < n; ++a) {
      next[a] /= sum;
      moved += (next[a] - x[a]) * (next[a] - x[a]);
    }
    x = std::move(next);
    if (std::sqrt(moved) < kWalkSettled) break;
  }
  return x;
}

Matching projectedAscent(const std::vector<double> &K, int32_t N1, int32_t N2, std::vector<double> x,
                         InterruptPoll &interrupt, const Support *support) {
  const int64_t n = static_cast<int64_t>(N1) * N2;
  Matching best;
  double bestScore = -std::numeric_limits<double>::infinity();
  std::vector<double> Kx, Kb, shifted(static_cast<size_t>(n));
  for (int32_t step = 0; step < kAscentSteps; ++step) {
    multiply(K, x, Kx, n, interrupt, support);
    double low = std::numeric_limits<double>::infinity();
    for (double v : Kx) low = std::min(low, v);
    // The same constant is added to every weight, which leaves the ranking of matchings of equal
    // size unchanged.
    for (int64_t a = 0; a < n; ++a) shifted[a] = Kx[a] - low + 1;
    const Matching b = assignLargest(shifted, N1, N2, interrupt);
    multiplyMatching(K, b, Kb, n, support);
    // b'Kb is read off Kb, which the line search needs anyway. On a tie the earlier matching
    // stays, and the best is kept apart from x because a later step may project to a worse one.
    double score = 0.0;
    for (int32_t c : b) score += Kb[c];
    if (score > bestScore) {
      best = b;
      bestScore = score;
    }
    // dx = b - x; C = x' (Kb - Kx), D = dx' (Kb - Kx).
    std::vector<double> dx(static_cast<size_t>(n));
    for (int64_t a = 0; a < n; ++a) dx[a] = -x[a];
    for (int32_t c : b) dx[c] += 1.0;
    // For symmetric K, C equals dx' K x and D equals dx' K dx, so moving by t changes x' K x by 2
    // t C + t^2 D.
    double C = 0.0, D = 0.0;
    for (int64_t a = 0; a < n; ++a) {
      const double g = Kb[a] - Kx[a];
      C += x[a] * g;
      D += dx[a] * g;
    }
    // With D < 0 the peak lies at -C / D: C = 1 and D = -4 give t = 0.25, while C = 3 and D = -2
    // give 1.5, cut to 1 so as not to pass b. Otherwise the full step is taken and x becomes b.
    double t = 1.0;
    if (D < 0) t = std::min(-C / D, 1.0);
    double moved = 0.0;
    for (int64_t a = 0; a < n; ++a) {
      moved += (t * dx[a]) * (t * dx[a]);
      x[a] += t * dx[a];
    }
    if (std::sqrt(moved) < kAscentSettled) break;
  }
  return best;
}

WideMatchings wideMatchings(const PointRows &P, const PointRows &Q, const std::vector<double> *node,
                            InterruptPoll &interrupt) {
  const int32_t N1 = P.count, N2 = Q.count;
  const int64_t n = static_cast<int64_t>(N1) * N2;
  WideMatchings out;
  const double rp = rmsRadius(P);
  // Falls back to 1 when either radius is 0 or the ratio is not finite, since the kernel divides
  // by the scale.
  double scale = rp > 0.0 ? rmsRadius(Q) / rp : 1.0;
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  Matching previous;
  for (const WideRung &rung : kWideRungs) {
    const std::vector<double> K = wideKernel(P, Q, scale, rung, node);
    interrupt.check(static_cast<uint64_t>(n) * n);
    const std::vector<double> walk = reweightedWalk(K, N1, N2, interrupt);
    std::vector<std::vector<double>> starts;
    // With N1 = 3 and N2 = 5 each weight is 0.2: rows sum to 1 and columns to 0.6, so no point is
    // used more than once in total.
    starts.push_back(std::vector<double>(static_cast<size_t>(n), 1.0 / std::max(N1, N2)));
    starts.push_back(leadingVector(K, n, interrupt));
    starts.push_back(walk);
    if (!previous.empty()) {
      std::vector<double> p(static_cast<size_t>(n), 0.0);
      for (int32_t c : previous) p[c] = 1.0;
      starts.push_back(std::move(p));
    }
    std::vector<Matching> results;
    results.push_back(assignLargest(walk, N1, N2, interrupt));
    for (const std::vector<double> &s : starts) results.push_back(projectedAscent(K, N1, N2, s, interrupt));
    char name[48];
    std::snprintf(name, sizeof name, "wide %s %.2f", rung.kind == WideKind::plain ? "plain" : "relative",
                  rung.width);
    double bestScore = -std::numeric_limits<double>::infinity();
    Matching best;
    for (const Matching &b : results) {
      // Scores come from this rung's K, so they are compared within the rung only.
      const double score = quadratic(K, b, n);
      if (score > bestScore) {
        bestScore = score;
        best = b;
      }
      // The search covers earlier rungs too, so a matching found again keeps the name of the first
      // rung that gave it. It can still become this rung's best.
      if (!b.empty() && std::find(out.found.begin(), out.found.end(), b) == out.found.end()) {
        out.found.push_back(b);
        out.names.push_back(name);
      }
    }
    previous = best;
    // The next rung's scale: the median log ratio of matched Q to P
    // distances of this rung's best matching.
    matchedScale(P, Q, best, scale);
  }
  return out;
}

std::vector<Matching> rematchAllowed(const PointRows &P, const PointRows &Q, const Matching &x,
                                     const std::vector<double> &node, InterruptPoll &interrupt) {
  const int32_t N1 = P.count, N2 = Q.count;
  const int64_t n = static_cast<int64_t>(N1) * N2;
  const double rp = rmsRadius(P);
  double scale = rp > 0.0 ? rmsRadius(Q) / rp : 1.0;
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  matchedScale(P, Q, x, scale);
  // The kernel is built, and the products below read it, on the allowed
  // candidates' rows and columns alone: the others are 0.
  Support allowed;
  // Both forms of the support must describe the same set: `at` drives the loops, `in` answers
  // whether a single match belongs to it.
  allowed.in.assign(static_cast<size_t>(n), 0);
  for (int64_t a = 0; a < n; ++a)
    if (node[a] > 0.0) {
      allowed.at.push_back(a);
      allowed.in[a] = 1;
    }
  std::vector<Matching> out;
  if (allowed.at.empty()) return out;
  std::vector<double> K = wideKernel(P, Q, scale, kAllowedRung, &node, &allowed);
  interrupt.check(static_cast<uint64_t>(allowed.at.size()) * allowed.at.size());
  std::vector<std::vector<double>> starts;
  starts.push_back(std::vector<double>(static_cast<size_t>(n), 0.0));
  for (int64_t a = 0; a < n; ++a)
    if (node[a] > 0.0) starts.back()[a] = 1.0 / std::max(N1, N2);
  starts.push_back(leadingVector(K, n, interrupt, &allowed));
  // Matches of x that are not allowed are left out of this start; if none remains, the ascent
  // begins from all zeros.
  starts.push_back(std::vector<double>(static_cast<size_t>(n), 0.0));
  for (int32_t c : x)
    if (node[c] > 0.0) starts.back()[c] = 1.0;
  for (const std::vector<double> &s : starts) {
    // The assignment inside the ascent may place rows on candidates that are not allowed, where
    // the gradient is 0. Dropping these before the comparison makes results that differ only there
    // count as one.
    Matching b;
    for (int32_t c : projectedAscent(K, N1, N2, s, interrupt, &allowed))
      if (node[c] > 0.0) b.push_back(c);
    if (!b.empty() && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(std::move(b));
  }
  return out;
}

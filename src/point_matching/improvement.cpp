/*
 * Turns candidate weights into a one-to-one matching and raises its objective by solving one
 * assignment after another. The main chain takes a start from the weights, then alternates between
 * scoring every candidate against the current matching and assigning the largest scores, and at
 * last removes matches that cost more than they bring. The support vector ties these steps
 * together: it belongs to one particular matching and must be computed again whenever that
 * matching changes. A separate path balances the weights first and assigns once, without the
 * improvement rounds.
 */
#include "point_matching/improvement.h"

#include "assignment/assignment.h"
#include "bistochastic/sinkhorn.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

std::vector<int32_t> assignRows(const std::vector<double> &costs, int32_t N1, int32_t N2, InterruptPoll &interrupt) {
  std::vector<double> assignment(static_cast<size_t>(N1), -1.0);
  double total = 0.0;
  assignmentoptimalRowMajor(assignment.data(), &total, costs.data(), N1, N2, interrupt);
  std::vector<int32_t> out(static_cast<size_t>(N1));
  for (int32_t i = 0; i < N1; ++i) out[i] = static_cast<int32_t>(assignment[i]);
  return out;
}

namespace {

// The matching that the assignment of the largest total `W` gives (costs
// max(W) - W), keeping only the pairs where W is positive.
Matching assignLargest(const std::vector<double> &W, int32_t N1, int32_t N2, InterruptPoll &interrupt) {
  double top = 0.0;
  bool any = false;
  for (double w : W)
    if (w > 0.0) {
      top = any ? std::max(top, w) : w;
      any = true;
    }
  Matching x;
  if (!any) return x;
  std::vector<double> cost(W.size());
  // The solver minimises, so the largest weight becomes cost 0: weights 5 and 2 turn into costs 0
  // and 3.
  for (size_t k = 0; k < W.size(); ++k) cost[k] = top - W[k];
  const std::vector<int32_t> assignment = assignRows(cost, N1, N2, interrupt);
  for (int32_t i = 0; i < N1; ++i) {
    const int32_t j = assignment[i];
    // The solver may give a row a column of no weight, and such rows count as unmatched. Walking
    // the rows in order yields the ascending list that improve relies on when it compares
    // matchings.
    if (j >= 0 && W[static_cast<size_t>(i) * N2 + j] > 0.0) x.push_back(i * N2 + j);
  }
  return x;
}

}  // namespace

Matching discretize(const Affinity &G, const std::vector<double> &weights, InterruptPoll &interrupt) {
  std::vector<double> W(weights.size());
  // The comparison is false for NaN, so NaN becomes 0 together with the negatives.
  for (size_t k = 0; k < W.size(); ++k) W[k] = weights[k] > 0.0 ? weights[k] : 0.0;
  return assignLargest(W, G.N1, G.N2, interrupt);
}

std::vector<double> gains(const Affinity &G, const Matching &x, double mu, const std::vector<double> &support) {
  const int32_t N1 = G.N1, N2 = G.N2;
  std::vector<uint8_t> matched(static_cast<size_t>(N1), 0);
  std::vector<int32_t> ownerOf(static_cast<size_t>(N2), -1);
  // With N2 = 5, candidate 13 is row 2 of P and column 3 of Q.
  for (int32_t c : x) {
    matched[c / N2] = 1;
    ownerOf[c % N2] = c / N2;
  }
  std::vector<double> count(static_cast<size_t>(N1), 0.0);
  for (int32_t i = 0; i < N1; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k < N1; ++k) s += static_cast<double>(G.near[static_cast<size_t>(i) * N1 + k] & matched[k]);
    count[i] = s;
  }
  std::vector<double> S(static_cast<size_t>(G.n));
  for (int32_t i = 0; i < N1; ++i)
    for (int32_t j = 0; j < N2; ++j) {
      double c = count[i];
      // The match that holds j would have to give it up if i took it, so no pair with it is
      // charged: three matched points near i, one of them the owner of j, leave c = 2. For a
      // candidate already in x the owner is i itself, and its own entry cancels.
      if (ownerOf[j] >= 0) c -= G.near[static_cast<size_t>(i) * N1 + ownerOf[j]];
      const size_t a = static_cast<size_t>(i) * N2 + j;
      S[a] = support[a] - mu * c;
      if (!G.node.empty()) S[a] += G.node[a];
    }
  return S;
}

double matchValue(const Affinity &G, const Matching &x, const std::vector<double> &support) {
  double inside = 0.0;
  for (int32_t c : x) inside += support[c];
  double scored = 0.0;
  for (int32_t c : x)
    for (int32_t e : x) scored += G.near[static_cast<size_t>(c / G.N2) * G.N1 + e / G.N2];
  double node = 0.0;
  if (!G.node.empty())
    for (int32_t c : x) node += G.node[c];
  // Both pair sums meet every pair from either end and are halved, while the node term is summed
  // once per match and is not.
  return inside / 2 - kPairCharge * scored / 2 + node;
}

double matchValue(const Affinity &G, const Matching &x) { return matchValue(G, x, affinitySupport(G, x)); }

Matching improve(const Affinity &G, Matching x, InterruptPoll &interrupt) {
  std::vector<double> support = affinitySupport(G, x);
  Matching best = x;
  double bestValue = matchValue(G, x, support);
  std::set<Matching> seen;
  for (int32_t round = 1; round <= kImproveRounds; ++round) {
    // Rounds 1 to 4 charge 0.25, 0.5, 0.75 and 1 times kPairCharge, and later rounds stay at the
    // full charge.
    const double mu = kPairCharge * std::min(1.0, static_cast<double>(round) / kChargeRampRounds);
    std::vector<double> S = gains(G, x, mu, support);
    // With negatives at 0, a point without a good partner costs the same in any such column, so it
    // does not push other points away from their best ones.
    for (double &s : S)
      if (s < 0.0) s = 0.0;
    Matching next = assignLargest(S, G.N1, G.N2, interrupt);
    if (next.empty()) {
      bool any = false;
      for (double s : S) any = any || s != 0.0;
      if (!any) break;
    }
    support = affinitySupport(G, next);
    const double value = matchValue(G, next, support);
    // The value carries the full charge even while mu is still rising, so all rounds are compared
    // on one scale. As best begins with the start itself, a poor round cannot lower the result.
    if (value > bestValue) {
      best = next;
      bestValue = value;
    }
    // Once mu is constant the next matching depends on x alone, so a matching met again would only
    // repeat the same cycle. Earlier, a repeat proves nothing, since a higher charge can still
    // lead elsewhere.
    if (round >= kChargeRampRounds && (next == x || seen.count(next))) break;
    if (round >= kChargeRampRounds) seen.insert(next);
    x = std::move(next);
  }
  return best;
}

Matching dropWeak(const Affinity &G, Matching x) {
  while (!x.empty()) {
    // A match's own candidate adds nothing to its support or its count, so
    // its gain against the matching is its gain against the others.
    const std::vector<double> S = gains(G, x, kPairCharge, affinitySupport(G, x));
    size_t worst = 0;
    for (size_t k = 1; k < x.size(); ++k)
      if (S[x[k]] < S[x[worst]]) worst = k;
    if (S[x[worst]] >= 0.0) break;
    // Each removal takes affinity and charge away from the remaining matches, so a match that was
    // negative may recover. Hence only one is dropped before the gains are computed afresh.
    x.erase(x.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  return x;
}

Matching matchFromWeights(const Affinity &G, const std::vector<double> &weights, InterruptPoll &interrupt) {
  // The matching improve returns may come from its start or from a round with a lower charge, so
  // it can still hold matches that do not pay at the full charge.
  return dropWeak(G, improve(G, discretize(G, weights, interrupt), interrupt));
}

void supportOf(const Affinity &G, const Matching &x, std::vector<double> &confidence, double &objective) {
  const std::vector<double> support = affinitySupport(G, x);
  confidence.assign(x.size(), 0.0);
  objective = 0.0;
  for (int32_t c : x) objective += support[c];
  objective /= 2;
  for (size_t k = 0; k < x.size(); ++k) {
    const int32_t i = x[k] / G.N2;
    double count = 0.0;
    for (int32_t e : x) count += G.near[static_cast<size_t>(i) * G.N1 + e / G.N2];
    // The floor of 1 covers a match without scored pairs. Four scored pairs that each give half of
    // kLargestPairScore yield a confidence of 0.5.
    confidence[k] = std::min(1.0, support[x[k]] / std::max(count, 1.0) / kLargestPairScore);
  }
}

Matching balancedAssignment(const Affinity &G, const std::vector<double> &weights, InterruptPoll &interrupt) {
  const int32_t N1 = G.N1, N2 = G.N2;
  double top = -std::numeric_limits<double>::infinity();
  for (double w : weights)
    if (w > top) top = w;
  std::vector<double> X(weights.size());
  bool any = false;
  for (size_t k = 0; k < X.size(); ++k) {
    // With a largest weight of 2, weights below 2e-6 become 0. NaN fails the comparison and
    // becomes 0 as well.
    X[k] = weights[k] >= kBalanceFloor * top ? weights[k] : 0.0;
    any = any || X[k] != 0.0;
  }
  Matching x;
  if (!any) return x;
  std::vector<double> B(X.size());  // column-major N1 x N2 for the balancing
  for (int32_t i = 0; i < N1; ++i)
    for (int32_t j = 0; j < N2; ++j) B[i + static_cast<size_t>(N1) * j] = X[static_cast<size_t>(i) * N2 + j];
  sinkhornBalance(B.data(), N1, N2, kBalanceTolerance, kBalanceIterations, interrupt);
  double bTop = -std::numeric_limits<double>::infinity();
  for (double b : B)
    if (b > bTop) bTop = b;
  std::vector<double> cost(B.size());
  for (size_t k = 0; k < B.size(); ++k) cost[k] = bTop - B[k];
  std::vector<double> assignment(static_cast<size_t>(N1), -1.0);
  double total = 0.0;
  // B and its costs are column-major, so this calls the column-major solver directly, where
  // assignRows expects row-major costs.
  assignmentoptimal(assignment.data(), &total, cost.data(), N1, N2, interrupt);
  for (int32_t i = 0; i < N1; ++i) {
    const int32_t j = static_cast<int32_t>(assignment[i]);
    // X is tested and not the balanced value, so a cell cleared by the floor is never reported,
    // whatever column the solver chose for the row.
    if (j >= 0 && X[static_cast<size_t>(i) * N2 + j] > 0.0) x.push_back(i * N2 + j);
  }
  return x;
}

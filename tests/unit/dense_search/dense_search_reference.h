// The sweep of ModeSweep written literally, for comparison with the kernel in
// the tests: full resets of the node maps over all n nodes at every step,
// explicit pair lists, the recursive quicksort.  Slow on purpose.
#ifndef DENSE_SEARCH_DENSE_SEARCH_REFERENCE_H
#define DENSE_SEARCH_DENSE_SEARCH_REFERENCE_H

#include "common/graph_records.h"
#include "common/quicksort_reference.h"
#include "dense_search/mode_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Moves weights x over a support V of graph nodes so that the quadratic form x'Ax of the edge
// weights grows. The caller sets n and maxAdded, calls read once to build the lists and maps, then
// run for each start, which appends one entry to each result vector. run alternates expand, which
// steps toward outside nodes with a gain, and shrink, which reweights the support and drops small
// weights. supportPos carries the positions in V from expand to shrink, while workMap is scratch
// that value and expand clear before use.
struct LiteralSweep {
  struct Edge {
    int32_t a, b;
    double w;
  };
  // p and q are positions in the support, not node numbers.
  struct Pair {
    int32_t p, q;
    double w;
  };
  int32_t n = 0, maxAdded = 0;
  // weightFloor has two uses: shrink drops weights at or below it, and expand gives up when the
  // gains sum to less. replicatorTol is a relative change, outerTol an absolute one.
  double outerTol = 0.001, replicatorTol = 1e-5, weightFloor = 0.001, gainFloor = 1e-10;
  std::vector<Edge> edges;
  std::vector<std::vector<int32_t>> candidateLists;
  std::vector<std::vector<Neighbour>> adjacency;
  // Both are indexed by node, with -1 for a node that is absent.
  std::vector<int32_t> workMap, supportPos;
  bool capped = false;  // a loop ran into the test's own cap: result not comparable
  int sorts = 0, prunes = 0;  // how often the gain list was sorted, the support pruned
  std::vector<std::vector<double>> resultWeights;
  std::vector<std::vector<int32_t>> resultNodes;
  std::vector<double> resultValues;

  static int32_t node(double v) { return static_cast<int32_t>(std::trunc(v)) - 1; }

  // rows: M x 3 column-major; candidates: empty or n lists of 1-based doubles.
  void read(const std::vector<double> &rows, size_t M, const std::vector<std::vector<double>> &cands) {
    for (size_t r = 0; r < M; ++r) {
      int32_t a = node(rows[r]), b = node(rows[r + M]);
      if (a < b) edges.push_back({a, b, rows[r + 2 * M]});
    }
    for (const auto &c : cands) {
      candidateLists.emplace_back();
      for (double v : c) candidateLists.back().push_back(node(v));
    }
    adjacency.assign(n, {});
    for (const Edge &e : edges) {
      adjacency[e.a].push_back({e.b, e.w});
      adjacency[e.b].push_back({e.a, e.w});
    }
    // Without given lists a node's neighbours are its candidates; repeats do no harm, as expand
    // takes each node once.
    if (candidateLists.empty()) {
      candidateLists.assign(n, {});
      for (const Edge &e : edges) {
        candidateLists[e.a].push_back(e.b);
        candidateLists[e.b].push_back(e.a);
      }
    }
    workMap.assign(n, -1);
    supportPos.assign(n, -1);
  }

  // Takes each edge inside V from one end only, q >= p, and doubles the sum. Two nodes of weight
  // 0.5 joined by an edge of 1 give 2 * 0.25 = 0.5.
  double value(const std::vector<int32_t> &V, const std::vector<double> &x) {
    std::fill(workMap.begin(), workMap.end(), -1);
    for (size_t p = 0; p < V.size(); ++p) workMap[V[p]] = static_cast<int32_t>(p);
    std::vector<Pair> pairs;
    for (int32_t p = 0; p < static_cast<int32_t>(V.size()); ++p)
      for (const Neighbour &nb : adjacency[V[p]]) {
        int32_t q = workMap[nb.node];
        if (q >= 0 && q >= p) pairs.push_back({p, q, nb.weight});
      }
    double sum = 0.0;
    for (const Pair &pr : pairs) sum = sum + (pr.w * x[pr.p]) * x[pr.q];
    return 2.0 * sum;
  }

  void shrink(std::vector<int32_t> &V, std::vector<double> &x, double &val) {
    size_t k = V.size();
    if (k == 1) return;
    std::vector<Pair> pairs;
    for (int32_t p = 0; p < static_cast<int32_t>(k); ++p)
      for (const Neighbour &nb : adjacency[V[p]]) {
        int32_t q = supportPos[nb.node];
        // Unlike in value, both directions are kept, because s[p] needs the whole row of p.
        if (q >= 0) pairs.push_back({p, q, nb.weight});
      }
    std::vector<double> s(k, 0.0);
    // A prev of 0 makes the first ratio infinite for a positive val, so at least two passes run.
    double prev = 0.0;
    for (int it = 0;; ++it) {
      if (it == 1000000) {
        capped = true;
        break;
      }
      for (size_t i = 0; i < k; ++i) s[i] = 0;
      for (const Pair &pr : pairs) s[pr.p] = (pr.w * x[pr.q]) + s[pr.p];
      // val becomes x'Ax for the weights before this pass, and dividing by it makes the new
      // weights sum to 1.
      val = 0.0;
      for (size_t i = 0; i < k; ++i) {
        x[i] = s[i] * x[i];
        val = val + x[i];
      }
      for (size_t i = 0; i < k; ++i) x[i] = x[i] / val;
      double ratio = (val - prev) / prev;
      if (replicatorTol > ratio) break;
      prev = val;
    }
    std::vector<int32_t> nv;
    std::vector<double> nx;
    double sum = 0.0;
    for (size_t i = 0; i < k; ++i)
      if (x[i] > weightFloor) {
        nv.push_back(V[i]);
        nx.push_back(x[i]);
        sum = sum + x[i];
      }
    // If nothing was dropped, x is not rescaled. After a drop val keeps its earlier figure, and
    // supportPos still marks the dropped nodes, so the next expand does not offer them again.
    if (nv.size() != k) {
      ++prunes;
      for (double &w : nx) w = w / sum;
      V = nv;
      x = nx;
    }
  }

  // Returns true with V, x and val unchanged when nothing is worth adding; otherwise takes one
  // step and returns false.
  bool expand(std::vector<int32_t> &V, std::vector<double> &x, double &val) {
    std::fill(workMap.begin(), workMap.end(), -1);
    std::vector<int32_t> C;
    for (size_t p = 0; p < V.size(); ++p)
      for (int32_t u : candidateLists[V[p]])
        if (supportPos[u] < 0 && workMap[u] < 0) {
          workMap[u] = static_cast<int32_t>(C.size());
          C.push_back(u);
        }
    if (C.empty()) return true;
    std::vector<double> g(C.size(), 0.0);
    for (size_t p = 0; p < V.size(); ++p)
      for (const Neighbour &nb : adjacency[V[p]]) {
        int32_t c = workMap[nb.node];
        if (c >= 0) g[c] = (nb.weight * x[p]) + g[c];
      }
    std::vector<GainEntry> R;
    for (size_t c = 0; c < C.size(); ++c) {
      // The gain is the candidate's weighted link to the support, less the current value.
      double gain = g[c] - val;
      if (gain > gainFloor) R.push_back({C[c], gain});
    }
    int32_t m = static_cast<int32_t>(R.size());
    if (m > maxAdded) {
      sorts += m > 1;
      quickSortDescendingReference(R.data(), 0, m - 1, [](const GainEntry &e) { return e.gain; });
      m = maxAdded;
    }
    std::fill(workMap.begin(), workMap.end(), -1);
    for (int32_t j = 0; j < m; ++j) workMap[R[j].node] = j;
    double sum = 0.0, total = 0.0;
    for (int32_t j = 0; j < m; ++j) {
      sum = sum + R[j].gain;
      total = total + R[j].gain * R[j].gain;
    }
    if (weightFloor > sum) return true;
    double cross = 0.0;
    for (int32_t j = 0; j < m; ++j)
      for (const Neighbour &nb : adjacency[R[j].node]) {
        int32_t d = workMap[nb.node];
        if (d >= 0 && d >= j) cross = cross + (R[j].gain * nb.weight) * R[d].gain;
      }
    cross = cross * 2.0;
    std::vector<int32_t> nv = V;
    std::vector<double> dir;
    // Old nodes give up weight in proportion to x and new ones receive their gains, so for x
    // summing to 1 the direction sums to 0 and the total is kept.
    for (size_t p = 0; p < V.size(); ++p) dir.push_back(-(sum * x[p]));
    for (int32_t j = 0; j < m; ++j) {
      nv.push_back(R[j].node);
      dir.push_back(R[j].gain);
      x.push_back(0.0);
    }
    // Along the direction the value is val + 2 * total * t - curv * t * t, which peaks at total /
    // curv. At t = 1 / sum the old weights reach 0, so the step may not go further. From one node
    // with val 0 and a neighbour of gain 1, curv is 2, t is 0.5, and both weights and the new val
    // are 0.5.
    double curv = ((sum * val) * sum) + ((sum * 2.0) * total) - cross;
    double t = 1.0 / sum;
    if (curv > 0) {
      double h = total / curv;
      if (t > h) t = h;
    }
    for (size_t i = 0; i < x.size(); ++i) x[i] = (t * dir[i]) + x[i];
    val = (((total * 2.0) * t) - ((t * curv) * t)) + val;
    V = nv;
    std::fill(supportPos.begin(), supportPos.end(), -1);
    for (size_t p = 0; p < V.size(); ++p) supportPos[V[p]] = static_cast<int32_t>(p);
    return false;
  }

  void run(std::vector<int32_t> V, std::vector<double> x) {
    double val = value(V, x), e = val, fin;
    std::fill(supportPos.begin(), supportPos.end(), -1);
    for (size_t p = 0; p < V.size(); ++p) supportPos[V[p]] = static_cast<int32_t>(p);
    // A start that cannot be expanded is returned as given, without a shrink.
    if (expand(V, x, val)) {
      fin = val;
    } else {
      for (int pass = 0;; ++pass) {
        if (pass == 100000) capped = true;
        shrink(V, x, val);
        double d = val;
        // e is the value after the previous shrink, or at the start, so d - e is the rise over one
        // expand and shrink together.
        if (outerTol > d - e || capped) {
          fin = d;
          break;
        }
        e = d;
        if (expand(V, x, val)) {
          fin = val;
          break;
        }
      }
    }
    resultWeights.push_back(x);
    resultNodes.push_back(V);
    resultValues.push_back(fin);
  }
};

#endif

#include "gateway_checks.h"
#include "host.h"
#include "assignment/assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace mexhost;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

struct Solution {
  std::vector<double> assignment;
  double total = -1;
  AssignStatus status = AssignStatus::ok;
};

Solution solveFast(const std::vector<double> &costs, int32_t rows, int32_t cols) {
  Solution s;
  s.assignment.assign(rows, -2);  // the solvers set every entry
  s.status = assignmentoptimal(s.assignment.data(), &s.total, costs.data(), rows, cols);
  return s;
}

// The exact-order solver without its lists of zero rows (capacity 0): every
// zero search walks the rows.
Solution solveWalking(const std::vector<double> &costs, int32_t rows, int32_t cols) {
  Solution s;
  s.assignment.assign(rows, -1);
  s.total = 0;
  std::vector<double> work(costs.size());
  bool solve = false;
  s.status = assignment_detail::prepareCostWork(costs.data(), static_cast<int64_t>(work.size()), work.data(), solve);
  if (s.status == AssignStatus::ok && solve)
    s.status = assignment_detail::solveExactOrder(work.data(), costs.data(), rows, cols, 0, s.assignment.data(), &s.total);
  return s;
}

// The solver on the same matrix stored row by row.
Solution solveRowMajor(const std::vector<double> &costs, int32_t rows, int32_t cols,
                       assignment_detail::Route *route = nullptr) {
  std::vector<double> byRows(costs.size());
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) byRows[c + static_cast<size_t>(cols) * r] = costs[r + static_cast<size_t>(rows) * c];
  Solution s;
  s.assignment.assign(rows, -2);  // the solvers set every entry
  s.status = assignment_detail::assignmentoptimalRouted(s.assignment.data(), &s.total, byRows.data(), rows, cols,
                                                        route, InterruptPoll::never(), true);
  return s;
}

Solution solveReference(const std::vector<double> &costs, int32_t rows, int32_t cols) {
  Solution s;
  s.assignment.assign(rows, -2);  // the solvers set every entry
  s.status = assignmentoptimalReference(s.assignment.data(), &s.total, costs.data(), rows, cols);
  return s;
}

// Random matrix: integer costs 0..maxCost, a share of forbidden entries
// (+Inf, and -Inf for some of them).
std::vector<double> integerMatrix(std::mt19937_64 &rng, int32_t rows, int32_t cols, int maxCost,
                                  double forbiddenShare) {
  std::uniform_int_distribution<int> cost(0, maxCost);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> v(static_cast<size_t>(rows) * cols);
  for (double &x : v) {
    x = cost(rng);
    if (u(rng) < forbiddenShare) x = u(rng) < 0.8 ? kInf : -kInf;
  }
  return v;
}

std::string describe(const std::vector<double> &v, int32_t rows, int32_t cols) {
  std::string s = std::to_string(rows) + "x" + std::to_string(cols) + " [";
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) s += " " + std::to_string(static_cast<long long>(
        std::isinf(v[r + static_cast<size_t>(rows) * c]) ? -1 : v[r + static_cast<size_t>(rows) * c]));
    s += ";";
  }
  return s + "]";
}

// The fast solver's assignment equals the step-by-step procedure's on many
// integer matrices (exact arithmetic): small sizes with heavy ties in large
// numbers, larger ones up to 60 x 60, square, tall and wide, with forbidden
// entries; with and without its lists of zero rows.
TEST(AssignmentRandom, SameAssignmentAsTheStepByStepProcedure) {
  std::mt19937_64 rng(20261220);
  struct Batch {
    int maxSize, count;
    std::vector<int> maxCosts;
  };
  const std::vector<Batch> batches = {
      {6, 30000, {1, 3, 9}},
      {12, 20000, {1, 3, 9}},
      {25, 4000, {1, 3, 9, 99}},
      {60, 1500, {1, 3, 9, 99, 100000}},
  };
  int mismatches = 0, checked = 0;
  for (const Batch &b : batches) {
    std::uniform_int_distribution<int> size(1, b.maxSize);
    std::uniform_int_distribution<size_t> pick(0, b.maxCosts.size() - 1);
    std::uniform_int_distribution<int> shape(0, 3);
    for (int i = 0; i < b.count; ++i) {
      int32_t rows = size(rng), cols = size(rng);
      if (shape(rng) == 0) cols = rows;  // a quarter square
      int maxCost = b.maxCosts[pick(rng)];
      double forbidden = std::array<double, 4>{0, 0, 0.05, 0.3}[shape(rng)];
      auto costs = integerMatrix(rng, rows, cols, maxCost, forbidden);
      Solution ref = solveReference(costs, rows, cols);
      Solution fast = solveFast(costs, rows, cols);
      Solution walking = solveWalking(costs, rows, cols);
      Solution byRows = solveRowMajor(costs, rows, cols);
      ++checked;
      if (ref.assignment != fast.assignment || ref.total != fast.total ||
          ref.assignment != walking.assignment || ref.total != walking.total ||
          ref.assignment != byRows.assignment || ref.total != byRows.total || ref.status != byRows.status) {
        if (++mismatches <= 3) ADD_FAILURE() << "differs on " << describe(costs, rows, cols);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "out of " << checked;
}

// Smallest total by trying every choice of min(rows, cols) pairs (finite costs).
double bruteForceTotal(const std::vector<double> &costs, int32_t rows, int32_t cols) {
  const bool wide = rows <= cols;
  const int32_t k = wide ? rows : cols, other = wide ? cols : rows;
  auto cost = [&](int32_t i, int32_t j) {  // i in the smaller dimension
    return wide ? costs[i + static_cast<size_t>(rows) * j] : costs[j + static_cast<size_t>(rows) * i];
  };
  std::vector<double> best(size_t(1) << other, kInf);  // best[mask]: first popcount(mask) of k placed
  best[0] = 0;
  double answer = kInf;
  for (size_t mask = 0; mask < best.size(); ++mask) {
    if (best[mask] == kInf) continue;
    int32_t i = __builtin_popcountll(mask);
    if (i == k) {
      answer = std::min(answer, best[mask]);
      continue;
    }
    for (int32_t j = 0; j < other; ++j)
      if (!(mask >> j & 1)) best[mask | size_t(1) << j] = std::min(best[mask | size_t(1) << j], best[mask] + cost(i, j));
  }
  return answer;
}

// Optimal totals: against exhaustive search on small random matrices, and the
// fast solver against the procedure within 1e-12 on real-valued costs of many
// magnitudes (where the rounding of the two differs).
TEST(AssignmentRandom, TotalsAreOptimal) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 3000; ++i) {
    int32_t rows = 1 + static_cast<int32_t>(u(rng) * 7), cols = 1 + static_cast<int32_t>(u(rng) * 7);
    std::vector<double> costs(static_cast<size_t>(rows) * cols);
    for (double &x : costs) x = i % 2 ? std::floor(u(rng) * 5) : u(rng);
    double expected = bruteForceTotal(costs, rows, cols);
    Solution fast = solveFast(costs, rows, cols);
    ASSERT_NEAR(fast.total, expected, 1e-12 * std::max(1.0, expected)) << describe(costs, rows, cols);
    EXPECT_EQ(std::count_if(fast.assignment.begin(), fast.assignment.end(), [](double a) { return a >= 0; }),
              std::min(rows, cols));
  }
  for (int i = 0; i < 1200; ++i) {
    int32_t rows = 1 + static_cast<int32_t>(u(rng) * 60), cols = 1 + static_cast<int32_t>(u(rng) * 60);
    std::vector<double> costs(static_cast<size_t>(rows) * cols);
    const int kind = i % 4;
    for (double &x : costs) {
      if (kind == 0) x = u(rng);
      else if (kind == 1) x = std::pow(10.0, -8 + 16 * u(rng));  // 1e-8 .. 1e8
      else if (kind == 2) x = 1e6 + u(rng) * 1e-3;                // large base, tiny spread
      else x = 1e15 + std::floor(u(rng) * 7) * 0.125 + u(rng) * 1e-2;  // near ties, coarse spacing
      if (u(rng) < 0.03) x = kInf;
    }
    Solution ref = solveReference(costs, rows, cols);
    Solution fast = solveFast(costs, rows, cols);
    ASSERT_NEAR(fast.total, ref.total, 1e-12 * std::max(1.0, std::abs(ref.total))) << "case " << i;
  }
}

Solution solveRouted(const std::vector<double> &costs, int32_t rows, int32_t cols,
                     assignment_detail::Route &route) {
  Solution s;
  s.assignment.assign(rows, -1);
  s.status = assignment_detail::assignmentoptimalRouted(s.assignment.data(), &s.total, costs.data(), rows, cols,
                                                        &route);
  return s;
}

// Cost matrices of the kinds users assign most: distances between point
// sets, rank-one products, Machol-Wien, near copies; real-valued, or scaled
// and rounded to integers.
std::vector<double> structuredMatrix(std::mt19937_64 &rng, int kind, bool rounded, int32_t rows, int32_t cols) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> px(rows), py(rows), qx(cols), qy(cols), a(rows), b(cols);
  for (int32_t i = 0; i < rows; ++i) {
    px[i] = u(rng);
    py[i] = u(rng);
    a[i] = u(rng);
  }
  for (int32_t j = 0; j < cols; ++j) {
    if (kind == 4 && j < rows) {  // near copy of P: optimum close to the identity
      qx[j] = px[j] + 0.01 * u(rng);
      qy[j] = py[j] + 0.01 * u(rng);
    } else {
      qx[j] = u(rng);
      qy[j] = u(rng);
    }
    b[j] = u(rng);
  }
  std::vector<double> v(static_cast<size_t>(rows) * cols);
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t i = 0; i < rows; ++i) {
      const double dx = px[i] - qx[j], dy = py[i] - qy[j];
      double x = 0, scale = 1000;
      switch (kind) {
        case 0: x = std::sqrt(dx * dx + dy * dy); break;
        case 1: x = dx * dx + dy * dy; break;
        case 2: x = a[i] * b[j]; break;
        case 3: x = (i + 1.0) * (j + 1.0), scale = 1; break;
        case 4: x = std::sqrt(dx * dx + dy * dy); break;
      }
      v[i + static_cast<size_t>(rows) * j] = rounded ? std::round(x * scale) : x;
    }
  return v;
}

// Points and copies of them moved by noise (uniform in [-noise, noise]
// per coordinate), as many as the smaller side, with unrelated points on the
// longer side; costs are their distances, real or scaled by 1000 and rounded
// (which makes ties).  Near a permutation: the shortest-path route starts
// from its line minima.
std::vector<double> noisyCopyMatrix(std::mt19937_64 &rng, int32_t rows, int32_t cols, double noise, bool rounded) {
  std::uniform_real_distribution<double> u(0, 1), d(-noise, noise);
  const int32_t k = std::min(rows, cols);
  std::vector<double> px(rows), py(rows), qx(cols), qy(cols);
  for (int32_t i = 0; i < rows; ++i) {
    px[i] = u(rng);
    py[i] = u(rng);
  }
  for (int32_t j = 0; j < cols; ++j) {
    qx[j] = j < k ? px[j] + d(rng) : u(rng);
    qy[j] = j < k ? py[j] + d(rng) : u(rng);
  }
  std::vector<double> v(static_cast<size_t>(rows) * cols);
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t i = 0; i < rows; ++i) {
      const double x = std::hypot(px[i] - qx[j], py[i] - qy[j]);
      v[i + static_cast<size_t>(rows) * j] = rounded ? std::round(1000 * x) : x;
    }
  return v;
}

// Uniform costs with a cheap entry planted on a partial permutation that
// covers a share of the lines: most lines' cheapest entry is their own, yet
// the lines left over form a uniform problem of their own.
std::vector<double> plantedMatrix(std::mt19937_64 &rng, int32_t rows, int32_t cols, double share) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> v(static_cast<size_t>(rows) * cols);
  for (double &x : v) x = u(rng);
  std::vector<int32_t> r(rows), c(cols);
  for (int32_t i = 0; i < rows; ++i) r[i] = i;
  for (int32_t j = 0; j < cols; ++j) c[j] = j;
  std::shuffle(r.begin(), r.end(), rng);
  std::shuffle(c.begin(), c.end(), rng);
  const int32_t planted = static_cast<int32_t>(share * std::min(rows, cols));
  for (int32_t i = 0; i < planted; ++i) v[r[i] + static_cast<size_t>(rows) * c[i]] = 1e-4 * u(rng);
  return v;
}

// Past one block of 64 rows and one word of 64 columns (where the reduction
// and the first stars work block by block): tie-heavy integer costs,
// near-identity costs and planted partial permutations give the
// step-by-step procedure's assignment, square, tall and wide, with and
// without forbidden entries, through every route.
TEST(AssignmentRandom, TiesAndNearIdentityPastOneBlock) {
  std::mt19937_64 rng(20261231);
  struct Family {
    const char *what;
    int maxCost;      // integer costs 0..maxCost; 0: a noisy copy; -1: planted
    double noise;     // of the copy, or the planted share
    bool rounded;
    int count;
  };
  const std::vector<Family> families = {
      {"integers 0..1", 1, 0, false, 100},        {"integers 0..3", 3, 0, false, 100},
      {"integers 0..9", 9, 0, false, 200},        {"noisy copy 0.01", 0, 0.01, false, 60},
      {"noisy copy 0.001", 0, 0.001, false, 60}, {"noisy copy 0.01, rounded", 0, 0.01, true, 60},
      {"planted on 85 in 100 lines", -1, 0.85, false, 60},
  };
  std::uniform_int_distribution<int> size(60, 150), shape(0, 2);
  std::uniform_real_distribution<double> u(0, 1);
  for (const Family &f : families) {
    int mismatches = 0, paths = 0;
    for (int i = 0; i < f.count; ++i) {
      int32_t rows = size(rng), cols = rows;
      const int form = shape(rng);
      if (form == 1) rows += size(rng) / 2;
      if (form == 2) cols += size(rng) / 2;
      auto costs = f.maxCost > 0    ? integerMatrix(rng, rows, cols, f.maxCost, i % 4 == 3 ? 0.05 : 0)
                   : f.maxCost == 0 ? noisyCopyMatrix(rng, rows, cols, f.noise, f.rounded)
                                    : plantedMatrix(rng, rows, cols, f.noise);
      if (f.maxCost <= 0 && i % 4 == 3)
        for (double &x : costs)
          if (u(rng) < 0.02) x = kInf;
      assignment_detail::Route route;
      Solution ref = solveReference(costs, rows, cols);
      Solution fast = solveRouted(costs, rows, cols, route);
      Solution walking = solveWalking(costs, rows, cols);
      Solution byRows = solveRowMajor(costs, rows, cols);
      paths += route == assignment_detail::Route::shortestPaths;
      if (ref.assignment != fast.assignment || ref.total != fast.total || ref.assignment != walking.assignment ||
          ref.total != walking.total || ref.assignment != byRows.assignment || ref.total != byRows.total) {
        if (++mismatches <= 3) ADD_FAILURE() << f.what << ": differs on a " << rows << " x " << cols << " matrix";
      }
    }
    EXPECT_EQ(mismatches, 0) << f.what << ", out of " << f.count;
    // Real near copies and planted costs have one optimal assignment, far
    // from rounding.
    if (f.maxCost <= 0 && !f.rounded) {
      EXPECT_GE(paths, f.count * 9 / 10) << f.what;
    }
  }
}

// Structured costs at sizes 2 to 80, square, tall and wide: the same
// assignment as the step-by-step procedure; the real-valued ones mostly
// through the shortest-path solver.
TEST(AssignmentStructured, SameAssignmentAsTheStepByStepProcedure) {
  const char *names[] = {"euclidean", "squared euclidean", "rank one", "machol-wien", "near copy"};
  std::mt19937_64 rng(15);
  const std::vector<int32_t> sizes = {2, 3, 4, 6, 9, 13, 20, 30, 45, 64, 80};
  for (int kind = 0; kind < 5; ++kind)
    for (bool rounded : {false, true}) {
      int fast = 0, fastByRows = 0, cases = 0;
      for (int32_t n : sizes)
        for (int shape = 0; shape < 3; ++shape) {
          const int32_t rows = shape == 1 ? n + n / 2 + 1 : n, cols = shape == 2 ? n + n / 2 + 1 : n;
          if (kind == 4 && rows > cols) continue;  // the copy is of the rows' points
          auto costs = structuredMatrix(rng, kind, rounded, rows, cols);
          assignment_detail::Route route;
          Solution got = solveRouted(costs, rows, cols, route);
          Solution ref = solveReference(costs, rows, cols);
          assignment_detail::Route byRowsRoute;
          Solution byRows = solveRowMajor(costs, rows, cols, &byRowsRoute);
          ++cases;
          fast += route == assignment_detail::Route::shortestPaths;
          EXPECT_EQ(got.assignment, ref.assignment)
              << names[kind] << (rounded ? " rounded " : " ") << rows << " x " << cols;
          EXPECT_EQ(byRows.assignment, ref.assignment)
              << "row by row: " << names[kind] << (rounded ? " rounded " : " ") << rows << " x " << cols;
          EXPECT_EQ(byRows.total, got.total);
          fastByRows += byRowsRoute == assignment_detail::Route::shortestPaths;
          EXPECT_NEAR(got.total, ref.total, 1e-9 * std::max(1.0, ref.total));
        }
      // Distinct real costs have a single optimal assignment, far from
      // rounding: the proof holds (Machol-Wien's integers are exact).
      if (!rounded || kind == 3) {
        EXPECT_GE(fast, cases * 9 / 10) << names[kind];
        EXPECT_GE(fastByRows, cases * 9 / 10) << "row by row: " << names[kind];
      }
    }
}

// Inputs with several optimal assignments, or two that come closer than the
// rounding of the solvers, take the exact-order solver and give the
// procedure's answer; a margin above that bound (any margin on exact
// integer costs) is proven and solved by shortest paths.
TEST(AssignmentProof, TiesAndNearTiesTakeTheExactOrderSolver) {
  using assignment_detail::Route;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  const int32_t n = 20;
  // Cheap diagonal, dear elsewhere: the identity is the only optimum.
  auto planted = [&](bool integer) {
    std::vector<double> v(static_cast<size_t>(n) * n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i)
        v[i + n * j] = integer ? (i == j ? std::floor(u(rng) * 100) : 1000 + std::floor(u(rng) * 1e6))
                               : (i == j ? 0.1 * u(rng) : 1 + u(rng));
    return v;
  };
  auto at = [&](std::vector<double> &v, int32_t i, int32_t j) -> double & { return v[i + n * j]; };
  struct Case {
    const char *what;
    std::vector<double> costs;
    int32_t rows, cols;
    Route route;
  };
  std::vector<Case> cases;
  cases.push_back({"constant", std::vector<double>(n * n, 7.5), n, n, Route::exactOrder});
  {
    std::vector<double> v(n * n);
    for (double &x : v) x = std::floor(u(rng) * 4);
    cases.push_back({"integers 0..3", v, n, n, Route::exactOrder});
  }
  for (bool integer : {false, true}) {
    auto v = planted(integer);
    at(v, 3, 11) = at(v, 3, 3);  // rows 3 and 11 may swap at no cost
    at(v, 11, 3) = at(v, 11, 11);
    cases.push_back({integer ? "one swap, integer" : "one swap, real", v, n, n, Route::exactOrder});
  }
  for (double d : {2e-15, 1e-6}) {
    auto v = planted(false);
    at(v, 3, 11) = at(v, 3, 3) + d;  // the swap costs d more
    at(v, 11, 3) = at(v, 11, 11);
    cases.push_back({d < 1e-9 ? "swap dearer by 2e-15" : "swap dearer by 1e-6", v, n, n,
                     d < 1e-9 ? Route::exactOrder : Route::shortestPaths});
  }
  {
    auto v = planted(true);
    at(v, 3, 11) = at(v, 3, 3) + 1;
    at(v, 11, 3) = at(v, 11, 11);
    cases.push_back({"integer swap dearer by 1", v, n, n, Route::shortestPaths});
  }
  // Rectangular: a row (or column) may move to a free column (row) at no cost.
  for (bool wide : {true, false}) {
    const int32_t m = n + 5;
    auto base = planted(false);
    std::vector<double> v(static_cast<size_t>(n) * m);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < m; ++j) {
        double x = j < n ? at(base, i, j) : 1 + u(rng);
        if (j == n + 2 && i == 6) x = at(base, 6, 6);
        if (wide)
          v[i + static_cast<size_t>(n) * j] = x;
        else
          v[j + static_cast<size_t>(m) * i] = x;
      }
    cases.push_back({wide ? "wide: a free column as cheap" : "tall: a free row as cheap", v, wide ? n : m,
                     wide ? m : n, Route::exactOrder});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Route route;
    Solution got = solveRouted(c.costs, c.rows, c.cols, route);
    Solution ref = solveReference(c.costs, c.rows, c.cols);
    EXPECT_EQ(route, c.route);
    EXPECT_EQ(got.assignment, ref.assignment);
    EXPECT_EQ(got.total, ref.total);
    Route byRowsRoute;
    Solution byRows = solveRowMajor(c.costs, c.rows, c.cols, &byRowsRoute);
    EXPECT_EQ(byRowsRoute, c.route) << "row by row";
    EXPECT_EQ(byRows.assignment, ref.assignment) << "row by row";
    EXPECT_EQ(byRows.total, ref.total) << "row by row";
  }
}

// A pending interrupt ends the shortest-path solver with Interrupted and
// nothing assigned.
TEST(AssignmentKernel, InterruptEndsTheSolve) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  const int32_t n = 300;
  std::vector<double> costs(static_cast<size_t>(n) * n);
  for (double &x : costs) x = u(rng);
  InterruptPoll poll([](void *) { return true; });
  std::vector<double> assignment(n, -1);
  double total = -1;
  EXPECT_THROW(assignmentoptimal(assignment.data(), &total, costs.data(), n, n, poll), Interrupted);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(std::count(assignment.begin(), assignment.end(), -1.0), n);
}

TEST(AssignmentKernel, NegativeNaNAndRangeStatuses) {
  struct Case {
    std::vector<double> costs;
    AssignStatus status;
  };
  const std::vector<Case> cases = {
      {{1, -0.5, 2, 3}, AssignStatus::negativeCost},
      {{NAN, 1, -1, 2}, AssignStatus::negativeCost},  // a negative entry wins over an earlier NaN
      {{1, NAN, 2, 3}, AssignStatus::nanCost},
      {{1e308, kInf, 1, 1}, AssignStatus::costRange},
      {{-kInf, 0, 0, kInf}, AssignStatus::ok},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(solveFast(c.costs, 2, 2).status, c.status);
    EXPECT_EQ(solveReference(c.costs, 2, 2).status, c.status);
  }
}

// The vectorised pass over the costs learns what the entry-by-entry pass
// learns, and copies the same entries, on every input it accepts (odd and
// even line lengths, ties, zeros of both signs, entries off the sampled
// grid); it refuses every input with a negative, NaN or infinite entry.
TEST(AssignmentKernel, QuickSummaryEqualsTheCarefulOne) {
  using assignment_detail::CostSummary;
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> kindOf(0, 7), sizeOf(1, 23);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    const int kind = kindOf(rng);
    int32_t rows = sizeOf(rng), cols = sizeOf(rng);
    if (i % 50 == 0) (i % 100 == 0 ? rows : cols) = 3000 + i % 7;  // past the sample of 4096 entries
    std::vector<double> costs(static_cast<size_t>(rows) * cols);
    for (size_t e = 0; e < costs.size(); ++e) {
      double &x = costs[e];
      switch (kind) {
        case 0: x = std::floor(u(rng) * 4); break;                  // ties
        case 1: x = u(rng); break;
        case 2: x = std::floor(u(rng) * 1000) * 0.25; break;          // a coarse grid
        case 3: x = u(rng) < 0.5 ? 0.0 : -0.0; break;
        case 4: x = std::floor(u(rng) * 50) + (e > 4096 && u(rng) < 0.01 ? 0.5 : 0); break;  // off the sample's grid
        case 5: x = std::ldexp(1.0 + std::floor(u(rng) * 8), 900 - static_cast<int>(u(rng) * 1900)); break;
        case 6: x = std::pow(10.0, -300 + 600 * u(rng)); break;
        case 7: x = std::floor(u(rng) * 9); break;
      }
      if (kind == 7 && u(rng) < 0.1) x = std::array<double, 4>{kInf, -kInf, NAN, -1}[e % 4];
    }
    const size_t count = costs.size();
    std::vector<double> quickCopy(count, 7), carefulCopy(count, 7);
    CostSummary quick, careful;
    const bool took = assignment_detail::summarizeQuickly(costs.data(), rows, cols, quickCopy.data(), quick);
    const AssignStatus status =
        assignment_detail::summarizeCarefully(costs.data(), rows, cols, carefulCopy.data(), careful);
    SCOPED_TRACE(testing::Message() << "case " << i << ", kind " << kind << ", " << rows << " x " << cols);
    if (kind == 7) {
      bool unusual = false;
      for (double x : costs) unusual |= !(x >= 0 && std::isfinite(x));
      if (unusual) {
        EXPECT_FALSE(took);
        continue;
      }
    }
    if (!took) {
      // Refused only when the sample is all zero or the grid needs measuring.
      const bool allZero = std::all_of(costs.begin(), costs.end(), [](double x) { return x == 0; });
      EXPECT_TRUE(allZero || kind == 4 || kind == 5 || kind == 6) << "refused";
      continue;
    }
    ++accepted;
    ASSERT_EQ(status, AssignStatus::ok);
    EXPECT_TRUE(quick.solve && careful.solve);
    EXPECT_EQ(quick.maxFinite, careful.maxFinite);
    EXPECT_EQ(quick.ties, careful.ties);
    EXPECT_EQ(quick.lineArg, careful.lineArg);
    EXPECT_EQ(quick.lineMin, careful.lineMin);
    EXPECT_EQ(quick.lineSecond, careful.lineSecond);
    EXPECT_EQ(std::isinf(quick.bigValue), std::isinf(careful.bigValue));
    // The grid counts where it makes the sums exact.
    const bool exact = std::ldexp(1.0, careful.grid + 53) > careful.maxFinite;
    EXPECT_EQ(std::ldexp(1.0, quick.grid + 53) > quick.maxFinite, exact);
    if (exact) {
      EXPECT_EQ(quick.grid, careful.grid);
    }
    EXPECT_EQ(0, std::memcmp(quickCopy.data(), carefulCopy.data(), count * sizeof(double)));
  }
  EXPECT_GT(accepted, 2500);
}

// The exact-order solver's copy pass: the copy and the row minima (first of
// equal entries kept, so -0 and 0 stay apart as the solver's own loop keeps
// them) equal a literal loop's bits; inputs with a negative, NaN or
// infinite entry are refused.
TEST(AssignmentKernel, QuickCopyAndRowMinimaEqualTheLiteralLoop) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 2000; ++i) {
    const int32_t rows = 1 + i % 9, cols = 1 + (i / 9) % 13;
    std::vector<double> costs(static_cast<size_t>(rows) * cols);
    for (double &x : costs) x = i % 2 ? std::floor(u(rng) * 3) * (u(rng) < 0.5 ? -0.0 : 1.0) : u(rng);
    const bool unusual = i % 5 == 0;
    if (unusual) costs[i % costs.size()] = std::array<double, 4>{kInf, -kInf, NAN, -2}[(i / 5) % 4];
    std::vector<double> copy(costs.size()), rowMin(rows), literal(rows);
    const bool took =
        assignment_detail::prepareCostWorkQuickly(costs.data(), rows, cols, copy.data(), rowMin.data());
    SCOPED_TRACE(testing::Message() << "case " << i);
    if (unusual) {
      EXPECT_FALSE(took);
      continue;
    }
    ASSERT_TRUE(took);
    for (int32_t r = 0; r < rows; ++r) {
      literal[r] = costs[r];
      for (int32_t c = 1; c < cols; ++c)
        if (costs[r + static_cast<size_t>(rows) * c] < literal[r]) literal[r] = costs[r + static_cast<size_t>(rows) * c];
    }
    EXPECT_EQ(0, std::memcmp(copy.data(), costs.data(), costs.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(rowMin.data(), literal.data(), rows * sizeof(double)));
  }
}

// The search's scans two positions at a time (both forms, in any mix) give
// what the scans one at a time give, bit for bit: potentials and assignment,
// on random real costs and on tie-heavy integer ones (where the choice among
// equal distances decides the path), odd and even sizes.
TEST(AssignmentKernel, ScansInPairsEqualScansOneByOne) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 300; ++i) {
    const int32_t n = 1 + i % 41;
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (size_t e = 0; e < a.size(); ++e)
      a[e] = i % 3 == 0 ? u(rng) : i % 3 == 1 ? std::floor(u(rng) * 5) : double((e / n + 1) * (e % n + 1));
    std::vector<double> u1, v1;
    std::vector<int32_t> t1;
    assignment_detail::shortestPathsForTest(a.data(), n, n, false, 0, false, u1, v1, t1);
    for (int32_t pairScans : {0, 2, 1 << 30})
      for (bool wide : {false, true}) {
        std::vector<double> u2, v2;
        std::vector<int32_t> t2;
        assignment_detail::shortestPathsForTest(a.data(), n, n, true, pairScans, wide, u2, v2, t2);
        SCOPED_TRACE(testing::Message() << "case " << i << ", " << n << " x " << n << ", pair scans " << pairScans
                                        << (wide ? ", four at a time" : ""));
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(0, std::memcmp(u1.data(), u2.data(), n * sizeof(double)));
        EXPECT_EQ(0, std::memcmp(v1.data(), v2.data(), n * sizeof(double)));
      }
  }
}

// ---- through the gateway ----

Array matrix(size_t m, size_t n, const std::vector<double> &rowMajor) {
  std::vector<double> v(m * n);
  for (size_t r = 0; r < m; ++r)
    for (size_t c = 0; c < n; ++c) v[r + c * m] = rowMajor[r * n + c];
  return doubleMatrix(m, n, v);
}

TEST(HungarianAssign, WorkedCases) {
  Plugin p("hungarianAssign");
  struct Case {
    const char *what;
    size_t m, n;
    std::vector<double> rowMajor;
    std::vector<double> assignment;
    double total;
  };
  const std::vector<Case> cases = {
      {"1 x 1", 1, 1, {5}, {1}, 5},
      {"empty", 0, 0, {}, {}, 0},
      {"0 x 3", 0, 3, {}, {}, 0},
      {"3 x 0", 3, 0, {}, {0, 0, 0}, 0},
      {"classic 3 x 3", 3, 3, {4, 1, 3, 2, 0, 5, 3, 2, 2}, {2, 1, 3}, 5},
      {"tall: two rows stay free", 4, 2, {5, 1, 1, 5, 3, 3, 2, 2}, {2, 1, 0, 0}, 2},
      {"wide", 2, 4, {7, 3, 9, 1, 2, 8, 0, 9}, {4, 3}, 1},
      {"row with only a forbidden entry", 2, 2, {1, 2, kInf, kInf}, {1, 0}, 1},
      {"-Inf is forbidden", 2, 2, {-kInf, 1, 2, 3}, {2, 1}, 3},
      {"no finite entry", 2, 2, {kInf, kInf, -kInf, kInf}, {0, 0}, 0},
      {"all finite costs 0 (stand-in 10)", 3, 3, {0, kInf, kInf, kInf, kInf, 0, kInf, 0, kInf}, {1, 3, 2}, 0},
      {"all zeros: ties go to the scan order", 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto costs = matrix(c.m, c.n, c.rowMajor);
    auto r = p.call(2, {costs.get()});
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_TRUE(r.outputs[0] && r.outputs[1]);
    EXPECT_EQ(mxGetM(r.outputs[0].get()), c.m);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
    EXPECT_EQ(realValues(r.outputs[0].get()), c.assignment);
    EXPECT_EQ(mxGetScalar(r.outputs[1].get()), c.total);
    EXPECT_EQ(r.scratchLeft, 0u);
    EXPECT_FALSE(r.inputsChanged);
    // One output requested: only the assignment slot is filled.
    auto one = p.call(1, {costs.get()});
    ASSERT_FALSE(one.failed);
    EXPECT_EQ(realValues(one.outputs[0].get()), c.assignment);
    EXPECT_FALSE(one.wroteBeyondSlots);
  }
}

TEST(HungarianAssign, Errors) {
  Plugin p("hungarianAssign");
  auto negative = matrix(2, 2, {1, 2, NAN, -3});
  auto nan = matrix(2, 2, {1, NAN, 3, 4});
  auto huge = matrix(1, 2, {1e308, kInf});
  auto complex = complexMatrix(1, 1, {1}, {1});
  auto single = numericArray(mxSINGLE_CLASS, {2, 2});
  auto cube = numericArray(mxDOUBLE_CLASS, {2, 2, 2});
  struct Case {
    std::vector<const mxArray *> inputs;
    const char *id, *message;
  };
  const std::vector<Case> cases = {
      {{negative.get()}, "", "All matrix elements have to be non-negative."},
      {{nan.get()}, "hungarianAssign:nanCost", nullptr},
      {{huge.get()}, "hungarianAssign:costRange", nullptr},
      {{}, "hungarianAssign:nargin", nullptr},
      {{complex.get()}, "hungarianAssign:badCosts", nullptr},
      {{single.get()}, "hungarianAssign:badCosts", nullptr},
      {{cube.get()}, "hungarianAssign:badCosts", nullptr},
  };
  for (const Case &c : cases) {
    auto r = p.call(2, c.inputs);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, c.id);
    if (c.message) {
      EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(r.scratchLeft, 0u);
    EXPECT_FALSE(r.escaped);
  }
}

TEST(HungarianAssignGateway, EndsOnAnInterruptInEitherSolver) {
  // Real costs go the shortest-path way; costs 0..3 tie at their minima and
  // go to the exact-order solver.
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> small(0, 3);
  const int32_t n = 250;
  std::vector<double> real(static_cast<size_t>(n) * n), ties(real.size());
  for (double &x : real) x = u(rng);
  for (double &x : ties) x = small(rng);
  Plugin p("hungarianAssign");
  for (const std::vector<double> *costs : {&real, &ties}) {
    Array c = doubleMatrix(n, n, *costs);
    expectInterruptible(p, 2, {c.get()});
  }
}

}  // namespace

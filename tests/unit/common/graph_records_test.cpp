/*
 * Checks the descending quicksort down to the order of equal keys, and the conversion of edge rows
 * and scalars to indices and counts. Three of the sort tests go through sortedPositions, which
 * tags each key with its starting place so that the order of ties becomes visible. The edge tests
 * pass column-major rows to readEdgeRows, and one hands the surviving edges on to
 * buildNeighbourLists.
 */
#include "common/graph_records.h"
#include "common/quicksort_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

namespace {

struct Keyed {
  double weight;
  int32_t position;
};

// Entry k of the result is the original index of the element that the chosen sort puts at place k.
std::vector<int32_t> sortedPositions(const std::vector<double> &keys, bool reference) {
  std::vector<Keyed> list;
  for (size_t k = 0; k < keys.size(); ++k) list.push_back({keys[k], static_cast<int32_t>(k)});
  auto key = [](const Keyed &e) { return e.weight; };
  int32_t right = static_cast<int32_t>(list.size()) - 1;
  if (reference)
    quickSortDescendingReference(list.data(), 0, right, key);
  else
    quickSortDescending(list.data(), 0, right, key);
  std::vector<int32_t> pos;
  for (const Keyed &e : list) pos.push_back(e.position);
  return pos;
}

// The order of ties is part of the result. For {2, 2, 2} the reference moves entry 2 to the front
// and the pivot 0 to the end, giving 2, 1, 0; the same step on the first two places gives 1, 2, 0.
TEST(QuickSortDescending, WorkedOrdersOfEqualKeys) {
  struct Case {
    std::vector<double> keys;
    std::vector<int32_t> positions;
  } cases[] = {
      {{2, 2, 2}, {1, 2, 0}},
      {{0.1, 0.3, 0.3, 0.3}, {1, 2, 3, 0}},
      {{2, 2, 2, 5, 2}, {3, 2, 1, 4, 0}},
      {{0, 1, 0, 1, 0, 1}, {1, 3, 5, 4, 2, 0}},
      {{7}, {0}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sortedPositions(c.keys, false), c.positions);
    EXPECT_EQ(sortedPositions(c.keys, true), c.positions);
  }
}

// On equal keys each partition of the reference exchanges the ends of the range and goes on with
// the part before the pivot, so 0 settles last, then 999 before it, then 998.
TEST(QuickSortDescending, NEqualKeysRotateByOne) {
  std::vector<double> keys(1000, 3.0);
  std::vector<int32_t> expected(1000);
  std::iota(expected.begin(), expected.end() - 1, 1);
  expected.back() = 0;
  EXPECT_EQ(sortedPositions(keys, false), expected);
}

// The fast sort against the literal one on many random lists: small value
// sets (long runs of ties), negatives, NaN, sorted and reversed runs.
TEST(QuickSortDescending, MatchesLiteralProcedureOnRandomLists) {
  // The fixed seed gives the same lists on every run, so the trial number in a failure message is
  // enough to find the list again.
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 20000; ++trial) {
    int n = 1 + static_cast<int>(rng() % (trial < 15000 ? 12 : 300));
    int values = 1 + static_cast<int>(rng() % 6);
    int shape = static_cast<int>(rng() % 5);
    std::vector<double> keys(n);
    for (int k = 0; k < n; ++k) {
      // Six values span -2 to 3; with three or fewer there is no shift and no negative key.
      double v = static_cast<double>(static_cast<int>(rng() % values)) - (values > 3 ? 2 : 0);
      if (rng() % 40 == 0) v = NAN;
      // This also overwrites a NaN set just above, so lists of shape 3 hold numbers only.
      if (shape == 3) v = static_cast<double>(rng() % 1000) / 7.0;
      keys[k] = v;
    }
    if (shape == 1) std::sort(keys.begin(), keys.end());
    if (shape == 2) std::sort(keys.begin(), keys.end(), [](double a, double b) { return a > b; });
    if (shape == 4)  // sparse ranking: mostly zeros, a few positive scores
      for (int k = 0; k < n; ++k) keys[k] = (rng() % 10 == 0) ? 1.0 + rng() % 3 : 0.0;
    ASSERT_EQ(sortedPositions(keys, false), sortedPositions(keys, true)) << "trial " << trial;
  }
}

// The first `count` positions of the partial sort equal the full sort's.
TEST(QuickSortDescending, TopEntriesMatchTheFullSort) {
  std::mt19937 rng(99);
  auto key = [](const Keyed &e) { return e.weight; };
  for (int trial = 0; trial < 5000; ++trial) {
    int n = 1 + static_cast<int>(rng() % 200);
    std::vector<Keyed> full(n);
    for (int k = 0; k < n; ++k) {
      double v = (rng() % 8 == 0) ? 1.0 + rng() % 4 : 0.0;
      if (trial % 3 == 1) v = static_cast<double>(rng() % 5);
      if (rng() % 50 == 0) v = NAN;
      full[k] = {v, k};
    }
    std::vector<Keyed> top = full;
    // Both ends are possible: 0 compares nothing, n compares the whole list.
    int count = static_cast<int>(rng() % (n + 1));
    quickSortDescendingReference(full.data(), 0, n - 1, key);
    quickSortDescendingTop(top.data(), 0, n - 1, count, key);
    // Comparing positions instead of weights makes ties count, and NaN keys, which never equal
    // themselves, do no harm.
    for (int k = 0; k < count; ++k) ASSERT_EQ(top[k].position, full[k].position) << "trial " << trial;
  }
}

// Both bounds are inclusive: places 1 to 3 go from 5, 3, 4 to 5, 4, 3, while the 9 at place 4
// stays last although it is the largest.
TEST(QuickSortDescending, SortsASubRangeOnly) {
  std::vector<WeightedEdge> list = {{0, 0, 1}, {1, 0, 5}, {2, 0, 3}, {3, 0, 4}, {4, 0, 9}};
  quickSortDescending(list.data(), 1, 3);
  std::vector<int32_t> firsts;
  for (auto &e : list) firsts.push_back(e.first);
  EXPECT_EQ(firsts, (std::vector<int32_t>{0, 1, 3, 2, 4}));
}

TEST(EdgeRows, DropsReversedAndDiagonalRowsAndKeepsDuplicates) {
  // rows (column-major): (5,2), (3,3), (2,5), (2,5), (1.9, 3.7)
  std::vector<double> m = {5, 3, 2, 2, 1.9, 2, 3, 5, 5, 3.7, 10, 20, 30, 40, 50};
  auto edges = readEdgeRows(m.data(), 5);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].first, 1);
  EXPECT_EQ(edges[0].second, 4);
  EXPECT_EQ(edges[0].weight, 30);
  EXPECT_EQ(edges[1].weight, 40);
  EXPECT_EQ(edges[2].first, 0);  // 1.9 truncates to 1
  EXPECT_EQ(edges[2].second, 2);  // 3.7 truncates to 3

  // Each edge is entered at both ends, so the repeated row gives nodes 1 and 4 two entries each.
  auto lists = buildNeighbourLists(edges, 5);
  ASSERT_EQ(lists[1].size(), 2u);
  EXPECT_EQ(lists[4].size(), 2u);
  EXPECT_EQ(lists[4][1].node, 1);
  EXPECT_EQ(lists[0][0].node, 2);
  EXPECT_EQ(lists[2][0].node, 0);
}

TEST(EdgeRows, ReportsFirstRowOutsideTheNodeRange) {
  struct Case {
    std::vector<double> rows;  // one row: a, b, w
    int32_t n;
    int32_t bad;
  } cases[] = {
      {{1, 2, 1}, 2, 0},      {{1, 3, 1}, 2, 1},  {{0, 2, 1}, 2, 1}, {{0.5, 2, 1}, 2, 1},
      {{NAN, 2, 1}, 2, 1},    {{1, 1e12, 1}, 2, 1}, {{3, 1, 1}, 2, 0},  // dropped rows are never used
      {{-3, -3, 1}, 2, 0},
  };
  for (const Case &c : cases) {
    // Starting from -1 shows that the call itself writes the 0 when no kept row is out of range.
    int32_t bad = -1;
    readEdgeRows(c.rows.data(), 1, c.n, &bad);
    EXPECT_EQ(bad, c.bad) << c.rows[0] << "," << c.rows[1];
  }
}

// Truncation comes before the shift to 0-based: 2.9 becomes 2, then 1, and -0.5 becomes 0, then
// -1. Success therefore does not mean that the index is in range. A rejected value leaves v alone,
// which is why it is still 4 at the end.
TEST(Conversion, TruncatesTowardZeroAndRejectsWhatDoesNotFit) {
  int32_t v = 99;
  EXPECT_TRUE(toNodeIndex(2.9, v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(toNodeIndex(-0.5, v));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(toCount(4.9, v));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(toCount(NAN, v));
  EXPECT_FALSE(toCount(3e9, v));
  EXPECT_FALSE(toCount(-INFINITY, v));
  EXPECT_EQ(v, 4);
}

}  // namespace

// Helpers shared by the unit tests of the gateways that take and return cell
// arrays of node columns (dense_search, dense_recovery, group_ranking), and
// by their randomised comparisons with literal references.  Test code only.
#ifndef MEXHOST_TEST_CELLS_H
#define MEXHOST_TEST_CELLS_H

#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace test_cells {

// A C x 1 cell array whose cell k is a column holding columns[k].
inline mexhost::Array columnCells(const std::vector<std::vector<double>> &columns) {
  std::vector<mexhost::Array> items;
  for (const auto &c : columns) items.push_back(mexhost::columnVector(c));
  return mexhost::cellMatrix(columns.size(), 1, std::move(items));
}

// The values of every cell of an output cell array, each expected to be a column.
inline std::vector<std::vector<double>> cellColumns(const mxArray *cells) {
  std::vector<std::vector<double>> out;
  for (size_t k = 0; k < mxGetNumberOfElements(cells); ++k) {
    const mxArray *c = mxGetCell(cells, k);
    EXPECT_EQ(mxGetN(c), 1u);
    out.push_back(mexhost::realValues(c));
  }
  return out;
}

// A call of a table of input cases: it ends with the error `id` (or, with id
// null, succeeds), without a C++ exception escaping to the host, without
// changing its inputs, and with no output left behind on an error.
inline void expectOutcome(const mexhost::CallResult &r, const char *id) {
  EXPECT_FALSE(r.escaped);
  EXPECT_FALSE(r.inputsChanged);
  EXPECT_EQ(r.failed, id != nullptr) << (id ? id : "ok") << ": " << r.message;
  if (id) {
    EXPECT_EQ(r.id, id);
    EXPECT_FALSE(r.outputs[0]);
  }
}

// A call that returns silently: no error, nothing printed, no output.
inline void expectSilent(const mexhost::CallResult &r) {
  EXPECT_FALSE(r.failed) << r.id;
  EXPECT_EQ(r.printed, "");
  for (const auto &o : r.outputs) EXPECT_FALSE(o);
}

// A random graph for the comparisons with literal references: n = 1 +
// rng() % maxNodes nodes, then rng() % (triesPerNode * n) draws of a node
// pair (a drawn before b), each handed to add(a, b) with a < b, which appends
// the edge (and may draw its weight).  Pairs with a == b are dropped, pairs
// with a > b swapped when `swapReversed` and dropped otherwise.  Answers n.
template <class Rng, class Add>
int32_t randomGraph(Rng &rng, int32_t maxNodes, int32_t triesPerNode, bool swapReversed, Add add) {
  int32_t n = 1 + rng() % maxNodes;
  int32_t tries = rng() % (triesPerNode * n);
  for (int32_t r = 0; r < tries; ++r) {
    int32_t a = rng() % n, b = rng() % n;
    if (a == b || (a > b && !swapReversed)) continue;
    if (a > b) std::swap(a, b);
    add(a, b);
  }
  return n;
}

}  // namespace test_cells

#endif

// Graph records shared by the graph gateways: the edge list read from an edge
// matrix, per-node neighbour lists, and the descending quicksort whose order
// of equal keys several gateways depend on.
#ifndef COMMON_GRAPH_RECORDS_H
#define COMMON_GRAPH_RECORDS_H

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

struct WeightedEdge {
  int32_t first;
  int32_t second;
  double weight;
};

struct Neighbour {
  int32_t node;
  double weight;
};

using NeighbourLists = std::vector<std::vector<Neighbour>>;

// Converts a 1-based node number held in a double to a 0-based int32 by
// truncation toward zero, then subtracting 1.  Answers false (and leaves
// `node` unchanged) when the truncated value is not a number or does not fit
// in 32 bits, so no out-of-range conversion ever happens.
bool toNodeIndex(double value, int32_t &node);

// Truncates a count held in a double toward zero; false when it is not a
// number or does not fit in 32 bits.
bool toCount(double value, int32_t &count);

// Reads an M-row, column-major edge matrix (at least 3 columns, only the
// first 3 are read): row r gives nodes a, b (1-based doubles) and weight w.
// A row is kept as (a-1, b-1, w) when a-1 < b-1, otherwise dropped.  Rows
// whose node numbers are not representable as int32 are dropped as well.
// `badNode` (if given) is set to the 1-based number of the first row whose
// kept edge has a node outside 0..n-1, where n >= 0 is given, or 0 if none.
// `firstNumber` is the number of the first node: 1 for the plug-ins, 0 for
// the Python bindings, whose value v is then read as the 1-based v + 1 (so
// a 0-based matrix shifted by one gives the same edge list exactly).
std::vector<WeightedEdge> readEdgeRows(const double *rows, int32_t m, int32_t n = -1,
                                       int32_t *badNode = nullptr, int firstNumber = 1);

// n lists; for each edge (a, b, w) in list order, (b, w) is appended to list a
// and then (a, w) to list b.  Every node of the edge list must be in 0..n-1.
NeighbourLists buildNeighbourLists(const std::vector<WeightedEdge> &edges, int32_t n);

// One partition step of the classic procedure on list[L..R]: the first entry
// is the pivot; answers the position where the pivot lands.
template <class T, class KeyFn>
int32_t partitionDescending(T *list, int32_t L, int32_t R, KeyFn &key) {
  T pivot = list[L];
  double pk = key(pivot);
  int32_t i = L, j = R;
  while (i < j) {
    while (pk > key(list[j]) && i < j) --j;
    if (i != j) list[i++] = list[j];
    while (key(list[i]) >= pk && i < j) ++i;
    if (i != j) list[j--] = list[i];
  }
  list[i] = pivot;
  return i;
}

// Sorts list[left..right] (inclusive) in place by key(entry), largest first,
// placing entries exactly where the classic first-entry-pivot procedure does:
//
//   pivot = list[left]; i = left; j = right;
//   while i < j:
//     while key(pivot) > key(list[j]) and i < j: j--
//     if i != j: list[i++] = list[j]
//     while key(list[i]) >= key(pivot) and i < j: i++
//     if i != j: list[j--] = list[i]
//   list[i] = pivot; sort left..i-1; sort i+1..right
//
// The two sub-ranges are disjoint, so an explicit stack replaces the recursion
// without changing the result.  Two kinds of step that the procedure repeats
// at full cost, one entry at a time, are taken in one stride instead:
//  - a pivot holding the smallest key of its range (no NaN in it) moves the
//    last entry to the front and lands last; a run of such steps, with pivots
//    list[L], then list[R], list[R-1], ... while their keys are that smallest
//    key, is one rotation of the range's tail;
//  - a leading entry strictly greater than every later entry stays put, so
//    the leading entries of a strictly descending prefix that beat the rest of
//    the range are final.
// Each stride is looked for only after the ordinary step has shown its case
// (pivot landing last or first), so random keys pay nothing extra.
//
// quickSortDescendingTop does the same work only where it decides positions
// left..left+count-1: those end exactly as the full sort leaves them (every
// step moves entries within one range, and the ranges it skips lie wholly
// beyond them); the other positions hold the remaining entries in an
// unspecified order.
template <class T, class KeyFn>
void quickSortDescendingTop(T *list, int32_t left, int32_t right, int32_t count, KeyFn key) {
  const int64_t lastNeeded = static_cast<int64_t>(left) + count - 1;
  std::vector<std::pair<int32_t, int32_t>> pending;
  if (left < right && count > 0) pending.emplace_back(left, right);
  while (!pending.empty()) {
    int32_t L = pending.back().first, R = pending.back().second;
    pending.pop_back();
    while (L < R && L <= lastNeeded) {
      int32_t i = partitionDescending(list, L, R, key);
      if (i == R) {
        R = R - 1;
        // The next pivot may again be the smallest key of its range.
        if (L >= R) break;
        bool hasNaN = false;
        double smallest = key(list[L]);
        for (int32_t k = L; k <= R; ++k) {
          double v = key(list[k]);
          if (std::isnan(v)) {
            hasNaN = true;
            break;
          }
          if (v < smallest) smallest = v;
        }
        if (hasNaN || key(list[L]) != smallest) continue;
        int32_t s = 1;
        while (R - s > L && key(list[R - s + 1]) == smallest) ++s;
        T first = list[L];
        T last = list[R - s + 1];
        for (int32_t k = R - s + 1; k < R; ++k) list[k] = list[k + 1];
        list[R] = first;
        list[L] = last;
        R -= s;
      } else if (i == L) {
        L = L + 1;
        // Strictly descending prefix whose entries beat everything after it.
        int32_t prefixEnd = L;
        while (prefixEnd < R && key(list[prefixEnd + 1]) < key(list[prefixEnd])) ++prefixEnd;
        if (prefixEnd == L) continue;
        double restMax = -INFINITY;
        bool hasNaN = false;
        for (int32_t k = prefixEnd + 1; k <= R; ++k) {
          double v = key(list[k]);
          hasNaN = hasNaN || std::isnan(v);
          restMax = std::fmax(restMax, v);
        }
        if (hasNaN) continue;
        while (L <= prefixEnd && key(list[L]) > restMax) ++L;
      } else {
        if (L < i - 1) pending.emplace_back(L, i - 1);
        L = i + 1;
      }
    }
  }
}

template <class T, class KeyFn>
void quickSortDescending(T *list, int32_t left, int32_t right, KeyFn key) {
  if (left < right) quickSortDescendingTop(list, left, right, right - left + 1, key);
}

// The same for records whose key is the field `weight`.
template <class T>
void quickSortDescending(T *list, int32_t left, int32_t right) {
  quickSortDescending(list, left, right, [](const T &e) { return e.weight; });
}
template <class T>
void quickSortDescendingTop(T *list, int32_t left, int32_t right, int32_t count) {
  quickSortDescendingTop(list, left, right, count, [](const T &e) { return e.weight; });
}

#endif

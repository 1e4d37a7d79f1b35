#include "edge_products/edge_product.h"

#include <algorithm>
#include <cstddef>

namespace {

// The ones of a 0/1 matrix grouped by one of their indices (a stable counting
// sort): group t holds, in list order, the other index of each of its ones at
// other[start[t]] to other[start[t + 1] - 1].
struct Groups {
  std::vector<int32_t> start;
  std::vector<int32_t> other;
};

// Groups by row (keeping columns) or by column (keeping rows times `scale`).
Groups groupPairs(const std::vector<IndexPair> &pairs, int32_t groups, bool byRow, int32_t scale) {
  Groups out;
  out.start.assign(static_cast<size_t>(groups) + 1, 0);
  out.other.resize(pairs.size());
  for (const IndexPair &p : pairs) ++out.start[(byRow ? p.row : p.col) + 1];
  for (int32_t t = 0; t < groups; ++t) out.start[t + 1] += out.start[t];
  std::vector<int32_t> next(out.start.begin(), out.start.end() - 1);
  for (const IndexPair &p : pairs) {
    if (byRow)
      out.other[next[p.row]++] = p.col;
    else
      out.other[next[p.col]++] = p.row * scale;
  }
  return out;
}

// Rows that hold at least one one, ordered by their count of ones (stable),
// so that runs of rows with equal counts can be summed side by side.
std::vector<int32_t> rowsByCount(const Groups &rows, int32_t rowCount) {
  auto count = [&](int32_t a) { return rows.start[a + 1] - rows.start[a]; };
  int32_t longest = 0;
  for (int32_t a = 0; a < rowCount; ++a) longest = std::max(longest, count(a));
  // first[l]: where the rows with l ones begin in the order (l >= 1).
  std::vector<int32_t> first(static_cast<size_t>(longest) + 2, 0);
  for (int32_t a = 0; a < rowCount; ++a)
    if (count(a) > 0) ++first[count(a) + 1];
  for (int32_t l = 1; l <= longest; ++l) first[l + 1] += first[l];
  std::vector<int32_t> order(static_cast<size_t>(first[longest + 1]));
  for (int32_t a = 0; a < rowCount; ++a)
    if (count(a) > 0) order[first[count(a)]++] = a;
  return order;
}

}  // namespace

WorkingSet codedProductScratch(uint64_t gPairs, int32_t rowsG, uint64_t hPairs, int32_t colsH) {
  const uint64_t rows = rowsG > 0 ? static_cast<uint64_t>(rowsG) : 0, cols = colsH > 0 ? static_cast<uint64_t>(colsH) : 0;
  if (gPairs == 0 || hPairs == 0) return WorkingSet();
  // Row starts, their cursors and the order (3 per row); column starts and
  // cursors (2 per column); the grouped indices and the count table (at most
  // one per one of G plus two) and the column pointers (one per one of H).
  return WorkingSet()
      .add(rows + 1, 3 * sizeof(int32_t))
      .add(cols + 1, 2 * sizeof(int32_t))
      .add(gPairs + 2, 2 * sizeof(int32_t))
      .add(hPairs, sizeof(int32_t) + sizeof(const double *));
}

void codedProduct(const std::vector<IndexPair> &g, int32_t rowsG, const double *x, int32_t xRows,
                  const std::vector<IndexPair> &h, int32_t colsH, double *y, InterruptPoll &interrupt) {
  if (g.empty() || h.empty()) return;
  const Groups gRows = groupPairs(g, rowsG, true, 1);         // per row a of G: the X rows c
  const Groups hCols = groupPairs(h, colsH, false, xRows);    // per column b of H: offsets d * xRows
  const std::vector<int32_t> order = rowsByCount(gRows, rowsG);
  const int32_t *start = gRows.start.data();
  const int32_t *cs = gRows.other.data();
  std::vector<const double *> cols;

  for (int32_t b = 0; b < colsH; ++b) {
    const int32_t q0 = hCols.start[b], nq = hCols.start[b + 1] - q0;
    if (nq == 0) continue;
    interrupt.check(g.size() * static_cast<uint64_t>(nq) + static_cast<uint64_t>(rowsG));
    cols.resize(static_cast<size_t>(nq));
    for (int32_t k = 0; k < nq; ++k) cols[k] = x + hCols.other[q0 + k];
    const double *const *cp = cols.data();
    double *yb = y + static_cast<ptrdiff_t>(b) * rowsG;

    // Entry (a, b) is the running sum, from 0, of X(c, d) over the ones c of
    // row a (outer) and the ones d of column b (inner), both in list order.
    // Four rows with the same count of ones are summed side by side; each
    // still adds its own terms in that order.
    size_t r = 0;
    while (r < order.size()) {
      const int32_t len = start[order[r] + 1] - start[order[r]];
      size_t runEnd = r + 1;
      while (runEnd < order.size() && start[order[runEnd] + 1] - start[order[runEnd]] == len) ++runEnd;
      for (; r + 4 <= runEnd; r += 4) {
        const int32_t *c0 = cs + start[order[r]], *c1 = cs + start[order[r + 1]];
        const int32_t *c2 = cs + start[order[r + 2]], *c3 = cs + start[order[r + 3]];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int32_t t = 0; t < len; ++t) {
          const int32_t u0 = c0[t], u1 = c1[t], u2 = c2[t], u3 = c3[t];
          for (int32_t k = 0; k < nq; ++k) {
            const double *col = cp[k];
            s0 += col[u0];
            s1 += col[u1];
            s2 += col[u2];
            s3 += col[u3];
          }
        }
        yb[order[r]] = s0;
        yb[order[r + 1]] = s1;
        yb[order[r + 2]] = s2;
        yb[order[r + 3]] = s3;
      }
      for (; r < runEnd; ++r) {
        const int32_t *c0 = cs + start[order[r]];
        double s0 = 0.0;
        for (int32_t t = 0; t < len; ++t)
          for (int32_t k = 0; k < nq; ++k) s0 += cp[k][c0[t]];
        yb[order[r]] = s0;
      }
    }
  }
}

namespace {

// The loop the three masked forms share; `form` picks what each step adds.
// Pattern pairs k0 .. k1-1; the trace form adds onto s and returns it.
template <MaskedForm form>
INTERRUPT_OUT_OF_LINE double maskedBlock(const MaskedOperands &in, double *out, int32_t k0, int32_t k1, double s) {
  const IndexPair *pattern = in.pattern;
  const ptrdiff_t outRows = in.outRows, xRows = in.xRows;
  for (int32_t k = k0; k < k1; ++k) {
    const int32_t i = pattern[k].row, j = pattern[k].col;
    const int32_t a = in.rowOfX[i], b = in.colOfX[j];
    if (a < 0 || b < 0) continue;  // row i of G or column j of H is empty
    const double xv = in.x[a + b * xRows];
    const ptrdiff_t at = i + j * outRows;
    if constexpr (form == MaskedForm::masked) {
      out[at] = out[at] + xv;
    } else if constexpr (form == MaskedForm::weighted) {
      out[at] = out[at] + xv * in.q[at];
    } else {
      s = s + in.q[at] * xv;
    }
  }
  return s;
}

template <MaskedForm form>
void maskedLoop(const MaskedOperands &in, double *out, InterruptPoll &interrupt) {
  constexpr int32_t kBlock = 1 << 14;
  double s = 0.0;
  for (int32_t k0 = 0; k0 < in.patternCount; k0 += kBlock) {
    interrupt.check(4 * kBlock);  // a scattered read and write per pair
    s = maskedBlock<form>(in, out, k0, in.patternCount - k0 > kBlock ? k0 + kBlock : in.patternCount, s);
  }
  if constexpr (form == MaskedForm::trace) out[0] = out[0] + s;
}

}  // namespace

void maskedProduct(MaskedForm form, const MaskedOperands &in, double *out, InterruptPoll &interrupt) {
  switch (form) {
    case MaskedForm::masked: return maskedLoop<MaskedForm::masked>(in, out, interrupt);
    case MaskedForm::weighted: return maskedLoop<MaskedForm::weighted>(in, out, interrupt);
    case MaskedForm::trace: return maskedLoop<MaskedForm::trace>(in, out, interrupt);
  }
}

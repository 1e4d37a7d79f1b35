// Optimal assignment (Hungarian method, starred and primed zeros) on a dense
// column-major cost matrix.  The solvers return the same assignment:
//   assignmentoptimal           the one the gateway uses: shortest augmenting
//                               paths, whose answer is returned when it is
//                               proven to be the only optimal assignment, and
//                               otherwise the exact-order solver;
//   solveExactOrder             the exact-order solver: the step-by-step
//                               procedure's decisions with lazy row and column
//                               offsets, no rescans of the matrix;
//   assignmentoptimalReference  the step-by-step procedure with the working
//                               matrix reduced in place and byte flags (slow,
//                               kept for the tests and the benchmark).
#ifndef ASSIGNMENT_ASSIGNMENT_H
#define ASSIGNMENT_ASSIGNMENT_H

#include <cstdint>
#include <vector>

#include "assignment/assignment_status.h"
#include "common/interrupt.h"


// Solves the nRows x nCols problem `costs` (element (r, c) at r + nRows*c).
// assignment[r] receives the 0-based column of row r, or -1 when the row has
// none; totalCost the sum of the input costs of the reported pairs.  They are
// set to -1 and 0 first.
// Throws std::bad_alloc when the working memory cannot be had, and
// Interrupted (checked after each augmenting path of the shortest-path
// solver and each line of its proof) with the outputs as first set.
AssignStatus assignmentoptimal(double *assignment, double *totalCost, const double *costs,
                               int32_t nRows, int32_t nCols, InterruptPoll &interrupt = InterruptPoll::never());
// The same for costs stored row by row: element (r, c) at c + nCols*r.  The
// result is the one assignmentoptimal gives for the column-major copy of the
// matrix, without that copy unless the exact-order solver has to answer.
AssignStatus assignmentoptimalRowMajor(double *assignment, double *totalCost, const double *costs, int32_t nRows,
                                       int32_t nCols, InterruptPoll &interrupt = InterruptPoll::never());
AssignStatus assignmentoptimalReference(double *assignment, double *totalCost,
                                        const double *costs, int32_t nRows, int32_t nCols);

namespace assignment_detail {

// Copies costs into costWork and replaces infinite entries by the stand-in
// cost.  Sets `solve` to false when nothing is to be solved (no finite
// element).  Shared by both solvers.
AssignStatus prepareCostWork(const double *costs, int64_t count, double *costWork, bool &solve);

// prepareCostWork for the usual input, in one vectorised pass: true when
// every entry is finite and non-negative (costWork, when not null, then holds
// the copy, and rowMin, when not null, the minimum of every row as
// solveExactOrder takes it); false for any other input, which prepareCostWork
// is to copy again.  costs and costWork may be the same array.
bool prepareCostWorkQuickly(const double *costs, int32_t nRows, int32_t nCols, double *costWork, double *rowMin);

// Fills assignment from the star of each row (-1: none) and sums the input
// costs of the pairs in ascending row order; pairs on infinite entries are
// left at -1.  costs is column-major, or row by row (nCols per row) when
// rowMajor.
void finishAssignment(const int32_t *starOfRow, const double *costs, int32_t nRows,
                      double *assignment, double *totalCost, bool rowMajor = false, int32_t nCols = 0);

// Which solver gave the answer of assignmentoptimalRouted.
enum class Route { none, shortestPaths, exactOrder };

// assignmentoptimal, also telling which solver's answer it returned (none:
// nothing was solved: an error, an empty matrix or no finite entry).
// rowMajor: costs stored row by row, as for assignmentoptimalRowMajor.
AssignStatus assignmentoptimalRouted(double *assignment, double *totalCost, const double *costs,
                                     int32_t nRows, int32_t nCols, Route *route,
                                     InterruptPoll &interrupt = InterruptPoll::never(), bool rowMajor = false);

// The exact-order solver on work, which holds the costs as prepareCostWork
// leaves them (column-major, and is overwritten); assignment and totalCost
// as above, from costs (row by row when costsRowMajor).
// Checks `interrupt` (which throws Interrupted) for every column of the
// reduction and in every pass of its phases.
const int32_t kDefaultZeroRowCapacity = 32;
// source: when not null, the costs as prepareCostWork would leave them
// (column-major, every entry finite), which the solver reduces into work
// without a separate copy (work's entries are then only written before they
// are read); null: work already holds them.
// rowMin: the minimum of every row of those costs (taken in ascending column
// order, a later equal entry not replacing an earlier one) when nRows <= nCols
// and the checking pass measured it; null to have the solver measure it.
AssignStatus solveExactOrder(double *work, const double *costs, int32_t nRows, int32_t nCols,
                             int32_t zeroRowCapacity, double *assignment, double *totalCost,
                             InterruptPoll &interrupt = InterruptPoll::never(), bool costsRowMajor = false,
                             const double *rowMin = nullptr, const double *source = nullptr);

// What the shortest-path solver learns from one pass over the costs, with
// S the smaller side (the columns when nRows >= nCols, else the rows) and
// its lines s: the checks of prepareCostWork (whether there is anything to
// solve, the stand-in for infinite entries, the largest finite cost), the
// exponent of a power of two dividing every entry (INT_MAX when all are 0;
// exact whenever 2^(grid+53) exceeds maxFinite, otherwise only known to be
// too fine for exact sums), and per line s its smallest cost, its second
// smallest (equal to the smallest when tied), the first t holding the
// smallest, and the total over the lines of the costs equal to their line's
// smallest.  crossMin: for a square matrix read by the vectorised pass, the
// smallest cost of every t (every row), a later equal cost not replacing an
// earlier one; otherwise empty.
struct CostSummary {
  double bigValue = 1.0 / 0.0, maxFinite = -1.0;
  bool solve = false;
  int grid = 0x7fffffff;
  std::vector<double> lineMin, lineSecond, crossMin;
  std::vector<int32_t> lineArg;
  int64_t ties = 0;
};

// The pass, entry by entry, for any input; copy (when not null) receives the
// costs with each s contiguous and infinite entries replaced by bigValue.
AssignStatus summarizeCarefully(const double *costs, int32_t nRows, int32_t nCols, double *copy,
                                CostSummary &out);
// The same pass vectorised, for inputs whose entries are all finite and
// non-negative and whose grid a sample settles; false (out and copy to be
// made again) for any other input.
bool summarizeQuickly(const double *costs, int32_t nRows, int32_t nCols, double *copy, CostSummary &out);

// The shortest-path search alone on the square problem a (k == L, each s
// contiguous), from the reduction in both directions: its potentials and
// assignment; for tests.  vectorScans false: every scan one position at a
// time; true: the first pairScans scans of every search in the pair form,
// the later ones in the two-pass form (where SSE2 is available); wideScans:
// the two-pass form four positions at a time where the processor has AVX2.
void shortestPathsForTest(const double *a, int32_t k, int32_t L, bool vectorScans, int32_t pairScans,
                          bool wideScans, std::vector<double> &u, std::vector<double> &v,
                          std::vector<int32_t> &tOfS);

}  // namespace assignment_detail

#endif

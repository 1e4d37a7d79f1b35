// The Hungarian method step by step: the working matrix is reduced in place,
// stars, primes and covers are byte flags, and every zero search is a linear
// scan.  The steps run as a loop over a step label.
#include "assignment/assignment.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

using namespace assignment_detail;

namespace {

// Solves the assignment problem on a column-major cost matrix by reducing it until enough
// independent zeros can be starred. assignmentoptimalReference fills the working matrix, and run()
// passes control between the steps, each of which returns the label of the next. The steps share
// the matrix, the star and prime flags and the row and column covers, so each relies on the covers
// its predecessor left. The loop ends when the covered columns number the smaller dimension, and
// the stars are then read off row by row.
enum class Step { s2a, s2b, s3, s4, s5, done };

struct Literal {
  int32_t nRows, nCols, nPairs = 0;
  // Declared before the flag vectors because their initialisers take work.size().
  std::vector<double> work;
  std::vector<uint8_t> starred, primed, starredNext, colCovered, rowCovered;
  int32_t pathRow = -1, pathCol = -1;

  Literal(int32_t r, int32_t c)
      : nRows(r), nCols(c), work(static_cast<size_t>(r) * c), starred(work.size()),
        primed(work.size()), starredNext(work.size()), colCovered(c), rowCovered(r) {}

  size_t at(int32_t r, int32_t c) const { return r + static_cast<size_t>(nRows) * c; }

  // Subtracts the minimum of each line of the shorter dimension, then stars zeros greedily, at
  // most one per row and column. Reads entry 0 of every line, so neither dimension may be 0. The
  // column covers set here let run() start at step2b.
  void initialStars() {
    if (nRows <= nCols) {
      nPairs = nRows;
      for (int32_t r = 0; r < nRows; ++r) {
        double minValue = work[at(r, 0)];
        for (int32_t c = 1; c < nCols; ++c)
          if (work[at(r, c)] < minValue) minValue = work[at(r, c)];
        for (int32_t c = 0; c < nCols; ++c) work[at(r, c)] -= minValue;
      }
      for (int32_t r = 0; r < nRows; ++r)
        for (int32_t c = 0; c < nCols; ++c)
          if (work[at(r, c)] == 0.0 && !colCovered[c]) {
            starred[at(r, c)] = 1;
            colCovered[c] = 1;
            break;
          }
    } else {
      nPairs = nCols;
      for (int32_t c = 0; c < nCols; ++c) {
        double minValue = work[at(0, c)];
        for (int32_t r = 1; r < nRows; ++r)
          if (work[at(r, c)] < minValue) minValue = work[at(r, c)];
        for (int32_t r = 0; r < nRows; ++r) work[at(r, c)] -= minValue;
      }
      for (int32_t c = 0; c < nCols; ++c)
        for (int32_t r = 0; r < nRows; ++r)
          if (work[at(r, c)] == 0.0 && !rowCovered[r]) {
            starred[at(r, c)] = 1;
            colCovered[c] = 1;
            rowCovered[r] = 1;
            break;
          }
      // Row covers served only to keep two stars out of one row; left set, they would hide these
      // rows from step3.
      for (int32_t r = 0; r < nRows; ++r) rowCovered[r] = 0;
    }
  }

  // Only adds covers: a column that step3 left covered holds a star, and step4 keeps every starred
  // column starred.
  Step step2a() {
    for (int32_t c = 0; c < nCols; ++c)
      for (int32_t r = 0; r < nRows; ++r)
        if (starred[at(r, c)]) {
          colCovered[c] = 1;
          break;
        }
    return Step::s2b;
  }

  Step step2b() {
    int32_t covered = 0;
    for (int32_t c = 0; c < nCols; ++c) covered += colCovered[c];
    return covered == nPairs ? Step::done : Step::s3;
  }

  Step step3() {
    bool zerosFound = true;
    while (zerosFound) {
      zerosFound = false;
      for (int32_t c = 0; c < nCols; ++c) {
        if (colCovered[c]) continue;
        for (int32_t r = 0; r < nRows; ++r) {
          if (rowCovered[r] || work[at(r, c)] != 0.0) continue;
          primed[at(r, c)] = 1;
          int32_t starCol = 0;
          while (starCol < nCols && !starred[at(r, starCol)]) ++starCol;
          if (starCol == nCols) {
            pathRow = r;
            pathCol = c;
            return Step::s4;
          }
          rowCovered[r] = 1;
          colCovered[starCol] = 0;
          // The uncovered column may lie before c, so the scan must start again.
          zerosFound = true;
          break;  // next column
        }
      }
    }
    return Step::s5;
  }

  // Flips the path of alternating primes and stars, gaining one star. For rows (1 2) and (3 5),
  // the path from (1,0) unstars (0,0) and stars (0,1), for a total of 5 instead of 6.
  Step step4() {
    // Searches read the old stars while changes go to the copy; otherwise a star just placed could
    // be taken for the column's old one.
    starredNext = starred;
    starredNext[at(pathRow, pathCol)] = 1;
    int32_t sc = pathCol, sr = 0;
    while (sr < nRows && !starred[at(sr, sc)]) ++sr;
    while (sr < nRows) {
      starredNext[at(sr, sc)] = 0;
      int32_t pc = 0;
      while (pc < nCols && !primed[at(sr, pc)]) ++pc;
      // step3 covers a row as soon as it primes a zero there, so this prime is the row's only one.
      starredNext[at(sr, pc)] = 1;
      sc = pc;
      sr = 0;
      while (sr < nRows && !starred[at(sr, sc)]) ++sr;
    }
    for (auto &p : primed) p = 0;
    starred = starredNext;
    for (auto &rc : rowCovered) rc = 0;
    return Step::s2a;
  }

  Step step5() {
    double h = std::numeric_limits<double>::infinity();
    for (int32_t r = 0; r < nRows; ++r) {
      if (rowCovered[r]) continue;
      for (int32_t c = 0; c < nCols; ++c)
        if (!colCovered[c] && work[at(r, c)] < h) h = work[at(r, c)];
    }
    // Entries covered once keep their value, and a zero there stays exactly zero, as 0 + h - h is
    // 0. Uncovered entries drop by h, which makes at least one new zero.
    for (int32_t r = 0; r < nRows; ++r)
      if (rowCovered[r])
        for (int32_t c = 0; c < nCols; ++c) work[at(r, c)] += h;
    for (int32_t c = 0; c < nCols; ++c)
      if (!colCovered[c])
        for (int32_t r = 0; r < nRows; ++r) work[at(r, c)] -= h;
    return Step::s3;
  }

  void run() {
    initialStars();
    Step step = Step::s2b;
    while (step != Step::done) {
      switch (step) {
        case Step::s2a: step = step2a(); break;
        case Step::s2b: step = step2b(); break;
        case Step::s3: step = step3(); break;
        case Step::s4: step = step4(); break;
        case Step::s5: step = step5(); break;
        case Step::done: break;
      }
    }
  }
};

}  // namespace

AssignStatus assignmentoptimalReference(double *assignment, double *totalCost,
                                        const double *costs, int32_t nRows, int32_t nCols) {
  *totalCost = 0;
  // Set before the costs are checked, so an early return leaves every row unassigned.
  for (int32_t r = 0; r < nRows; ++r) assignment[r] = -1;
  Literal s(nRows, nCols);
  bool solve = false;
  AssignStatus status = prepareCostWork(costs, static_cast<int64_t>(nRows) * nCols, s.work.data(), solve);
  if (status != AssignStatus::ok || !solve) return status;
  s.run();
  // buildassignmentvector: the first starred column of each row.
  std::vector<int32_t> starOfRow(nRows, -1);
  for (int32_t r = 0; r < nRows; ++r)
    for (int32_t c = 0; c < nCols; ++c)
      if (s.starred[s.at(r, c)]) {
        starOfRow[r] = c;
        break;
      }
  // Takes the original costs, since s.work now holds reduced values.
  finishAssignment(starOfRow.data(), costs, nRows, assignment, totalCost);
  return AssignStatus::ok;
}

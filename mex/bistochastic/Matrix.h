// Dense matrix of doubles and its conversions from and to host arrays.
#ifndef BISTOCHASTIC_MATRIX_H
#define BISTOCHASTIC_MATRIX_H

#include "mex.h"

#include <cstdint>
#include <vector>

// rows x cols doubles in column-major order: element (i, j) at i + j * rows.
// Sizes are 32-bit signed and rows * cols must fit one; the object owns its
// elements.
class Matrix {
 public:
  Matrix() = default;
  Matrix(int32_t rows, int32_t cols) { resize(rows, cols); }

  // Sets the shape; every element becomes 0.
  void resize(int32_t rows, int32_t cols) {
    rows_ = rows;
    cols_ = cols;
    count_ = rows * cols;
    data_.assign(static_cast<size_t>(count_), 0.0);
  }
  int32_t rows() const { return rows_; }
  int32_t cols() const { return cols_; }
  int32_t count() const { return count_; }
  double &operator()(int32_t i, int32_t j) { return data_[static_cast<size_t>(i) + static_cast<size_t>(j) * rows_]; }
  double operator()(int32_t i, int32_t j) const {
    return data_[static_cast<size_t>(i) + static_cast<size_t>(j) * rows_];
  }
  double *data() { return data_.data(); }
  const double *data() const { return data_.data(); }

 private:
  int32_t rows_ = 0, cols_ = 0, count_ = 0;
  std::vector<double> data_;
};

// Asserts that A converts to a matrix: full ("!mxIsSparse(A)") and of class
// logical, double, single, uint8, uint16, int32 or uint32 (else "0").
void assertConvertible(const mxArray *A);

// Writes the mxGetM(A) * mxGetN(A) elements of A (real part) to `out` as
// doubles, each converted exactly; asserts as assertConvertible does first.
void readAsDoubles(const mxArray *A, double *out);

// A as a matrix of mxGetM(A) x mxGetN(A) doubles; asserts as above.  The
// element count must fit a 32-bit signed integer.
Matrix matrixFromArray(const mxArray *A);

// A new M x N host array of class `cls` holding the elements of `matrix`:
// logical (true where an element is not 0), double, single, or int8, uint8,
// int32 by truncation toward zero (saturated at the type's range, NaN to 0).
// Any other class fails the assertion "0".
mxArray *matrixToArray(const Matrix &matrix, mxClassID cls);

#endif

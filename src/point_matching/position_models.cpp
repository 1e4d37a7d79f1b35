/*
 * Fits position maps between two paired point sets, re-pairs the points under a fitted map, and
 * rates the outcome by how likely chance is to produce it. rateMatching drives one pass per model:
 * placeByModel alternates fitModel with an assignment, residuals follow from the final map, and
 * rateResiduals turns them into a false-alarm count, trims the matching and refits. The model
 * without a global map is rated by leave-one-out local affine fits instead. The least-squares fits
 * rest on the small dense solvers here. Matchings travel as candidate indices i * N2 + j, and a
 * map may be applied only when its ok flag is set.
 */
#include "point_matching/position_models.h"

#include "point_matching/false_alarms.h"
#include "point_matching/position_pass.h"
#include "point_matching/scale_width.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Sweeps of the cyclic Jacobi eigenvalue method at most; it converges
// quadratically, so a 9 x 9 matrix settles in well under this many.
constexpr int32_t kJacobiSweeps = 60;
// A pivot (or a singular value) below this share of the largest counts as
// zero: the points fix no map along it.
constexpr double kSingularShare = 1e-10;
// The mean distance from their centroid that the projective fit's points
// are scaled to (the normalised direct linear transform).
constexpr double kNormalisedRadius = 1.4142135623730951;

}  // namespace

// Cyclic Jacobi on a symmetric row-major matrix: plane rotations zero one off-diagonal pair at a
// time while V gathers their product. A is taken by value because the sweeps overwrite it.
// Eigenvector i is column i of V, entries V[r * n + i], and the eigenvalues come out in no
// particular order.
void symmetricEigen(std::vector<double> A, int32_t n, std::vector<double> &lambda, std::vector<double> &V) {
  V.assign(static_cast<size_t>(n) * n, 0.0);
  for (int32_t i = 0; i < n; ++i) V[i * n + i] = 1.0;
  for (int32_t sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    double off = 0.0, all = 0.0;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        all += A[i * n + j] * A[i * n + j];
        if (i != j) off += A[i * n + j] * A[i * n + j];
      }
    // Both sums are of squares, so 1e-30 stops the sweeps once the off-diagonal part is about
    // 1e-15 of the whole, the rounding level of a double.
    if (off <= 1e-30 * all || off == 0.0) break;
    for (int32_t p = 0; p < n - 1; ++p)
      for (int32_t q = p + 1; q < n; ++q) {
        const double apq = A[p * n + q];
        if (apq == 0.0) continue;
        // t is the tangent of the rotation angle that zeroes A(p, q); taking the root of smaller
        // size keeps the angle within 45 degrees, which convergence needs. With A(p, p) = A(q, q)
        // = 2 and A(p, q) = 1, theta is 0, t is 1, and the diagonal becomes 1 and 3.
        const double theta = (A[q * n + q] - A[p * n + p]) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // The columns are rotated first and the rows next, which together form J'AJ; doing only
        // one of the two would lose the symmetry and the eigenvalues.
        for (int32_t k = 0; k < n; ++k) {
          const double akp = A[k * n + p], akq = A[k * n + q];
          A[k * n + p] = c * akp - s * akq;
          A[k * n + q] = s * akp + c * akq;
        }
        for (int32_t k = 0; k < n; ++k) {
          const double apk = A[p * n + k], aqk = A[q * n + k];
          A[p * n + k] = c * apk - s * aqk;
          A[q * n + k] = s * apk + c * aqk;
        }
        // V takes the column rotation only, so it stays orthogonal and its columns end as the
        // eigenvectors.
        for (int32_t k = 0; k < n; ++k) {
          const double vkp = V[k * n + p], vkq = V[k * n + q];
          V[k * n + p] = c * vkp - s * vkq;
          V[k * n + q] = s * vkp + c * vkq;
        }
      }
  }
  lambda.resize(n);
  for (int32_t i = 0; i < n; ++i) lambda[i] = A[i * n + i];
}

namespace {

// Solves the n x n system A z = b (row-major A, b with m right-hand sides,
// n x m row-major) by elimination with partial pivoting; false when a pivot
// falls below kSingularShare of the largest entry of A.
bool solve(std::vector<double> A, std::vector<double> &B, int32_t n, int32_t m) {
  // The pivot threshold is measured against the largest entry before elimination, so scaling the
  // whole system does not change the verdict. The solution replaces B; after a false return B may
  // be partly reduced and must not be read.
  double largest = 0.0;
  for (double v : A) largest = std::max(largest, std::fabs(v));
  if (!(largest > 0.0)) return false;
  for (int32_t c = 0; c < n; ++c) {
    int32_t pivot = c;
    for (int32_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r * n + c]) > std::fabs(A[pivot * n + c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot is refused too.
    if (!(std::fabs(A[pivot * n + c]) > kSingularShare * largest)) return false;
    if (pivot != c) {
      for (int32_t k = 0; k < n; ++k) std::swap(A[c * n + k], A[pivot * n + k]);
      for (int32_t k = 0; k < m; ++k) std::swap(B[c * m + k], B[pivot * m + k]);
    }
    for (int32_t r = c + 1; r < n; ++r) {
      const double f = A[r * n + c] / A[c * n + c];
      for (int32_t k = c; k < n; ++k) A[r * n + k] -= f * A[c * n + k];
      for (int32_t k = 0; k < m; ++k) B[r * m + k] -= f * B[c * m + k];
    }
  }
  // Back substitution runs from the last row up, since row c needs the solutions of the rows below
  // it, which already stand in B.
  for (int32_t c = n - 1; c >= 0; --c)
    for (int32_t k = 0; k < m; ++k) {
      double v = B[c * m + k];
      for (int32_t j = c + 1; j < n; ++j) v -= A[c * n + j] * B[j * m + k];
      B[c * m + k] = v / A[c * n + c];
    }
  return true;
}

std::vector<double> meanOf(const std::vector<double> &X, int32_t k, int32_t d) {
  std::vector<double> m(d, 0.0);
  for (int32_t r = 0; r < k; ++r)
    for (int32_t c = 0; c < d; ++c) m[c] += X[static_cast<size_t>(r) * d + c];
  for (double &v : m) v /= k;
  return m;
}

// y = c (x - mx) R + my for row points, as T = [c R', my' - c R' mx'; 0 1].
ModelMap fitSimilarityMap(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d) {
  // Least-squares similarity: the polar factor of the cross-covariance gives the orthogonal part,
  // and the sum of its singular values over the spread of X gives the scale. The determinant of R
  // is not forced to +1, so a reflection is a valid answer.
  ModelMap out;
  out.dims = d;
  const std::vector<double> mx = meanOf(X, k, d), my = meanOf(Y, k, d);
  std::vector<double> M(static_cast<size_t>(d) * d, 0.0);  // (X - mx)' (Y - my)
  double sx = 0.0;
  for (int32_t r = 0; r < k; ++r)
    for (int32_t a = 0; a < d; ++a) {
      const double xa = X[static_cast<size_t>(r) * d + a] - mx[a];
      sx += xa * xa;
      for (int32_t b = 0; b < d; ++b) M[a * d + b] += xa * (Y[static_cast<size_t>(r) * d + b] - my[b]);
    }
  // Without spread in X (all points equal, or k = 0, where the means are NaN) no scale exists, and
  // the map is returned with ok unset.
  if (!(sx > 0.0)) return out;
  std::vector<double> R(static_cast<size_t>(d) * d, 0.0);
  double trace = 0.0;
  polarFactor(M.data(), d, R.data(), trace);
  if (!(trace > 0.0)) return out;
  // For X = (0,0), (2,0) and Y = (0,0), (0,4), the centred products sum to a single entry 4 and sx
  // is 2, so c = 2: Y's points lie twice as far apart as X's.
  const double c = trace / sx;
  const int32_t w = d + 1;
  out.T.assign(static_cast<size_t>(w) * w, 0.0);
  for (int32_t a = 0; a < d; ++a) {
    double shift = my[a];
    for (int32_t b = 0; b < d; ++b) {
      // R acts on row vectors from the right while T acts on column vectors from the left, hence
      // the swapped indices. The shift folds the centring of both sets into T, so callers apply it
      // to raw coordinates.
      out.T[a * w + b] = c * R[b * d + a];
      shift -= c * R[b * d + a] * mx[b];
    }
    out.T[a * w + d] = shift;
  }
  out.T[d * w + d] = 1.0;
  out.ok = true;
  return out;
}

// [X 1] \ Y, the points centred first for conditioning.
ModelMap fitAffineMap(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d) {
  ModelMap out;
  out.dims = d;
  const int32_t w = d + 1;
  // The affine map has d + 1 unknowns per output coordinate, so fewer points leave the normal
  // equations singular.
  if (k < w) return out;
  const std::vector<double> mx = meanOf(X, k, d);
  std::vector<double> A(static_cast<size_t>(w) * w, 0.0), B(static_cast<size_t>(w) * d, 0.0);
  std::vector<double> row(w);
  for (int32_t r = 0; r < k; ++r) {
    for (int32_t c = 0; c < d; ++c) row[c] = X[static_cast<size_t>(r) * d + c] - mx[c];
    row[d] = 1.0;
    for (int32_t a = 0; a < w; ++a) {
      for (int32_t b = 0; b < w; ++b) A[a * w + b] += row[a] * row[b];
      for (int32_t b = 0; b < d; ++b) B[a * d + b] += row[a] * Y[static_cast<size_t>(r) * d + b];
    }
  }
  // Fails when the points of X span too little, such as points on one line in the plane or in one
  // plane in space. On success B holds the linear part in its first d rows and the value at the
  // centroid of X in its last.
  if (!solve(A, B, w, d)) return out;
  // y_b = sum_a L(a, b) (x_a - mx_a) + L(d, b).
  out.T.assign(static_cast<size_t>(w) * w, 0.0);
  for (int32_t b = 0; b < d; ++b) {
    // Moves the value at the centroid back to the origin, because the system was solved in centred
    // coordinates but T takes raw ones.
    double shift = B[d * d + b];
    for (int32_t a = 0; a < d; ++a) {
      out.T[b * w + a] = B[a * d + b];
      shift -= B[a * d + b] * mx[a];
    }
    out.T[b * w + d] = shift;
  }
  out.T[d * w + d] = 1.0;
  out.ok = true;
  return out;
}

}  // namespace

// Finds the unit vector v that minimises v'Av for a symmetric A. The eigenvalues are unsorted, so
// the least is searched for; on a tie the first wins. The sign of the vector is arbitrary, so
// callers must not depend on it.
std::vector<double> leastEigenvector(const std::vector<double> &A, int32_t n) {
  std::vector<double> lambda, V;
  symmetricEigen(A, n, lambda, V);
  int32_t least = 0;
  for (int32_t i = 1; i < n; ++i)
    if (lambda[i] < lambda[least]) least = i;
  std::vector<double> v(n);
  for (int32_t i = 0; i < n; ++i) v[i] = V[i * n + least];
  return v;
}

// Forms AB, or A'B with transposeA. Entries of out are written while A and B are still being read,
// so out must be a separate array.
void product3(const double A[9], const double B[9], double out[9], bool transposeA) {
  for (int32_t a = 0; a < 3; ++a)
    for (int32_t b = 0; b < 3; ++b) {
      double v = 0.0;
      for (int32_t c = 0; c < 3; ++c) v += (transposeA ? A[c * 3 + a] : A[a * 3 + c]) * B[c * 3 + b];
      out[a * 3 + b] = v;
    }
}

// Shifts the points to their centroid and scales them to a fixed mean distance from it, handing
// back s and m so the caller can undo both. Points (0,0) and (4,0) have mean (2,0) and mean
// distance 2, so s is about 0.707 and they land at -1.414 and 1.414. When all points coincide it
// returns false and leaves Z and s unset.
bool normalisePlane(const std::vector<double> &X, int32_t k, std::vector<double> &Z, double &s, double m[2]) {
  const std::vector<double> mean = meanOf(X, k, 2);
  m[0] = mean[0];
  m[1] = mean[1];
  double r = 0.0;
  for (int32_t i = 0; i < k; ++i) r += std::hypot(X[2 * i] - m[0], X[2 * i + 1] - m[1]);
  r /= k;
  if (!(r > 0.0)) return false;
  s = kNormalisedRadius / r;
  Z.resize(static_cast<size_t>(2) * k);
  for (int32_t i = 0; i < k; ++i) {
    Z[2 * i] = s * (X[2 * i] - m[0]);
    Z[2 * i + 1] = s * (X[2 * i + 1] - m[1]);
  }
  return true;
}

namespace {

// The plane homography of least algebraic error on normalised points: the
// eigenvector of the least eigenvalue of M'M (M the 2k x 9 system), mapped
// back T = TY^-1 H TX and scaled so that T(2, 2) = 1.
ModelMap fitProjectiveMap(const std::vector<double> &X, const std::vector<double> &Y, int32_t k) {
  ModelMap out;
  out.dims = 2;
  // Each match gives two equations, and a homography has nine entries less a free overall factor,
  // so four matches are the fewest that can fix it.
  if (k < 4) return out;
  std::vector<double> Xn, Yn;
  double sx, sy, mx[2], my[2];
  if (!normalisePlane(X, k, Xn, sx, mx) || !normalisePlane(Y, k, Yn, sy, my)) return out;
  std::vector<double> MtM(81, 0.0);
  double r1[9], r2[9];
  for (int32_t i = 0; i < k; ++i) {
    const double x = Xn[2 * i], y = Xn[2 * i + 1], u = Yn[2 * i], v = Yn[2 * i + 1];
    // The two rows come from u = (h0 x + h1 y + h2) / (h6 x + h7 y + h8), and likewise for v,
    // multiplied out so that the unknowns enter linearly. Summing the products straight into a 9 x
    // 9 matrix keeps the eigenproblem the same size for any k.
    const double a[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
    const double b[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, -v};
    std::copy(a, a + 9, r1);
    std::copy(b, b + 9, r2);
    for (int32_t p = 0; p < 9; ++p)
      for (int32_t q = 0; q < 9; ++q) MtM[p * 9 + q] += r1[p] * r1[q] + r2[p] * r2[q];
  }
  const std::vector<double> H = leastEigenvector(MtM, 9);
  // TX = [sx 0 -sx mx; 0 sx -sx my; 0 0 1], TY^-1 = [1/sy 0 my; 0 1/sy my; 0 0 1].
  const double TX[9] = {sx, 0, -sx * mx[0], 0, sx, -sx * mx[1], 0, 0, 1};
  const double TYi[9] = {1 / sy, 0, my[0], 0, 1 / sy, my[1], 0, 0, 1};
  double HT[9], T[9];
  product3(H.data(), TX, HT);
  product3(TYi, HT, T);
  // The eigenvector fixes H only up to a factor, which dividing by T(2, 2) settles. A zero there
  // means the origin of P's frame maps to infinity, and such a map cannot be written in this form.
  if (!(std::fabs(T[8]) > 0.0) || !std::isfinite(T[8])) return out;
  out.T.assign(9, 0.0);
  for (int32_t i = 0; i < 9; ++i) out.T[i] = T[i] / T[8];
  out.ok = true;
  return out;
}

// One untrimmed fit. Models without a point-to-point map, and the projective model outside the
// plane, yield a default ModelMap, which callers handle as a failed fit.
ModelMap fitOnce(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d,
                 PositionModel model) {
  switch (model) {
    case PositionModel::similarity: return fitSimilarityMap(X, Y, k, d);
    case PositionModel::affine: return fitAffineMap(X, Y, k, d);
    case PositionModel::projective: return d == 2 ? fitProjectiveMap(X, Y, k) : ModelMap();
    case PositionModel::none:
    case PositionModel::epipolar: break;
  }
  return ModelMap();
}

std::vector<double> residualsOf(const ModelMap &map, const std::vector<double> &X, const std::vector<double> &Y,
                                int32_t k, int32_t d) {
  std::vector<double> resid(k), q(d);
  for (int32_t r = 0; r < k; ++r) {
    map.apply(X.data() + static_cast<size_t>(r) * d, q.data());
    double e = 0.0;
    for (int32_t c = 0; c < d; ++c) {
      const double t = q[c] - Y[static_cast<size_t>(r) * d + c];
      e += t * t;
    }
    // A point mapped to infinity gets an infinite residual rather than a NaN, so medians and sorts
    // over the residuals keep a proper order.
    resid[r] = std::isfinite(e) ? std::sqrt(e) : std::numeric_limits<double>::infinity();
  }
  return resid;
}

}  // namespace

// Splits each candidate into its two rows and lays the matched coordinates side by side, row k of
// X against row k of Y. With N2 = 5, candidate 13 is row 2 of P and row 3 of Q.
void gather(const PointRows &P, const PointRows &Q, const Matching &x, std::vector<double> &X, std::vector<double> &Y) {
  const int32_t d = P.dims, N2 = Q.count;
  X.resize(x.size() * d);
  Y.resize(x.size() * d);
  for (size_t k = 0; k < x.size(); ++k)
    for (int32_t c = 0; c < d; ++c) {
      X[k * d + c] = P.row(x[k] / N2)[c];
      Y[k * d + c] = Q.row(x[k] % N2)[c];
    }
}

namespace {

// The integral of exp(-r^2 / (2 s^2)) over the plane or space, in effect the area or volume a
// Gaussian of width s covers. It is not the volume of a ball of radius s.
double ballOf(int32_t d, double s) { return d == 2 ? 2 * kPi * s * s : std::pow(2 * kPi, 1.5) * s * s * s; }

}  // namespace

const char *modelName(PositionModel model) {
  switch (model) {
    case PositionModel::similarity: return "similarity";
    case PositionModel::affine: return "affine";
    case PositionModel::projective: return "projective";
    case PositionModel::none: return "none";
    case PositionModel::epipolar: return "epipolar";
  }
  return "none";
}

// The matches a model can fit exactly. Callers demand more than this many, because at or below it
// the residuals vanish whatever the pairing and carry no evidence.
int32_t minimalSample(PositionModel model, int32_t d) {
  switch (model) {
    case PositionModel::similarity: return d;
    case PositionModel::affine:
    case PositionModel::none: return d + 1;
    case PositionModel::projective: return 4;
    case PositionModel::epipolar: return 8;
  }
  return d + 1;
}

// rateMatching tries the models in this order and returns its results in it. The projective fit
// works on plane points only, so it is left out for d = 3.
std::vector<PositionModel> positionModels(int32_t d) {
  if (d == 2) return {PositionModel::similarity, PositionModel::affine, PositionModel::projective, PositionModel::none};
  return {PositionModel::similarity, PositionModel::affine, PositionModel::none};
}

// Applies T in homogeneous coordinates; y has room for d up to 3. For the similarity and affine
// maps the divisor is 1. A zero divisor sends the point to infinity in each coordinate, which the
// residuals then report as an infinite distance.
void ModelMap::apply(const double *p, double *q) const {
  const int32_t w = dims + 1;
  double y[4] = {0, 0, 0, 0};
  for (int32_t a = 0; a < w; ++a) {
    double v = T[a * w + dims];
    for (int32_t b = 0; b < dims; ++b) v += T[a * w + b] * p[b];
    y[a] = v;
  }
  for (int32_t a = 0; a < dims; ++a)
    q[a] = y[dims] != 0.0 ? y[a] / y[dims] : std::numeric_limits<double>::infinity();
}

ModelMap fitModel(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d,
                  PositionModel model) {
  // A trimmed fit: fit all matches, drop those whose residual exceeds a multiple of the median,
  // and fit again, up to kModelFits times. Residuals are taken over all k matches each time, so
  // one dropped early can come back under a better map.
  std::vector<char> use(k, 1);
  ModelMap T;
  const int32_t m = minimalSample(model, d);
  for (int32_t pass = 1; pass <= kModelFits; ++pass) {
    std::vector<double> Xu, Yu;
    for (int32_t r = 0; r < k; ++r)
      if (use[r]) {
        Xu.insert(Xu.end(), X.begin() + static_cast<size_t>(r) * d, X.begin() + static_cast<size_t>(r + 1) * d);
        Yu.insert(Yu.end(), Y.begin() + static_cast<size_t>(r) * d, Y.begin() + static_cast<size_t>(r + 1) * d);
      }
    ModelMap next = fitOnce(Xu, Yu, static_cast<int32_t>(Xu.size() / d), d, model);
    // If a refit on the trimmed matches fails, the previous map stands; only a failure of the
    // first fit is passed on.
    if (!next.ok) return pass == 1 ? next : T;
    T = std::move(next);
    if (pass == kModelFits) break;
    const std::vector<double> resid = residualsOf(T, X, Y, k, d);
    const double cut = kModelRefitCut * medianOf(resid);
    std::vector<char> keep(k);
    int32_t count = 0;
    for (int32_t r = 0; r < k; ++r) count += (keep[r] = resid[r] <= cut);
    // Stops when too few matches would remain to overdetermine the map, or when the same ones are
    // kept again, since a further fit would only repeat the last.
    if (count < m + 1 || keep == use) break;
    use = std::move(keep);
  }
  return T;
}

bool localPrediction(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d,
                     const double *p, int32_t skip, double *q) {
  // kLeastLocalMatches leaves kLocalNeighbours others even without `skip`.
  static_assert(kLeastLocalMatches > kLocalNeighbours, "a local fit needs its neighbours");
  // Predicts where p lands from an affine fit to its nearest matches, which follows a smooth warp
  // that no global map describes. A skip of -1 excludes nothing. On false q is left untouched, and
  // pairFreePoints relies on that to keep its infinite placeholders.
  if (k < kLeastLocalMatches) return false;
  std::vector<int32_t> order(k);
  std::vector<double> D2(k);
  std::vector<double> Xn(static_cast<size_t>(kLocalNeighbours) * d), Yn(Xn.size());
  for (int32_t s = 0; s < k; ++s) {
    double e = 0.0;
    for (int32_t c = 0; c < d; ++c) {
      const double t = p[c] - X[static_cast<size_t>(s) * d + c];
      e += t * t;
    }
    // An infinite distance sorts the skipped match last, beyond the neighbours taken, so it has no
    // influence on its own prediction.
    D2[s] = s == skip ? std::numeric_limits<double>::infinity() : e;
  }
  std::iota(order.begin(), order.end(), 0);
  // Equally distant matches keep their index order, so the same input picks the same neighbours.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return D2[a] < D2[b]; });
  for (int32_t n = 0; n < kLocalNeighbours; ++n)
    for (int32_t c = 0; c < d; ++c) {
      Xn[static_cast<size_t>(n) * d + c] = X[static_cast<size_t>(order[n]) * d + c];
      Yn[static_cast<size_t>(n) * d + c] = Y[static_cast<size_t>(order[n]) * d + c];
    }
  const ModelMap local = fitAffineMap(Xn, Yn, kLocalNeighbours, d);
  if (!local.ok) return false;
  local.apply(p, q);
  return true;
}

// Leave-one-out error of match r: its image is predicted from the other matches only, since a fit
// including r would bend towards it and hide a wrong pairing. Infinite when no local fit exists.
double localResidual(const std::vector<double> &X, const std::vector<double> &Y, int32_t k, int32_t d, int32_t r) {
  std::vector<double> q(d);
  if (!localPrediction(X, Y, k, d, X.data() + static_cast<size_t>(r) * d, r, q.data()))
    return std::numeric_limits<double>::infinity();
  double e = 0.0;
  for (int32_t c = 0; c < d; ++c) {
    const double t = q[c] - Y[static_cast<size_t>(r) * d + c];
    e += t * t;
  }
  return std::sqrt(e);
}

std::vector<double> localResiduals(const std::vector<double> &X, const std::vector<double> &Y, int32_t k,
                                   int32_t d) {
  std::vector<double> resid(k);
  for (int32_t r = 0; r < k; ++r) resid[r] = localResidual(X, Y, k, d, r);
  return resid;
}

double boxVolume(const PointRows &X) {
  double v = 1.0;
  for (int32_t c = 0; c < X.dims; ++c) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int32_t r = 0; r < X.count; ++r) {
      lo = std::min(lo, X.row(r)[c]);
      hi = std::max(hi, X.row(r)[c]);
    }
    v *= X.count > 0 ? hi - lo : 0.0;
  }
  // A flat or empty set has a box of volume zero; the smallest normal double stands in so that the
  // densities computed from it never divide by zero.
  return std::max(v, std::numeric_limits<double>::min());
}

// Alternates between fitting the map to the matching and pairing all points anew under that map,
// until the matching repeats or kPlacementRounds is reached. Matches can be gained, lost or
// exchanged. A matching too small for the model, or one without a fit, comes back without a usable
// map.
PlacedMatching placeByModel(const PointRows &P, const PointRows &Q, Matching x, PositionModel model,
                            InterruptPoll &interrupt) {
  const int32_t d = P.dims, N1 = P.count, N2 = Q.count, n = std::max(N1, N2);
  const int32_t m = minimalSample(model, d);
  const double volume = boxVolume(Q);
  PlacedMatching out;
  std::vector<double> X, Y, Z(static_cast<size_t>(N1) * d), D2(static_cast<size_t>(N1) * N2);
  for (int32_t pass = 1; pass <= kPlacementRounds; ++pass) {
    const int32_t K = static_cast<int32_t>(x.size());
    if (K <= m) {
      out.x = std::move(x);
      out.map = ModelMap();
      return out;
    }
    gather(P, Q, x, X, Y);
    const ModelMap T = fitModel(X, Y, K, d, model);
    if (!T.ok) {
      out.x = std::move(x);
      return out;
    }
    // The floor keeps s above zero for an exact fit, where the cutoff below would otherwise
    // multiply zero by an infinite logarithm.
    const double s = std::fmax(noiseScale(residualsOf(T, X, Y, K, d)), kLeastScaleRelative * rmsRadius(Q));
    for (int32_t i = 0; i < N1; ++i) T.apply(P.row(i), Z.data() + static_cast<size_t>(i) * d);
    for (int32_t i = 0; i < N1; ++i)
      for (int32_t j = 0; j < N2; ++j) {
        double e = 0.0;
        for (int32_t c = 0; c < d; ++c) {
          const double t = Z[static_cast<size_t>(i) * d + c] - Q.row(j)[c];
          e += t * t;
        }
        D2[static_cast<size_t>(i) * N2 + j] = std::isfinite(e) ? e : std::numeric_limits<double>::max();
      }
    // Expected chance pairs within the noise width, given the points left over on both sides. The
    // cutoff is where the density of true matches, falling as exp(-t^2 / (2 s^2)), drops to that
    // of chance. With d = 2, s = 0.01, K = 40, N1 = N2 = 50 and volume 4, chance is about 0.0157,
    // the logarithm 7.84 and the cutoff about 4 s. At least one free point per side is assumed, so
    // chance stays positive when all are matched.
    const double chance = ballOf(d, s) * std::max(N1 - K, 1) * std::max(N2 - K, 1) / volume;
    const double t2 = std::fmax(2 * s * s * std::log(K / chance), (kLeastCutScales * s) * (kLeastCutScales * s));
    // Costs are capped at t2 and the matrix is padded to a square with the same value, so leaving
    // a point unmatched costs as much as the worst admissible pair. Capped and padded choices are
    // filtered out after the assignment by the strict test against t2.
    std::vector<double> C(static_cast<size_t>(n) * n, t2);
    for (int32_t i = 0; i < N1; ++i)
      for (int32_t j = 0; j < N2; ++j)
        C[static_cast<size_t>(i) * n + j] = std::min(D2[static_cast<size_t>(i) * N2 + j], t2);
    const std::vector<int32_t> assignment = assignRows(C, n, n, interrupt);
    Matching next;
    for (int32_t i = 0; i < N1; ++i) {
      const int32_t j = assignment[i];
      if (j >= 0 && j < N2 && D2[static_cast<size_t>(i) * N2 + j] < t2) next.push_back(i * N2 + j);
    }
    if (next == x) break;
    x = std::move(next);
  }
  out.x = std::move(x);
  // After the last round the matching may differ from the one the map was fitted to, so the map is
  // fitted again and describes the matching returned.
  if (static_cast<int32_t>(out.x.size()) > m) {
    gather(P, Q, out.x, X, Y);
    out.map = fitModel(X, Y, static_cast<int32_t>(out.x.size()), d, model);
  }
  return out;
}

Matching pairFreePoints(const PointRows &P, const PointRows &Q, const Matching &x, const ModelMap &map) {
  // Adds pairs among the points x leaves unmatched and keeps those of x as they are. Candidates
  // are free points that are each other's nearest under the predictions; how many are taken is
  // decided by a chance count over the whole group, not by a fixed distance.
  const int32_t d = P.dims, N1 = P.count, N2 = Q.count, K = static_cast<int32_t>(x.size());
  std::vector<char> usedP(N1, 0), usedQ(N2, 0);
  for (int32_t c : x) usedP[c / N2] = usedQ[c % N2] = 1;
  std::vector<int32_t> freeP, freeQ;
  for (int32_t i = 0; i < N1; ++i)
    if (!usedP[i]) freeP.push_back(i);
  for (int32_t j = 0; j < N2; ++j)
    if (!usedQ[j]) freeQ.push_back(j);
  const size_t np = freeP.size(), nq = freeQ.size();
  if (np == 0 || nq == 0) return x;
  std::vector<double> X, Y;
  gather(P, Q, x, X, Y);
  // Each free point of P predicted by its neighbours and by the map (a
  // prediction that could not be made stays infinite).
  const int32_t predictions = map.ok ? 2 : 1;
  std::vector<double> Z(np * predictions * d, std::numeric_limits<double>::infinity());
  for (size_t a = 0; a < np; ++a) {
    double *z = Z.data() + a * predictions * d;
    localPrediction(X, Y, K, d, P.row(freeP[a]), -1, z);
    if (map.ok) map.apply(P.row(freeP[a]), z + d);
  }
  // The squared distance from the better of the two predictions. An infinite prediction never
  // lowers the minimum, so it needs no separate check.
  auto distance2 = [&](size_t a, size_t b) {
    double least = std::numeric_limits<double>::infinity();
    for (int32_t k = 0; k < predictions; ++k) {
      const double *z = Z.data() + (a * predictions + k) * d;
      double e = 0.0;
      for (int32_t c = 0; c < d; ++c) {
        const double t = z[c] - Q.row(freeQ[b])[c];
        e += t * t;
      }
      if (e < least) least = e;
    }
    return least;
  };
  // nq and np, one past the last index, mean that no finite distance was found. The test against
  // nq further down must come before nearestP is indexed.
  std::vector<size_t> nearestQ(np, nq), nearestP(nq, np);
  std::vector<double> leastQ(np, std::numeric_limits<double>::infinity()), leastP(nq, leastQ[0]);
  for (size_t a = 0; a < np; ++a)
    for (size_t b = 0; b < nq; ++b) {
      const double e = distance2(a, b);
      if (e < leastQ[a]) {
        leastQ[a] = e;
        nearestQ[a] = b;
      }
      if (e < leastP[b]) {
        leastP[b] = e;
        nearestP[b] = a;
      }
    }
  // The pairs that are each other's nearest, nearest first, and the
  // number of false alarms of the k nearest: were the free points of Q
  // spread uniformly over Q's box, each free point of P would find one
  // within t of a prediction with chance p(t) = predictions n_Q ball(t) /
  // volume, and k of the n_P within t_k with the binomial tail; the most
  // pairs whose count is below kFreePairRate are paired.
  std::vector<size_t> mutual;
  // Requiring the choice to be mutual also ensures that no free point is paired twice.
  for (size_t a = 0; a < np; ++a)
    if (nearestQ[a] < nq && nearestP[nearestQ[a]] == a) mutual.push_back(a);
  std::stable_sort(mutual.begin(), mutual.end(), [&](size_t a, size_t b) { return leastQ[a] < leastQ[b]; });
  const double volume = boxVolume(Q);
  size_t paired = 0;
  for (size_t k = 1; k <= mutual.size(); ++k) {
    // With ten free points on each side, two predictions and a ball of 0.0001 of the volume, p is
    // 0.002. One such pair counts about 0.2 and two at that distance about 0.002, so close pairs
    // support one another. The loop runs on after a count that fails, because a larger group can
    // still pass, and the last k that passes wins.
    const double t = std::sqrt(leastQ[mutual[k - 1]]);
    const double p = std::min(1.0, predictions * static_cast<double>(nq) * ballVolume(d, t) / volume);
    const double count = std::log(static_cast<double>(np)) +
                         logBinomialTail(static_cast<int32_t>(np), p, static_cast<int32_t>(k));
    if (count < std::log(kFreePairRate)) paired = k;
  }
  Matching out = x;
  for (size_t k = 0; k < paired; ++k) out.push_back(freeP[mutual[k]] * N2 + freeQ[nearestQ[mutual[k]]]);
  // The new pairs were appended by distance; sorting restores the ascending order by row of P.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The matching's residuals rated, the matches beyond the kept span dropped
// and the global model refitted on the rest.
bool rateResiduals(const PointRows &P, const PointRows &Q, const std::vector<double> &resid, PositionModel model,
                   double extra, RatedMatching &r) {
  // resid must run parallel to r.x, since matches are dropped by position. The count is taken
  // before the trimming and is not recomputed for the smaller matching, while the map is refitted
  // to what remains.
  const int32_t d = P.dims;
  // Residuals below the rounding of the coordinates tell nothing more:
  // they are counted at that floor, so that an exact fit still ranks its
  // matches.
  const double floor = kLeastScaleRelative * rmsRadius(Q);
  std::vector<double> finiteResid;
  for (double e : resid)
    if (std::isfinite(e)) finiteResid.push_back(std::max(e, floor));
  const FalseAlarms fa = countFalseAlarms(finiteResid, P.count, Q.count, boxVolume(Q), d, minimalSample(model, d), extra);
  // +infinity: too few matches to count; -infinity: an exact fit.
  if (!(fa.logCount < std::numeric_limits<double>::infinity())) return false;
  // Sorting puts the fa.kept smallest residuals first, so the median below is taken over the
  // matches the count accepted and not over the outliers.
  std::sort(finiteResid.begin(), finiteResid.end());
  const double span = model == PositionModel::none ? kKeptSpanLocal : kKeptSpan;
  const double limit =
      std::max(fa.cut, span * medianOf(std::vector<double>(finiteResid.begin(), finiteResid.begin() + fa.kept)));
  Matching kept;
  // Infinite residuals were left out of the count but still hold their place in resid; this test
  // drops their matches against a finite limit.
  for (size_t k = 0; k < r.x.size(); ++k)
    if (std::max(resid[k], floor) <= limit) kept.push_back(r.x[k]);
  r.x = std::move(kept);
  r.logNfa = fa.logCount;
  r.model = model;
  if (model != PositionModel::none) {
    std::vector<double> X, Y;
    gather(P, Q, r.x, X, Y);
    r.map = fitModel(X, Y, static_cast<int32_t>(r.x.size()), d, model);
  } else {
    r.map = ModelMap();
  }
  return true;
}

}  // namespace

std::vector<RatedMatching> rateMatching(const PointRows &P, const PointRows &Q, const Matching &x, double extra,
                                        const std::string &route, InterruptPoll &interrupt) {
  // Each model starts from the same x, so no model's placement affects another's. A model that
  // cannot be fitted or counted is left out, and the list may come back empty. Without a global
  // map there is nothing to place by, so that model rates x as given.
  const int32_t d = P.dims;
  std::vector<RatedMatching> out;
  for (PositionModel model : positionModels(d)) {
    RatedMatching r;
    r.route = route;
    std::vector<double> X, Y, resid;
    if (model == PositionModel::none) {
      r.x = x;
      gather(P, Q, r.x, X, Y);
      resid = localResiduals(X, Y, static_cast<int32_t>(r.x.size()), d);
    } else {
      PlacedMatching placed = placeByModel(P, Q, x, model, interrupt);
      if (!placed.map.ok) continue;
      r.x = std::move(placed.x);
      gather(P, Q, r.x, X, Y);
      resid = residualsOf(placed.map, X, Y, static_cast<int32_t>(r.x.size()), d);
    }
    if (rateResiduals(P, Q, resid, model, extra, r)) out.push_back(std::move(r));
  }
  return out;
}

RatedMatching rateAsPlaced(const PointRows &P, const PointRows &Q, const Matching &x, PositionModel model,
                           double extra, const std::string &route) {
  // Rates x under one model without re-pairing or dropping a match, unlike rateMatching. The
  // infinite count set at the start stands whenever there are too few matches or no map can be
  // fitted, so such a result ranks as no better than chance.
  RatedMatching r;
  r.route = route;
  r.x = x;
  r.model = model;
  r.logNfa = std::numeric_limits<double>::infinity();
  const int32_t d = P.dims;
  std::vector<double> X, Y;
  gather(P, Q, x, X, Y);
  const int32_t K = static_cast<int32_t>(x.size());
  if (K <= minimalSample(model, d)) return r;
  r.map = fitModel(X, Y, K, d, model);
  if (!r.map.ok) return r;
  std::vector<double> resid = residualsOf(r.map, X, Y, K, d);
  // The same floor as in rateResiduals, so counts from the two routes stay comparable and an exact
  // fit does not hinge on rounding noise.
  for (double &e : resid) e = std::max(e, kLeastScaleRelative * rmsRadius(Q));
  const FalseAlarms fa = countFalseAlarms(resid, P.count, Q.count, boxVolume(Q), d, minimalSample(model, d), extra);
  r.logNfa = fa.logCount;
  return r;
}

// Computes the orthogonal factor R = U V' of M and its nuclear norm, the sum of the singular
// values. fitSimilarityMap uses the first as rotation or reflection and the second as numerator of
// the scale. For a zero M the norm is 0 and R is the identity.
void polarFactor(const double *M, int32_t d, double *R, double &nuclear) {
  // M = U S V': V and S^2 from M'M, U = M V / S.
  std::vector<double> MtM(static_cast<size_t>(d) * d, 0.0);
  for (int32_t a = 0; a < d; ++a)
    for (int32_t b = 0; b < d; ++b)
      for (int32_t r = 0; r < d; ++r) MtM[a * d + b] += M[r * d + a] * M[r * d + b];
  std::vector<double> lambda, V;
  symmetricEigen(MtM, d, lambda, V);
  double top = 0.0;
  for (double l : lambda) top = std::max(top, l);
  nuclear = 0.0;
  std::vector<double> U(static_cast<size_t>(d) * d, 0.0);
  std::vector<bool> have(d, false);
  for (int32_t i = 0; i < d; ++i) {
    const double s = std::sqrt(std::max(lambda[i], 0.0));
    // The eigenvalues of M'M are squared singular values, so the share is applied through its
    // root: a direction counts as zero below 1e-5 of the largest singular value. Dividing by a
    // smaller s would fill U with rounding noise.
    if (!(top > 0.0) || !(s > std::sqrt(kSingularShare) * std::sqrt(top))) continue;
    nuclear += s;
    for (int32_t r = 0; r < d; ++r) {
      double v = 0.0;
      for (int32_t c = 0; c < d; ++c) v += M[r * d + c] * V[c * d + i];
      U[r * d + i] = v / s;
    }
    have[i] = true;
  }
  // Directions the points do not span: completed to an orthonormal U by
  // Gram-Schmidt on the unit vectors.
  for (int32_t i = 0; i < d; ++i) {
    if (have[i]) continue;
    // A unit vector that leaves almost nothing after projection already lies in the span, so the
    // next is tried. One must succeed: with fewer than d columns set, some unit vector keeps a
    // remainder of at least 1 / sqrt(d). The sign of a completed column is a free choice, so with
    // a direction missing M does not decide between rotation and reflection.
    for (int32_t e = 0; e < d && !have[i]; ++e) {
      std::vector<double> u(d, 0.0);
      u[e] = 1.0;
      for (int32_t j = 0; j < d; ++j) {
        if (!have[j]) continue;
        double dot = 0.0;
        for (int32_t r = 0; r < d; ++r) dot += U[r * d + j] * u[r];
        for (int32_t r = 0; r < d; ++r) u[r] -= dot * U[r * d + j];
      }
      double norm = 0.0;
      for (double v : u) norm += v * v;
      norm = std::sqrt(norm);
      if (norm < 1e-6) continue;
      for (int32_t r = 0; r < d; ++r) U[r * d + i] = u[r] / norm;
      have[i] = true;
    }
  }
  for (int32_t a = 0; a < d; ++a)
    for (int32_t b = 0; b < d; ++b) {
      double v = 0.0;
      for (int32_t i = 0; i < d; ++i) v += U[a * d + i] * V[b * d + i];
      R[a * d + b] = v;
    }
}

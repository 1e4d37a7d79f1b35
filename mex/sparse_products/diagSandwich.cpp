// Y = diagSandwich(A, d1, d2)
//
// Y = diag(d1) * A * diag(d2) for a sparse double matrix A (real or complex)
// and dense factor vectors, without forming the diagonal matrices.  Y has A's
// size, capacity and structure; an empty factor means no scaling on its side.
#include "mex.h"

#include "kit/host_kit.h"
#include "kit/host_services.h"
#include "sparse_products/diagonal_scaling.h"
#include "sparse_products/sparse_products_status.h"

#include <algorithm>
#include <cstdint>

namespace {

using R = SparseProductReason;

// Length of a factor vector: the larger of its two dimensions, read in
// storage order.  A factor without elements (0 x k or k x 0) has length 0 and
// means no scaling: its larger dimension would otherwise send the loop past
// the end of its data.
size_t factorLength(const mxArray *d) {
  return mxGetNumberOfElements(d) == 0 ? 0 : std::max(mxGetM(d), mxGetN(d));
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  hostkit::runGateway("diagSandwich", messageOf(R::outOfMemory), [&](hostkit::Failure &failure) {
    if (nrhs != 3) return failure.notePlain("Three input arguments required");
    if (nlhs > 1) return failure.notePlain("Too many output arguments.");
    const mxArray *A = prhs[0], *D1 = prhs[1], *D2 = prhs[2];
    if (!mxIsSparse(A)) return failure.notePlain("Input argument #1 must be of type sparse");
    if (mxIsSparse(D1) || mxIsSparse(D2)) return failure.notePlain("Input argument #2 & #3 must be of type full");
    const size_t m = mxGetM(A), n = mxGetN(A), r = factorLength(D1), c = factorLength(D2);
    if (r > 0 && r != m) return failure.notePlain("Row multiplication dimension mismatch.");
    if (c > 0 && c != n) return failure.notePlain("Column multiplication dimension mismatch.");
    // The factors and A's values are read as doubles: anything else would be
    // read past its end.  A complex factor is read by its real part.
    if (!mxIsDouble(A)) return failure.note(R::notDouble);
    if ((r > 0 && !mxIsDouble(D1)) || (c > 0 && !mxIsDouble(D2))) return failure.note(R::factorNotDouble);
    hostkit::SparseView s;
    if (!hostkit::getSparse(A, s))
      return failure.note(R::tooLarge, "Input argument #1 must have fewer than 2^31 rows, columns and entries.");

    const bool complex = s.pi != nullptr;
    // The output keeps A's capacity: per stored place a value (two when
    // complex) and a row index, and a start per column.
    const uint64_t capacity = static_cast<uint64_t>(mxGetNzmax(A));
    WorkingSet need;
    need.add(capacity, (complex ? 2 : 1) * sizeof(double) + sizeof(mwIndex)).add(static_cast<uint64_t>(n) + 1, sizeof(mwIndex));
    if (!hostkit::admitWorkingSet(need.bytes(), "the scaled matrix", failure)) return;
    mxArray *Y = mxCreateSparse(m, n, mxGetNzmax(A), complex ? mxCOMPLEX : mxREAL);
    if (!Y) return failure.notePlain("Not enough space for the output matrix.");
    CscView<mwIndex> a{s.cols, s.jc, s.ir, s.pr, s.pi};
    CscOut<mwIndex> y{mxGetJc(Y), mxGetIr(Y), mxGetPr(Y), complex ? mxGetPi(Y) : nullptr};
    InterruptPoll interrupt = hostkit::hostInterrupt();
    scaleByDiagonals(a, r > 0 ? mxGetPr(D1) : nullptr, c > 0 ? mxGetPr(D2) : nullptr, y, interrupt);
    plhs[0] = Y;
  });
}

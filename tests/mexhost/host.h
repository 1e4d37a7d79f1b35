// The C++ side of mexhost: building host arrays in tests, loading a plug-in by
// file name and calling its mexFunction the way Octave or MATLAB would.
//
// A call runs inside a call context: arrays and mxMalloc scratch created during
// the call belong to it.  When the call ends, the arrays stored in the output
// slots pass to the caller (as owned Array values); every other array created
// during the call and all remaining scratch are released by the host, on the
// error path as well.
#ifndef MEXHOST_HOST_H
#define MEXHOST_HOST_H

#include "mex.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace mexhost {

struct ArrayDeleter {
  void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// ---- builders (data is column-major; an empty value list means all zeros) ----
Array doubleMatrix(size_t m, size_t n, const std::vector<double> &values = {});
Array doubleScalar(double value);
Array rowVector(const std::vector<double> &values);
Array columnVector(const std::vector<double> &values);
Array complexMatrix(size_t m, size_t n, const std::vector<double> &re,
                    const std::vector<double> &im);
Array numericArray(mxClassID cls, const std::vector<size_t> &dims, bool complex = false);
Array int32Matrix(size_t m, size_t n, const std::vector<int32_t> &values);
Array logicalMatrix(size_t m, size_t n, const std::vector<bool> &values = {});
Array stringArray(const std::string &text);
// Cells are filled in column-major order and take ownership of the items.
Array cellMatrix(size_t m, size_t n, std::vector<Array> items = {});
// Sparse m x n double matrix from (row, col, value) triplets, 0-based; entries
// are sorted by column then row and duplicates are added.  With imaginary
// parts the matrix is complex.
struct Triplet {
  size_t row, col;
  double re, im = 0.0;
};
Array sparseMatrix(size_t m, size_t n, std::vector<Triplet> entries, bool complex = false,
                   size_t extraCapacity = 0);
Array duplicate(const mxArray *a);
// An M x 3 edge matrix from rows {first node, second node, weight}.
Array edgeMatrix(const std::vector<std::array<double, 3>> &rows);

// Typed views of an array's elements.
std::vector<double> realValues(const mxArray *a);
std::vector<double> imagValues(const mxArray *a);
template <class T> std::vector<T> elements(const mxArray *a) {
  const T *p = static_cast<const T *>(mxGetData(a));
  return std::vector<T>(p, p + mxGetNumberOfElements(a));
}
// Dense copy of a sparse or dense real double matrix, column-major.
std::vector<double> denseValues(const mxArray *a);

// Deep comparison: class, shape, complexity, sparsity, every byte of data
// (so NaNs compare equal to themselves) and cells recursively.
bool sameArray(const mxArray *a, const mxArray *b);

// ---- calling plug-ins ----
struct CallResult {
  bool failed = false;         // the gateway raised a host error
  std::string id;              // its identifier ("" for mexErrMsgTxt)
  std::string message;         // its message
  std::string printed;         // everything mexPrintf printed during the call
  std::vector<Array> outputs;  // one per slot the host provided (max(nlhs, 1)); null if unset
  size_t scratchLeft = 0;      // mxMalloc/mxCalloc blocks the gateway did not free
  bool wroteBeyondSlots = false;  // stored into plhs[k] with k >= max(nlhs, 1)
  bool inputsChanged = false;     // an input array differs after the call
  bool escaped = false;           // a C++ exception other than a host error left mexFunction
  std::string escapedWhat;
  // The most bytes the call held at once: data of the arrays it created,
  // mxMalloc scratch and, with measureCppPeak, its C++ blocks.
  size_t peakBytes = 0;
  size_t cppBlocksLeft = 0;        // C++ blocks not freed by the end (with measureCppPeak)
  int64_t interruptQuestions = 0;  // times the plug-in asked whether an interrupt is pending
  uint64_t workingSet = 0;         // the largest working set the plug-in checked for admission
};

struct CallOptions {
  bool checkInputs = true;  // compare every input with a copy taken before the call
  // Count the plug-in's C++ allocations in peakBytes (only where this host's
  // operator new is in use: see countsCppAllocations).
  bool measureCppPeak = false;
  // Answer "interrupt pending" from the interruptAt-th question on (0: never).
  int64_t interruptAt = 0;
  // The memory the plug-in is told it may take, at most.
  uint64_t memoryCap = UINT64_MAX;
};

// False when another operator new (such as a sanitizer's) stands in front of
// this host's, so that C++ blocks cannot be counted.
bool countsCppAllocations();

using Gateway = void (*)(int, mxArray *[], int, const mxArray *[]);

class Plugin {
 public:
  // Opens <dir>/<name>.so, where dir is $MEXHOST_PLUGIN_DIR or the build's plug-in folder.
  explicit Plugin(const std::string &name);
  ~Plugin();
  Plugin(const Plugin &) = delete;
  Plugin &operator=(const Plugin &) = delete;

  CallResult call(int nlhs, const std::vector<const mxArray *> &inputs,
                  const CallOptions &options = {}) const;
  const std::string &name() const { return name_; }

 private:
  std::string name_;
  void *handle_ = nullptr;
  Gateway entry_ = nullptr;
};

// Functions reachable through mexCallMATLAB; none is registered by default,
// and calling an unregistered one raises MATLAB:UndefinedFunction.
using HostFunction = std::function<void(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[])>;
void registerFunction(const std::string &name, HostFunction f);
// The function registered under name (empty when there is none), so a test can wrap it.
HostFunction registeredFunction(const std::string &name);

// Stands in for the host function `name` while it lives: records every call
// (nlhs and the input pointers as passed) and answers each with a new 1 x 1
// double holding the call's number (1, 2, ...), or, after failWith, raises
// that error instead.  The function registered before is restored at the end.
// For gateways whose whole job is to pass a call on (unitFill and the host's
// ones): the real function's behaviour is the host's, tested inside Octave.
class RecordingFunction {
 public:
  struct Call {
    int nlhs;
    std::vector<const mxArray *> inputs;
  };
  explicit RecordingFunction(const std::string &name);
  ~RecordingFunction();
  RecordingFunction(const RecordingFunction &) = delete;
  RecordingFunction &operator=(const RecordingFunction &) = delete;

  const std::vector<Call> &calls() const { return calls_; }
  void clear() { calls_.clear(); }
  void failWith(std::string id, std::string message) {
    failId_ = std::move(id);
    failMessage_ = std::move(message);
  }

 private:
  std::string name_;
  HostFunction previous_;
  std::vector<Call> calls_;
  std::string failId_, failMessage_;
};

// Raised by mexErrMsgTxt/mexErrMsgIdAndTxt; derives from std::exception as
// Octave's does, so a gateway that catches std::exception around host calls
// swallows it and the tests notice.
struct HostError : std::exception {
  std::string id, message;
  HostError(std::string i, std::string m) : id(std::move(i)), message(std::move(m)) {}
  const char *what() const noexcept override { return message.c_str(); }
};

}  // namespace mexhost

#endif

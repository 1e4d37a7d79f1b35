// mexhost: the array layer, scratch memory, services and plug-in loader.
#include "host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <map>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#ifndef MEXHOST_DEFAULT_PLUGIN_DIR
// Plugin's constructor falls back to this folder when MEXHOST_PLUGIN_DIR is unset or empty. The
// build can define another one, and without that plug-ins are looked for in the working directory.
#define MEXHOST_DEFAULT_PLUGIN_DIR "."
#endif

// Implements enough of a MEX host in one process to run a plug-in's mexFunction and measure what
// it did. Plugin::call makes a CallContext current for the length of the call, and the mx
// functions, the scratch functions, operator new and the hooks all record into it. Arrays created
// in that time are registered by track, and their bytes go through account, which keeps the
// running total and its peak. Host errors travel as C++ exceptions from the mex functions to
// Plugin::call. Once the plug-in has returned or thrown, the previous context comes back, the
// outputs pass to the caller and the remaining arrays and scratch are freed.
struct mxArray_tag {
  mxClassID cls = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
  // Has at least two entries: the creation functions pass two or go through normaliseDims, so
  // mxGetM and the sparse code can read dims[0] and dims[1] unchecked.
  std::vector<mwSize> dims{0, 0};
  void *re = nullptr;  // elements (dense) or nzmax values (sparse); malloc'd
  void *im = nullptr;
  mwIndex *ir = nullptr;
  mwIndex *jc = nullptr;
  // The capacity of re, im and ir, at least 1 in a sparse array. The entries in use number
  // jc[dims[1]], which may be fewer.
  mwSize nzmax = 0;
  // Filled for cell arrays only, one slot per element, null where nothing was stored. A cell array
  // has no block in re.
  std::vector<mxArray *> cells;
  // An array with a parent is freed through that parent, so the end of a call passes over it and
  // mxDestroyArray detaches it first.
  mxArray *parent = nullptr;  // the cell array that holds this one
};

namespace {

struct CallContext {
  // Arrays made during the call and not yet destroyed. Membership is what lets an output slot pass
  // to the caller, and what makes destroy subtract an array's bytes.
  std::unordered_set<mxArray *> created;
  // Block address to requested size, since free and realloc are given only the pointer.
  std::unordered_map<void *, size_t> scratch;
  std::string printed;
  // The bytes the call holds: its arrays' data, its scratch and (when
  // countCpp is set) the C++ blocks the plug-in allocated, and their peak.
  int64_t live = 0, peak = 0;
  bool countCpp = false;
  // Holds only blocks allocated while countCpp was set and hostDepth was 0. What is left when the
  // call ends becomes cppBlocksLeft.
  std::unordered_map<void *, size_t> cppBlocks;
  int64_t interruptAt = 0, questions = 0;
  uint64_t memoryCap = std::numeric_limits<uint64_t>::max();
  uint64_t workingSet = 0;
};
// Null outside a call, and also on a thread the plug-in starts itself, where the accounting and
// the hooks fall back to doing nothing.
thread_local CallContext *current = nullptr;
// Above 0 while the host itself runs: its own C++ allocations are not the call's.
thread_local int hostDepth = 0;
// A counter and not a flag because host functions nest, as mxCreateDoubleMatrix does with
// newDense: the inner scope's end must not switch counting back on. The destructor also runs when
// a host error unwinds through the function.
struct HostScope {
  HostScope() { ++hostDepth; }
  ~HostScope() { --hostDepth; }
};
// Set when a C++ allocation reached this library's operator new, that is when
// no other replacement (such as a sanitizer's) stands in front of it.
std::atomic<bool> cppAllocationsSeen{false};

// The peak moves only when the total passes it. Blocks of 100 and 50 bytes, a release of the 100
// and a new block of 80 give totals of 100, 150, 50 and 130, and a peak of 150.
void account(int64_t delta) {
  if (!current) return;
  current->live += delta;
  if (current->live > current->peak) current->peak = current->live;
}

[[noreturn]] void hostFail(const char *id, const std::string &message) {
  throw mexhost::HostError(id, message);
}

size_t elementSize(mxClassID c) {
  switch (c) {
    case mxLOGICAL_CLASS: return sizeof(mxLogical);
    case mxCHAR_CLASS: return sizeof(mxChar);
    case mxDOUBLE_CLASS: return 8;
    case mxSINGLE_CLASS: return 4;
    case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxCELL_CLASS: return sizeof(mxArray *);
    // Struct, function and unknown classes have no element size here; zeroed then still hands out
    // one byte per element.
    default: return 0;
  }
}

size_t countOf(const std::vector<mwSize> &dims) {
  size_t n = 1;
  for (mwSize d : dims) {
    // Dividing first finds the overflow before the product can wrap. The zero test avoids dividing
    // by zero; after a zero dimension the product stays 0.
    if (d != 0 && n > std::numeric_limits<size_t>::max() / d) hostFail("mexhost:tooLarge", "array too large");
    n *= d;
  }
  return n;
}

// The test host refuses single blocks above this size, so a request sized by
// a random input fails fast instead of filling gigabytes.
constexpr size_t kMaxBlockBytes = size_t(1) << 30;

void *zeroed(size_t count, size_t size) {
  // Never a null pointer, so an empty array still has data an access would hit.
  if (size != 0 && count > kMaxBlockBytes / size) hostFail("mexhost:outOfMemory", "out of memory");
  void *p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (!p) hostFail("mexhost:outOfMemory", "out of memory");
  return p;
}

// The bytes of an array's data blocks (and its cell slots).
size_t arrayBytes(const mxArray *a) {
  size_t es = elementSize(a->cls), parts = a->complex ? 2 : 1;
  // Counts the capacity, not the entries in use. A real double matrix with 5 columns and room for
  // 10 entries takes 10 * (8 + 8) + 6 * 8 = 208 bytes where mwIndex has 8 bytes.
  if (a->sparse) return a->nzmax * (es * parts + sizeof(mwIndex)) + (a->dims[1] + 1) * sizeof(mwIndex);
  size_t n = countOf(a->dims);
  return a->cls == mxCELL_CLASS ? n * sizeof(mxArray *) : n * es * parts;
}

// Outside a call this does nothing, so arrays a test builds itself belong to its Array values and
// no call releases them.
mxArray *track(mxArray *a) {
  if (current) {
    HostScope host;
    current->created.insert(a);
    account(static_cast<int64_t>(arrayBytes(a)));
  }
  return a;
}

std::vector<mwSize> normaliseDims(mwSize ndim, const mwSize *dims) {
  // At least two dimensions come out, and trailing ones beyond the second go: {5} becomes {5, 1},
  // {2, 3, 1, 1} becomes {2, 3}, and no dimensions at all become {0, 1}.
  std::vector<mwSize> d(dims, dims + ndim);
  while (d.size() < 2) d.push_back(d.empty() ? 0 : 1);
  while (d.size() > 2 && d.back() == 1) d.pop_back();
  return d;
}

void destroy(mxArray *a);

// Owns an array under construction, so a failed allocation leaks nothing.
struct Building {
  mxArray *a = new mxArray_tag;
  ~Building() { destroy(a); }
  // Taking the pointer out leaves null behind, so the destructor frees nothing once the array is
  // complete. Only complete arrays are registered, so the bytes added here match those destroy
  // later subtracts.
  mxArray *done() { return track(std::exchange(a, nullptr)); }
};

mxArray *newDense(std::vector<mwSize> dims, mxClassID cls, bool complex) {
  HostScope host;
  Building b;
  mxArray *a = b.a;
  a->cls = cls;
  a->complex = complex;
  a->dims = std::move(dims);
  // A product that overflows throws here, before any block is requested, and Building's destructor
  // then frees the header.
  size_t n = countOf(a->dims);
  if (cls == mxCELL_CLASS) {
    a->cells.assign(n, nullptr);
  } else {
    a->re = zeroed(n, elementSize(cls));
    if (complex) a->im = zeroed(n, elementSize(cls));
  }
  return b.done();
}

mxArray *newSparse(mwSize m, mwSize n, mwSize nzmax, mxClassID cls, bool complex) {
  HostScope host;
  Building b;
  mxArray *a = b.a;
  a->cls = cls;
  a->complex = complex;
  a->sparse = true;
  a->dims = {m, n};
  // Asking for no entries still gives room for one, so later copies and size sums work with a real
  // block.
  a->nzmax = nzmax == 0 ? 1 : nzmax;
  a->re = zeroed(a->nzmax, elementSize(cls));
  if (complex) a->im = zeroed(a->nzmax, elementSize(cls));
  a->ir = static_cast<mwIndex *>(zeroed(a->nzmax, sizeof(mwIndex)));
  // One offset per column and a final one holding the number of entries. Zeroed, they describe a
  // matrix without entries, which is valid at once.
  a->jc = static_cast<mwIndex *>(zeroed(n + 1, sizeof(mwIndex)));
  return b.done();
}

void destroy(mxArray *a) {
  if (!a) return;
  HostScope host;
  for (mxArray *c : a->cells) {
    if (c) {
      c->parent = nullptr;
      destroy(c);
    }
  }
  std::free(a->re);
  std::free(a->im);
  std::free(a->ir);
  std::free(a->jc);
  // Only an array registered with the running call changes the total; one made before the call was
  // never added. The size is worked out from class, dimensions and capacity, so it still holds
  // although the blocks are already freed.
  if (current && current->created.erase(a)) account(-static_cast<int64_t>(arrayBytes(a)));
  delete a;
}

// Deep copy that is not registered with any call: Plugin::call uses it for its own copies of the
// inputs, and mxDuplicateArray adds the registration.
mxArray *copyOf(const mxArray *a) {
  HostScope host;
  // The copied header still points at the source's blocks and cells, so each of these pointers has
  // to be replaced below before the copy stands on its own.
  auto *b = new mxArray_tag(*a);
  b->parent = nullptr;
  // A sparse array is copied to its full capacity, so the copy reports the same nzmax.
  size_t n = a->sparse ? a->nzmax : countOf(a->dims);
  size_t es = elementSize(a->cls);
  if (a->re) {
    b->re = zeroed(n, es);
    std::memcpy(b->re, a->re, n * es);
  }
  if (a->im) {
    b->im = zeroed(n, es);
    std::memcpy(b->im, a->im, n * es);
  }
  if (a->sparse) {
    b->ir = static_cast<mwIndex *>(zeroed(a->nzmax, sizeof(mwIndex)));
    std::memcpy(b->ir, a->ir, a->nzmax * sizeof(mwIndex));
    b->jc = static_cast<mwIndex *>(zeroed(a->dims[1] + 1, sizeof(mwIndex)));
    std::memcpy(b->jc, a->jc, (a->dims[1] + 1) * sizeof(mwIndex));
  }
  for (auto &c : b->cells) {
    if (c) {
      // c is a reference into the copy's own slots, so this swaps the source's element for its
      // copy in place.
      c = copyOf(c);
      c->parent = b;
    }
  }
  return b;
}

// Element i of a numeric, logical or char array, as a double.
double elementAsDouble(const mxArray *a, size_t i) {
  const void *p = a->re;
  switch (a->cls) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(p)[i];
    case mxSINGLE_CLASS: return static_cast<const float *>(p)[i];
    case mxLOGICAL_CLASS: return static_cast<const mxLogical *>(p)[i] ? 1.0 : 0.0;
    case mxCHAR_CLASS: return static_cast<const mxChar *>(p)[i];
    case mxINT8_CLASS: return static_cast<const int8_t *>(p)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t *>(p)[i];
    case mxINT16_CLASS: return static_cast<const int16_t *>(p)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t *>(p)[i];
    case mxINT32_CLASS: return static_cast<const int32_t *>(p)[i];
    case mxUINT32_CLASS: return static_cast<const uint32_t *>(p)[i];
    // Integers beyond 2^53 in size may be rounded, since a double cannot hold them all.
    case mxINT64_CLASS: return static_cast<double>(static_cast<const int64_t *>(p)[i]);
    case mxUINT64_CLASS: return static_cast<double>(static_cast<const uint64_t *>(p)[i]);
    default: return 0.0;
  }
}

std::map<std::string, mexhost::HostFunction> &registry();

}  // namespace

// ---------------------------------------------------------------- size and data
extern "C" {

size_t mxGetM(const mxArray *a) { return a->dims[0]; }
size_t mxGetN(const mxArray *a) {
  // The dimensions after the first are folded together, as in the MEX API: a 2 x 3 x 4 array has M
  // = 2 and N = 12.
  size_t n = 1;
  for (size_t k = 1; k < a->dims.size(); ++k) n *= a->dims[k];
  return n;
}
size_t mxGetNumberOfElements(const mxArray *a) { return countOf(a->dims); }
mwSize mxGetNumberOfDimensions(const mxArray *a) { return a->dims.size(); }
const mwSize *mxGetDimensions(const mxArray *a) { return a->dims.data(); }
size_t mxGetElementSize(const mxArray *a) { return elementSize(a->cls); }
double *mxGetPr(const mxArray *a) { return a->cls == mxDOUBLE_CLASS ? static_cast<double *>(a->re) : nullptr; }
double *mxGetPi(const mxArray *a) { return a->cls == mxDOUBLE_CLASS ? static_cast<double *>(a->im) : nullptr; }
void *mxGetData(const mxArray *a) { return a->cls == mxCELL_CLASS ? nullptr : a->re; }
void *mxGetImagData(const mxArray *a) { return a->im; }
mxLogical *mxGetLogicals(const mxArray *a) {
  return a->cls == mxLOGICAL_CLASS ? static_cast<mxLogical *>(a->re) : nullptr;
}
mxChar *mxGetChars(const mxArray *a) { return a->cls == mxCHAR_CLASS ? static_cast<mxChar *>(a->re) : nullptr; }

double mxGetScalar(const mxArray *a) {
  // Cells, empty arrays and sparse arrays with no stored entry give 0 without touching the data.
  // Any other sparse array gives its first stored value, wherever in the matrix that lies.
  if (a->cls == mxCELL_CLASS || countOf(a->dims) == 0 || (a->sparse && a->jc[a->dims[1]] == 0)) return 0.0;
  return elementAsDouble(a, 0);
}

int mxGetString(const mxArray *a, char *buf, mwSize buflen) {
  if (a->cls != mxCHAR_CLASS || buflen == 0) return 1;
  size_t n = countOf(a->dims);
  const mxChar *c = static_cast<const mxChar *>(a->re);
  size_t k = 0;
  // Stops one short of buflen to leave room for the terminator. "abcd" into a buffer of 3 stores
  // "ab" and returns 1, the sign that the text was cut; a buffer of 5 takes it whole and returns
  // 0.
  for (; k < n && k + 1 < buflen; ++k) buf[k] = static_cast<char>(c[k]);
  buf[k] = '\0';
  return k == n ? 0 : 1;
}

char *mxArrayToString(const mxArray *a) {
  HostScope host;
  if (a->cls != mxCHAR_CLASS) return nullptr;
  size_t n = countOf(a->dims);
  // The text is scratch of the running call: it counts towards the peak and is released at the end
  // if mxFree has not done so.
  char *s = static_cast<char *>(mxMalloc(n + 1));
  mxGetString(a, s, n + 1);
  return s;
}

// ---------------------------------------------------------------- class tests
mxClassID mxGetClassID(const mxArray *a) { return a->cls; }
const char *mxGetClassName(const mxArray *a) {
  switch (a->cls) {
    case mxCELL_CLASS: return "cell";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    default: return "unknown";
  }
}
bool mxIsDouble(const mxArray *a) { return a->cls == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray *a) { return a->cls == mxSINGLE_CLASS; }
bool mxIsLogical(const mxArray *a) { return a->cls == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray *a) { return a->cls == mxCHAR_CLASS; }
bool mxIsCell(const mxArray *a) { return a->cls == mxCELL_CLASS; }
bool mxIsStruct(const mxArray *a) { return a->cls == mxSTRUCT_CLASS; }
// Relies on the order of mxClassID, where the floating-point and integer classes stand together
// from double to uint64. Logical, char and cell come before them and function after.
bool mxIsNumeric(const mxArray *a) { return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS; }
bool mxIsInt8(const mxArray *a) { return a->cls == mxINT8_CLASS; }
bool mxIsUint8(const mxArray *a) { return a->cls == mxUINT8_CLASS; }
bool mxIsInt16(const mxArray *a) { return a->cls == mxINT16_CLASS; }
bool mxIsUint16(const mxArray *a) { return a->cls == mxUINT16_CLASS; }
bool mxIsInt32(const mxArray *a) { return a->cls == mxINT32_CLASS; }
bool mxIsUint32(const mxArray *a) { return a->cls == mxUINT32_CLASS; }
bool mxIsInt64(const mxArray *a) { return a->cls == mxINT64_CLASS; }
bool mxIsUint64(const mxArray *a) { return a->cls == mxUINT64_CLASS; }
bool mxIsComplex(const mxArray *a) { return a->complex; }
bool mxIsSparse(const mxArray *a) { return a->sparse; }
bool mxIsEmpty(const mxArray *a) { return countOf(a->dims) == 0; }
bool mxIsNaN(double x) { return std::isnan(x); }
bool mxIsFinite(double x) { return std::isfinite(x); }
bool mxIsInf(double x) { return std::isinf(x); }
double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }
double mxGetNaN(void) { return std::numeric_limits<double>::quiet_NaN(); }
double mxGetEps(void) { return std::numeric_limits<double>::epsilon(); }

// ---------------------------------------------------------------- sparse
mwIndex *mxGetIr(const mxArray *a) { return a->ir; }
mwIndex *mxGetJc(const mxArray *a) { return a->jc; }
// For a dense array this is its element count, not 0.
mwSize mxGetNzmax(const mxArray *a) { return a->sparse ? a->nzmax : countOf(a->dims); }
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
  HostScope host;
  return newSparse(m, n, nzmax, mxDOUBLE_CLASS, c == mxCOMPLEX);
}
mxArray *mxCreateSparseLogicalMatrix(mwSize m, mwSize n, mwSize nzmax) {
  HostScope host;
  return newSparse(m, n, nzmax, mxLOGICAL_CLASS, false);
}

// ---------------------------------------------------------------- cells
// An index outside a cell array is undefined behaviour in MATLAB and Octave:
// here it ends the process, so the tests and the fuzzer see it.
[[noreturn]] static void misuse(const char *what) {
  std::fprintf(stderr, "mexhost: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

mxArray *mxGetCell(const mxArray *a, mwIndex i) {
  // Reading from something that is not a cell array gives null, while mxSetCell ends the process
  // for it.
  if (a->cls != mxCELL_CLASS) return nullptr;
  if (i >= a->cells.size()) misuse("mxGetCell: index outside the cell array");
  return a->cells[i];
}
void mxSetCell(mxArray *a, mwIndex i, mxArray *value) {
  HostScope host;
  if (a->cls != mxCELL_CLASS || i >= a->cells.size()) misuse("mxSetCell: index outside the cell array");
  if (mxArray *old = a->cells[i]) old->parent = nullptr;  // released with the call, like MATLAB's temporaries
  a->cells[i] = value;
  // From here on the cell array owns the value: destroying the cell destroys it too, and the end
  // of the call will not free it separately.
  if (value) value->parent = a;
}
mxArray *mxCreateCellMatrix(mwSize m, mwSize n) {
  HostScope host;
  return newDense({m, n}, mxCELL_CLASS, false);
}
mxArray *mxCreateCellArray(mwSize ndim, const mwSize *dims) {
  HostScope host;
  return newDense(normaliseDims(ndim, dims), mxCELL_CLASS, false);
}

// ---------------------------------------------------------------- creation
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  HostScope host;
  return newDense({m, n}, mxDOUBLE_CLASS, c == mxCOMPLEX);
}
mxArray *mxCreateDoubleScalar(double value) {
  HostScope host;
  mxArray *a = newDense({1, 1}, mxDOUBLE_CLASS, false);
  *static_cast<double *>(a->re) = value;
  return a;
}
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
  HostScope host;
  return newDense({m, n}, cls, c == mxCOMPLEX);
}
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity c) {
  HostScope host;
  return newDense(normaliseDims(ndim, dims), cls, c == mxCOMPLEX);
}
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n) {
  HostScope host;
  return newDense({m, n}, mxLOGICAL_CLASS, false);
}
mxArray *mxCreateLogicalScalar(bool value) {
  HostScope host;
  mxArray *a = newDense({1, 1}, mxLOGICAL_CLASS, false);
  *static_cast<mxLogical *>(a->re) = value;
  return a;
}
mxArray *mxCreateString(const char *text) {
  HostScope host;
  size_t n = std::strlen(text);
  // Empty text makes a 0 x 0 array, any other text a single row.
  mxArray *a = newDense({n == 0 ? 0u : 1u, n}, mxCHAR_CLASS, false);
  // The cast through unsigned char keeps bytes above 127 as they are. Where char is signed, byte
  // 233 would otherwise be extended to 65513.
  for (size_t k = 0; k < n; ++k) static_cast<mxChar *>(a->re)[k] = static_cast<unsigned char>(text[k]);
  return a;
}
mxArray *mxDuplicateArray(const mxArray *a) {
  HostScope host;
  // Only the top array is registered; copied elements have it as their parent and are freed with
  // it.
  return track(copyOf(a));
}
void mxDestroyArray(mxArray *a) {
  HostScope host;
  if (a && a->parent) {  // a cell's element: detach it first
    auto &cells = a->parent->cells;
    // The parent's slot is emptied, or destroying the parent later would free this array a second
    // time.
    std::replace(cells.begin(), cells.end(), a, static_cast<mxArray *>(nullptr));
    a->parent = nullptr;
  }
  destroy(a);
}

// ---------------------------------------------------------------- scratch
static void noteScratch(void *p, size_t n) {
  if (!current) return;
  current->scratch[p] = n;
  account(static_cast<int64_t>(n));
}
static void dropScratch(void *p) {
  if (!current) return;
  auto it = current->scratch.find(p);
  // A pointer this call did not hand out changes no total; mxFree still passes it to free.
  if (it == current->scratch.end()) return;
  account(-static_cast<int64_t>(it->second));
  current->scratch.erase(it);
}
void *mxMalloc(size_t n) {
  HostScope host;
  // Zero bytes become one, so a null result can only mean failure. The size noted for the
  // accounting stays 0.
  void *p = std::malloc(n == 0 ? 1 : n);
  if (!p) hostFail("mexhost:outOfMemory", "Out of memory.");
  noteScratch(p, n);
  return p;
}
void *mxCalloc(size_t n, size_t size) {
  HostScope host;
  void *p = zeroed(n, size);
  // This product cannot wrap, because zeroed has already refused anything above its block limit.
  noteScratch(p, n * size);
  return p;
}
void *mxRealloc(void *p, size_t n) {
  if (!p) return mxMalloc(n);
  HostScope host;
  // The old size leaves the total before the new one joins it, so growing a block from 100 to 150
  // bytes raises the total by 50 and the peak never shows 250.
  dropScratch(p);
  // A size of 0 keeps a one-byte block instead of freeing it, so the caller still holds a pointer
  // for mxFree.
  void *q = std::realloc(p, n == 0 ? 1 : n);
  if (!q) hostFail("mexhost:outOfMemory", "Out of memory.");
  noteScratch(q, n);
  return q;
}
void mxFree(void *p) {
  if (!p) return;
  HostScope host;
  dropScratch(p);
  std::free(p);
}

// ---------------------------------------------------------------- services
static std::string vformat(const char *format, va_list ap) {
  va_list copy;
  // The first vsnprintf only measures, and it uses up the list it is given. It therefore gets a
  // copy, and the second call can read the arguments again from the start.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
  if (n > 0) std::vsnprintf(&s[0], s.size() + 1, format, ap);
  return s;
}

int mexPrintf(const char *format, ...) {
  HostScope host;
  va_list ap;
  va_start(ap, format);
  std::string s = vformat(format, ap);
  va_end(ap);
  if (current)
    current->printed += s;
  else
    std::fputs(s.c_str(), stdout);
  return static_cast<int>(s.size());
}

void mexErrMsgTxt(const char *message) {
  HostScope host;
  // The exception unwinds the plug-in's frames, so its C++ objects are destroyed on the way to
  // Plugin::call. The empty identifier marks an error raised without one.
  throw mexhost::HostError("", message);
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...) {
  HostScope host;
  va_list ap;
  va_start(ap, format);
  std::string s = vformat(format, ap);
  va_end(ap);
  throw mexhost::HostError(id, s);
}

// The message goes in as an argument and not as the format, so a percent sign in it is printed as
// it is.
void mexWarnMsgTxt(const char *message) { mexPrintf("warning: %s\n", message); }
void mexWarnMsgIdAndTxt(const char *, const char *format, ...) {
  HostScope host;
  va_list ap;
  va_start(ap, format);
  std::string s = vformat(format, ap);
  va_end(ap);
  mexPrintf("warning: %s\n", s.c_str());
}

int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name) {
  HostScope host;
  auto it = registry().find(name);
  if (it == registry().end())
    hostFail("MATLAB:UndefinedFunction", std::string("Undefined function '") + name + "'.");
  // The function runs inside this HostScope: C++ blocks it allocates are not charged to the call,
  // but arrays and scratch it creates are. An error it raises passes straight up through the
  // plug-in.
  it->second(nlhs, plhs, nrhs, prhs);
  return 0;
}

// ---------------------------------------------------------------- test hooks
// Looked up by name from the plug-ins (kit/host_services.h), as they look
// up Octave's and MATLAB's interrupt state.

// The interrupt flag: true from the interruptAt-th question of the call on.
bool mexhostInterruptPending(void) {
  if (!current) return false;
  ++current->questions;
  // With interruptAt 3 the first two questions answer false and the third and later ones true. The
  // default 0 never interrupts, yet the questions are still counted.
  return current->interruptAt > 0 && current->questions >= current->interruptAt;
}

// The memory cap of the call (no cap: the largest value).
uint64_t mexhostMemoryCap(void) { return current ? current->memoryCap : std::numeric_limits<uint64_t>::max(); }

// A working-set estimate the plug-in checked before allocating.
void mexhostNoteWorkingSet(uint64_t bytes) {
  // Keeps the largest estimate of the call: 5, then 9, then 7 bytes leave 9.
  if (current && bytes > current->workingSet) current->workingSet = bytes;
}

}  // extern "C"

// ---------------------------------------------------------------- C++ allocations
// Replacements for the global operator new and delete, so that the peak of a
// call can include the plug-in's C++ blocks.  Outside a call that measures
// them they only pass through to malloc and free.
namespace {
void *cppAllocate(size_t n, bool nothrow) {
  void *p = std::malloc(n == 0 ? 1 : n);
  if (!p) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  // Reading first avoids a write to shared memory on every allocation. Relaxed order is enough, as
  // no other data depends on the flag.
  if (!cppAllocationsSeen.load(std::memory_order_relaxed)) cppAllocationsSeen.store(true, std::memory_order_relaxed);
  if (current && current->countCpp && hostDepth == 0) {
    // Adding to cppBlocks allocates through this same operator new. Without the scope that inner
    // allocation would be recorded too, and recording it would allocate again without end.
    HostScope host;
    current->cppBlocks[p] = n;
    account(static_cast<int64_t>(n));
  }
  return p;
}
void cppRelease(void *p) {
  if (!p) return;
  if (current && current->countCpp && hostDepth == 0) {
    HostScope host;
    auto it = current->cppBlocks.find(p);
    // A block allocated before the call or by the host is not listed; it is freed without touching
    // the total.
    if (it != current->cppBlocks.end()) {
      account(-static_cast<int64_t>(it->second));
      current->cppBlocks.erase(it);
    }
  }
  std::free(p);
}
}  // namespace

// The replaceable forms share one pair of functions, so a block is noted and released the same way
// whether it came from new, new[] or a nothrow form.
void *operator new(size_t n) { return cppAllocate(n, false); }
void *operator new[](size_t n) { return cppAllocate(n, false); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return cppAllocate(n, true); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return cppAllocate(n, true); }
void operator delete(void *p) noexcept { cppRelease(p); }
void operator delete[](void *p) noexcept { cppRelease(p); }
void operator delete(void *p, size_t) noexcept { cppRelease(p); }
void operator delete[](void *p, size_t) noexcept { cppRelease(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { cppRelease(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { cppRelease(p); }

namespace {

// Never destroyed, so that a RecordingFunction held in a static can still
// unregister itself at exit.
std::map<std::string, mexhost::HostFunction> &registry() {
  static auto *r = new std::map<std::string, mexhost::HostFunction>;
  return *r;
}

}  // namespace

// ---------------------------------------------------------------- C++ API
namespace mexhost {

void registerFunction(const std::string &name, HostFunction f) { registry()[name] = std::move(f); }
HostFunction registeredFunction(const std::string &name) {
  auto it = registry().find(name);
  return it == registry().end() ? HostFunction() : it->second;
}

RecordingFunction::RecordingFunction(const std::string &name) : name_(name), previous_(registeredFunction(name)) {
  // The registered function holds this object's address, so it has to leave the registry before
  // the object dies, which the destructor sees to.
  registerFunction(name, [this](int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[]) {
    calls_.push_back({nlhs, std::vector<const mxArray *>(prhs, prhs + nrhs)});
    // The call is recorded before the error is raised, so refused calls show up in calls() as
    // well. Either text being set is enough to make it fail.
    if (!failId_.empty() || !failMessage_.empty()) throw HostError(failId_, failMessage_);
    // The number is the current length of calls_, so it starts again at 1 after clear(). Slot 0 is
    // written even when nlhs is 0.
    plhs[0] = mxCreateDoubleScalar(static_cast<double>(calls_.size()));
  });
}

RecordingFunction::~RecordingFunction() {
  // Recorders for the same name must end in the reverse order of their creation, because each puts
  // back what it found when it was made.
  if (previous_) registerFunction(name_, previous_);
  else registry().erase(name_);
}

Array doubleMatrix(size_t m, size_t n, const std::vector<double> &values) {
  Array a(mxCreateDoubleMatrix(m, n, mxREAL));
  if (!values.empty()) {
    // An empty list skips this test and leaves the zeros; any other list must fill the matrix
    // exactly.
    if (values.size() != m * n) throw std::invalid_argument("doubleMatrix: value count");
    std::copy(values.begin(), values.end(), mxGetPr(a.get()));
  }
  return a;
}
Array doubleScalar(double value) { return Array(mxCreateDoubleScalar(value)); }
Array rowVector(const std::vector<double> &v) { return doubleMatrix(v.empty() ? 0 : 1, v.size(), v); }
Array columnVector(const std::vector<double> &v) { return doubleMatrix(v.size(), v.empty() ? 0 : 1, v); }
Array complexMatrix(size_t m, size_t n, const std::vector<double> &re, const std::vector<double> &im) {
  if (re.size() != m * n || im.size() != m * n) throw std::invalid_argument("complexMatrix: value count");
  Array a(mxCreateDoubleMatrix(m, n, mxCOMPLEX));
  std::copy(re.begin(), re.end(), mxGetPr(a.get()));
  std::copy(im.begin(), im.end(), mxGetPi(a.get()));
  return a;
}
Array numericArray(mxClassID cls, const std::vector<size_t> &dims, bool complex) {
  return Array(mxCreateNumericArray(dims.size(), dims.data(), cls, complex ? mxCOMPLEX : mxREAL));
}
Array int32Matrix(size_t m, size_t n, const std::vector<int32_t> &values) {
  if (values.size() != m * n) throw std::invalid_argument("int32Matrix: value count");
  Array a(mxCreateNumericMatrix(m, n, mxINT32_CLASS, mxREAL));
  std::copy(values.begin(), values.end(), static_cast<int32_t *>(mxGetData(a.get())));
  return a;
}
Array logicalMatrix(size_t m, size_t n, const std::vector<bool> &values) {
  Array a(mxCreateLogicalMatrix(m, n));
  if (!values.empty()) {
    if (values.size() != m * n) throw std::invalid_argument("logicalMatrix: value count");
    std::copy(values.begin(), values.end(), mxGetLogicals(a.get()));
  }
  return a;
}
Array stringArray(const std::string &text) { return Array(mxCreateString(text.c_str())); }
Array cellMatrix(size_t m, size_t n, std::vector<Array> items) {
  Array c(mxCreateCellMatrix(m, n));
  if (items.size() > m * n) throw std::invalid_argument("cellMatrix: too many items");
  // Each item's ownership moves from the Array to the cell array, which destroys it later. With
  // fewer items than cells the rest stay null.
  for (size_t k = 0; k < items.size(); ++k) mxSetCell(c.get(), k, items[k].release());
  return c;
}
Array sparseMatrix(size_t m, size_t n, std::vector<Triplet> entries, bool complex, size_t extraCapacity) {
  // Sorting by column and then row gives the order compressed columns need and puts duplicates
  // side by side, so comparing with the last merged entry finds them all.
  std::sort(entries.begin(), entries.end(), [](const Triplet &a, const Triplet &b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  std::vector<Triplet> merged;
  for (const Triplet &t : entries) {
    if (t.row >= m || t.col >= n) throw std::invalid_argument("sparseMatrix: entry outside the matrix");
    if (!merged.empty() && merged.back().row == t.row && merged.back().col == t.col) {
      merged.back().re += t.re;
      merged.back().im += t.im;
    } else {
      merged.push_back(t);
    }
  }
  Array a(mxCreateSparse(m, n, merged.size() + extraCapacity, complex ? mxCOMPLEX : mxREAL));
  mwIndex *ir = mxGetIr(a.get()), *jc = mxGetJc(a.get());
  double *pr = mxGetPr(a.get()), *pi = mxGetPi(a.get());
  size_t k = 0;
  for (size_t j = 0; j < n; ++j) {
    // jc[j] is the number of entries before column j. Entries (0,0)=1, (2,1)=5 and (0,0)=2 in a 3
    // x 2 matrix merge to values {3, 5} with ir {0, 2} and jc {0, 1, 2}. A column without entries
    // repeats the offset.
    jc[j] = k;
    while (k < merged.size() && merged[k].col == j) {
      ir[k] = merged[k].row;
      pr[k] = merged[k].re;
      if (pi) pi[k] = merged[k].im;
      ++k;
    }
  }
  jc[n] = k;
  return a;
}
Array duplicate(const mxArray *a) { return Array(mxDuplicateArray(a)); }
Array edgeMatrix(const std::vector<std::array<double, 3>> &rows) {
  std::vector<double> v(rows.size() * 3);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 3; ++c) v[r + c * rows.size()] = rows[r][c];
  return doubleMatrix(rows.size(), 3, v);
}

std::vector<double> realValues(const mxArray *a) {
  const double *p = mxGetPr(a);
  // For a sparse array this gives just the entries in use, in column order, without the spare
  // capacity. An array that is not double gives an empty list.
  size_t n = a->sparse ? a->jc[a->dims[1]] : mxGetNumberOfElements(a);
  return p ? std::vector<double>(p, p + n) : std::vector<double>();
}
std::vector<double> imagValues(const mxArray *a) {
  const double *p = mxGetPi(a);
  size_t n = a->sparse ? a->jc[a->dims[1]] : mxGetNumberOfElements(a);
  return p ? std::vector<double>(p, p + n) : std::vector<double>();
}
std::vector<double> denseValues(const mxArray *a) {
  if (!a->sparse) return realValues(a);
  size_t m = a->dims[0], n = a->dims[1];
  std::vector<double> d(m * n, 0.0);
  const double *pr = mxGetPr(a);
  for (size_t j = 0; j < n; ++j)
    for (mwIndex k = a->jc[j]; k < a->jc[j + 1]; ++k) d[a->ir[k] + j * m] += pr[k];
  return d;
}

bool sameArray(const mxArray *a, const mxArray *b) {
  // Two null pointers count as equal, which lets unset cells be compared.
  if (!a || !b) return a == b;
  if (a->cls != b->cls || a->complex != b->complex || a->sparse != b->sparse || a->dims != b->dims) return false;
  if (a->cls == mxCELL_CLASS) {
    for (size_t k = 0; k < a->cells.size(); ++k)
      if (!sameArray(a->cells[k], b->cells[k])) return false;
    return true;
  }
  size_t es = elementSize(a->cls);
  if (a->sparse) {
    size_t n = a->dims[1];
    // The column offsets come first because the number of entries to compare is read from them.
    if (std::memcmp(a->jc, b->jc, (n + 1) * sizeof(mwIndex)) != 0) return false;
    size_t nnz = a->jc[n];
    // A count beyond either capacity means the offsets are not valid, and comparing that many
    // entries would read past the blocks.
    if (nnz > a->nzmax || nnz > b->nzmax) return false;
    return std::memcmp(a->ir, b->ir, nnz * sizeof(mwIndex)) == 0 &&
           std::memcmp(a->re, b->re, nnz * es) == 0 && (!a->im || std::memcmp(a->im, b->im, nnz * es) == 0);
  }
  size_t n = countOf(a->dims);
  // Bytes are compared, not values, so 0.0 and -0.0 differ.
  return std::memcmp(a->re, b->re, n * es) == 0 && (!a->im || std::memcmp(a->im, b->im, n * es) == 0);
}

Plugin::Plugin(const std::string &name) : name_(name) {
  const char *env = std::getenv("MEXHOST_PLUGIN_DIR");
  std::string path = std::string(env && *env ? env : MEXHOST_DEFAULT_PLUGIN_DIR) + "/" + name + ".so";
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call. RTLD_LOCAL
  // keeps plug-ins apart, which matters because each exports the same name, mexFunction.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("mexhost: cannot load " + path + ": " + dlerror());
  entry_ = reinterpret_cast<Gateway>(dlsym(handle_, "mexFunction"));
  if (!entry_) {
    // The destructor does not run when the constructor throws, so the library has to be closed
    // here.
    dlclose(handle_);
    throw std::runtime_error("mexhost: " + path + " exports no mexFunction");
  }
}

// The flag is set by the first allocation that reaches cppAllocate and is never cleared, so one
// such allocation anywhere in the process makes the answer true.
bool countsCppAllocations() {
  delete new int(0);
  return cppAllocationsSeen;
}

Plugin::~Plugin() {
  if (handle_) dlclose(handle_);
}

namespace {
void collect(mxArray *a, std::unordered_set<mxArray *> &keep) {
  // The failed insert on an array already seen stops the walk, so shared elements are visited
  // once.
  if (!a || !keep.insert(a).second) return;
  for (mxArray *c : a->cells) collect(c, keep);
}
// Differs from null, so a slot the plug-in left alone can be told from one it set to null. It is
// only compared, never dereferenced.
mxArray *const kUnsetSlot = reinterpret_cast<mxArray *>(static_cast<uintptr_t>(0x5107));
constexpr int kGuardSlots = 16;
}  // namespace

CallResult Plugin::call(int nlhs, const std::vector<const mxArray *> &inputs, const CallOptions &options) const {
  CallResult r;
  std::vector<Array> before;
  // The copies are made before the call's context is current, so they add nothing to its peak.
  if (options.checkInputs)
    for (const mxArray *in : inputs) before.push_back(Array(copyOf(in)));

  CallContext ctx;
  ctx.countCpp = options.measureCppPeak;
  ctx.interruptAt = options.interruptAt;
  ctx.memoryCap = options.memoryCap;
  int slots = std::max(nlhs, 1);
  std::vector<mxArray *> plhs(slots + kGuardSlots, kUnsetSlot);
  std::vector<const mxArray *> prhs(inputs);
  // One null entry past the last input, so prhs.data() points at something even when there are no
  // inputs.
  prhs.push_back(nullptr);
  // Kept so that a call made from within another, by a registered function for instance, gives the
  // outer one its context back.
  CallContext *outer = current;
  current = &ctx;
  try {
    entry_(nlhs, plhs.data(), static_cast<int>(inputs.size()), prhs.data());
  } catch (const HostError &e) {
    HostScope host;
    r.failed = true;
    r.id = e.id;
    r.message = e.message;
  } catch (const std::exception &e) {
    HostScope host;
    r.escaped = true;
    r.escapedWhat = e.what();
  } catch (...) {
    r.escaped = true;
    r.escapedWhat = "unknown exception";
  }
  r.peakBytes = static_cast<size_t>(ctx.peak);
  // Read after the handlers have ended, so blocks held by objects that unwinding destroyed, or by
  // the exception itself, are already gone from the list.
  r.cppBlocksLeft = ctx.cppBlocks.size();
  r.interruptQuestions = ctx.questions;
  r.workingSet = ctx.workingSet;
  // Restored before the clean-up, so destroy does not erase from ctx.created while the loop below
  // walks it, and the figures already read stay final.
  current = outer;

  for (int k = slots; k < slots + kGuardSlots; ++k)
    if (plhs[k] != kUnsetSlot) r.wroteBeyondSlots = true;
  // On success the outputs pass to the caller; on an error the host drops them, like MATLAB.
  std::unordered_set<mxArray *> keep;
  r.outputs.resize(slots);
  if (!r.failed && !r.escaped) {
    for (int k = 0; k < slots; ++k) {
      // A slot counts only if its array was made in this call, is still alive and sits in no cell
      // array. An input handed back as an output fails this test, and its slot stays null for the
      // caller.
      if (plhs[k] != kUnsetSlot && plhs[k] && ctx.created.count(plhs[k]) && !plhs[k]->parent) {
        collect(plhs[k], keep);
        r.outputs[k].reset(plhs[k]);
      }
    }
  }
  // Release every array created during the call that nobody holds.
  std::vector<mxArray *> orphans;
  for (mxArray *a : ctx.created)
    if (!keep.count(a) && !a->parent) orphans.push_back(a);
  for (mxArray *a : orphans) destroy(a);
  // Counted only when no host error was raised; after one, leftover scratch is the host's to clear
  // and scratchLeft stays 0.
  if (!r.failed) r.scratchLeft = ctx.scratch.size();
  for (auto &s : ctx.scratch) std::free(s.first);
  r.printed = std::move(ctx.printed);

  if (options.checkInputs)
    for (size_t k = 0; k < inputs.size(); ++k)
      if (!sameArray(before[k].get(), inputs[k])) r.inputsChanged = true;
  return r;
}

}  // namespace mexhost

// Element types and host class identifiers, and the assertion facility that
// the dense-matrix conversions use to report broken preconditions.
//
// A failed assertion ends the gateway call through the host with the
// identifier "MATLAB:error" and the text
//   "!! Assert '<expression>' failed on line <line> in file '<file>'\n"
// where <file> is the base name of the source file that holds the check.
// Callers assert before they own heap memory, so no destructor is skipped
// when the host error unwinds.
#ifndef BISTOCHASTIC_MATLAB_INTERFACE_H
#define BISTOCHASTIC_MATLAB_INTERFACE_H

#include "mex.h"

#include <cstdint>

// Ends the call: reports `expression`, `line` and the base name of `file`.
[[noreturn]] void assertionFailed(const char *expression, int line, const char *file);

#define BISTOC_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : assertionFailed(#expression, __LINE__, __FILE__))

// Host class of an element type: double, single, int32, uint32, uint8, int8
// and logical.  Any other element type fails the assertion "0".
template <class T>
inline mxClassID classIdOf() {
  BISTOC_ASSERT(0);
  return mxUNKNOWN_CLASS;
}
template <> inline mxClassID classIdOf<double>() { return mxDOUBLE_CLASS; }
template <> inline mxClassID classIdOf<float>() { return mxSINGLE_CLASS; }
template <> inline mxClassID classIdOf<int32_t>() { return mxINT32_CLASS; }
template <> inline mxClassID classIdOf<uint32_t>() { return mxUINT32_CLASS; }
template <> inline mxClassID classIdOf<unsigned char>() { return mxUINT8_CLASS; }
template <> inline mxClassID classIdOf<signed char>() { return mxINT8_CLASS; }
template <> inline mxClassID classIdOf<bool>() { return mxLOGICAL_CLASS; }

#endif

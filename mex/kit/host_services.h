// Services of the host that runs a plug-in, looked up at run time so that the
// same plug-in loads in every host whether or not it offers them.
//
// Interrupts.  A gateway builds one poll per call with hostkit::hostInterrupt()
// and hands it to its kernels.  The host's pending-interrupt state is:
//   - mexhost (the test host): its function mexhostInterruptPending, which
//     tests arm to answer true from the N-th question on;
//   - GNU Octave: liboctave's `octave_interrupt_state` (> 0 while a Ctrl-C
//     waits to be handled), a C symbol of the running process;
//   - MATLAB: libut's utIsInterruptPending().
// A host that offers none of them gives a poll that never interrupts.
// After a kernel throws Interrupted, the gateway frees its working memory and
// ends the call with "<Gateway>:interrupted".  The host's own interrupt is
// still pending then, so Octave and MATLAB abandon the rest of the statement
// as after any interrupted statement, and the session goes on.
//
// Memory.  hostkit::hostMemoryBudget() is the system's available memory, under
// the cap a test sets in mexhost (mexhostMemoryCap).  hostkit::admitWorkingSet()
// compares a call's working set with it before the call allocates; in mexhost
// it also reports the estimate (mexhostNoteWorkingSet), so tests can hold it
// against the peak the host records.
//
// Each lookup is a few symbol searches per call; nothing is kept between calls.
#ifndef KIT_HOST_SERVICES_H
#define KIT_HOST_SERVICES_H

#include "kit/host_kit.h"
#include "common/interrupt.h"
#include "common/memory_admission.h"

#include <csignal>
#include <cstdint>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostkit {

namespace host_detail {

// A symbol of `library` (already loaded by the host), or with library null a
// symbol of the running process; null when there is none.
inline void *findSymbol(const char *library, const char *name) {
#if defined(_WIN32)
  HMODULE module = library ? GetModuleHandleA(library) : GetModuleHandleA(nullptr);
  return module ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
#else
  if (!library) return dlsym(RTLD_DEFAULT, name);
  void *handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);  // only a library already loaded
  if (!handle) return nullptr;
  void *symbol = dlsym(handle, name);
  dlclose(handle);  // drops the reference RTLD_NOLOAD took; the host keeps the library
  return symbol;
#endif
}

using PendingQuery = bool (*)(void);
inline bool askQuery(void *context) { return reinterpret_cast<PendingQuery>(context)(); }
inline bool askOctave(void *context) { return *static_cast<volatile sig_atomic_t *>(context) > 0; }

}  // namespace host_detail

// The interrupt poll of the running host (never interrupts when it has none).
inline InterruptPoll hostInterrupt() {
  namespace d = host_detail;
  if (void *f = d::findSymbol(nullptr, "mexhostInterruptPending")) return InterruptPoll(d::askQuery, f);
  if (void *state = d::findSymbol(nullptr, "octave_interrupt_state")) return InterruptPoll(d::askOctave, state);
#if defined(_WIN32)
  const char *libut = "libut.dll";
#elif defined(__APPLE__)
  const char *libut = "libut.dylib";
#else
  const char *libut = "libut.so";
#endif
  void *f = d::findSymbol(libut, "utIsInterruptPending");
  if (!f) f = d::findSymbol(nullptr, "utIsInterruptPending");
  if (f) return InterruptPoll(d::askQuery, f);
  return InterruptPoll();
}

// The memory this call may take.
inline MemoryBudget hostMemoryBudget() {
  using CapQuery = uint64_t (*)(void);
  if (void *f = host_detail::findSymbol(nullptr, "mexhostMemoryCap")) return MemoryBudget(reinterpret_cast<CapQuery>(f)());
  return MemoryBudget();
}

// Tells the test host a working set the call checked (other hosts ignore it).
inline void noteWorkingSet(uint64_t bytes) {
  using Note = void (*)(uint64_t);
  if (void *f = host_detail::findSymbol(nullptr, "mexhostNoteWorkingSet")) reinterpret_cast<Note>(f)(bytes);
}

// True when `bytes` fit in the host's budget; otherwise notes
// "<Gateway>:outOfMemory" with the message "<what> needs <N> of working
// memory but <M> are available".
inline bool admitWorkingSet(uint64_t bytes, const char *what, Failure &failure) {
  noteWorkingSet(bytes);
  const uint64_t available = hostMemoryBudget().available();
  if (bytes <= available) return true;
  char message[256];
  memory_admission::describeShortage(what, bytes, available, message, sizeof message);
  failure.noteReason("outOfMemory", "%s", message);
  return false;
}

// Notes "<Gateway>:outOfMemory" for a kernel that was refused memory as it
// grew: "<what> needs <needed> of working memory but <available> are available".
inline void noteShortage(const char *what, uint64_t needed, uint64_t available, Failure &failure) {
  char message[256];
  memory_admission::describeShortage(what, needed, available, message, sizeof message);
  failure.noteReason("outOfMemory", "%s", message);
}

}  // namespace hostkit

#endif

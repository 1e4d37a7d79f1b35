// Memory checks made before a binding lets a kernel build structures whose
// size an input decides.
#ifndef PYTHON_BINDINGS_MEMORY_CHECK_H
#define PYTHON_BINDINGS_MEMORY_CHECK_H

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace gmb {

// True when count items of `size` bytes fit in the machine's physical memory
// (the plug-ins refuse node counts beyond it the same way: the pages of such
// a graph would be touched while it is built).
inline bool fitsInMemory(size_t count, size_t size) {
  if (size != 0 && count > static_cast<size_t>(-1) / size) return false;
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return true;
  return count * size <= status.ullTotalPhys;
#else
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;
  return count * size <= static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
#endif
}

}  // namespace gmb

#endif

#include "common/gateway_util.h"

#include <unistd.h>

namespace gw {

bool fitsInMemory(size_t count, size_t size) {
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return false;
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;  // unknown: let the allocator decide
  return count * size <= static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
}

}  // namespace gw

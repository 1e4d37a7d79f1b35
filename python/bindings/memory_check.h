// Memory admission for the bindings: a call that would build structures
// whose size an input decides first compares its working set with what the
// system can give now, so an absurd size raises MemoryError instead of
// being granted lazily and then killing the interpreter when touched.
#ifndef PYTHON_BINDINGS_MEMORY_CHECK_H
#define PYTHON_BINDINGS_MEMORY_CHECK_H

#include "binding_util.h"

#include "common/memory_admission.h"

namespace gmb {

// MemoryError("outOfMemory: <what> needs .. of working memory but .. are
// available") when the working set does not fit.
inline void admitWorkingSet(const WorkingSet &ws, const char *what) {
  const MemoryBudget budget;
  const uint64_t available = budget.available();
  if (ws.bytes() <= available) return;
  char text[256];
  memory_admission::describeShortage(what, ws.bytes(), available, text, sizeof text);
  memoryError(text);
}

}  // namespace gmb

#endif

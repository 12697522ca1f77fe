// The executable's code mapped in one system call: see code_pages.h.
#include "platform/code_pages.h"

#include <sys/mman.h>

#include <cstdint>

// The linker's marks of where the executable begins and where its code ends.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace qm::platform {

void MapCodePages() {
#if defined(MADV_POPULATE_READ)
  // The executable begins at its load address, on a page boundary.
  const auto start = reinterpret_cast<std::uintptr_t>(__executable_start);
  const auto end = reinterpret_cast<std::uintptr_t>(etext);
  // A kernel without the request answers EINVAL: the pages are then mapped as they are run.
  madvise(__executable_start, end - start, MADV_POPULATE_READ);
#endif
}

}  // namespace qm::platform

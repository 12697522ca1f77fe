// The executable's code mapped in one system call: see code_pages.h.
#include "platform/code_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// The linker's marks of where the executable begins and where its code ends.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace qm::platform {

void MapCodePages() {
#if defined(MADV_POPULATE_READ)
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(__executable_start) / pageSize * pageSize;
  const auto end = reinterpret_cast<std::uintptr_t>(etext);
  // A kernel without the request answers EINVAL: the pages are then mapped as they are run.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
#endif
}

}  // namespace qm::platform

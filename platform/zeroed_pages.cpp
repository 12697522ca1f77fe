// Fresh zero pages: see zeroed_pages.h.
#include "platform/zeroed_pages.h"

#include <sys/mman.h>

namespace qm::platform {

void* MapZeroedPages(std::size_t bytes) {
  // A private anonymous mapping arrives zero-filled; mmap signals failure with MAP_FAILED, not
  // null, so that becomes null here.
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapZeroedPages(void* pages, std::size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

}  // namespace qm::platform

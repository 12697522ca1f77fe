// Memory below 2 GiB (see low_memory.h): whole pages mapped with MAP_32BIT.
#include "platform/low_memory.h"

#include <sys/mman.h>

namespace qm::platform {
namespace {

uint64_t gInUse = 0;

}  // namespace

void* AllocateLowMemory(std::size_t bytes) {
  if (bytes == 0 || bytes > kLowMemoryLimit - gInUse) return nullptr;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  gInUse += bytes;
  return memory;
}

void FreeLowMemory(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  munmap(memory, bytes);
  gInUse -= bytes;
}

uint64_t LowMemoryInUse() { return gInUse; }

}  // namespace qm::platform

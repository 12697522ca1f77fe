/*
 * Returns how many bytes a malloc block can hold, via malloc_usable_size.
 */
#include "platform/allocated_bytes.h"

#include <malloc.h>

namespace qm::platform {

std::size_t AllocatedBytes(const void* block) {
  return block != nullptr ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

}  // namespace qm::platform

// How many bytes a block from std::malloc can hold, which may be more than were asked for: a text
// that still fits is then written into its cell's own block instead of a new one.
#pragma once
#include <cstddef>

namespace qm::platform {

// The usable bytes of a live block from std::malloc (0 for nullptr).
std::size_t AllocatedBytes(const void* block);

}  // namespace qm::platform

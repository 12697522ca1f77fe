// What the machine has free, for the system's memory queries.
#pragma once
#include <cstdint>
#include <string_view>

namespace qm::platform {

// The bytes a program could still be given: the memory the kernel counts as available plus the
// free swap space, from /proc/meminfo. 0 when that cannot be read.
uint64_t AvailablePagingBytes();

// The same from the text of a /proc/meminfo ("MemAvailable:" and "SwapFree:" in kB; a line that
// is missing or not a number counts 0). Separate for tests.
uint64_t AvailablePagingBytesOf(std::string_view meminfo);

}  // namespace qm::platform

// Zero-filled memory below 2 GiB, for what a program can take the address of (memory blocks): the
// address fits a program's 32-bit integer, so a library reached by CALL DLL can use it as a
// pointer. Every build uses it, sanitizer builds included. The arena is capped at
// kLowMemoryLimit bytes in all.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::platform {

inline constexpr uint64_t kLowMemoryLimit = UINT64_C(1) << 30;  // 1 GiB

// nullptr when `bytes` is 0, the arena would pass its limit, or no memory is left below 2 GiB.
void* AllocateLowMemory(std::size_t bytes);
// Frees what AllocateLowMemory gave (`bytes` as asked then); nullptr is fine.
void FreeLowMemory(void* memory, std::size_t bytes);
// The bytes the arena holds now.
uint64_t LowMemoryInUse();

}  // namespace qm::platform

// Memory blocks: numbered, zero-filled byte blocks below 2 GiB. Numbers 1 to 255 are the
// program's; 257 is the transfer block through which net messages carry media.
#pragma once
#include <cstdint>

namespace qm {

inline constexpr int32_t kFirstMemblock = 1;
inline constexpr int32_t kLastMemblock = 255;
inline constexpr int32_t kTransferMemblock = 257;

inline constexpr int32_t kErrorMemblockNumber = 5101;
inline constexpr int32_t kErrorMemblockExists = 5102;
inline constexpr int32_t kErrorMemblockMissing = 5103;
inline constexpr int32_t kErrorMemblockAllocation = 5104;
inline constexpr int32_t kErrorMemblockRange = 5105;
inline constexpr int32_t kErrorMemblockSizeZero = 5106;
inline constexpr int32_t kErrorMemblockByteValue = 5107;
inline constexpr int32_t kErrorMemblockWordValue = 5108;
inline constexpr int32_t kErrorMemblockDwordValue = 5109;

struct Memblock {
  uint8_t* data = nullptr;  // none while the block does not exist
  uint32_t size = 0;        // recorded when the block is made
};

// The entry of a number 0..257, or nullptr outside.
Memblock* MemblockEntry(int32_t number);
// The program's block of a number 1..255, or nullptr after error 5101.
Memblock* ProgramMemblock(int32_t number);
// The program's block of `number` when it exists; nullptr after error 5101 or 5103.
Memblock* ExistingProgramMemblock(int32_t number);
// Frees the block's memory (the number keeps its recorded size).
void FreeMemblock(Memblock& block);
// Makes the block `size` bytes, zero-filled, replacing what it held (a block of that size already
// keeps its memory). False (the block absent)
// when the memory cannot be had.
bool AllocateMemblock(Memblock& block, uint64_t size);
// Frees every block and clears the table (a run's set-up and its end).
void ClearMemblocks();

}  // namespace qm

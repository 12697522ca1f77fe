// The memory-block table (see memblocks.h).
#include "runtime/memblocks.h"

#include <array>
#include <cstring>

#include "platform/low_memory.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

std::array<Memblock, kTransferMemblock + 1> gMemblocks;

}  // namespace

Memblock* MemblockEntry(int32_t number) {
  if (number < 0 || number > kTransferMemblock) return nullptr;
  return &gMemblocks[static_cast<size_t>(number)];
}

Memblock* ProgramMemblock(int32_t number) {
  if (number < kFirstMemblock || number > kLastMemblock) {
    RaiseRuntimeError(kErrorMemblockNumber);
    return nullptr;
  }
  return MemblockEntry(number);
}

Memblock* ExistingProgramMemblock(int32_t number) {
  Memblock* block = ProgramMemblock(number);
  if (block != nullptr && block->data == nullptr) {
    RaiseRuntimeError(kErrorMemblockMissing);
    return nullptr;
  }
  return block;
}

void FreeMemblock(Memblock& block) {
  platform::FreeLowMemory(block.data, block.size);
  block.data = nullptr;
}

bool AllocateMemblock(Memblock& block, uint64_t size) {
  // A block made again at its own size keeps its pages, zero-filled again: fresh pages would cost
  // a page fault each on first touch, far more than the fill.
  if (block.data != nullptr && block.size == size) {
    std::memset(block.data, 0, static_cast<size_t>(size));
    return true;
  }
  FreeMemblock(block);
  if (size == 0 || size > UINT32_MAX) return false;
  block.size = static_cast<uint32_t>(size);
  block.data = static_cast<uint8_t*>(platform::AllocateLowMemory(static_cast<size_t>(size)));
  return block.data != nullptr;
}

void ClearMemblocks() {
  for (Memblock& block : gMemblocks) {
    FreeMemblock(block);
    block.size = 0;
  }
}

}  // namespace qm

// The memory-block commands: MAKE, DELETE, EXIST, GET PTR, GET SIZE and COPY, the byte, word, dword
// and float accesses, and the blocks' file commands READ MEMBLOCK, WRITE MEMBLOCK and MAKE MEMBLOCK
// FROM FILE. Positions and counts are unsigned and every range is checked in 64 bits, so a negative
// position or a count that would wrap is simply outside the block.
#include <cstdint>
#include <cstring>

#include "io/io_commands.h"
#include "io/open_file_table.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// The block's bytes at `position` when `width` of them lie inside it; nullptr after the block's
// errors or 5105.
uint8_t* BlockBytes(int32_t number, int32_t position, uint32_t width) {
  Memblock* block = ExistingProgramMemblock(number);
  if (block == nullptr) return nullptr;
  if (static_cast<uint64_t>(static_cast<uint32_t>(position)) + width > block->size) {
    RaiseRuntimeError(kErrorMemblockRange);
    return nullptr;
  }
  return block->data + static_cast<uint32_t>(position);
}

Pc CmdMakeMemblock(Pc at) {
  Operands in(at);
  Memblock* block = ProgramMemblock(in.Int());
  const int32_t size = in.Int();
  if (block == nullptr) return in.Next();
  if (block->data != nullptr) {
    RaiseRuntimeError(kErrorMemblockExists);
  } else if (size == 0) {
    RaiseRuntimeError(kErrorMemblockSizeZero);
  } else if (size < 0 || !AllocateMemblock(*block, static_cast<uint64_t>(size))) {
    // A negative size is refused before anything is allocated.
    RaiseRuntimeError(kErrorMemblockAllocation);
  }
  return in.Next();
}

Pc CmdDeleteMemblock(Pc at) {
  Operands in(at);
  if (Memblock* block = ExistingProgramMemblock(in.Int())) FreeMemblock(*block);
  return in.Next();
}

Pc CmdMemblockExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const Memblock* block = ProgramMemblock(in.Int());
  result = block != nullptr && block->data != nullptr ? 1 : 0;
  return in.Next();
}

Pc CmdGetMemblockPtr(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const Memblock* block = ExistingProgramMemblock(in.Int());
  // Blocks live below 2 GiB, so the address fits the program's integer.
  result = block != nullptr ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(block->data)) : 0;
  return in.Next();
}

Pc CmdGetMemblockSize(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const Memblock* block = ExistingProgramMemblock(in.Int());
  result = block != nullptr ? static_cast<int32_t>(block->size) : 0;
  return in.Next();
}

// Both ranges must lie wholly inside their blocks; within one block the ranges may overlap and
// the copy is made as if through a scratch buffer.
Pc CmdCopyMemblock(Pc at) {
  Operands in(at);
  const int32_t fromNumber = in.Int();
  const int32_t toNumber = in.Int();
  const auto fromPosition = static_cast<uint32_t>(in.Int());
  const auto toPosition = static_cast<uint32_t>(in.Int());
  const auto count = static_cast<uint32_t>(in.Int());
  const Memblock* from = ExistingProgramMemblock(fromNumber);
  if (from == nullptr) return in.Next();
  const Memblock* to = ExistingProgramMemblock(toNumber);
  if (to == nullptr) return in.Next();
  if (fromPosition >= from->size || toPosition >= to->size || uint64_t{fromPosition} + count > from->size ||
      uint64_t{toPosition} + count > to->size) {
    RaiseRuntimeError(kErrorMemblockRange);
    return in.Next();
  }
  std::memmove(to->data + toPosition, from->data + fromPosition, count);
  return in.Next();
}

// ---- Accesses ----

void PutLittleEndian(uint8_t* bytes, uint32_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian(const uint8_t* bytes, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

// WRITE MEMBLOCK BYTE / WORD / DWORD: the value's own error comes after the range check.
template <uint32_t width, int32_t valueError>
Pc WriteAccess(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t position = in.Int();
  const int32_t value = in.Int();
  uint8_t* bytes = BlockBytes(number, position, width);
  if (bytes == nullptr) return in.Next();
  const bool fits = width == 4 ? value >= 0 : value >= 0 && value < (1 << (8 * width));
  if (!fits) {
    RaiseRuntimeError(valueError);
    return in.Next();
  }
  PutLittleEndian(bytes, static_cast<uint32_t>(value), width);
  return in.Next();
}

template <uint32_t width>
Pc ReadAccess(Pc at) {
  Operands in(at);
  int32_t& result = in.Numeric().i;
  const int32_t number = in.Int();
  const int32_t position = in.Int();
  const uint8_t* bytes = BlockBytes(number, position, width);
  result = bytes != nullptr ? static_cast<int32_t>(GetLittleEndian(bytes, width)) : 0;
  return in.Next();
}

Pc CmdWriteMemblockFloat(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t position = in.Int();
  const int32_t bits = in.Numeric().i;
  if (uint8_t* bytes = BlockBytes(number, position, 4))
    PutLittleEndian(bytes, static_cast<uint32_t>(bits), 4);
  return in.Next();
}

// ---- Blocks in open files ----

constexpr RuntimeErrorCode kReadFailed = kWarningFileReadFailed;

// A size word, then that many bytes. A size word the file does not hold whole, or a size larger
// than the bytes left, sets the end flag, warns and makes no block.
Pc CmdReadMemblock(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const int32_t number = in.Int();
  if (slot == nullptr) return in.Next();
  Memblock* block = ProgramMemblock(number);
  if (block == nullptr) return in.Next();
  FreeMemblock(*block);
  uint8_t word[4];
  const int64_t got = slot->Read(word, 4);
  const uint32_t size = GetLittleEndian(word, 4);
  if (got < 4 || size > slot->BytesLeft()) {
    if (got >= 0) slot->endFlag = 1;
    RaiseRuntimeWarning(kReadFailed);
    return in.Next();
  }
  if (size == 0) return in.Next();
  if (!AllocateMemblock(*block, size)) {
    RaiseRuntimeError(kErrorMemblockAllocation);
    return in.Next();
  }
  const int64_t read = slot->Read(block->data, size);
  if (read < 0) RaiseRuntimeWarning(kReadFailed);
  if (read >= 0 && static_cast<uint64_t>(read) < size) slot->endFlag = 1;
  return in.Next();
}

Pc CmdWriteMemblock(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const int32_t number = in.Int();
  if (slot == nullptr) return in.Next();
  const Memblock* block = ExistingProgramMemblock(number);
  if (block == nullptr) return in.Next();
  uint8_t word[4];
  PutLittleEndian(word, block->size, 4);
  if (!slot->Write(word, 4) || !slot->Write(block->data, block->size))
    RaiseRuntimeWarning(kWarningFileWriteFailed);
  return in.Next();
}

// The block is as large as the whole file and filled from the current position; the tail a file
// read part-way leaves stays zero.
Pc CmdMakeMemblockFromFile(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  if (slot == nullptr) return in.Next();
  Memblock* block = ProgramMemblock(number);
  if (block == nullptr) return in.Next();
  FreeMemblock(*block);
  const int64_t size = slot->Size();
  if (size <= 0 || size > INT32_MAX) {
    RaiseRuntimeWarning(kReadFailed);
    return in.Next();
  }
  if (!AllocateMemblock(*block, static_cast<uint64_t>(size))) {
    RaiseRuntimeError(kErrorMemblockAllocation);
    return in.Next();
  }
  if (slot->Read(block->data, static_cast<uint64_t>(size)) < 0) RaiseRuntimeWarning(kReadFailed);
  return in.Next();
}

constexpr CommandRegistration kMemblockCommands[] = {
    {kCmdMakeMemblock, CmdMakeMemblock},
    {kCmdDeleteMemblock, CmdDeleteMemblock},
    {kCmdMemblockExist, CmdMemblockExist},
    {kCmdGetMemblockPtr, CmdGetMemblockPtr},
    {kCmdGetMemblockSize, CmdGetMemblockSize},
    {kCmdCopyMemblock, CmdCopyMemblock},
    {kCmdWriteMemblockByte, WriteAccess<1, kErrorMemblockByteValue>},
    {kCmdMemblockByte, ReadAccess<1>},
    {kCmdWriteMemblockWord, WriteAccess<2, kErrorMemblockWordValue>},
    {kCmdMemblockWord, ReadAccess<2>},
    {kCmdWriteMemblockDword, WriteAccess<4, kErrorMemblockDwordValue>},
    {kCmdMemblockDword, ReadAccess<4>},
    {kCmdWriteMemblockFloat, CmdWriteMemblockFloat},
    {kCmdMemblockFloat, ReadAccess<4>},
    {kCmdReadMemblock, CmdReadMemblock},
    {kCmdWriteMemblock, CmdWriteMemblock},
    {kCmdMakeMemblockFromFile, CmdMakeMemblockFromFile},
};

}  // namespace

constinit const CommandFamily kMemblockFamily{kMemblockCommands, {}};

}  // namespace qm

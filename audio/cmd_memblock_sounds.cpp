// MAKE MEMBLOCK FROM SOUND and MAKE SOUND FROM MEMBLOCK: a sound as a memory block of bits per
// sample, sample rate and length (three 32-bit words) followed by its mono samples as the sample
// holds them. A block becomes a sound only when its header passes the sound layout's check (8 or 16
// bits, a rate, at least one whole sample); the samples are what the block holds after the header,
// whatever its length word says.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "audio/sound_commands.h"
#include "audio/sound_slots.h"
#include "audio/sound_subsystem.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {

namespace {

// What the sound conversions raise when the block cannot be had.
constexpr RuntimeErrorCode kErrorSoundBlockAllocation = kErrorMemblockMissing;

}  // namespace

bool MakeMemblockFromSound(Memblock& block, int32_t sound) {
  SoundBytes sample;
  if (!SoundToBytes(sound, sample)) {
    RaiseRuntimeError(kErrorSoundNotLoaded);
    return false;
  }
  if (!AllocateMemblock(block, kSoundLayoutHeaderBytes + uint64_t{sample.bytes.size()})) {
    RaiseRuntimeError(kErrorSoundBlockAllocation);
    return false;
  }
  PutLayoutWord(block.data, static_cast<uint32_t>(sample.bits));
  PutLayoutWord(block.data + 4, static_cast<uint32_t>(sample.frequency));
  PutLayoutWord(block.data + 8, static_cast<uint32_t>(sample.length));
  if (!sample.bytes.empty())
    std::memcpy(block.data + kSoundLayoutHeaderBytes, sample.bytes.data(), sample.bytes.size());
  return true;
}

bool MakeSoundFromMemblock(const Memblock& block, int32_t sound) {
  const std::optional<SoundLayoutHeader> header =
      CheckSoundLayout(std::span<const uint8_t>(block.data, block.data != nullptr ? block.size : 0));
  if (!header ||
      !SoundFromBytes(block.data + kSoundLayoutHeaderBytes, static_cast<std::size_t>(header->dataBytes),
                      static_cast<int>(header->bits), static_cast<int>(header->rate), sound)) {
    RaiseRuntimeError(kErrorSoundNotLoaded);
    return false;
  }
  return true;
}

namespace {

bool CheckNumber(bool inRange, RuntimeErrorCode error) {
  if (!inRange) RaiseRuntimeError(error);
  return inRange;
}

bool IsSoundNumber(int32_t number) { return number >= 1 && number <= kMaxSoundNumber; }

Pc CmdMakeMemblockFromSound(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t sound = in.Int();
  InitialiseSound();
  Memblock* block = ProgramMemblock(number);
  if (block != nullptr && CheckNumber(IsSoundNumber(sound), kErrorSoundNumber))
    MakeMemblockFromSound(*block, sound);
  return in.Next();
}

Pc CmdMakeSoundFromMemblock(Pc at) {
  Operands in(at);
  const int32_t sound = in.Int();
  const int32_t number = in.Int();
  InitialiseSound();
  if (!CheckNumber(IsSoundNumber(sound), kErrorSoundNumber)) return in.Next();
  const Memblock* block = ProgramMemblock(number);
  if (block != nullptr && CheckNumber(block->data != nullptr, kErrorMemblockMissing))
    MakeSoundFromMemblock(*block, sound);
  return in.Next();
}

constexpr CommandRegistration kMemblockSoundCommands[] = {
    {kCmdMakeMemblockFromSound, CmdMakeMemblockFromSound},
    {kCmdMakeSoundFromMemblock, CmdMakeSoundFromMemblock},
};

}  // namespace

constinit const CommandFamily kMemblockSoundFamily{kMemblockSoundCommands, {}};

}  // namespace qm

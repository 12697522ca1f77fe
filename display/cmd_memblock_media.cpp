// MAKE MEMBLOCK FROM BITMAP and MAKE BITMAP FROM MEMBLOCK: a bitmap as a memory block of width,
// height and bits per pixel (three 32-bit words) followed by its rows, top to bottom, unpadded, in
// the surface's own pixel format. A block is checked against its own size before anything is read
// or made: sides above 0, a depth of 8, 16, 24 or 32 that is the display's, and every pixel the
// header promises inside the block.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/bitmaps.h"
#include "display/display_commands.h"
#include "display/draw_request_queue.h"
#include "platform/display/surface.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

constexpr uint32_t kHeaderBytes = 12;

uint32_t Word(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutWord(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct PictureHeader {
  uint32_t width = 0, height = 0, depth = 0;
};

// True when the block holds a whole picture of the given depth.
bool CheckPictureBlock(const Memblock& block, uint32_t depth, PictureHeader& header) {
  if (block.size < kHeaderBytes) return false;
  header = {Word(block.data), Word(block.data + 4), Word(block.data + 8)};
  if (header.width == 0 || header.height == 0 || header.depth != depth) return false;
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  const uint64_t pixels = uint64_t{header.width} * header.height * (depth / 8);
  return header.width <= INT32_MAX && header.height <= INT32_MAX && kHeaderBytes + pixels <= block.size;
}

int32_t DepthOf(const platform::Surface& surface) { return platform::BitsPerPixel(surface.Format()); }

void MakeMemblockFromBitmap(Memblock& block, int32_t bitmap) {
  platform::Surface* surface = BitmapSurface(bitmap);
  if (surface == nullptr || !BitmapExists(bitmap)) {
    RaiseRuntimeError(kErrorBitmapMissing);
    return;
  }
  FreeMemblock(block);
  platform::LockedRect locked;
  if (surface->Lock(nullptr, platform::kLockWait, locked) != platform::DisplayResult::Ok) {
    RaiseRuntimeError(kErrorMemblockAllocation);
    return;
  }
  const auto row = static_cast<uint64_t>(locked.width) * static_cast<uint64_t>(DepthOf(*surface) / 8);
  const uint64_t size = kHeaderBytes + row * static_cast<uint64_t>(locked.height);
  if (!AllocateMemblock(block, size)) {
    surface->Unlock();
    RaiseRuntimeError(kErrorMemblockAllocation);
    return;
  }
  PutWord(block.data, static_cast<uint32_t>(locked.width));
  PutWord(block.data + 4, static_cast<uint32_t>(locked.height));
  PutWord(block.data + 8, static_cast<uint32_t>(DepthOf(*surface)));
  for (int32_t y = 0; y < locked.height; ++y) {
    std::memcpy(block.data + kHeaderBytes + row * static_cast<uint64_t>(y),
                locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch, row);
  }
  surface->Unlock();
}

// Bitmaps 1-31 are made anew at the block's size when they differ; the screen is never re-made,
// and a block larger than it is clipped to it.
void MakeBitmapFromMemblock(const Memblock& block, int32_t bitmap) {
  platform::Surface* screen = BackBufferSurface();
  PictureHeader header;
  if (screen == nullptr || !CheckPictureBlock(block, static_cast<uint32_t>(DepthOf(*screen)), header)) {
    RaiseRuntimeError(kErrorMemblockRange);
    return;
  }
  const auto width = static_cast<int32_t>(header.width), height = static_cast<int32_t>(header.height);
  platform::Surface* surface = BitmapSurface(bitmap);
  if (bitmap != 0 && (surface == nullptr || surface->Width() != width || surface->Height() != height)) {
    surface = CreateBitmapSurface(bitmap, width, height) != 0 ? BitmapSurface(bitmap) : nullptr;
  }
  platform::LockedRect locked;
  if (surface == nullptr ||
      surface->Lock(nullptr, platform::kLockWait, locked) != platform::DisplayResult::Ok) {
    RaiseRuntimeError(kErrorBitmapMissing);
    return;
  }
  const uint64_t row = uint64_t{header.width} * (header.depth / 8);
  const uint64_t copied = std::min<uint64_t>(row, static_cast<uint64_t>(locked.width) * (header.depth / 8));
  const int32_t rows = std::min(height, locked.height);
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch,
                block.data + kHeaderBytes + row * static_cast<uint64_t>(y), copied);
  }
  surface->Unlock();
}

Memblock* NumberedBlock(int32_t number) {
  if (number >= kFirstMemblock && number <= kLastMemblock) return MemblockEntry(number);
  RaiseRuntimeError(kErrorMemblockNumber);
  return nullptr;
}

Pc CmdMakeMemblockFromBitmap(Pc at) {
  Operands in(at);
  Memblock* block = NumberedBlock(in.Int());
  const int32_t bitmap = in.Int();
  if (block == nullptr) return in.Next();
  if (!IsBitmapNumber(bitmap)) {
    RaiseRuntimeError(kErrorBitmapNumber);
    return in.Next();
  }
  MakeMemblockFromBitmap(*block, bitmap);
  return in.Next();
}

Pc CmdMakeBitmapFromMemblock(Pc at) {
  Operands in(at);
  const int32_t bitmap = in.Int();
  const int32_t number = in.Int();
  if (!IsBitmapNumber(bitmap)) {
    RaiseRuntimeError(kErrorBitmapNumber);
    return in.Next();
  }
  const Memblock* block = NumberedBlock(number);
  if (block == nullptr) return in.Next();
  if (block->data == nullptr) {
    RaiseRuntimeError(kErrorMemblockMissing);
    return in.Next();
  }
  MakeBitmapFromMemblock(*block, bitmap);
  return in.Next();
}

constexpr CommandRegistration kMemblockMediaCommands[] = {
    {kCmdMakeMemblockFromBitmap, CmdMakeMemblockFromBitmap},
    {kCmdMakeBitmapFromMemblock, CmdMakeBitmapFromMemblock},
};

}  // namespace

constinit const CommandFamily kMemblockMediaFamily{kMemblockMediaCommands, {}};

}  // namespace qm

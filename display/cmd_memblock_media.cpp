// MAKE MEMBLOCK FROM BITMAP, MAKE BITMAP FROM MEMBLOCK, MAKE MEMBLOCK FROM IMAGE and MAKE IMAGE
// FROM MEMBLOCK: a picture as a memory block of width, height and bits per pixel (three 32-bit
// words) followed by its rows, top to bottom, unpadded, in the surface's own pixel format. A block
// is checked against its own size before anything is read or made: sides above 0, a depth of 8,
// 16, 24 or 32 that is the display's, and every pixel the header promises inside the block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "display/bitmaps.h"
#include "display/display_commands.h"
#include "display/display_services.h"
#include "display/draw_request_queue.h"
#include "display/images.h"
#include "display/memblock_media.h"
#include "display/number_maps.h"
#include "platform/display/surface.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// Converts bitmaps and images to and from memory blocks. Copying a picture into a block goes
// through CopySurfaceIntoBlock, which locks the surface, sizes the block with PictureLayoutSize,
// and writes the header and then the packed rows. Copying a block into a picture first validates
// it with DisplayPicture against the back buffer's depth, then gets a surface of the header's size
// and fills it with CopyBlockIntoSurface. Each conversion raises its own runtime error and returns
// false on failure, and DisplayCoreServices forwards to these functions. The command handlers
// check the program's numbers and find the blocks before they call a conversion.
uint32_t DepthOf(const platform::Surface& surface) {
  return static_cast<uint32_t>(platform::BitsPerPixel(surface.Format()));
}

// The block's picture header when it holds a whole picture at the display's depth.
std::optional<PictureLayoutHeader> DisplayPicture(const Memblock& block) {
  const platform::Surface* screen = BackBufferSurface();
  if (screen == nullptr || block.data == nullptr) return std::nullopt;
  // The whole span goes to the check so that it can compare the rows the header promises with
  // block.size.
  return CheckPictureLayout(std::span<const uint8_t>(block.data, block.size), DepthOf(*screen));
}

// The whole of `surface` into `block`: header, then its rows packed. False after 5104.
bool CopySurfaceIntoBlock(platform::Surface& surface, Memblock& block) {
  platform::LockedRect locked;
  // A failed lock frees the target block, so its old contents are lost even though nothing is
  // copied.
  if (surface.Lock(nullptr, platform::kLockWait, locked) != platform::DisplayResult::Ok) {
    FreeMemblock(block);
    RaiseRuntimeError(kErrorMemblockAllocation);
    return false;
  }
  const uint32_t depth = DepthOf(surface);
  // The packed row length is the width times the bytes per pixel; for example, 640 pixels at 16
  // bits give 1280 bytes.
  const uint64_t row = static_cast<uint64_t>(locked.width) * (depth / 8);
  if (!AllocateMemblock(block, PictureLayoutSize(static_cast<uint64_t>(locked.width),
                                                 static_cast<uint64_t>(locked.height), depth))) {
    // The surface is unlocked before the error is raised, so it is not left locked.
    surface.Unlock();
    RaiseRuntimeError(kErrorMemblockAllocation);
    return false;
  }
  // The header words sit at byte offsets 0, 4 and 8, and the rows follow at
  // kPictureLayoutHeaderBytes.
  PutLayoutWord(block.data, static_cast<uint32_t>(locked.width));
  PutLayoutWord(block.data + 4, static_cast<uint32_t>(locked.height));
  PutLayoutWord(block.data + 8, depth);
  for (int32_t y = 0; y < locked.height; ++y) {
    // The source steps by pitch and the block by the packed row, so any bytes of pitch beyond the
    // row are not copied.
    std::memcpy(block.data + kPictureLayoutHeaderBytes + row * static_cast<uint64_t>(y),
                locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch, row);
  }
  surface.Unlock();
  return true;
}

// The block's rows into `surface`, clipped to it. False when the surface cannot be locked.
bool CopyBlockIntoSurface(const Memblock& block, const PictureLayoutHeader& header,
                          platform::Surface& surface) {
  platform::LockedRect locked;
  // Nothing is raised here; the callers raise their own error.
  if (surface.Lock(nullptr, platform::kLockWait, locked) != platform::DisplayResult::Ok) return false;
  const uint64_t row = header.RowBytes();
  // For example, a block 800 pixels wide at 32 bits (3200 bytes per row) copied onto a surface 640
  // wide copies 2560 bytes per row, while the source still advances 3200 bytes per row.
  const uint64_t copied = std::min<uint64_t>(row, static_cast<uint64_t>(locked.width) * (header.depth / 8));
  // Only the rows that both pictures have are copied.
  const int32_t rows = std::min(static_cast<int32_t>(header.height), locked.height);
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch,
                block.data + kPictureLayoutHeaderBytes + row * static_cast<uint64_t>(y), copied);
  }
  surface.Unlock();
  return true;
}

}  // namespace

bool MakeMemblockFromBitmap(Memblock& block, int32_t bitmap) {
  platform::Surface* surface = BitmapSurface(bitmap);
  if (surface == nullptr || !BitmapExists(bitmap)) {
    RaiseRuntimeError(kErrorBitmapMissing);
    return false;
  }
  return CopySurfaceIntoBlock(*surface, block);
}

bool MakeBitmapFromMemblock(const Memblock& block, int32_t bitmap) {
  const std::optional<PictureLayoutHeader> header = DisplayPicture(block);
  if (!header) {
    RaiseRuntimeError(kErrorMemblockRange);
    return false;
  }
  const auto width = static_cast<int32_t>(header->width), height = static_cast<int32_t>(header->height);
  platform::Surface* surface = BitmapSurface(bitmap);
  // Bitmap 0 is never remade: its surface is used as it is and the copy is clipped to it. Any
  // other number gets a new surface when it has none or its size differs from the header's.
  if (bitmap != 0 && (surface == nullptr || surface->Width() != width || surface->Height() != height)) {
    surface = CreateBitmapSurface(bitmap, width, height) != 0 ? BitmapSurface(bitmap) : nullptr;
  }
  if (surface == nullptr || !CopyBlockIntoSurface(block, *header, *surface)) {
    RaiseRuntimeError(kErrorBitmapMissing);
    return false;
  }
  return true;
}

bool MakeMemblockFromImage(Memblock& block, int32_t image) {
  platform::Surface* surface = ImageSurfaceOf(FindImage(image));
  // No error is raised here; CmdMakeMemblockFromImage checks that the image exists first.
  if (surface == nullptr) return false;
  return CopySurfaceIntoBlock(*surface, block);
}

bool MakeImageFromMemblock(const Memblock& block, int32_t image) {
  const std::optional<PictureLayoutHeader> header = DisplayPicture(block);
  if (!header) {
    RaiseRuntimeError(kErrorMemblockRange);
    return false;
  }
  int32_t index = FindImage(image);
  if (index == 0) {
    index = NewImageRecord();
    if (index == 0) return false;  // 101 is pending
    ImageNumberMap.Set(image, index);
  }
  const auto width = static_cast<int32_t>(header->width), height = static_cast<int32_t>(header->height);
  // Unlike a bitmap, the image surface is made again at the header's size every time.
  platform::Surface* surface =
      CreateImageSurface(index, width, height) != 0 ? ImageSurfaceOf(index) : nullptr;
  if (surface == nullptr || !CopyBlockIntoSurface(block, *header, *surface)) {
    RaiseRuntimeError(kErrorImageMissing);
    return false;
  }
  return true;
}

// Answers 0 when there is no back buffer.
int DisplayCoreServices::DisplayDepth() {
  const platform::Surface* screen = BackBufferSurface();
  return screen != nullptr ? static_cast<int>(DepthOf(*screen)) : 0;
}

bool DisplayCoreServices::MakeMemblockFromBitmap(Memblock& block, int32_t number) {
  // The qm:: qualification reaches the free function; an unqualified name here would find this
  // member itself.
  return qm::MakeMemblockFromBitmap(block, number);
}
bool DisplayCoreServices::MakeBitmapFromMemblock(const Memblock& block, int32_t number) {
  return qm::MakeBitmapFromMemblock(block, number);
}
bool DisplayCoreServices::MakeMemblockFromImage(Memblock& block, int32_t number) {
  return qm::MakeMemblockFromImage(block, number);
}
bool DisplayCoreServices::MakeImageFromMemblock(const Memblock& block, int32_t number) {
  return qm::MakeImageFromMemblock(block, number);
}

namespace {

// Returns inRange, so a call can both report the error and gate the work.
bool CheckNumber(bool inRange, RuntimeErrorCode error) {
  if (!inRange) RaiseRuntimeError(error);
  return inRange;
}

Pc CmdMakeMemblockFromBitmap(Pc at) {
  Operands in(at);
  // Both operands are read before any check, so in.Next() steps past them on every path.
  Memblock* block = ProgramMemblock(in.Int());
  const int32_t bitmap = in.Int();
  if (block != nullptr && CheckNumber(IsBitmapNumber(bitmap), kErrorBitmapNumber))
    MakeMemblockFromBitmap(*block, bitmap);
  return in.Next();
}

Pc CmdMakeBitmapFromMemblock(Pc at) {
  Operands in(at);
  const int32_t bitmap = in.Int();
  const int32_t number = in.Int();
  // The bitmap number is checked before the block is looked up, so its error is the one reported
  // first.
  if (!CheckNumber(IsBitmapNumber(bitmap), kErrorBitmapNumber)) return in.Next();
  if (const Memblock* block = ExistingProgramMemblock(number)) MakeBitmapFromMemblock(*block, bitmap);
  return in.Next();
}

Pc CmdMakeMemblockFromImage(Pc at) {
  Operands in(at);
  Memblock* block = ProgramMemblock(in.Int());
  const int32_t image = in.Int();
  if (block == nullptr || !CheckNumber(IsImageNumber(image), kErrorImageNumber)) return in.Next();
  // The checks run in order: the block, the image number's range, then whether the image exists.
  if (CheckNumber(FindImage(image) != 0, kErrorImageMissing)) MakeMemblockFromImage(*block, image);
  return in.Next();
}

Pc CmdMakeImageFromMemblock(Pc at) {
  Operands in(at);
  const int32_t image = in.Int();
  const int32_t number = in.Int();
  if (!CheckNumber(IsImageNumber(image), kErrorImageNumber)) return in.Next();
  if (const Memblock* block = ExistingProgramMemblock(number)) MakeImageFromMemblock(*block, image);
  return in.Next();
}

constexpr CommandRegistration kMemblockMediaCommands[] = {
    {kCmdMakeMemblockFromBitmap, CmdMakeMemblockFromBitmap},
    {kCmdMakeBitmapFromMemblock, CmdMakeBitmapFromMemblock},
    {kCmdMakeMemblockFromImage, CmdMakeMemblockFromImage},
    {kCmdMakeImageFromMemblock, CmdMakeImageFromMemblock},
};

}  // namespace

constinit const CommandFamily kMemblockMediaFamily{kMemblockMediaCommands, {}};

}  // namespace qm

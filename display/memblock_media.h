// Bitmaps and images as memory blocks in the picture layout (runtime/memblock_layouts.h), for the
// memory-block commands and, through the display services, the net messages that carry pictures.
// Each conversion raises its own errors and answers true when done.
#pragma once
#include <cstdint>

namespace qm {

struct Memblock;

// Bitmap `bitmap` (0 the back buffer) into `block`, replacing what it held: 1002 when the bitmap
// does not exist, 5104 when the surface cannot be locked or the block cannot be had.
bool MakeMemblockFromBitmap(Memblock& block, int32_t bitmap);
// The block's picture into bitmap `bitmap`: 5105 when the block does not hold a whole picture of
// the display's depth, 1002 when the target cannot be made or locked. Bitmaps 1-31 are made anew
// at the block's size when they differ; the screen is never re-made and takes what fits of it.
bool MakeBitmapFromMemblock(const Memblock& block, int32_t bitmap);
// Image `image`'s whole surface into `block`; an image without a surface changes nothing (false,
// no error). 5104 when the surface cannot be locked or the block cannot be had.
bool MakeMemblockFromImage(Memblock& block, int32_t image);
// The block's picture as image `image`, made when absent, its picture replaced inside its own
// record when present (what sprites and queued pastes follow): 5105 for a block that does not
// hold a whole picture of the display's depth, 502 when no surface can be made or locked.
bool MakeImageFromMemblock(const Memblock& block, int32_t image);

}  // namespace qm

/*
 * Runs the per-frame sprite work on the back buffer and keeps the sprite records.
 * RestoreSpriteBackgrounds pastes back what the entities covered, SaveSpriteBackgrounds copies
 * what lies under each background-saving entity into that buffer's background image, and
 * DrawSprites draws the visible 2D entities layer by layer. Each step reports to the sprite_layer
 * records, which count the layer only when the saves are taken before the drawing with no other
 * write to the buffer in between. `spriteBufferIndex & 1` picks which of the two saved rectangles,
 * background images and layer records is in use. ClipBlitRectangles cuts a scaled, flipped or
 * mirrored blit to its target, for both sprites and pasted images.
 */
#include "display/sprites.h"

#include <algorithm>
#include <cmath>

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/entity_images.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "display/sprite_layer.h"
#include "display/surface_retry.h"
#include "display/surface_utilities.h"
#include "runtime/run_loop.h"
#include "runtime/runtime_errors.h"
#include "runtime/system_flags.h"

namespace qm {
namespace {

using platform::DisplayResult;
using platform::Rect;
using platform::Surface;

// 0 or 1: the index into each entity's savedRect and backgroundImage, and the layer record used
// for this buffer.
int32_t BufferIndex() { return TheDisplay.spriteBufferIndex & 1; }

// A value worked out in 64 bits, held inside the int range.
int32_t ClampToInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Truncation toward zero of a scaled size, held inside the int range (NaN gives 0).
int64_t ScaledSize(int32_t size, float scale) {
  const double scaled = static_cast<double>(size) * static_cast<double>(scale);
  // NaN fails both comparisons and gives 0; values at or below the int minimum give INT32_MIN. For
  // example, size 3 at scale 0.5 is 1.5, which truncates to 1.
  if (!(scaled > -2147483648.0)) return scaled < 0 ? INT32_MIN : 0;
  return scaled >= 2147483647.0 ? INT32_MAX : static_cast<int64_t>(scaled);
}

// The width and height drawing may reach on target bitmap `t`: the display for the screen, the
// bitmap's surface otherwise.
void TargetSize(int32_t t, int64_t& width, int64_t& height) {
  // A bitmap slot out of range or empty gives 0 by 0, so ClipBlitRectangles draws nothing on it.
  width = height = 0;
  if (t == 0) {
    width = TheDisplay.displayWidth;
    height = TheDisplay.displayHeight;
  } else if (t > 0 && t < kBitmapSlots && TheDisplay.bitmapSurfaces[static_cast<std::size_t>(t)] != nullptr) {
    const Surface* surface = TheDisplay.bitmapSurfaces[static_cast<std::size_t>(t)];
    width = surface->Width();
    height = surface->Height();
  }
}

// Pixels cut off a scaled side, back in source pixels.
int64_t SourceCut(int64_t screenPixels, float scale) {
  // Truncates toward zero: 5 screen pixels at scale 2.0 cut 2 source pixels.
  return static_cast<int64_t>(static_cast<double>(screenPixels) / static_cast<double>(scale));
}

// The stretching blit of a sprite: repeated while the destination is busy, and after restoring a
// lost destination; given up when the restore fails or on any other failure.
void StretchBlitWithRetry(Surface* destination, const Rect& to, Surface* source, const Rect& from,
                          uint32_t flags) {
  RetryWhileBusy([&] { return destination->Blt(&to, source, &from, flags); },
                 [&] { return destination->Restore() == DisplayResult::Ok; });
}

void SetRect(int32_t (&rect)[4], int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rect[0] = left;
  rect[1] = top;
  rect[2] = right;
  rect[3] = bottom;
}

// Saves what lies under one entity into its background image of the current buffer.
void SaveBackground(DisplayEntity& entity, Surface* backBuffer) {
  const int32_t k = BufferIndex();
  // A reference: every early exit below writes an empty rectangle, which RestoreSpriteBackgrounds
  // then skips because its right edge is 0.
  int32_t(&saved)[4] = entity.savedRect[k];
  const ImageRecord* image = DrawableImage(EntityImage(entity));
  if (image == nullptr) {
    SetRect(saved, 0, 0, 0, 0);
    return;
  }
  const int64_t w = ScaledSize(image->width, entity.scaleX);
  const int64_t h = ScaledSize(image->height, entity.scaleY);
  // Computed in 64 bits, so positions and offsets near the int limits cannot overflow.
  int64_t left = static_cast<int64_t>(entity.x) - entity.offsetX;
  int64_t top = static_cast<int64_t>(entity.y) - entity.offsetY;
  int64_t right = left + w, bottom = top + h;
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, TheDisplay.displayWidth);
  bottom = std::min<int64_t>(bottom, TheDisplay.displayHeight);
  // Example: display width 640, x 600, offset 0, an image 100 wide at scale 1 gives left 600 and
  // right 700, clipped to 640. So 40 columns are saved, in a surface 100 wide.
  if (w <= 0 || h <= 0 || left >= right || top >= bottom) {
    SetRect(saved, 0, 0, 0, 0);
    return;
  }
  // The surface holds the whole drawn size, so moving across the edges never makes a new one,
  // but never more than the display, however far a sprite is scaled; the part on the display is
  // what is saved.
  const auto width = static_cast<int32_t>(right - left), height = static_cast<int32_t>(bottom - top);
  const auto fullWidth = static_cast<int32_t>(std::min<int64_t>(w, TheDisplay.displayWidth));
  const auto fullHeight = static_cast<int32_t>(std::min<int64_t>(h, TheDisplay.displayHeight));
  int32_t& background = entity.backgroundImage[k];
  if (background == -1) background = NewImage();  // kNoRecord (-1) again when none could be taken
  if (background == -1 || !SizeOwnedImage(background, fullWidth, fullHeight)) {
    // Only a failed resize raises the error; when NewImage gives no record, the entity is silently
    // left without a save.
    if (background != -1) RaiseRuntimeError(kErrorOutOfMemory);
    SetRect(saved, 0, 0, 0, 0);
    return;
  }
  ImageRecord& store = ImageTable[background];
  // The record describes only the saved part, and the restore pastes its sourceRect, so the right
  // and bottom are set to that part's size.
  store.width = width;
  store.height = height;
  store.sourceRect[2] = width;
  store.sourceRect[3] = height;
  const Rect area{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                  static_cast<int>(bottom)};
  BlitSurfaceRectTo(store.surface, 0, 0, backBuffer, area);
  SetRect(saved, area.left, area.top, area.right, area.bottom);
  // Recorded after the copy, so the stamp it takes is the surface as the save left it.
  AddSavedBackground(k, background,
                     {store.sourceRect[0], store.sourceRect[1], store.sourceRect[2], store.sourceRect[3]},
                     area);
}

// Draws the entity as BlitSprite does: the destination rectangle drawn (empty when nothing was).
Rect DrawEntity(Surface* destination, int32_t targetBitmap, int32_t entityIndex, int64_t x, int64_t y) {
  // An empty rectangle means nothing was drawn, which DrawnOverItsBackground treats as covered.
  if (destination == nullptr || !DisplayEntityTable.IsTaken(entityIndex)) return {};
  const DisplayEntity& entity = DisplayEntityTable[entityIndex];
  // 3D entities are never drawn here.
  if (entity.is3D == 1) return {};
  const ImageRecord* image = DrawableImage(EntityImage(entity));
  if (image == nullptr) return {};
  const Rect source{image->sourceRect[0], image->sourceRect[1], image->sourceRect[2], image->sourceRect[3]};
  // The entity's position is its hotspot: the offsets move the image's top-left away from it.
  const BlitRectangles clipped = ClipBlitRectangles(
      targetBitmap, source, x - entity.offsetX, y - entity.offsetY, image->width, image->height,
      entity.scaleX, entity.scaleY, entity.flipped == 1, entity.mirrored == 1);
  if (clipped.destination.Empty()) return {};
  uint32_t flags = 0;
  if (entity.transparent == 1) flags |= platform::kBltKeySrc;
  if (entity.flipped == 1) flags |= platform::kBltMirrorUpDown;
  if (entity.mirrored == 1) flags |= platform::kBltMirrorLeftRight;
  StretchBlitWithRetry(destination, clipped.destination, image->surface, clipped.source, flags);
  // DrawSprites checks this rectangle against the background saved for the buffer.
  return clipped.destination;
}

// Whether what the entity drew in `drawn` lies inside the background it saved for buffer `k`.
bool DrawnOverItsBackground(const DisplayEntity& entity, int32_t k, const Rect& drawn) {
  // An entity that draws something without saving a background always breaks the layer's coverage.
  if (drawn.Empty()) return true;
  const int32_t(&saved)[4] = entity.savedRect[k];
  return entity.backgroundSave == 1 && drawn.left >= saved[0] && drawn.top >= saved[1] &&
         drawn.right <= saved[2] && drawn.bottom <= saved[3];
}

}  // namespace

// ---- Frame steps ----

int32_t RestoreSpriteBackgrounds() {
  if (TheDisplay.spriteBackgroundsReleased) {
    // A release asked for earlier happens here, before any paste, and also forgets the layer
    // records.
    ReleaseSpriteBackgrounds();
    TheDisplay.spriteBackgroundsReleased = 0;
  }
  Surface* backBuffer = TheDisplay.backBuffer;
  // While inactive, nothing is pasted or noted, and the last restore record is left as it was.
  if (!AppActiveFlag || backBuffer == nullptr || !DisplayEntityTable.Exists()) return 1;
  const int32_t k = BufferIndex();
  BeginSpriteRestore(k, backBuffer);
  DisplayEntityTable.ForEachUsed([&](int32_t i) {
    const DisplayEntity& entity = DisplayEntityTable[i];
    // Skips 3D entities, entities that do not save, and entities whose save for this buffer was
    // empty.
    if (entity.is3D == 1 || entity.backgroundSave != 1 || entity.savedRect[k][2] <= 0) return;
    const ImageRecord* background = DrawableImage(entity.backgroundImage[k]);
    if (background == nullptr) return;
    const Rect source{background->sourceRect[0], background->sourceRect[1], background->sourceRect[2],
                      background->sourceRect[3]};
    const int32_t(&saved)[4] = entity.savedRect[k];
    BlitSurfaceRectTo(backBuffer, saved[0], saved[1], background->surface, source);
    // Noted in ForEachUsed order, the same order SaveSpriteBackgrounds saved in, so an exact
    // restore needs the same entities as at the save.
    NoteBackgroundRestored(entity.backgroundImage[k], source, {saved[0], saved[1], saved[2], saved[3]});
  });
  EndSpriteRestore(backBuffer);
  return 1;
}

int32_t SaveSpriteBackgrounds() {
  Surface* backBuffer = TheDisplay.backBuffer;
  if (!AppActiveFlag || backBuffer == nullptr || !DisplayEntityTable.Exists()) return 1;
  // Drops the buffer's earlier record even when no entity saves anything.
  BeginSpriteLayer(BufferIndex(), backBuffer);
  DisplayEntityTable.ForEachUsed([&](int32_t i) {
    DisplayEntity& entity = DisplayEntityTable[i];
    if (entity.is3D != 1 && entity.backgroundSave == 1) SaveBackground(entity, backBuffer);
  });
  return 1;
}

void SaveSpriteBackgroundsOfBothBuffers() {
  const int32_t current = TheDisplay.spriteBufferIndex;
  // Both passes copy from the same back buffer, so both buffers' backgrounds hold the current
  // picture. The current index is put back and saved last.
  TheDisplay.spriteBufferIndex = 1 - current;
  SaveSpriteBackgrounds();
  TheDisplay.spriteBufferIndex = current;
  SaveSpriteBackgrounds();
}

int32_t DrawSprites() {
  Surface* backBuffer = TheDisplay.backBuffer;
  if (!AppActiveFlag || backBuffer == nullptr || !DisplayEntityTable.Exists()) return 1;
  const int32_t k = BufferIndex();
  BeginSpriteDrawing(k, backBuffer);
  bool covered = true;
  // Lower layers are drawn first and end up underneath; within a layer, entities are drawn in
  // ForEachUsed order.
  for (int32_t layer = 0; layer < kDisplayLayers; ++layer) {
    DisplayEntityTable.ForEachUsed([&](int32_t i) {
      const DisplayEntity& entity = DisplayEntityTable[i];
      if (entity.layer == layer && entity.visible == 1 && entity.is3D != 1) {
        const Rect drawn = DrawEntity(backBuffer, 0, i, entity.x, entity.y);
        // Once one entity draws outside its saved background, `covered` stays false and the layer
        // is not recorded.
        covered = covered && DrawnOverItsBackground(entity, k, drawn);
      }
    });
  }
  EndSpriteLayer(k, backBuffer, covered);
  return 1;
}

void ProcessDeferredDeletions() {
  ProcessDeferredImageDeletions();
  if (DisplayEntityTable.Exists()) {
    DisplayEntityTable.ForEachUsed([](int32_t i) {
      DisplayEntity& entity = DisplayEntityTable[i];
      // 0 means no deletion is pending. DeleteSprite sets 2, so the entity goes at the second pass
      // after it.
      if (entity.deleteCountdown <= 0) return;
      if (--entity.deleteCountdown > 0) return;
      const int32_t number = entity.userNumber;
      DeleteDisplayEntity(i);
      // The number is cleared only while it still maps to this entity, so a number already given
      // to another entity keeps it.
      if (number > 0 && SpriteNumberMap.Find(number) == i) SpriteNumberMap.Set(number, 0);
      entity.userNumber = 0;
    });
  }
}

int32_t ReleaseSpriteBackgrounds() {
  // Forgotten first, because the backgrounds the records point at are deleted below.
  ForgetSpriteLayers();
  if (!DisplayEntityTable.Exists()) return 1;
  DisplayEntityTable.ForEachUsed([](int32_t i) {
    DisplayEntity& entity = DisplayEntityTable[i];
    if (entity.backgroundSave != 1) return;
    // Both buffers' background images go, and each slot is set back to -1, so SaveBackground makes
    // a new one.
    for (int32_t& background : entity.backgroundImage) {
      if (background != -1) DeleteImage(background);
      background = -1;
    }
  });
  return 1;
}

// ---- Blits ----

BlitRectangles ClipBlitRectangles(int32_t targetBitmap, const Rect& source, int64_t x, int64_t y,
                                  int32_t width, int32_t height, float scaleX, float scaleY, bool flipped,
                                  bool mirrored) {
  BlitRectangles out;
  // The source extent is `width` by `height` from the source's top-left; the source's own right
  // and bottom are not used.
  int64_t srcLeft = source.left, srcTop = source.top;
  int64_t srcRight = srcLeft + width, srcBottom = srcTop + height;
  const int64_t drawnWidth = ScaledSize(width, scaleX), drawnHeight = ScaledSize(height, scaleY);
  int64_t limitWidth = 0, limitHeight = 0;
  TargetSize(targetBitmap, limitWidth, limitHeight);
  int64_t left = x, top = y, right = x + drawnWidth, bottom = y + drawnHeight;
  // Nothing is drawn of an empty destination or one wholly outside the target; this also keeps
  // the cuts below from dividing by a zero scale.
  if (drawnWidth <= 0 || drawnHeight <= 0 || right <= 0 || bottom <= 0 || left >= limitWidth ||
      top >= limitHeight) {
    return out;
  }
  // For a mirrored image, the screen's left edge shows the source's right side, so the cut comes
  // off srcRight. Example: x -10 at scale 2.0 cuts 5 source pixels.
  if (left < 0) {
    const int64_t cut = SourceCut(-left, scaleX);
    if (mirrored) {
      srcRight -= cut;
    } else {
      srcLeft += cut;
    }
    left = 0;
  }
  if (top < 0) {
    const int64_t cut = SourceCut(-top, scaleY);
    if (flipped) {
      srcBottom -= cut;
    } else {
      srcTop += cut;
    }
    top = 0;
  }
  // Example: target width 640, right 650 at scale 2.0 cuts 5 source pixels from the right, or from
  // the left when mirrored.
  if (right > limitWidth) {
    const int64_t cut = SourceCut(right - limitWidth, scaleX);
    if (mirrored) {
      srcLeft += cut;
    } else {
      srcRight -= cut;
    }
    right = limitWidth;
  }
  if (bottom > limitHeight) {
    const int64_t cut = SourceCut(bottom - limitHeight, scaleY);
    if (flipped) {
      srcTop += cut;
    } else {
      srcBottom -= cut;
    }
    bottom = limitHeight;
  }
  // Truncated cuts at small scales can use up the whole source; then nothing is drawn.
  if (srcRight <= srcLeft || srcBottom <= srcTop) return out;
  out.source = {ClampToInt(srcLeft), ClampToInt(srcTop), ClampToInt(srcRight), ClampToInt(srcBottom)};
  out.destination = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                     static_cast<int>(bottom)};
  return out;
}

void BlitSprite(Surface* destination, int32_t targetBitmap, int32_t entityIndex, int64_t x, int64_t y) {
  DrawEntity(destination, targetBitmap, entityIndex, x, y);
}

int32_t PasteImageClipped(Surface* destination, int32_t targetBitmap, int32_t imageIndex, int32_t x,
                          int32_t y, int32_t width, int32_t height, bool transparent) {
  const ImageRecord* image = DrawableImage(imageIndex);
  if (destination == nullptr || image == nullptr) return 1;
  const Rect source{image->sourceRect[0], image->sourceRect[1], image->sourceRect[2], image->sourceRect[3]};
  // Pasted images are unscaled and unflipped, and the caller's width and height give the extent.
  const BlitRectangles clipped =
      ClipBlitRectangles(targetBitmap, source, x, y, width, height, 1.0f, 1.0f, false, false);
  if (clipped.destination.Empty()) return 1;
  const Rect& from = clipped.source;
  BlitSurfaceRect(destination, clipped.destination.left, clipped.destination.top, image->surface, from.left,
                  from.top, from.Width(), from.Height(),
                  transparent ? platform::kBltFastSrcColorKey : platform::kBltFastNoColorKey);
  return 1;
}

// ---- Sprite records ----

int32_t SpriteEntity(int32_t number) {
  const int32_t index = SpriteNumberMap.Find(number);
  // Index 0 is never a sprite: the number map uses 0 for "none".
  return index > 0 && DisplayEntityTable.IsTaken(index) ? index : kNoRecord;
}

bool SpriteExists(int32_t number) {
  const int32_t index = SpriteEntity(number);
  // A sprite whose deletion is pending counts as gone.
  return index != kNoRecord && DisplayEntityTable[index].deleteCountdown == 0;
}

int32_t MakeSprite(int32_t number) {
  int32_t index = SpriteEntity(number);
  if (index == kNoRecord) {
    index = NewDisplayEntity();
    // The number map keeps 0 for "no sprite": when a run made no entity before its first sprite,
    // record 0 stays an unnumbered entity that draws nothing, and the sprite takes the next one.
    if (index == 0) index = NewDisplayEntity();
    if (index == kNoRecord) return kNoRecord;
    SpriteNumberMap.Set(number, index);
    DisplayEntityTable[index].userNumber = number;
  }
  DisplayEntity& sprite = DisplayEntityTable[index];
  // Only a fresh entity, or one whose deletion is pending, is reset; an in-use sprite keeps its
  // settings.
  if (sprite.inUse == 0) {
    sprite.inUse = 1;
    sprite.imageIndex = -1;
    sprite.backgroundSave = 1;
    sprite.scaleX = sprite.scaleY = 1.0f;
    sprite.transparent = 1;
    sprite.visible = 1;
    // A sprite made again while its deletion was pending stays.
    sprite.deleteCountdown = 0;
  }
  return index;
}

void DeleteSprite(int32_t number) {
  const int32_t index = SpriteEntity(number);
  if (index == kNoRecord) return;
  DisplayEntity& sprite = DisplayEntityTable[index];
  sprite.inUse = 0;
  // A background-saving sprite draws nothing from now on but stays for two deletion passes, so its
  // saved backgrounds remain for the restores; other sprites go at once.
  if (sprite.backgroundSave == 1) {
    sprite.imageIndex = -1;
    sprite.deleteCountdown = 2;
    return;
  }
  DeleteDisplayEntity(index);
  SpriteNumberMap.Set(number, 0);
  sprite.userNumber = 0;
}

// The drawn size follows the image's size as its command set it, also before the frame that
// grabs its picture.
int32_t EntityDrawnWidth(int32_t entity) {
  const int32_t image = EntityImage(DisplayEntityTable[entity]);
  // 0 for no image, image 0, or a free record.
  if (image <= 0 || !ImageTable.IsTaken(image)) return 0;
  return ClampToInt(ScaledSize(ImageTable[image].width, DisplayEntityTable[entity].scaleX));
}

int32_t EntityDrawnHeight(int32_t entity) {
  const int32_t image = EntityImage(DisplayEntityTable[entity]);
  if (image <= 0 || !ImageTable.IsTaken(image)) return 0;
  return ClampToInt(ScaledSize(ImageTable[image].height, DisplayEntityTable[entity].scaleY));
}

}  // namespace qm

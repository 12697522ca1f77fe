/*
 * Records each flip buffer's sprite layer and decides, only by comparing change stamps, whether
 * pasting the saved backgrounds back gives the picture that lay under the sprites. Each buffer `k`
 * goes through BeginSpriteLayer, then AddSavedBackground once per save, then BeginSpriteDrawing
 * and EndSpriteLayer. Restores are followed in one shared record through BeginSpriteRestore, one
 * NoteBackgroundRestored per paste, and EndSpriteRestore. The replay finds a layer by the stamp
 * EndSpriteLayer stored, then checks it and pastes it off.
 */
#include "display/sprite_layer.h"

#include <vector>

#include "display/engine_tables.h"
#include "display/entity_images.h"
#include "display/surface_utilities.h"

namespace qm {
namespace {

using platform::Rect;
using platform::Surface;

// One save, compared field by field with a later paste by SameBackground; `stamp` lets any later
// write to the background surface be noticed.
struct SavedBackground {
  int32_t image = 0;
  Surface* surface = nullptr;
  uint64_t stamp = 0;  // the background surface's, right after the save
  Rect source, area;
};

struct SpriteLayer {
  std::vector<SavedBackground> backgrounds;
  uint64_t pictureStamp = 0;  // the buffer's when the saves began
  uint64_t layerStamp = 0;    // the buffer's after the drawing; 0 while the layer cannot come off
  bool overPicture = false;   // the drawing began on the picture the saves were taken from
};
// One record per flip buffer, picked by `k & 1`.
SpriteLayer gLayers[2];

// The restore under way or last done.
struct Restore {
  const SpriteLayer* layer = nullptr;
  uint64_t layerStamp = 0, from = 0, to = 0;
  std::size_t pasted = 0;
  bool exact = false;
};
// Only the latest restore is kept; a new BeginSpriteRestore wipes it, so RestoredSpriteLayer can
// only speak of that one.
Restore gRestore;

SpriteLayer& LayerOf(int32_t k) { return gLayers[k & 1]; }

const SpriteLayer* FindLayer(uint64_t layer) {
  // A stamp of 0 marks a layer that cannot come off, so it must never match a record whose
  // layerStamp was reset to 0.
  if (layer == 0) return nullptr;
  for (const SpriteLayer& candidate : gLayers) {
    if (candidate.layerStamp == layer) return &candidate;
  }
  return nullptr;
}

// The image record still has the surface the save wrote, unchanged since.
bool StillAsSaved(const SavedBackground& saved) {
  // Fails when the image record was deleted, now holds another surface, or that surface was
  // written or lost after the save.
  const ImageRecord* image = DrawableImage(saved.image);
  return image != nullptr && image->surface == saved.surface && saved.surface->ChangeStamp() == saved.stamp &&
         !saved.surface->IsLost();
}

bool SameBackground(const SavedBackground& saved, int32_t image, const Rect& source, const Rect& area) {
  return saved.image == image && saved.source == source && saved.area == area && StillAsSaved(saved);
}

}  // namespace

void BeginSpriteLayer(int32_t k, const Surface* back) {
  SpriteLayer& layer = LayerOf(k);
  layer.backgrounds.clear();
  layer.pictureStamp = back->ChangeStamp();
  layer.layerStamp = 0;
  layer.overPicture = false;
}

void AddSavedBackground(int32_t k, int32_t image, const Rect& source, const Rect& area) {
  Surface* surface = ImageTable[image].surface;
  LayerOf(k).backgrounds.push_back({image, surface, surface->ChangeStamp(), source, area});
}

void BeginSpriteDrawing(int32_t k, const Surface* back) {
  SpriteLayer& layer = LayerOf(k);
  // True only when nothing wrote the buffer between BeginSpriteLayer and the start of drawing; a
  // record cleared by ForgetSpriteLayers (pictureStamp 0) never qualifies.
  layer.overPicture = layer.pictureStamp != 0 && back->ChangeStamp() == layer.pictureStamp;
  layer.layerStamp = 0;
}

void EndSpriteLayer(int32_t k, const Surface* back, bool covered) {
  SpriteLayer& layer = LayerOf(k);
  // The stamp after drawing becomes the layer's identity; any entity drawing outside its saved
  // background leaves 0, and FindLayer will not find it.
  layer.layerStamp = covered && layer.overPicture ? back->ChangeStamp() : 0;
  layer.overPicture = false;
}

void BeginSpriteRestore(int32_t k, const Surface* back) {
  const SpriteLayer& layer = LayerOf(k);
  gRestore = Restore{};
  gRestore.layer = &layer;
  gRestore.layerStamp = layer.layerStamp;
  gRestore.from = back->ChangeStamp();
  // A restore can only be exact when the layer it restores was recorded with a nonzero stamp.
  gRestore.exact = layer.layerStamp != 0;
}

void NoteBackgroundRestored(int32_t image, const Rect& source, const Rect& area) {
  if (!gRestore.exact) return;
  const std::vector<SavedBackground>& saved = gRestore.layer->backgrounds;
  // Pastes must match the saves one for one and in the same order. For example, with three saves,
  // a second paste of a different image makes `exact` false, and it stays false for the rest of
  // the restore.
  gRestore.exact =
      gRestore.pasted < saved.size() && SameBackground(saved[gRestore.pasted], image, source, area);
  ++gRestore.pasted;
}

void EndSpriteRestore(const Surface* back) {
  // Besides every paste matching, no save may be left unpasted, and the layer must not have been
  // redrawn since the restore began.
  gRestore.exact = gRestore.exact && gRestore.pasted == gRestore.layer->backgrounds.size() &&
                   gRestore.layer->layerStamp == gRestore.layerStamp;
  gRestore.to = back->ChangeStamp();
}

void ForgetSpriteLayers() {
  for (SpriteLayer& layer : gLayers) layer = SpriteLayer{};
  gRestore = Restore{};
}

uint64_t SpriteLayerOver(int32_t k, const Surface* back, uint64_t picture) {
  const SpriteLayer& layer = LayerOf(k);
  // Gives 0 when the layer was saved over a picture other than `picture`, or when `back` changed
  // after the drawing.
  if (layer.layerStamp == 0 || layer.pictureStamp != picture || back->ChangeStamp() != layer.layerStamp)
    return 0;
  return layer.layerStamp;
}

bool CanTakeOffSpriteLayer(uint64_t layer) {
  const SpriteLayer* found = FindLayer(layer);
  if (found == nullptr) return false;
  for (const SavedBackground& saved : found->backgrounds) {
    // A background that changed or was lost since its save, or whose surface is locked right now,
    // blocks the whole layer.
    if (!StillAsSaved(saved) || saved.surface->IsLocked()) return false;
  }
  return true;
}

void TakeOffSpriteLayer(uint64_t layer, Surface* target) {
  const SpriteLayer* found = FindLayer(layer);
  if (found == nullptr) return;
  for (const SavedBackground& saved : found->backgrounds) {
    BlitSurfaceRectTo(target, saved.area.left, saved.area.top, saved.surface, saved.source);
  }
}

bool RestoredSpriteLayer(uint64_t layer, uint64_t from, const Surface* back) {
  // The `from` and `to` stamps tie the restore to this exact buffer state: a write before or after
  // the restore breaks the match.
  return layer != 0 && gRestore.exact && gRestore.layerStamp == layer && gRestore.from == from &&
         gRestore.to == back->ChangeStamp();
}

}  // namespace qm

// The sprites of a flip buffer's frame seen as one layer over its picture. The sprite steps save
// what lies under each entity, then draw the entities; when everything they drew lies inside the
// backgrounds they saved, pasting those backgrounds back gives the picture exactly as it was
// before the sprites, on that buffer or on a copy of it. In full screen this lets the next replay
// copy the front buffer into the back buffer and take the front buffer's sprites off the copy,
// in place of replaying the requests a second time (see draw_request_queue.h).
//
// Each flip buffer keeps the record of its last frame's layer: the saved backgrounds (image
// record, surface and that surface's change stamp right after the save), the buffer's stamp when
// they were saved and after the entities were drawn. A layer is known by that last stamp, which
// no other state of any surface shares. Every check compares stamps, so a background saved
// again, deleted or written since, or a buffer drawn on by anything else, makes the layer one
// that can no longer be taken off.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/display/surface.h"

namespace qm {

// ---- Kept by the sprite steps (sprites.cpp) ----

// Saving for flip buffer `k` begins on `back`: the buffer's earlier record is dropped.
void BeginSpriteLayer(int32_t k, const platform::Surface* back);
// A background saved for buffer `k`: image record `image` (its surface as the save left it)
// holding `source` of itself, taken from `area` of the buffer.
void AddSavedBackground(int32_t k, int32_t image, const platform::Rect& source, const platform::Rect& area);
// The entities are drawn on `back` over the saves of buffer `k` (between these two calls);
// `covered` when each drew only inside its own saved background. The layer can be taken off when,
// besides, nothing else changed `back` between the saves and the drawing.
void BeginSpriteDrawing(int32_t k, const platform::Surface* back);
void EndSpriteLayer(int32_t k, const platform::Surface* back, bool covered);
// A restore of buffer `k` on `back` begins: its stamp now. Then each background pasted, in the
// order of the save; then the end, with `back` as the pastes left it.
void BeginSpriteRestore(int32_t k, const platform::Surface* back);
void NoteBackgroundRestored(int32_t image, const platform::Rect& source, const platform::Rect& area);
void EndSpriteRestore(const platform::Surface* back);
// Every record forgotten (the saved backgrounds were released).
void ForgetSpriteLayers();

// ---- Used by the replay ----

// The layer on `back`, flip buffer `k`, when all that changed it since its picture had stamp
// `picture` is the layer's sprites: the layer's identity, else 0.
uint64_t SpriteLayerOver(int32_t k, const platform::Surface* back, uint64_t picture);
// True when layer `layer` still has each saved background as it was saved.
bool CanTakeOffSpriteLayer(uint64_t layer);
// Pastes layer `layer`'s saved backgrounds onto `target` (CanTakeOffSpriteLayer first).
void TakeOffSpriteLayer(uint64_t layer, platform::Surface* target);
// True when the last restore started on `back` at stamp `from`, pasted exactly the backgrounds of
// layer `layer` as they were saved, and nothing changed `back` since.
bool RestoredSpriteLayer(uint64_t layer, uint64_t from, const platform::Surface* back);

}  // namespace qm

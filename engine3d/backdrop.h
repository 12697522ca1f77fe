// The backdrop: a textured plane drawn behind the whole scene under the view of the scene's start,
// made by the first BACKDROP ON (or the first object of a run) and kept until the run ends. Its
// object is in no number map; its grid of 3 x 2 tiles, 1.6025 x 1.2025 units, stands one unit in
// front of the initial view and fills the default 4:3 view. Its texture is a shared colour
// texture (COLOR BACKDROP, dark blue at first) or an image's texture (TEXTURE BACKDROP).
#pragma once
#include <cstdint>

namespace qm {

struct BackdropState {
  int32_t object = 0;        // ObjectRecord; 0 = not made yet
  int32_t entity = -1;       // its DisplayEntity; -1 = none
  int32_t mesh = 0;          // the grid's MeshRecord (owned by limb 0)
  int32_t texture = 0;       // the TextureRecord on the backdrop
  uint8_t textureOwned = 0;  // 1 when that is a colour texture the backdrop holds a use of
  uint8_t shown = 0;         // drawn by the frame steps
  uint8_t showPending = 0;   // shown from the next backdrop step on
};

extern BackdropState Backdrop;

inline constexpr uint32_t kDefaultBackdropColour = 128;  // red 0, green 0, blue 128

// Run start: no backdrop (the object table was emptied with it).
void ResetBackdropState();
// BACKDROP ON: the backdrop made when it is not, then shown from the next frame.
void SwitchBackdropOn();
// BACKDROP OFF: hidden (the object stays for a later BACKDROP ON).
void SwitchBackdropOff();
// The shared texture of the colour on the backdrop (releasing a colour texture it held).
int32_t SetBackdropColour(uint32_t colour);
// The image record's texture on the backdrop. 0 when the image gives none.
int32_t SetBackdropImage(int32_t imageIndex);
// Every tile shows the texture from (u, v) to (u + 1, v + 1), u and v in percent of its size.
void ScrollBackdrop(int32_t u, int32_t v);

}  // namespace qm

// Display modes, gamma and the display reset.
#include "display/display_modes.h"

#include <string>

#include "display/animations.h"
#include "display/display_setup.h"
#include "display/display_state.h"
#include "display/draw_request_queue.h"
#include "display/engine_error_log.h"
#include "display/engine_tables.h"
#include "display/frame_present.h"
#include "display/mouse_pointer.h"
#include "display/number_maps.h"
#include "display/sprites.h"
#include "display/surface_utilities.h"
#include "platform/display/display_device.h"
#include "platform/window.h"
#include "runtime/frame_services.h"
#include "runtime/run_loop.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

using platform::DisplayResult;

// Tears down and rebuilds the display when a running program changes its mode, and sets modes and
// the gamma ramp. ResetDisplay closes the display object, makes a new one, and sets the wanted
// mode, or the fallback mode when the card refuses the wanted one. It then creates the screen
// areas and hands over to RebuildAfterReset. RebuildAfterReset clears both buffers, lets go of the
// background and image surfaces that belonged to the old display, and points drawing at bitmap 0
// on the new back buffer.
constexpr bool kWith3D = true;

// Two rounds of clear and present, so that the buffer on show and the one behind it both start
// blank.
void ClearDisplayAfterReset() {
  ClearZBuffer();
  for (int pass = 0; pass < 2; ++pass) {
    ClearScreenSurfaces();
    PresentFrame();
  }
}

void RebuildAfterReset() {
  // The ink keeps its colours across a change of depth; the clear below already uses them.
  if (TheDisplay.backBuffer != nullptr) RepackInkColours(PackingOf(TheDisplay.backBuffer->Format()));
  // Textures keep their surfaces across the reset, so objects keep drawing theirs; the images only
  // let go of theirs (an object's use stays with the object).
  ClearDisplayAfterReset();
  ReleaseSpriteBackgrounds();  // before the images go: the entities own them
  Services().engine3d->ReleaseImageTexturesForReset();
  ReleaseImagesForReset();
  // The new back buffer must be current before the pointer bitmap and its images are built again.
  RebindScreenTargets();
  LoadMousePointerBitmap(true);
  RebuildMousePointerImages(1);
  TheDisplay.screenInvalidFlag = 1;
  Services().engine3d->ClearViewportColour(0);
  Services().engine3d->ClearCameraView(0);
  Services().engine3d->ClearCameraView(0);
}

}  // namespace

// In a window the client area is resized and the call returns 1 before any full-screen switch.
// Without a display object the switch counts as NotFound, so the error is logged.
int32_t SetDisplayMode(int32_t width, int32_t height, int32_t depth) {
  if (TheDisplay.windowModeOn) {
    TheDisplay.windowSettings.clientWidth = width;
    TheDisplay.windowSettings.clientHeight = height;
    ApplyWindowSettings(true, true);
  }
  if (TheDisplay.fullScreenFlag == 0) return 1;
  const DisplayResult result = TheDisplay.directDraw != nullptr
                                   ? TheDisplay.directDraw->SetDisplayMode(width, height, depth)
                                   : DisplayResult::NotFound;
  if (result == DisplayResult::Ok) {
    platform::SetMainWindowPlacement(0, 0, width, height);
    return 1;
  }
  std::string sentence = "Could not set a display mode of " + std::to_string(width) + "x" +
                         std::to_string(height) + "x" + std::to_string(depth);
  if (result == DisplayResult::NoExclusiveMode) sentence += ". Must be in exclusive mode to switch bit-depth";
  LogEngineError(sentence);
  return 0;
}

// Returns 0 without touching the ramp when there is no display object or no gamma control.
int32_t SetGamma(int32_t red, int32_t green, int32_t blue) {
  if (TheDisplay.directDraw == nullptr || !TheDisplay.gammaAvailable) return 0;
  platform::GammaRamp ramp;
  auto fill = [](std::array<uint16_t, 256>& channel, int32_t value) {
    // Each entry is base*256 + slope*i. For 256: base 0, slope 256, so the last entry is 65280.
    // For 384: base 128, slope 127, so the entries run from 32768 to 65153. For 511: slope 0, so
    // every entry is 65280.
    const int32_t base = value > 256 ? value - 256 : 0;
    const int32_t slope = value > 256 ? 511 - value : value;
    for (int32_t i = 0; i < 256; ++i)
      channel[static_cast<std::size_t>(i)] = static_cast<uint16_t>(base * 256 + slope * i);
  };
  fill(ramp.red, red);
  fill(ramp.green, green);
  fill(ramp.blue, blue);
  return TheDisplay.directDraw->SetGammaRamp(ramp) == DisplayResult::Ok ? 1 : 0;
}

// The order matters: the queued drawing, the animations and the pointer bitmap are freed before
// the display object closes. A fallback writes its values back into the caller's width, height,
// depth and emulation.
bool ResetDisplay(int32_t& width, int32_t& height, int32_t& depth, int32_t& emulation, int32_t fallbackWidth,
                  int32_t fallbackHeight, int32_t fallbackDepth, int32_t fallbackEmulation) {
  ClearDrawRequests();
  FreeAllAnimations();
  FreeMousePointerBitmap();
  CloseDirectX(false);
  if (InitDirectX(emulation == 1, true) == 0) {
    RaiseRuntimeError(kErrorDirectX);
    return false;
  }
  // The reset mark is set only once a new display object exists.
  DisplayResetMark = 1;
  bool result = true;
  if (SetDisplayMode(width, height, depth) != 0) {
    TheDisplay.displayWidth = width;
    TheDisplay.displayHeight = height;
  } else {
    width = fallbackWidth;
    height = fallbackHeight;
    depth = fallbackDepth;
    emulation = fallbackEmulation;
    SetDisplayMode(width, height, depth);
    RaiseRuntimeWarning(kWarningDisplayModeRefused);
    result = false;
  }
  // The first failure sets the emulation switch to 1 and tries again at the same size. Only a
  // second failure falls back to the other mode.
  if (CreateScreenAreas(width, height, kWith3D) == 0) {
    emulation = 1;
    if (CreateScreenAreas(width, height, kWith3D) == 0) {
      width = fallbackWidth;
      height = fallbackHeight;
      depth = fallbackDepth;
      emulation = fallbackEmulation;
      SetDisplayMode(width, height, depth);
      RaiseRuntimeWarning(kWarningScreenAreasRefused);
      result = false;
      // Without screen areas nothing can be drawn or presented: the run cannot go on.
      if (CreateScreenAreas(width, height, kWith3D) == 0) {
        RaiseRuntimeError(kErrorScreenAreas);
        return false;
      }
    }
  }
  RebuildAfterReset();
  return result;
}

// The copies are taken before the call because the references alias these same fields, and a
// fallback overwrites them.
bool ResetDisplayToRequestedMode(int32_t fallbackEmulation) {
  const int32_t width = TheDisplay.requestedWidth, height = TheDisplay.requestedHeight;
  const int32_t depth = TheDisplay.requestedDepth;
  return ResetDisplay(TheDisplay.requestedWidth, TheDisplay.requestedHeight, TheDisplay.requestedDepth,
                      TheDisplay.emulationModeFlag, width, height, depth, fallbackEmulation);
}

// Returns 1 even when there is no device to evict from.
int32_t FlushVideoMemory() {
  if (TheDisplay.device != nullptr) TheDisplay.device->EvictManagedTextures();
  return 1;
}

void ReleaseImagesForReset() {
  if (!ImageTable.Exists()) return;
  ImageTable.ForEachUsed([](int32_t i) {
    if (i == 0) return;  // record 0 stays reserved: no image number maps to it
    // The owned surface in the column is released, and the record's own surface pointer is cleared
    // as well.
    platform::Surface*& owned = ImageTable.ColumnAt(i);
    if (owned != nullptr) owned->Release();
    owned = nullptr;
    ImageTable[i].surface = nullptr;
    ImageTable[i].exists = 0;
    ImageTable.Release(i);
  });
  ImageNumberMap.Clear();
}

// Bitmap 0 is paired with the new back buffer. The flip-chain flag tells SetScreenSurfaces whether
// a flip chain is in use.
void RebindScreenTargets() {
  QueueCurrentBitmap = {0, TheDisplay.backBuffer};
  SetScreenSurfaces(TheDisplay.backBuffer, TheDisplay.flipChainFlag == 1);
}

}  // namespace qm

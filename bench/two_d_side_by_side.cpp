// The display's 2D drawing beside SDL2's own software surfaces (sdl2_frames.c), in one run: the
// same 640 x 480 frames at 16 and 32 bits, windowed (one back buffer copied to the screen) and
// full screen (a flip chain), each frame presented:
//   sprites  1,000 keyed 32 x 32 sprites over a background (Quillmoor's sprites restore and save
//            what lies under them; SDL copies the background and blits the sprites on it)
//   boxes    10,000 32 x 32 BOXes
//   lines    10,000 full-width LINEs
// (the screen cleared by a CLS before the first frame of boxes or lines),
// SDL draws a frame once whatever the mode (it has no flip chain of its own); it copies the frame
// into a second surface to present it. The sprites are also measured against SDL's run-length
// colour key (sprites-rle), its fastest keyed blit.
//   bench_two_d_side_by_side [ROUNDS] [FRAMES]
// Every round times FRAMES frames of each case on each side, one after the other, so both see the
// same machine load; the table gives the median CPU milliseconds per frame over ROUNDS rounds
// (9 and 20 by default) and the ratio Quillmoor/SDL2. QM_TWO_D_ONLY=CASE (boxes, lines, sprites,
// sprites-rle) and QM_TWO_D_DEPTH=16 or 32 measure one case or one depth alone (for a profiler).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "display/display_entity.h"
#include "display/display_setup.h"
#include "display/display_state.h"
#include "display/draw_request_queue.h"
#include "display/engine_tables.h"
#include "display/entity_images.h"
#include "display/frame_present.h"
#include "display/number_maps.h"
#include "display/sprites.h"
#include "platform/display/blit_loops.h"
#include "platform/display/display_device.h"
#include "platform/window.h"
#include "runtime/run_loop.h"
#include "sdl2_frames.h"

namespace qm {
namespace {

constexpr int kSprites = 1000, kBoxes = 10000, kLines = 10000;

bool Fails(const char* step) {
  std::fprintf(stderr, "%s failed\n", step);
  return false;
}

bool MakeScreen(int depth, bool fullScreen) {
  setenv("QUILLMOOR_HEADLESS", "1", 0);
  CloseDirectX(false);
  if (!platform::MainWindowExists() && !platform::CreateMainWindow("Quillmoor", 640, 480, nullptr))
    return false;
  SetFullScreenFlag(fullScreen ? 1 : 0);
  // A window takes the desktop's depth (here a virtual desktop), full screen the mode's.
  platform::DisplayConfiguration().desktopBits = depth;
  if (InitDirectX(false, true) == 0) return Fails("InitDirectX");
  if (fullScreen && TheDisplay.directDraw->SetDisplayMode(640, 480, depth) != platform::DisplayResult::Ok)
    return Fails("SetDisplayMode");
  if (CreateScreenAreas(640, 480, true) == 0) return Fails("CreateScreenAreas");
  if ((TheDisplay.flipChainFlag == 1) != fullScreen) return Fails("the flip chain");
  if (!DisplayEntityTable.Exists()) CreateEngineTables();
  InitGameData();
  ResetDrawQueueForRun();
  AppActiveFlag = 1;  // an inactive application keeps its requests and draws nothing
  return true;
}

// The background of bands SDL's side also paints, in the back buffer.
void PaintBackground() {
  platform::Surface* back = TheDisplay.backBuffer;
  const PixelPacking packing = PackingOf(back->Format());
  for (int y = 0; y < 480; ++y) {
    const int32_t rgb = (y & 0xFF) << 16 | 64 << 8 | (255 - y / 2);
    platform::FillPixels(back->Format(), {back->Row(y), back->Pitch(), 640, 1, PackColour(packing, rgb)});
  }
}

// Image 1: the 32 x 32 sprite picture with its black (transparent) border.
void MakeSpriteImage() {
  const int32_t index = NewImage();
  SizeOwnedImage(index, 32, 32);
  const PixelPacking packing = PackingOf(TheDisplay.backBuffer->Format());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool border = x < 2 || y < 2 || x >= 30 || y >= 30;
      ImageTable[index].surface->SetPixelAt(
          x, y, border ? 0 : PackColour(packing, (x + y) % 3 == 0 ? 0xC08040 : 0x604020));
    }
  }
  ImageNumberMap.Set(1, index);
}

int32_t gFrame = 0;

void MoveSprites() {
  for (int32_t n = 1; n <= kSprites; ++n) {
    const int32_t entity = SpriteEntity(n);
    if (entity == kNoRecord) continue;  // deleted
    DisplayEntity& sprite = DisplayEntityTable[entity];
    sprite.x = (n * 37 + gFrame * 3) % (640 - 32);
    sprite.y = (n * 53 + gFrame * 2) % (480 - 32);
  }
  ++gFrame;
}

void SpriteFrame() {
  MoveSprites();
  RestoreSpriteBackgrounds();
  ProcessDeferredDeletions();
  SaveSpriteBackgrounds();
  DrawSprites();
  PresentFrame();
}

// Sprites placed over the background on both buffers, their backgrounds saved outside the timing.
void StartSprites() {
  MakeSpriteImage();
  for (int32_t n = 1; n <= kSprites; ++n) {
    DisplayEntity& sprite = DisplayEntityTable[MakeSprite(n)];
    sprite.imageNumber = 1;
    sprite.imageIndex = ImageNumberMap.Find(1);
  }
  for (int i = 0; i < 2; ++i) {
    PaintBackground();
    PresentFrame();
  }
  for (int i = 0; i < 4; ++i) SpriteFrame();
}

void HideSprites() {
  for (int32_t n = 1; n <= kSprites; ++n) DeleteSprite(n);
  for (int i = 0; i < 4; ++i) SpriteFrame();
}

// The screen cleared once before the boxes or lines, as a program starts its picture.
void ClearScreen() {
  QueueClearScreen();
  ProcessDrawRequests();
  PresentFrame();
}

void BoxFrame() {
  for (int32_t i = 0; i < kBoxes; ++i) {
    const int32_t x = (i * 37) % 608, y = (i * 23) % 448;
    QueueBox(x, y, x + 31, y + 31);
  }
  ProcessDrawRequests();
  PresentFrame();
}

void LineFrame() {
  for (int32_t i = 0; i < kLines; ++i) QueueLine(0, i % 480, 639, (i * 7) % 480);
  ProcessDrawRequests();
  PresentFrame();
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double MsPerFrame(const std::function<void()>& frame, int frames) {
  const double start = CpuMs();
  for (int i = 0; i < frames; ++i) frame();
  return (CpuMs() - start) / frames;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Case {
  const char* name = "";
  std::function<void()> quillmoor, sdl;
  bool sprites = false, runLength = false;
  std::vector<double> qm, sdlTimes;
};

bool RunMode(int depth, bool fullScreen, int rounds, int frames) {
  if (!MakeScreen(depth, fullScreen)) return false;
  std::vector<Case> cases(4);
  cases[0] = {"boxes", BoxFrame, [] { SdlFrameOfBoxes(kBoxes); }, false, false, {}, {}};
  cases[1] = {"lines", LineFrame, [] { SdlFrameOfLines(kLines); }, false, false, {}, {}};
  cases[2] = {"sprites", SpriteFrame, [] { SdlFrameOfSprites(kSprites); }, true, false, {}, {}};
  cases[3] = {"sprites-rle", SpriteFrame, [] { SdlFrameOfSprites(kSprites); }, true, true, {}, {}};
  // Warm both sides once: the queue's table grows to its size, SDL makes its blit maps.
  const char* only = std::getenv("QM_TWO_D_ONLY");
  for (Case& c : cases) {
    if (only && std::string(only) != c.name) continue;
    if (SdlFramesOpen(depth, c.runLength ? 1 : 0) == 0) return false;
    if (c.sprites) {
      StartSprites();
    } else {
      ClearScreen();
    }
    c.quillmoor();
    c.sdl();
    for (int round = 0; round < rounds; ++round) {
      c.qm.push_back(MsPerFrame(c.quillmoor, frames));
      c.sdlTimes.push_back(MsPerFrame(c.sdl, frames));
    }
    if (c.sprites) HideSprites();
  }
  for (const Case& c : cases) {
    if (c.qm.empty()) continue;
    const double qm = Median(c.qm), sdl = Median(c.sdlTimes);
    std::printf("%-3d %-11s %-12s %10.3f %10.3f %8.2f\n", depth, fullScreen ? "fullscreen" : "windowed",
                c.name, qm, sdl, qm / sdl);
  }
  SdlFramesClose();
  return true;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::printf("%-3s %-11s %-12s %10s %10s %8s\n", "bpp", "mode", "case", "qm ms", "sdl2 ms", "qm/sdl2");
  const char* depths = std::getenv("QM_TWO_D_DEPTH");
  for (int depth : {16, 32}) {
    if (depths && std::atoi(depths) != depth) continue;
    for (bool fullScreen : {false, true}) {
      if (!qm::RunMode(depth, fullScreen, rounds, frames)) {
        std::fprintf(stderr, "could not make the %d-bit %s screen\n", depth,
                     fullScreen ? "full" : "windowed");
        return 1;
      }
    }
  }
  return 0;
}

// In full screen a frame's requests reach the second buffer as a copy of the first, with the
// sprites and the pointer taken off the copy, where that gives the same pixels. Each case runs the
// same frames twice, copying where it may and replaying every request in both buffers, and both
// buffers must match pixel for pixel after every frame: sprites and the pointer moving over
// boxes, with and without CLS, and the events that must keep the copy from happening (a sprite
// without background saving, one hidden, deleted or scaled over the edge, its saving switched
// off, the pointer hidden, a mark drawn outside the queue).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "display/surface_utilities.h"
#include "runtime/input_mode.h"
#include "sprites_fixture.h"

namespace qm::test {
namespace {

constexpr int kFrames = 10;

int32_t Stripes(int x, int y) { return ((x / 8 + y / 16) % 2 == 0) ? 0x205080 : 0xA0C0E0; }

// Something a case does before a frame's requests are queued: `frame` is the frame number.
using Event = void (*)(int frame, platform::Surface* back);

struct Case {
  const char* name;
  Event event;
  bool mustCopy;  // the copy is expected at least once
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

DisplayEntity& Sprite(int32_t number) { return DisplayEntityTable[SpriteEntity(number)]; }

const Case kCases[] = {
    {"sprites and the pointer moving", [](int, platform::Surface*) {}, true},
    {"a sprite without background saving",
     [](int frame, platform::Surface*) {
       if (frame == 3) Sprite(2).backgroundSave = 0;
     },
     true},
    {"a sprite hidden",
     [](int frame, platform::Surface*) {
       if (frame == 3) Sprite(1).visible = 0;
     },
     true},
    {"a sprite deleted",
     [](int frame, platform::Surface*) {
       if (frame == 4) DeleteSprite(3);
     },
     true},
    {"a sprite scaled over the edge",
     [](int frame, platform::Surface*) {
       if (frame == 2) {
         Sprite(1).scaleX = 3.5f;
         Sprite(1).scaleY = 2.0f;
       }
     },
     true},
    {"the pointer hidden",
     [](int frame, platform::Surface*) {
       if (frame == 5) HideMouse();
     },
     true},
    {"a mark on the back buffer outside the queue",
     [](int frame, platform::Surface* back) {
       const platform::Rect mark{300, 200, 310, 204};
       if (frame == 5) back->Fill(&mark, 0x1234);
     },
     true},
};

class SecondPassCopyTest : public SpritesTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    SpritesTest::SetUp();
    SetInputMode(InputMode::Program);
  }
  void TearDown() override {
    AllowSecondPassCopy(true);
    SpritesTest::TearDown();
  }

  // A fresh full screen with the pointer, the background in both buffers and three sprites.
  void Start() {
    MakeScreen();
    ASSERT_EQ(LoadMousePointerBitmap(true), 1);
    ShowMouse(1);
    PaintBothBuffers(Stripes);
    MakePicture(1, 24, 16, [](int x, int y) {
      return x < 3 || y < 2 ? 0 : (x + y) % 5 == 0 ? 0xFF8000 : 0x803000;
    });
    MakeImage(2, 12, 12, 0x00FF00);
    for (int32_t n = 1; n <= 3; ++n) PlaceSprite(n, 0, 0, n == 3 ? 2 : 1);
  }

  // Everything made by Start gone again, as between two tests.
  void Stop() {
    ClearDrawRequests();
    ReleaseOwnedImages();
    CloseDirectX(false);
    FreeEngineTables();
    ResetDisplayState();
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    MousePointer = MousePointerState{};
    MouseState = MouseStateRecord{};
  }

  // Frame `frame`'s requests: a CLS on frames 0 and 6, boxes of two colours on every frame.
  static void QueueFrame(int frame) {
    if (frame == 0 || frame == 6) {
      QueueSetClearColour(0x400000 + frame * 0x10);
      QueueClearScreen();
    }
    QueueInk(frame % 2 == 0 ? 0xFFFF00 : 0x00FFFF, 0);
    QueueBox(40 + frame * 30, 60, 60 + frame * 30, 90 + frame * 5);
    QueueInk(0xFF00FF, 0);
    QueueBox(100, 150 + frame * 20, 180, 170 + frame * 20);
  }

  // One frame in the run loop's order, the sprites and the mouse moved first.
  static void RunFrame(int frame, Event event) {
    MouseState.x = 200 + frame * 13;
    MouseState.y = 100 + frame * 9;
    for (int32_t n = 1; n <= 3; ++n) {
      if (SpriteEntity(n) == kNoRecord) continue;
      Sprite(n).x = 30 + n * 45 + frame * 11;
      Sprite(n).y = 50 + n * 20 + frame * 7;
    }
    event(frame, TheDisplay.backBuffer);
    QueueFrame(frame);
    AnimateMousePointer();
    RestoreSpriteBackgrounds();
    ProcessDrawRequests();
    ProcessDeferredDeletions();
    SaveSpriteBackgrounds();
    DrawSprites();
    PresentFrame();
  }

  static std::vector<uint16_t> Picture(const platform::Surface* buffer) {
    std::vector<uint16_t> pixels(640 * 480);
    for (int y = 0; y < 480; ++y) std::memcpy(&pixels[y * 640], buffer->Row(y), 640 * 2);
    return pixels;
  }

  // Both buffers after each frame.
  std::vector<std::vector<uint16_t>> Run(bool copy, int64_t& copies) {
    std::vector<std::vector<uint16_t>> pictures;
    Start();
    AllowSecondPassCopy(copy);
    const int64_t before = SecondPassCopies();
    for (int frame = 0; frame < kFrames; ++frame) {
      RunFrame(frame, GetParam().event);
      pictures.push_back(Picture(TheDisplay.primary));
      pictures.push_back(Picture(TheDisplay.backBuffer));
    }
    copies = SecondPassCopies() - before;
    Stop();
    return pictures;
  }
};

TEST_P(SecondPassCopyTest, BothBuffersMatchTheReplayInBothPasses) {
  int64_t replayedCopies = 0, copies = 0;
  const auto replayed = Run(false, replayedCopies);
  const auto copied = Run(true, copies);
  EXPECT_EQ(replayedCopies, 0);
  if (GetParam().mustCopy) {
    EXPECT_GT(copies, 0) << "the copy never happened";
  }
  ASSERT_EQ(replayed.size(), copied.size());
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    for (std::size_t at = 0; at < replayed[i].size(); ++at) {
      ASSERT_EQ(copied[i][at], replayed[i][at])
          << "frame " << i / 2 << (i % 2 == 0 ? " front" : " back") << " at " << at % 640 << "," << at / 640;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if (*c == ' ') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Frames, SecondPassCopyTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace qm::test

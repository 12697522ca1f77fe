// The mouse pointer: where it starts and how it follows the mouse, hiding and showing without new
// records, the caret's blink, the pointer types, the blank pointer, and the system cursor's
// counter behind HIDE MOUSE and SHOW MOUSE in a window.
#include "display/mouse_pointer.h"

#include <gtest/gtest.h>

#include "display/display_commands.h"
#include "display/surface_utilities.h"
#include "runtime/input_mode.h"
#include "runtime/run_loop.h"
#include "sprites_fixture.h"

namespace qm::test {
namespace {

// Every test runs with the input in program mode, because while the editor has the input the
// pointer is kept away and would not follow the mouse. SpritesTest provides the screen, the
// emptied tables and Frame.
class MousePointerTest : public SpritesTest {
 protected:
  void SetUp() override {
    SpritesTest::SetUp();
    SetInputMode(InputMode::Program);
  }
  // The screen must exist before LoadMousePointerBitmap, which must report 1. An ASSERT failing
  // inside this void helper returns only from the helper, so the test itself goes on running.
  void ShowPointer() {
    MakeScreen();
    ASSERT_EQ(LoadMousePointerBitmap(true), 1);
    ShowMouse(1);
  }
  // These index the entity table by the record numbers kept in MousePointer, so they mean
  // something only after ShowPointer has made the records.
  static const DisplayEntity& Pointer() { return DisplayEntityTable[MousePointer.pointerSprite]; }
  static const DisplayEntity& Caret() { return DisplayEntityTable[MousePointer.caretSprite]; }
};

TEST_F(MousePointerTest, ThePointerStartsAtItsPlaceAndFollowsTheMouseFromTheFirstFrame) {
  ShowPointer();
  EXPECT_EQ(MousePointer.pointerSprite, 0) << "the pointer is the first entity";
  EXPECT_EQ(Pointer().x, 320);
  EXPECT_EQ(Pointer().y, 100);
  EXPECT_EQ(Pointer().layer, kPointerLayer);
  EXPECT_EQ(Pointer().userNumber, 0);
  // After the first frame the entity sits at 319,239, and the arrow's pixels cover the mouse point
  // 320,240.
  Frame();
  EXPECT_EQ(Pointer().x, 319);
  EXPECT_EQ(Pointer().y, 239);
  EXPECT_NE(Shown(320, 240), 0u) << "the arrow's outline is drawn at the mouse";
  MouseState.x = 100;
  MouseState.y = 50;
  // Two frames are needed because the flip chain has two buffers, and each must have the pointer's
  // old place put back.
  Frame();
  Frame();
  EXPECT_EQ(Shown(320, 240), 0u) << "and its old place restored in both buffers";
  EXPECT_EQ(Back(320, 240), 0u);
  EXPECT_NE(Shown(100, 50), 0u);
}

TEST_F(MousePointerTest, HidingAndShowingKeepsTheRecords) {
  ShowPointer();
  // Both counts are taken so the test can show that hiding and showing reuse the existing records
  // instead of making new ones.
  const int32_t entities = DisplayEntityTable.UsedCount(), images = ImageTable.UsedCount();
  // HideMouse moves the pointer and the caret to kPointerAway. It frees neither of them.
  HideMouse();
  EXPECT_EQ(IsMouseVisible(), 0);
  EXPECT_EQ(Pointer().x, kPointerAway);
  EXPECT_EQ(Caret().y, kPointerAway);
  Frame();
  EXPECT_EQ(Pointer().x, kPointerAway) << "a hidden pointer does not follow the mouse";
  // ShowMouse alone leaves the pointer away. The frame that follows puts it back at the mouse.
  ShowMouse(1);
  Frame();
  EXPECT_EQ(IsMouseVisible(), 1);
  EXPECT_EQ(Pointer().x, 319);
  EXPECT_EQ(DisplayEntityTable.UsedCount(), entities);
  EXPECT_EQ(ImageTable.UsedCount(), images);
}

TEST_F(MousePointerTest, WhileTheEditorHasTheInputThePointerStaysAway) {
  ShowPointer();
  // In editor mode a frame keeps the pointer away. Command-line mode lets it follow the mouse
  // again.
  SetInputMode(InputMode::Editor);
  Frame();
  EXPECT_EQ(Pointer().x, kPointerAway);
  SetInputMode(InputMode::CommandLine);
  Frame();
  EXPECT_EQ(Pointer().x, 319);
}

// A headless run nobody watches shows its frames to nobody: the pointer stays away, so drawing it
// writes nothing. A watcher of the frames (the conformance runner) sees it follow the mouse.
TEST_F(MousePointerTest, InFramesNobodySeesThePointerStaysAway) {
  ShowPointer();
  RunLoop.framesShown = 0;
  Frame();
  EXPECT_EQ(Pointer().x, kPointerAway);
  EXPECT_EQ(Shown(320, 240), 0u);
  // Any observer counts as a watcher, even one that does nothing, so the pointer follows the mouse
  // again.
  SetFrameObserver([] {});
  Frame();
  EXPECT_EQ(Pointer().x, 319);
  SetFrameObserver(nullptr);
  // With no observer, framesShown of 1 is enough by itself for the pointer to follow the mouse.
  RunLoop.framesShown = 1;
  Frame();
  EXPECT_EQ(Pointer().y, 239) << "a window shows the frames";
}

TEST_F(MousePointerTest, TheCaretShowsAtOnceAndChangesEveryTwentyOneFrames) {
  ShowPointer();
  // Type 4 shows the caret with the bar image, set at caretX - 1. For example, caretX 41 puts it
  // at x 40.
  SetMousePointerType(4);
  MousePointer.caretX = 41;
  MousePointer.caretY = 31;
  Frame();
  EXPECT_EQ(Caret().x, 40) << "shown from the first frame";
  EXPECT_EQ(Caret().imageIndex, MousePointer.barImage);
  struct Step {
    int frames;
    int32_t x;
  };
  // Blink trace: the caret is shown on the first frame and stays for 20 more, 21 frames in all.
  // One more frame hides it, and it stays away for 20 more. One more frame brings it back.
  for (const Step& step : {Step{20, 40}, Step{1, kPointerAway}, Step{20, kPointerAway}, Step{1, 40}}) {
    for (int i = 0; i < step.frames; ++i) Frame();
    EXPECT_EQ(Caret().x, step.x);
  }
  SetMousePointerType(5);
  // Type 5 with the caret coordinates away moves the caret away at once, before any frame.
  MousePointer.caretX = MousePointer.caretY = kPointerAway;
  EXPECT_EQ(Caret().x, kPointerAway);
  for (int i = 0; i < 30; ++i) {
    Frame();
    // kPointerAway is negative, so x < 0 holds on every frame while the blink goes on.
    ASSERT_LT(Caret().x, 0) << "away while it goes on blinking";
  }
}

TEST_F(MousePointerTest, PointerTypesChangeItsImageOnlyWhileShown) {
  ShowPointer();
  const struct {
    int32_t type;
    int32_t MousePointerState::*image;
  } cases[] = {{2, &MousePointerState::barImage},
               {0, &MousePointerState::barImage},
               {6, &MousePointerState::barImage},
               {3, &MousePointerState::blankImage},
               {1, &MousePointerState::arrowImage}};
  // Types 0, 2 and 6 take the bar image, 3 the blank image and 1 the arrow. Each type is set
  // without a frame between them.
  for (const auto& c : cases) {
    SetMousePointerType(c.type);
    EXPECT_EQ(Pointer().imageIndex, MousePointer.*c.image) << "type " << c.type;
  }
  // While the pointer is hidden, setting a type leaves the arrow image in place.
  HideMouse();
  SetMousePointerType(2);
  EXPECT_EQ(Pointer().imageIndex, MousePointer.arrowImage);
}

TEST_F(MousePointerTest, TheBlankPointerDrawsNothing) {
  ShowPointer();
  SetMousePointerType(3);
  // Three frames, so that both buffers have drawn the blank pointer.
  for (int i = 0; i < 3; ++i) Frame();
  // This scans the 26 by 26 area from 316,236 around the mouse point. Every pixel must stay 0.
  for (int y = 236; y < 262; ++y)
    for (int x = 316; x < 342; ++x) ASSERT_EQ(Shown(x, y), 0u) << x << "," << y;
}

TEST_F(MousePointerTest, FreeingThePointerFreesItsRecordsAndBackgrounds) {
  // The image count is taken before the pointer exists, so after freeing it must return to this
  // baseline.
  const int32_t images = ImageTable.UsedCount();
  ShowPointer();
  Frame();
  FreeMousePointer();
  EXPECT_EQ(MousePointer.pointerSprite, -1);
  EXPECT_EQ(DisplayEntityTable.UsedCount(), 0);
  EXPECT_EQ(ImageTable.UsedCount(), images);
  EXPECT_NE(TheDisplay.mousePointerSurface, nullptr) << "the pointer bitmap is not the images'";
  // A second FreeMousePointer, once the records are gone, must also return normally.
  FreeMousePointer();
}

}  // namespace
}  // namespace qm::test

/*
 * Exercises the display device on the headless platform for every surface format: flip chains and
 * what the presenter records, the configured mode list and its cooperative-level rules, a windowed
 * primary clipped to the client area, the gamma ramp and the present conversion, video memory
 * accounting and restoring lost surfaces. The Display fixture sets the configured desktop depth to
 * the format under test before creating the device, so the desktop and full-screen modes of that
 * depth use this format. It also keeps presented frames so tests can read the last one. Surfaces
 * made through the fixture are released before the device, and the headless platform and display
 * configuration are reset around each test because they are shared. The unparameterized tests
 * cover the driver list, palettes, picture scaling into a window and the main window's details.
 */
#include "platform/display/display_device.h"

#include <vector>

#include "platform/display/display_backend.h"
#include "platform/display/window_details.h"
#include "platform/headless/scripted_input.h"
#include "platform/window.h"
#include "tests/platform/surface_fixture.h"

namespace qm::platform {
namespace {

class Display : public SurfaceFormats {
 protected:
  void SetUp() override {
    SurfaceFormats::SetUp();
    ResetDisplayConfiguration();
    headless::ResetHeadlessPlatform();
    headless::KeepPresentedFrames();
    DisplayConfiguration().desktopBits = BitsPerPixel(Format());
    // At 16 bits the depth alone does not tell 5-5-5 from 5-6-5, so this flag picks the layout
    // matching the format.
    DisplayConfiguration().sixteenBitIs555 = Format() == PixelFormat::X1R5G5B5;
    // An empty GUID names the default primary driver, as the DisplayDrivers test shows.
    ASSERT_EQ(DisplayDevice::Create("", device_), DisplayResult::Ok);
  }
  void TearDown() override {
    // Surfaces go before the device that made them.
    for (Surface* s : made_) s->Release();
    made_.clear();
    device_->Release();
    headless::ResetHeadlessPlatform();
    ResetDisplayConfiguration();
    SurfaceFormats::TearDown();
  }
  Surface* Create(const SurfaceDesc& desc) {
    Surface* s = nullptr;
    EXPECT_EQ(device_->CreateSurface(desc, s), DisplayResult::Ok);
    if (s) made_.push_back(s);
    return s;
  }
  // Full screen at 640x480 in this test's depth, with a two-buffer flip chain.
  Surface* FullScreenFlipChain(Surface*& back) {
    EXPECT_EQ(device_->SetCooperativeLevel(kCoopExclusive | kCoopFullScreen), DisplayResult::Ok);
    EXPECT_EQ(device_->SetDisplayMode(640, 480, BitsPerPixel(Format())), DisplayResult::Ok);
    // Zero width and height leave the size to the 640x480 mode just set, which is the size the
    // presented frame reports.
    Surface* front = Create({0, 0, Format(), kCapsPrimary | kCapsFlip | kCapsComplex, 1, 1});
    EXPECT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), DisplayResult::Ok);
    // The back buffer is added to made_ so TearDown releases it along with the front.
    made_.push_back(back);
    return front;
  }

  // A pixel of this format as the headless presenter records it (0x00RRGGBB, identity gamma).
  uint32_t Shown(uint32_t pixel) const {
    // Unpacks the format's channels to 8 bits each before packing them as 0x00RRGGBB, so the
    // expectations hold whatever the format's own bit layout.
    Rgb c = UnpackPixel(Format(), pixel);
    return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
  }

  DisplayDevice* device_ = nullptr;
};

TEST_P(Display, FlipShowsTheBackBufferAndLeavesTheFrameBeforeLastBehind) {
  Surface* back = nullptr;
  Surface* front = FullScreenFlipChain(back);
  EXPECT_EQ(front->Format(), Format());
  uint32_t red = Pack(255, 0, 0), green = Pack(0, 255, 0);
  Rect dot{5, 5, 6, 6};
  // The first flip shows this green frame, and the back buffer becomes the blank one the front
  // held.
  back->Fill(nullptr, green);
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  // The dot {5, 5, 6, 6} is a single pixel, since (6, 5) stays 0 in the presented frame.
  back->Fill(&dot, red);
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  EXPECT_EQ(front->PixelAt(5, 5), red);
  // After two flips the back buffer holds the green frame again. The shown frame is the once-blank
  // buffer with only the red dot, which is why (6, 5) is 0.
  EXPECT_EQ(back->PixelAt(5, 5), green);  // the older frame
  const headless::PresentedFrame& frame = headless::LastPresentedFrame();
  // One present per flip.
  EXPECT_EQ(frame.presentCount, 2);
  EXPECT_TRUE(frame.fullScreen);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_EQ(frame.At(5, 5), Shown(red));
  EXPECT_EQ(frame.At(6, 5), 0u);
}

TEST_P(Display, ModesAreTheConfiguredListAndOthersAreRefused) {
  // The default configuration lists 12 modes.
  EXPECT_EQ(device_->EnumDisplayModes().size(), 12u);
  EXPECT_EQ(device_->SetDisplayMode(801, 601, 16), DisplayResult::InvalidMode);
  int otherDepth = BitsPerPixel(Format()) == 32 ? 16 : 32;
  // Without exclusive mode only the desktop's own depth may be set; another depth gives
  // NoExclusiveMode.
  EXPECT_EQ(device_->SetDisplayMode(640, 480, otherDepth), DisplayResult::NoExclusiveMode);
  EXPECT_EQ(device_->SetDisplayMode(640, 480, BitsPerPixel(Format())), DisplayResult::Ok);
  ASSERT_EQ(device_->SetCooperativeLevel(kCoopExclusive | kCoopFullScreen), DisplayResult::Ok);
  EXPECT_EQ(device_->SetDisplayMode(800, 600, otherDepth), DisplayResult::Ok);
  EXPECT_EQ(device_->CurrentMode(), (DisplayMode{800, 600, otherDepth}));
  // Exclusive mode without full screen is refused.
  EXPECT_EQ(device_->SetCooperativeLevel(kCoopExclusive), DisplayResult::InvalidParams);
  // The mode list is consulted at each call, so replacing it refuses 640x480x16 at once.
  DisplayConfiguration().modes = {{512, 384, 16}};
  EXPECT_EQ(device_->SetDisplayMode(512, 384, 16), DisplayResult::Ok);
  EXPECT_EQ(device_->SetDisplayMode(640, 480, 16), DisplayResult::InvalidMode);
}

TEST_P(Display, AWindowedPrimaryIsTheDesktopAndItsClipperIsTheClientArea) {
  ASSERT_TRUE(CreateMainWindow("t", 320, 240, nullptr));
  SetMainWindowPlacement(100, 50, 320, 240);
  Surface* primary = Create({0, 0, Format(), kCapsPrimary});
  // A windowed primary is as large as the desktop, 1024x768 here, not as large as the window.
  EXPECT_EQ(primary->Width(), 1024);
  EXPECT_EQ(primary->Height(), 768);
  Surface* flip = nullptr;
  // Flipping surfaces need exclusive full-screen mode.
  EXPECT_EQ(device_->CreateSurface({0, 0, Format(), kCapsPrimary | kCapsFlip, 1, 1}, flip),
            DisplayResult::NoExclusiveMode);
  Clipper* clipper = device_->CreateWindowClipper();
  primary->SetClipper(clipper);
  // The test keeps using the clipper through the primary after dropping its own reference.
  clipper->Release();
  uint32_t white = Pack(255, 255, 255);
  Surface* picture = Make(320, 240, white);
  // The client area spans x 100..420 and y 50..290, so the blit rectangle 90..410 by 40..280 is
  // clipped to 100..410 by 50..280, which PixelsAre expects.
  Rect centred{90, 40, 410, 280};  // 10 pixels off the client area on each side
  ASSERT_EQ(primary->Blt(&centred, picture, nullptr, 0), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(
      *primary, [&](int x, int y) { return x >= 100 && x < 410 && y >= 50 && y < 280 ? white : 0u; }));
  const headless::PresentedFrame& frame = headless::LastPresentedFrame();
  ASSERT_EQ(frame.width, 320);
  // The presented frame is the 320x240 client area. Its (0, 0) is desktop (100, 50), white, and
  // (319, 239) is desktop (419, 289), beyond the blit, so 0.
  EXPECT_EQ(frame.At(0, 0), Shown(white));
  EXPECT_EQ(frame.At(319, 239), 0u);
  DestroyMainWindow();
}

TEST_P(Display, TheGammaRampIsStoredAndAppliedToThePresentedPicture) {
  Surface* back = nullptr;
  Surface* front = FullScreenFlipChain(back);
  GammaRamp ramp;
  for (std::size_t i = 0; i < 256; ++i) {
    // 65280 is 0xFF00; the presented channel takes its high byte 0xFF, as the expected 0xFF0000
    // below shows.
    ramp.red[i] = 65280;  // red always full, green and blue always off
  }
  ASSERT_EQ(device_->SetGammaRamp(ramp), DisplayResult::Ok);
  EXPECT_EQ(device_->GetGammaRamp(), ramp);
  back->Fill(nullptr, Pack(10, 200, 30));
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  // Whatever the fill, (10, 200, 30) here, only red survives this ramp.
  EXPECT_EQ(headless::LastPresentedFrame().At(3, 3), 0xFF0000u);
}

// The window's conversion takes rows still waiting for a whole-surface fill as the fill's value,
// through the gamma ramp like the others, and leaves them unwritten.
TEST_P(Display, ThePresentConversionReadsPendingRowsAsTheFill) {
  Surface* primary = Make(5, 4);
  const uint32_t blue = Pack(0, 0, 255), red = Pack(255, 0, 0);
  // Filling the whole surface leaves rows pending. SetPixelAt then writes row 1 only, so rows 0
  // and 2 are still pending afterwards.
  ASSERT_EQ(primary->Fill(nullptr, blue), DisplayResult::Ok);
  primary->SetPixelAt(2, 1, red);
  GammaRamp ramp = GammaRamp::Identity();
  for (std::size_t i = 0; i < 256; ++i) ramp.green[i] = 0x4000;  // green always a quarter
  const Rect shown{1, 0, 4, 3};
  // The shown rectangle is columns 1..3 and rows 0..2, nine pixels. Each output slot starts at 7
  // to show every one is overwritten.
  std::vector<uint32_t> out(9, 7u);
  ConvertForPresent(*primary, shown, ramp, 0xFF000000u, out.data());
  // Green comes out as 0x4000, the high byte 0x40 of the ramp entry in the green position. Red and
  // blue pass the identity ramp unchanged, and the 0xFF000000 passed in fills the top byte.
  const uint32_t blueShown = 0xFF000000u | 0x4000u | (Shown(blue) & 0xFF);
  const uint32_t redShown = 0xFF000000u | (Shown(red) & 0xFF0000) | 0x4000u;
  // The red pixel at (2, 1) lands in row 1, column 2 − 1 = 1 of the 3-wide output, index 4.
  const std::vector<uint32_t> expected{blueShown, blueShown, blueShown, blueShown, redShown,
                                       blueShown, blueShown, blueShown, blueShown};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(primary->RowIsPending(0));
  EXPECT_TRUE(primary->RowIsPending(2));
}

TEST_P(Display, VideoMemoryIsTheConfiguredAmount) {
  DisplayConfiguration().videoMemoryBytes = 1u << 20;
  uint64_t total = 0, free = 0;
  device_->GetAvailableVideoMemory(total, free);
  EXPECT_EQ(total, 1u << 20);
  Surface* s = Create({100, 100, Format(), kCapsOffscreenPlain});
  uint64_t freeAfter = 0;
  device_->GetAvailableVideoMemory(total, freeAfter);
  // Creating the 100x100 surface lowers free memory by exactly its LinearSize.
  EXPECT_EQ(free - freeAfter, s->LinearSize());
  Surface* big = nullptr;
  // The 1024x768 offscreen surface does not fit the remaining video memory, while the same size in
  // system memory is created.
  EXPECT_EQ(device_->CreateSurface({1024, 768, Format(), kCapsOffscreenPlain}, big),
            DisplayResult::OutOfMemory);
  EXPECT_TRUE(Create({1024, 768, Format(), kCapsOffscreenPlain | kCapsSystemMemory}) != nullptr);
}

TEST_P(Display, RestoreAllSurfacesEndsTheLostState) {
  Surface* back = nullptr;
  Surface* front = FullScreenFlipChain(back);
  LoseAllSurfaces();
  // While lost, Flip reports SurfaceLost.
  EXPECT_EQ(front->Flip(), DisplayResult::SurfaceLost);
  InjectSurfaceError(SurfaceOp::Restore, DisplayResult::Generic, 1);
  // One injected Restore failure makes the first RestoreAllSurfaces fail. The second restores the
  // surfaces, and flipping works again.
  EXPECT_EQ(device_->RestoreAllSurfaces(), DisplayResult::Generic);
  EXPECT_EQ(device_->RestoreAllSurfaces(), DisplayResult::Ok);
  EXPECT_EQ(front->Flip(), DisplayResult::Ok);
}

QM_ALL_SURFACE_FORMATS(Display);

TEST(DisplayDrivers, OnePrimaryByDefaultAndMoreByConfiguration) {
  ResetDisplayConfiguration();
  ASSERT_EQ(DisplayConfiguration().drivers.size(), 1u);
  EXPECT_EQ(DisplayConfiguration().drivers[0].guid, "");
  EXPECT_EQ(DisplayConfiguration().drivers[0].description, "Primary Display Driver");
  DisplayDevice* device = nullptr;
  // An unknown GUID is NotFound until a driver with it is configured.
  EXPECT_EQ(DisplayDevice::Create("{card-2}", device), DisplayResult::NotFound);
  DisplayConfiguration().drivers.push_back({"{card-2}", "Second Card", "card2"});
  ASSERT_EQ(DisplayDevice::Create("{card-2}", device), DisplayResult::Ok);
  // Current tracks the live device and is cleared by its Release.
  EXPECT_EQ(DisplayDevice::Current(), device);
  device->Release();
  EXPECT_EQ(DisplayDevice::Current(), nullptr);
  ResetDisplayConfiguration();
}

TEST(DisplayPalette, EntriesAreKeptByTheSurfaceThatHoldsThem) {
  std::array<Rgb, 256> entries{};
  entries[7] = {1, 2, 3};
  Palette* palette = CreatePalette(entries);
  Surface* s = nullptr;
  ASSERT_EQ(Surface::Create({4, 4, PixelFormat::R5G6B5}, s), DisplayResult::Ok);
  s->SetPalette(palette);
  // After the caller's Release the palette is still reachable through the surface that holds it.
  palette->Release();
  EXPECT_EQ(s->GetPalette()->entries[7], (Rgb{1, 2, 3}));
  s->Release();
}

TEST(PictureScaling, WholeNumberScalesWhereTheyFitAndTheAspectKeptWhereNot) {
  struct Case {
    int areaW, areaH, picW, picH;
    Rect viewport;
  };
  // Where a whole-number scale fits it is used and the picture centred: 1920x1080 takes 640x480 at
  // 2, which is 1280x960 at (1920 − 1280) / 2 = 320 and (1080 − 960) / 2 = 60, and 2560x1440 takes
  // 320x240 at 6. Where even 1 does not fit, as in 600x400, the aspect is kept: height 400, width
  // 533, left edge 33.
  const Case cases[] = {
      {1920, 1080, 640, 480, {320, 60, 1600, 1020}}, {800, 600, 640, 480, {80, 60, 720, 540}},
      {640, 480, 640, 480, {0, 0, 640, 480}},        {600, 400, 640, 480, {33, 0, 566, 400}},
      {2560, 1440, 320, 240, {320, 0, 2240, 1440}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureViewport(c.areaW, c.areaH, c.picW, c.picH), c.viewport) << c.areaW << "x" << c.areaH;
  }
  Rect twice = PictureViewport(1920, 1080, 640, 480);
  int x = 321, y = 61;
  // Area points map back by subtracting the viewport's corner and dividing by the scale: (321 −
  // 320) / 2 and (61 − 60) / 2 both give 0.
  AreaPointToPicture(twice, 640, 480, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
  x = 1599, y = 1019;
  AreaPointToPicture(twice, 640, 480, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(639, 479));
  x = 5, y = 1070;  // in the margin: the nearest picture pixel
  AreaPointToPicture(twice, 640, 480, x, y);
  // x 5 lies left of 320 and y 1070 below 1020, so each is clamped to the picture's edge.
  EXPECT_EQ(std::pair(x, y), std::pair(0, 479));
}

TEST(WindowDetails, TheCursorShowCounterHidesBelowZero) {
  headless::ResetHeadlessPlatform();
  ASSERT_TRUE(CreateMainWindow("t", 64, 48, nullptr));
  ResetCursorCounter();
  // The counter starts at 0 after the reset; each hide lowers it and each show raises it. The
  // cursor is shown only while it is 0 or more.
  EXPECT_EQ(ShowCursorCounted(false), -1);
  EXPECT_FALSE(headless::Window().cursorShown);
  EXPECT_EQ(ShowCursorCounted(false), -2);
  EXPECT_EQ(ShowCursorCounted(true), -1);
  EXPECT_FALSE(headless::Window().cursorShown);
  EXPECT_EQ(ShowCursorCounted(true), 0);
  EXPECT_TRUE(headless::Window().cursorShown);
  EXPECT_EQ(ShowCursorCounted(true), 1);
  ResetCursorCounter();
  DestroyMainWindow();
}

TEST(WindowDetails, StyleAndShowCommandAreKept) {
  ResetMainWindowDetails();
  EXPECT_EQ(MainWindowStyle(), static_cast<uint32_t>(kStyleOverlappedWindow));
  EXPECT_EQ(MainWindowShowCommand(), kShowNormal);
  SetMainWindowStyle(kStylePopup | kStyleSysMenu | kStyleMinimizeBox);
  ShowMainWindow(kShowMinimize);
  EXPECT_EQ(MainWindowStyle(), kStylePopup | kStyleSysMenu | kStyleMinimizeBox);
  EXPECT_EQ(MainWindowShowCommand(), kShowMinimize);
  ResetMainWindowDetails();
}

TEST(WindowDetails, CaptureAndTheVirtualScreensMetrics) {
  SetMouseCapture();
  EXPECT_TRUE(MouseCaptureSet());
  // Capture is passed through to the headless platform.
  EXPECT_TRUE(headless::MouseCaptured());
  ReleaseMouseCapture();
  EXPECT_FALSE(headless::MouseCaptured());
  ResetDisplayConfiguration();
  DisplayConfiguration().desktopWidth = 1280;
  DisplayConfiguration().desktopHeight = 1024;
  EXPECT_EQ(GetSystemMetrics(kMetricScreenWidth), 1280);
  EXPECT_EQ(GetSystemMetrics(kMetricScreenHeight), 1024);
  EXPECT_EQ(GetSystemMetrics(kMetricFullScreenWidth), 1280);
  // The full-screen height is the desktop height less 19, while the width is the whole desktop.
  EXPECT_EQ(GetSystemMetrics(kMetricFullScreenHeight), 1024 - 19);
  ResetDisplayConfiguration();
}

}  // namespace
}  // namespace qm::platform

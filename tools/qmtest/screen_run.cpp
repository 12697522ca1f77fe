// The screen watch of qmtest (see screen_run.h).
#include "tools/qmtest/screen_run.h"

#include <cstdio>
#include <cstring>

#include "cli/runtime_cli.h"
#include "display/bitmaps.h"
#include "display/draw_request_queue.h"
#include "platform/display/surface.h"
#include "platform/headless/scripted_input.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/interpreter.h"
#include "runtime/print_transcript.h"
#include "runtime/run_loop.h"

namespace qm::qmtest {
namespace {

// The frame observer is a static function that takes no object, so it reaches the one live watch
// through this pointer.
ScreenWatch* gWatch = nullptr;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// A pixel of bitmap n (1-31) as the run left it; bitmap 0 is the screen's back buffer.
void CheckBitmapPixel(const PixelExpectation& pixel, const std::string& where,
                      std::vector<std::string>& failures) {
  // Only numbers below kProgramBitmaps are looked up; the caller passes only bitmap numbers of 0
  // and above.
  platform::Surface* surface = pixel.bitmap < kProgramBitmaps ? BitmapSurface(pixel.bitmap) : nullptr;
  if (surface == nullptr || surface->IsLost()) {
    failures.push_back(where + ": the bitmap does not exist at the end of the run");
    return;
  }
  if (pixel.x < 0 || pixel.y < 0 || pixel.x >= surface->Width() || pixel.y >= surface->Height()) {
    failures.push_back(where + " lies outside the " + std::to_string(surface->Width()) + "x" +
                       std::to_string(surface->Height()) + " bitmap");
    return;
  }
  const uint32_t actual = surface->PixelAt(pixel.x, pixel.y);
  if (!PixelMatches(pixel, static_cast<uint8_t>(surface->Format()), actual))
    failures.push_back(where + " is " + Hex(actual) + ", expected " + DescribeExpectedColour(pixel));
}

}  // namespace

// expected_ is a reference, so the expectations must outlive the watch; a second watch would
// replace this one in gWatch.
ScreenWatch::ScreenWatch(const ScreenExpectations& expected) : expected_(expected) {
  gWatch = this;
  SetFrameObserver(&ScreenWatch::OnFrame);
}

ScreenWatch::~ScreenWatch() {
  // The observer is removed before gWatch is cleared, so a frame after destruction calls no
  // method.
  SetFrameObserver(nullptr);
  gWatch = nullptr;
}

void ScreenWatch::OnFrame() {
  if (gWatch != nullptr) gWatch->Frame();
}

// Runs in this order: the extra step, the frame count, the typing for this frame, and then the
// picture copy. The copy is made only when pixels are expected, and it is replaced every frame, so
// the last presented frame is what remains.
void ScreenWatch::Frame() {
  if (eachFrame_) eachFrame_();
  ++frames_;
  TypeNextInput();
  if (!expected_.pixels.empty()) {
    platform::Surface* back = BackBufferSurface();
    if (back != nullptr && !back->IsLost()) {
      pictureWidth_ = back->Width();
      pictureHeight_ = back->Height();
      pictureBytes_ = platform::BytesPerPixel(back->Format());
      pictureFormat_ = static_cast<int32_t>(back->Format());
      // Rows are copied one at a time from Row(y) into tightly packed rows, so Check can index
      // (y*width+x)*bytes. A 640x480 16-bit frame has 1280-byte rows, 614400 bytes in all.
      const std::size_t row = static_cast<std::size_t>(pictureWidth_ * pictureBytes_);
      picture_.resize(row * static_cast<std::size_t>(pictureHeight_));
      for (int32_t y = 0; y < pictureHeight_; ++y)
        std::memcpy(&picture_[row * static_cast<std::size_t>(y)], back->Row(y), row);
    }
  }
  // Both flags are set so the run loop and the interpreter each stop; EndedByFrameCount repeats
  // the same test.
  if (expected_.frames && frames_ >= *expected_.frames) {
    LeaveRunRequested = 1;
    Interpreter.stopFlag = 1;
  }
}

// A key pressed in an earlier frame goes up once its frames have passed; a typed character's key
// goes up in the next frame, so WAIT KEY, which waits for the release, can end. The next input
// comes only after a held key's release.
bool ScreenWatch::ReleaseKeyDown() {
  // Nothing is down, so the next input may be typed in this frame.
  if (keyDown_.virtualKey == 0 && keyDown_.character == 0) return true;
  if (frames_ < keyDown_.releaseFrame) return false;
  if (keyDown_.virtualKey > 0) {
    platform::headless::ScriptKeyUp(keyDown_.virtualKey);
  } else {
    platform::Message released;  // a character alone: any message that is not one releases it
    released.id = platform::kMsgKeyUp;
    platform::PostMessage(released);
  }
  keyDown_ = KeyDown{};
  return true;
}

// At most one input per frame. For example, \{UP:10} pressed in frame 3 releases in frame 13, and
// frames 4 to 12 return early; in frame 13 the release and the next input happen together. A WAIT
// only uses up its frame.
void ScreenWatch::TypeNextInput() {
  if (!ReleaseKeyDown()) return;
  if (typedSoFar_ < expected_.typed.size()) {
    const TypedInput& input = expected_.typed[typedSoFar_++];
    if (input.virtualKey > 0) {
      platform::headless::ScriptKeyDown(input.virtualKey,
                                        platform::headless::CharacterTypedByKey(input.virtualKey));
      keyDown_ = KeyDown{input.virtualKey, 0, frames_ + input.heldFrames};
    } else if (!input.Nothing()) {
      platform::Message typed;
      typed.id = platform::kMsgChar;
      typed.wParam = input.character;
      platform::PostMessage(typed);
      // A character posted alone is released one frame later.
      keyDown_ = KeyDown{0, input.character, frames_ + 1};
    }
  } else if (expected_.namedKeys && TheRuntimeCli().WaitsForKeys()) {
    // Everything is typed and the command line waits for more: leave it, as the user would.
    platform::headless::ScriptKeyPress(platform::kVkF12);
  }
}

bool ScreenWatch::EndedByFrameCount() const { return expected_.frames && frames_ >= *expected_.frames; }

std::vector<std::string> ScreenWatch::Check() const {
  std::vector<std::string> failures;
  const std::vector<std::string> lines = TranscriptLines();
  for (const PrintedExpectation& printed : expected_.printed) {
    // Parsing guarantees number is 1 or above, so number - 1 cannot wrap.
    const auto index = static_cast<std::size_t>(printed.number - 1);
    if (index >= lines.size()) {
      failures.push_back("printed line " + std::to_string(printed.number) + " is missing (" +
                         std::to_string(lines.size()) + " lines printed)");
    } else if (lines[index] != printed.text) {
      failures.push_back("printed line " + std::to_string(printed.number) + " is \"" + lines[index] +
                         "\", expected \"" + printed.text + "\"");
    }
  }
  if (expected_.printedLines && static_cast<std::size_t>(*expected_.printedLines) != lines.size()) {
    failures.push_back(std::to_string(lines.size()) + " lines printed, expected " +
                       std::to_string(*expected_.printedLines));
  }
  for (const PixelExpectation& pixel : expected_.pixels) {
    const std::string where = "pixel " + std::to_string(pixel.x) + "," + std::to_string(pixel.y);
    if (pixel.bitmap >= 0) {
      CheckBitmapPixel(pixel, where + " of bitmap " + std::to_string(pixel.bitmap), failures);
      continue;
    }
    // An empty picture means no frame was copied, because no back buffer was usable in any frame.
    if (picture_.empty()) {
      failures.push_back(where + ": no frame was presented");
      continue;
    }
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= pictureWidth_ || pixel.y >= pictureHeight_) {
      failures.push_back(where + " lies outside the " + std::to_string(pictureWidth_) + "x" +
                         std::to_string(pictureHeight_) + " frame");
      continue;
    }
    const auto format = static_cast<platform::PixelFormat>(pictureFormat_);
    uint32_t actual = 0;
    // Copies only the pixel's bytes into the start of a zeroed value. For example, pixel (10,2) of
    // a 640-wide 2-byte frame is at byte (2*640+10)*2 = 2580.
    std::memcpy(&actual,
                &picture_[static_cast<std::size_t>((pixel.y * pictureWidth_ + pixel.x) * pictureBytes_)],
                static_cast<std::size_t>(pictureBytes_));
    if (!PixelMatches(pixel, static_cast<uint8_t>(format), actual)) {
      // The failure also shows the unpacked channels, so a WITHIN mismatch can be read without
      // decoding the raw hex.
      const platform::Rgb held = platform::UnpackPixel(format, actual);
      failures.push_back(where + " is " + Hex(actual) + " (" + std::to_string(held.r) + "," +
                         std::to_string(held.g) + "," + std::to_string(held.b) + "), expected " +
                         DescribeExpectedColour(pixel));
    }
  }
  return failures;
}

}  // namespace qm::qmtest

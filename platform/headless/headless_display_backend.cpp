// The headless display backend: presents are counted, and kept in memory once a test asks for them.
#include <algorithm>

#include "platform/display/display_backend.h"
#include "platform/headless/scripted_input.h"

namespace qm::platform {

namespace {

// Counts the presents and, once a test has asked for them, keeps each presented picture in
// memory. A kept present copies the shown rows as they are and converts them to 0x00RRGGBB only
// when the frame is read. A run nobody watches (quillmoor -x headless) copies nothing: a frame's
// worth of fresh memory costs more page faults than the rest of its start-up.
class HeadlessBackend : public DisplayBackend {
 public:
  void Present(const Surface& primary, const Rect& shown, const GammaRamp& gamma) override {
    ++frame_.presentCount;
    if (!keepFrames_) return;
    frame_.width = std::max(0, shown.Width());
    frame_.height = std::max(0, shown.Height());
    format_ = primary.Format();
    gamma_ = gamma;
    const std::size_t rowBytes =
        static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(BytesPerPixel(format_));
    rows_.resize(rowBytes * static_cast<std::size_t>(frame_.height));
    for (int y = 0; y < frame_.height; ++y) {
      const uint8_t* from =
          primary.Row(shown.top + y) + static_cast<std::ptrdiff_t>(shown.left) * BytesPerPixel(format_);
      std::copy_n(from, rowBytes, rows_.data() + rowBytes * static_cast<std::size_t>(y));
    }
    converted_ = false;
  }
  const headless::PresentedFrame& Frame() {
    if (!converted_) {
      frame_.pixels.resize(static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(frame_.height));
      if (frame_.width > 0 && frame_.height > 0) {
        ConvertToXrgb(format_, rows_.data(), frame_.width * BytesPerPixel(format_), frame_.width,
                      frame_.height, GammaTablesOf(gamma_), 0, frame_.pixels.data());
      }
      converted_ = true;
    }
    return frame_;
  }
  void SetFullScreen(bool fullScreen) override { frame_.fullScreen = fullScreen; }
  Rect ClientArea() override {
    headless::WindowRecord window = headless::Window();
    return {window.x, window.y, window.x + window.width, window.y + window.height};
  }
  void SetMouseCapture(bool capture) override { captured_ = capture; }
  void SetWindowFrame(bool, bool) override {}
  void ShowWindow(int) override {}

  headless::PresentedFrame frame_;
  bool captured_ = false;
  bool keepFrames_ = false;

 private:
  std::vector<uint8_t> rows_;  // the last presented rows, in the primary's format
  PixelFormat format_ = PixelFormat::R5G6B5;
  GammaRamp gamma_;
  bool converted_ = true;
};

HeadlessBackend gHeadlessDisplay;

}  // namespace

DisplayBackend& HeadlessDisplayBackend() { return gHeadlessDisplay; }

namespace headless {
const PresentedFrame& LastPresentedFrame() { return gHeadlessDisplay.Frame(); }
void KeepPresentedFrames() {
  gHeadlessDisplay = HeadlessBackend{};
  gHeadlessDisplay.keepFrames_ = true;
}
bool MouseCaptured() { return gHeadlessDisplay.captured_; }
}  // namespace headless

}  // namespace qm::platform

// The sdl2 display backend: presented pictures go into the main window through an SDL renderer,
// scaled to the window (whole-number scale where it fits, aspect kept, black margins), with the
// gamma ramp applied in software. All of the display layer's SDL calls are in this file, through the table of
// sdl_library.h.
#include <algorithm>
#include <vector>

#include "platform/display/display_backend.h"
#include "platform/display/window_details.h"
#include "platform/sdl2/sdl2_window.h"
#include "platform/sdl2/sdl_library.h"
#include "platform/sdl2/x11_full_screen.h"

namespace qm::platform {
namespace {

// Keeps one renderer per window and one streaming texture, made anew whenever the shown size
// changes; each Present records the viewport and picture size that MapToPicture and MapToWindow
// then use, and Release forgets all of it so the next Present starts from nothing.
class Sdl2Display : public DisplayBackend {
 public:
  void Present(const Surface& primary, const Rect& shown, const GammaRamp& gamma) override {
    SDL_Window* window = Sdl2MainWindow();
    // With no main window, or no renderer or texture to be had, nothing is drawn and the viewport
    // and picture size from the last present stay as they were.
    if (!window || !PrepareTexture(window, shown.Width(), shown.Height())) return;
    MatchWindow(window);
    ConvertWithGamma(primary, shown, gamma);
    // The pitch is the width times 4 bytes, since each ARGB8888 pixel is one uint32_t of pixels_.
    Sdl().UpdateTexture(texture_, nullptr, pixels_.data(), shown.Width() * 4);
    int outW = 0, outH = 0;
    Sdl().GetRendererOutputSize(renderer_, &outW, &outH);
    int windowW = 0, windowH = 0;
    Sdl().GetWindowSize(window, &windowW, &windowH);
    // The viewport is worked out in the renderer's output pixels, which can differ from the
    // window's size.
    Rect viewport = PictureViewport(outW, outH, shown.Width(), shown.Height());
    Sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    Sdl().RenderClear(renderer_);
    SDL_Rect target{viewport.left, viewport.top, viewport.Width(), viewport.Height()};
    Sdl().RenderCopy(renderer_, texture_, nullptr, &target);
    Sdl().RenderPresent(renderer_);
    // Mouse positions arrive in window coordinates; keep the viewport in those.
    if (outW > 0 && outH > 0) {
      // Scales by window size over output size: with output 1280x960 and window 640x480, a
      // viewport left of 160 becomes 80. A zero output size would divide by zero, so the old
      // viewport is kept then.
      viewport_ = {viewport.left * windowW / outW, viewport.top * windowH / outH,
                   viewport.right * windowW / outW, viewport.bottom * windowH / outH};
    }
    pictureW_ = shown.Width();
    pictureH_ = shown.Height();
  }

  void SetFullScreen(bool fullScreen) override {
    if (SDL_Window* window = Sdl2MainWindow()) {
      Sdl().SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      fullScreen_ = fullScreen;
      // Restarts the count of presents that check the window's real place after the switch.
      matchPresents_ = kMatchPresents;
    }
  }

  // The presents after a switch that check the window's real place (MatchX11WindowToSdl).
  static constexpr int kMatchPresents = 30;

  void MatchWindow(SDL_Window* window) {
    // While the count lasts, and on every present in full screen, the X11 window is matched to
    // SDL's; once windowed and the count is spent, no more checks are made.
    if (matchPresents_ > 0 || fullScreen_) {
      if (matchPresents_ > 0) --matchPresents_;
      MatchX11WindowToSdl(window, fullScreen_);
    }
  }

  Rect ClientArea() override {
    SDL_Window* window = Sdl2MainWindow();
    if (!window) return {};
    int x = 0, y = 0, w = 0, h = 0;
    Sdl().GetWindowPosition(window, &x, &y);
    Sdl().GetWindowSize(window, &w, &h);
    return {x, y, x + w, y + h};
  }

  void SetMouseCapture(bool capture) override { Sdl().CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

  void SetWindowFrame(bool bordered, bool resizable) override {
    if (SDL_Window* window = Sdl2MainWindow()) {
      Sdl().SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
      Sdl().SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
    }
  }

  void ShowWindow(int showCommand) override {
    SDL_Window* window = Sdl2MainWindow();
    if (!window) return;
    // Maximize and normal show the window before maximizing or restoring it; a command not listed
    // only shows it.
    switch (showCommand) {
      case kShowHide:
        return Sdl().HideWindow(window);
      case kShowMinimize:
        return Sdl().MinimizeWindow(window);
      case kShowMaximize:
        Sdl().ShowWindow(window);
        return Sdl().MaximizeWindow(window);
      case kShowNormal:
        Sdl().ShowWindow(window);
        return Sdl().RestoreWindow(window);
      default:
        return Sdl().ShowWindow(window);
    }
  }

  void Release() {
    // The texture goes before the renderer it was made with; with window_ cleared, the next
    // PrepareTexture treats any window as new, and with pictureW_ at zero both mappings leave
    // points as they are.
    if (texture_) Sdl().DestroyTexture(texture_);
    if (renderer_) Sdl().DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    pictureW_ = pictureH_ = 0;
  }

  void MapToPicture(int& x, int& y) const {
    if (pictureW_ > 0) AreaPointToPicture(viewport_, pictureW_, pictureH_, x, y);
  }
  void MapToWindow(int& x, int& y) const {
    if (pictureW_ <= 0 || pictureH_ <= 0 || viewport_.Empty()) return;
    // Lands on the middle of the picture pixel's span, in 64 bits so the product cannot overflow:
    // picture 320 wide in a 640-wide viewport maps x = 10 to (21 * 640) / 640 = 21 past the left
    // edge.
    x = viewport_.left +
        static_cast<int>((2 * static_cast<int64_t>(x) + 1) * viewport_.Width() / (2 * pictureW_));
    y = viewport_.top +
        static_cast<int>((2 * static_cast<int64_t>(y) + 1) * viewport_.Height() / (2 * pictureH_));
  }

 private:
  bool PrepareTexture(SDL_Window* window, int w, int h) {
    // A renderer SDL already has for the window is reused; otherwise a default one is tried, then
    // a software one.
    if (window != window_) {  // a new window: its own renderer and texture
      window_ = window;
      texture_ = nullptr;
      renderer_ = Sdl().GetRenderer(window);
      if (!renderer_) renderer_ = Sdl().CreateRenderer(window, -1, 0);
      if (!renderer_) renderer_ = Sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) return false;
    // The texture's own size is checked, so a shown size that holds still keeps the texture from
    // present to present.
    if (texture_ && (textureW_ != w || textureH_ != h)) {
      Sdl().DestroyTexture(texture_);
      texture_ = nullptr;
    }
    if (!texture_) {
      texture_ = Sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      textureW_ = w;
      textureH_ = h;
    }
    return texture_ != nullptr;
  }

  void ConvertWithGamma(const Surface& primary, const Rect& shown, const GammaRamp& gamma) {
    pixels_.resize(static_cast<std::size_t>(shown.Width()) * static_cast<std::size_t>(shown.Height()));
    ConvertForPresent(primary, shown, gamma, 0xFF000000u, pixels_.data());
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  std::vector<uint32_t> pixels_;
  Rect viewport_;
  int pictureW_ = 0, pictureH_ = 0;
  bool fullScreen_ = false;
  int matchPresents_ = 0;
};

// The one instance behind the four functions below, which the window system uses for mouse
// positions, pointer moves and window teardown.
Sdl2Display gSdl2Display;

}  // namespace

DisplayBackend& Sdl2DisplayBackend() { return gSdl2Display; }

void MapSdl2WindowPointToPicture(int& x, int& y) { gSdl2Display.MapToPicture(x, y); }

void MapPictureToSdl2WindowPoint(int& x, int& y) { gSdl2Display.MapToWindow(x, y); }

void ReleaseSdl2Presenter() { gSdl2Display.Release(); }

}  // namespace qm::platform

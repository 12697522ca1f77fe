#include "platform/display/display_backend.h"

#include <algorithm>

#include "platform/window.h"
#include "platform/window_system.h"

namespace qm::platform {

GammaRamp GammaRamp::Identity() {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<uint16_t>(i * 256);
    ramp.red[static_cast<std::size_t>(i)] = ramp.green[static_cast<std::size_t>(i)] =
        ramp.blue[static_cast<std::size_t>(i)] = v;
  }
  return ramp;
}

Rect PictureViewport(int areaW, int areaH, int pictureW, int pictureH) {
  if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0) return {};
  int scale = std::min(areaW / pictureW, areaH / pictureH);
  int w, h;
  if (scale >= 1) {
    w = pictureW * scale;
    h = pictureH * scale;
  } else if (static_cast<int64_t>(areaW) * pictureH <= static_cast<int64_t>(areaH) * pictureW) {
    w = areaW;
    h = static_cast<int>(static_cast<int64_t>(pictureH) * areaW / pictureW);
  } else {
    h = areaH;
    w = static_cast<int>(static_cast<int64_t>(pictureW) * areaH / pictureH);
  }
  int left = (areaW - w) / 2, top = (areaH - h) / 2;
  return {left, top, left + w, top + h};
}

void AreaPointToPicture(const Rect& viewport, int pictureW, int pictureH, int& x, int& y) {
  if (viewport.Empty()) return;
  int px = static_cast<int>(static_cast<int64_t>(x - viewport.left) * pictureW / viewport.Width());
  int py = static_cast<int>(static_cast<int64_t>(y - viewport.top) * pictureH / viewport.Height());
  x = std::clamp(px, 0, pictureW - 1);
  y = std::clamp(py, 0, pictureH - 1);
}

GammaTables GammaTablesOf(const GammaRamp& ramp) {
  GammaTables tables;
  for (std::size_t i = 0; i < 256; ++i) {
    tables.red[i] = static_cast<uint8_t>(ramp.red[i] >> 8);
    tables.green[i] = static_cast<uint8_t>(ramp.green[i] >> 8);
    tables.blue[i] = static_cast<uint8_t>(ramp.blue[i] >> 8);
  }
  return tables;
}

void ConvertForPresent(const Surface& primary, const Rect& shown, const GammaRamp& gamma, uint32_t alpha,
                       uint32_t* out) {
  if (shown.Empty()) return;
  const uint8_t* first = primary.Rows(shown.top, shown.bottom) +
                         static_cast<std::ptrdiff_t>(shown.left) * BytesPerPixel(primary.Format());
  ConvertToXrgb(primary.Format(), first, primary.Pitch(), shown.Width(), shown.Height(), GammaTablesOf(gamma),
                alpha, out);
}

DisplayBackend& ActiveDisplayBackend() { return ActiveWindowSystem().Display(); }

}  // namespace qm::platform

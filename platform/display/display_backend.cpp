/*
 * Helpers a display backend shares: an identity gamma ramp and its reduction to 8-bit lookup
 * tables, the centred rectangle a picture fills in an area and the mapping of area points back
 * into the picture, and the conversion of a primary surface's shown rows to 32-bit pixels for
 * presenting. ConvertForPresent builds the tables once per call, then walks the shown rows,
 * converting each run of ordinary rows in one call and each row still awaiting a fill from that
 * fill's single value.
 */
#include "platform/display/display_backend.h"

#include <algorithm>
#include <cstring>

#include "platform/window.h"
#include "platform/window_system.h"

namespace qm::platform {

GammaRamp GammaRamp::Identity() {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // Each 8-bit level goes into the high byte, so GammaTablesOf's shift by 8 gives it back: 255
    // becomes 65280, which shifts back to 255.
    auto v = static_cast<uint16_t>(i * 256);
    ramp.red[static_cast<std::size_t>(i)] = ramp.green[static_cast<std::size_t>(i)] =
        ramp.blue[static_cast<std::size_t>(i)] = v;
  }
  return ramp;
}

Rect PictureViewport(int areaW, int areaH, int pictureW, int pictureH) {
  if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0) return {};
  // Whole-number scaling is used while the picture fits at least once; e.g. a 640x400 picture in a
  // 1920x1080 area gets min(3, 2) = 2, a 1280x800 rectangle at (320, 140).
  int scale = std::min(areaW / pictureW, areaH / pictureH);
  int w, h;
  if (scale >= 1) {
    w = pictureW * scale;
    h = pictureH * scale;
  } else if (static_cast<int64_t>(areaW) * pictureH <= static_cast<int64_t>(areaH) * pictureW) {
    // The picture is larger than the area: the cross products compare aspect ratios without
    // dividing, in 64 bits so large sizes cannot overflow, and the side that is relatively tighter
    // is filled while the other follows the ratio.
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
  // The division truncates; points left of or above the viewport give negatives, which the clamp
  // below holds at 0, and points past it the last pixel.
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

// Rows still waiting for a whole-surface fill are converted from the fill's value, without being
// written out first: a full-screen frame that clears the screen and draws little over it costs
// the rows drawn.
void ConvertForPresent(const Surface& primary, const Rect& shown, const GammaRamp& gamma, uint32_t alpha,
                       uint32_t* out) {
  const PixelFormat format = primary.Format();
  if (shown.Empty() || !IsRgbFormat(format)) return;  // (palettised primaries are not converted)
  const GammaTables tables = GammaTablesOf(gamma);
  const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(shown.left) * BytesPerPixel(format);
  const auto width = static_cast<std::size_t>(shown.Width());
  for (int y = shown.top; y < shown.bottom;) {
    if (primary.RowIsPending(y)) {
      const uint32_t value = primary.PendingFillPixel();
      uint8_t bytes[4];
      std::memcpy(bytes, &value, sizeof bytes);  // the pixel as memory holds it (little-endian)
      uint32_t converted = 0;
      // One pixel converted gives the fill colour after gamma and alpha, which is then repeated
      // across the row.
      ConvertToXrgb(format, bytes, 4, 1, 1, tables, alpha, &converted);
      std::fill_n(out, width, converted);
      out += width;
      ++y;
      continue;
    }
    // Extends the run over following rows that hold real pixels so the whole stretch is converted
    // in one call.
    int end = y + 1;
    while (end < shown.bottom && !primary.RowIsPending(end)) ++end;
    ConvertToXrgb(format, primary.Rows(y, end) + left, primary.Pitch(), shown.Width(), end - y, tables, alpha,
                  out);
    // The output is packed: each row takes exactly the shown width, with no padding.
    out += width * static_cast<std::size_t>(end - y);
    y = end;
  }
}

DisplayBackend& ActiveDisplayBackend() { return ActiveWindowSystem().Display(); }

}  // namespace qm::platform

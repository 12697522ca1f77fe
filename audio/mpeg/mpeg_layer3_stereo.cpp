// Layer III stereo processing: mid/side (ISO/IEC 11172-3 2.4.3.4.9.2) and intensity stereo, with
// MPEG-1's positions tan(pos pi / 12) and the lower rates' two intensity-scale families
// (ISO/IEC 13818-3 2.4.3.2).
#include <cmath>
#include <numbers>

#include "audio/mpeg/mpeg_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

void MidSide(float* left, float* right, int from, int to) {
  const float scale = static_cast<float>(1.0 / std::numbers::sqrt2);
  for (int i = from; i < to; ++i) {
    const float mid = left[i], side = right[i];
    left[i] = (mid + side) * scale;
    right[i] = (mid - side) * scale;
  }
}

// The left and right factors of one intensity position.
void IntensityFactors(const IntensityBands& bands, int position, float& toLeft, float& toRight) {
  if (!bands.lsf) {
    if (position >= 6) {
      toLeft = 1.0f;
      toRight = 0.0f;
      return;
    }
    const double ratio = std::tan(position * std::numbers::pi / 12.0);
    toLeft = static_cast<float>(ratio / (1.0 + ratio));
    toRight = static_cast<float>(1.0 / (1.0 + ratio));
    return;
  }
  const double base = bands.intensityScale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
  toLeft = toRight = 1.0f;
  if (position & 1) {
    toLeft = static_cast<float>(std::pow(base, (position + 1) / 2));
  } else if (position) {
    toRight = static_cast<float>(std::pow(base, position / 2));
  }
}

// One band of the intensity region: an illegal position leaves it to mid/side (or as it is).
void IntensityBand(float* left, float* right, int from, int to, int position, int illegal, bool midSide,
                   const IntensityBands& bands) {
  if (position == illegal) {
    if (midSide) MidSide(left, right, from, to);
    return;
  }
  float toLeft = 1.0f, toRight = 1.0f;
  IntensityFactors(bands, position, toLeft, toRight);
  for (int i = from; i < to; ++i) {
    const float value = left[i];
    left[i] = value * toLeft;
    right[i] = value * toRight;
  }
}

int LastNonZero(const float* values, int from, int to) {
  for (int i = to - 1; i >= from; --i) {
    if (values[i] != 0.0f) return i;
  }
  return -1;
}

// Long bands from `firstBand` up to the value `end`: mid/side below the right channel's last
// non-zero value, intensity from the band after it.
void LongIntensity(float* left, float* right, int end, bool midSide, const IntensityBands& bands) {
  const auto& edges = Bands(bands.rateIndex).longBands;
  const int last = LastNonZero(right, 0, end);
  int sfb = 0;
  while (sfb < 22 && edges[static_cast<std::size_t>(sfb) + 1] <= last) ++sfb;
  if (last >= 0) ++sfb;  // the band holding the last non-zero value is not intensity-coded
  const int boundary = sfb < 22 ? edges[static_cast<std::size_t>(sfb)] : 576;
  if (midSide) MidSide(left, right, 0, std::min(boundary, end));
  for (; sfb < 22 && edges[static_cast<std::size_t>(sfb)] < end; ++sfb) {
    IntensityBand(left, right, edges[static_cast<std::size_t>(sfb)],
                  std::min<int>(edges[static_cast<std::size_t>(sfb) + 1], end), bands.longPositions[sfb],
                  bands.longIllegal[sfb], midSide, bands);
  }
}

// Short bands: per window, intensity from the band after the right channel's last non-zero one.
// Gives whether any short band of the right channel holds a non-zero value.
bool ShortIntensity(float* left, float* right, bool midSide, const IntensityBands& bands) {
  const auto& edges = Bands(bands.rateIndex).shortBands;
  const int firstBand = bands.mixed ? 3 : 0;
  bool anyNonZero = false;
  for (int w = 0; w < 3; ++w) {
    int lastBand = firstBand - 1;
    for (int band = firstBand; band < 13; ++band) {
      const int start = edges[static_cast<std::size_t>(band)];
      const int width = edges[static_cast<std::size_t>(band) + 1] - start;
      const int first = 3 * start + w * width;
      if (LastNonZero(right, first, first + width) >= 0) lastBand = band;
    }
    anyNonZero |= lastBand >= firstBand;
    for (int band = firstBand; band < 13; ++band) {
      const int start = edges[static_cast<std::size_t>(band)];
      const int width = edges[static_cast<std::size_t>(band) + 1] - start;
      const int first = 3 * start + w * width;
      if (band <= lastBand) {
        if (midSide) MidSide(left, right, first, first + width);
      } else {
        IntensityBand(left, right, first, first + width, bands.shortPositions[band][w],
                      bands.shortIllegal[band], midSide, bands);
      }
    }
  }
  return anyNonZero;
}

}  // namespace

void ApplyStereo(float* left, float* right, bool midSide, bool intensity, const IntensityBands& bands) {
  if (!intensity) {
    if (midSide) MidSide(left, right, 0, 576);
    return;
  }
  if (!bands.shortBlocks) {
    LongIntensity(left, right, 576, midSide, bands);
    return;
  }
  const bool shortNonZero = ShortIntensity(left, right, midSide, bands);
  if (!bands.mixed) return;
  // The long bands of a mixed block are intensity-coded only when no short band holds data.
  const int longEnd = 3 * Bands(bands.rateIndex).shortBands[3];
  if (shortNonZero) {
    if (midSide) MidSide(left, right, 0, longEnd);
  } else {
    LongIntensity(left, right, longEnd, midSide, bands);
  }
}

}  // namespace qm::audio::mpeg

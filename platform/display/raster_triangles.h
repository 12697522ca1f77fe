// The rasteriser's triangle stage: clipping in clip space (near z >= 0, far z <= w, and a guard
// band in x and y), the viewport mapping, culling by winding on screen (clockwise is the front),
// and filling or outlining into row spans for the pixel loops.
#pragma once
#include <cstdint>

#include "platform/display/raster_pixels.h"
#include "platform/display/raster_state.h"

namespace qm::platform {

struct TriangleSetup {
  // The viewport: the clip-space square maps onto it, z 0..1 onto minZ..maxZ.
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, minZ = 0, maxZ = 1;
  uint32_t cullMode = kCullModeCounterClockwise;
  bool wireframe = false;
  PixelTarget target;
  PixelState state;
  SpanFunction span = nullptr;
};

// Draws the triangle of three transformed vertices. Nothing is drawn when a vertex is not valid.
void DrawTriangle(const TriangleSetup& setup, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);

}  // namespace qm::platform

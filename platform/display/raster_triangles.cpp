#include "platform/display/raster_triangles.h"

#include <algorithm>
#include <cmath>

namespace qm::platform {
namespace {

// x and y are clipped at this many times w: far enough out that almost nothing is clipped there,
// near enough that screen coordinates stay small numbers.
constexpr float kGuardBand = 4.0f;
// w below this is clipped away (no division by zero or by tiny numbers).
constexpr float kMinimumW = 1e-5f;
constexpr int kPlaneCount = 7;
constexpr int kMaxPolygon = 3 + kPlaneCount;

// Signed distance of a vertex inside plane `plane` (>= 0 inside), in double so that no sum of
// large clip coordinates overflows.
double Inside(const ClipVertex& v, int plane) {
  const double x = v.x, y = v.y, z = v.z, w = v.w, band = kGuardBand;
  switch (plane) {
    case 0:
      return z;
    case 1:
      return w - z;
    case 2:
      return w - kMinimumW;
    case 3:
      return band * w - x;
    case 4:
      return band * w + x;
    case 5:
      return band * w - y;
    default:
      return band * w + y;
  }
}

// The point at t from a to b; in double, so the result lies between the two however far apart.
ClipVertex Between(const ClipVertex& a, const ClipVertex& b, double t) {
  auto mix = [t](float p, float q) { return static_cast<float>(p * (1 - t) + q * t); };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z),     mix(a.w, b.w), mix(a.r, b.r), mix(a.g, b.g),
          mix(a.b, b.b), mix(a.a, b.a), mix(a.fog, b.fog), mix(a.u, b.u), mix(a.v, b.v), true};
}

// Sutherland-Hodgman against one plane, from `in` into `out`; returns the count out.
int ClipAgainst(int plane, const ClipVertex* in, int count, ClipVertex* out) {
  int made = 0;
  for (int i = 0; i < count; ++i) {
    const ClipVertex& current = in[i];
    const ClipVertex& next = in[(i + 1) % count];
    const double dc = Inside(current, plane), dn = Inside(next, plane);
    if (dc >= 0) out[made++] = current;
    if ((dc >= 0) != (dn >= 0)) out[made++] = Between(current, next, dc / (dc - dn));
  }
  return made;
}

// The triangle cut to every plane into `polygon`; returns its vertex count (0: nothing left).
int ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, ClipVertex* polygon) {
  unsigned outsideAll = 0x7F, outsideAny = 0;
  const ClipVertex* corners[3] = {&a, &b, &c};
  for (const ClipVertex* v : corners) {
    unsigned outside = 0;
    for (int plane = 0; plane < kPlaneCount; ++plane) {
      if (Inside(*v, plane) < 0) outside |= 1u << plane;
    }
    outsideAll &= outside;
    outsideAny |= outside;
  }
  if (outsideAll != 0) return 0;
  polygon[0] = a, polygon[1] = b, polygon[2] = c;
  int count = 3;
  ClipVertex other[kMaxPolygon];
  for (int plane = 0; plane < kPlaneCount && count > 0; ++plane) {
    if (!(outsideAny & (1u << plane))) continue;
    count = ClipAgainst(plane, polygon, count, other);
    std::copy(other, other + count, polygon);
  }
  return count;
}

// A vertex on screen: pixel position, z 0..1 in the viewport's range, colour 0..255.
struct ScreenVertex {
  float x, y, z, r, g, b, a, fog, uw, vw, q;
};

// Clipping keeps x / w and y / w within the guard band and z / w within 0..1; with clip
// coordinates near the float range its arithmetic can miss by a little, so the ratios are held
// to those bounds here once more.
ScreenVertex ToScreen(const TriangleSetup& s, const ClipVertex& v) {
  const float invW = 1.0f / v.w;
  const float x = std::clamp(v.x * invW, -kGuardBand, kGuardBand);
  const float y = std::clamp(v.y * invW, -kGuardBand, kGuardBand);
  const float z = std::clamp(v.z * invW, 0.0f, 1.0f);
  return {s.viewX + (x + 1) * s.viewWidth / 2,
          s.viewY + (1 - y) * s.viewHeight / 2,
          s.minZ + z * (s.maxZ - s.minZ),
          v.r * 255,
          v.g * 255,
          v.b * 255,
          v.a,
          v.fog,
          v.u * invW,
          v.v * invW,
          invW};
}

// Twice the signed area: positive for a polygon clockwise on screen (y grows downwards).
float SignedArea(const ScreenVertex* p, int count) {
  double area = 0;
  for (int i = 0; i < count; ++i) {
    const ScreenVertex& a = p[i];
    const ScreenVertex& b = p[(i + 1) % count];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return static_cast<float>(area);
}

constexpr int kAttributes = 9;  // z, r, g, b, a, fog, u / w, v / w, 1 / w
void AttributesOf(const ScreenVertex& v, float out[kAttributes]) {
  out[0] = v.z, out[1] = v.r, out[2] = v.g, out[3] = v.b, out[4] = v.a, out[5] = v.fog;
  out[6] = v.uw, out[7] = v.vw, out[8] = v.q;
}

Span SpanAt(int y, int x0, int x1, const float value[kAttributes], const float step[kAttributes],
            const float down[kAttributes]) {
  Span span;
  span.duwDown = down[6], span.dvwDown = down[7], span.dqDown = down[8];
  span.y = y, span.x0 = x0, span.x1 = x1;
  span.z = value[0], span.r = value[1], span.g = value[2], span.b = value[3], span.a = value[4];
  span.fog = value[5], span.uw = value[6], span.vw = value[7], span.q = value[8];
  span.dz = step[0], span.dr = step[1], span.dg = step[2], span.db = step[3], span.da = step[4];
  span.dfog = step[5], span.duw = step[6], span.dvw = step[7], span.dq = step[8];
  return span;
}

// x of the edge from `top` to `bottom` (top.y < bottom.y) at height y.
float EdgeX(const ScreenVertex& top, const ScreenVertex& bottom, float y) {
  return top.x + (y - top.y) * (bottom.x - top.x) / (bottom.y - top.y);
}

// Fills a triangle: rows whose pixel centre (integer coordinates) lies in [top, bottom), and in
// each row the pixels in [left, right), so that triangles sharing an edge never share a pixel.
void FillTriangle(const TriangleSetup& s, ScreenVertex v0, ScreenVertex v1, ScreenVertex v2) {
  const float det = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
  if (!(std::fabs(det) > 1e-12f)) return;
  float a0[kAttributes], a1[kAttributes], a2[kAttributes], dx[kAttributes], dy[kAttributes];
  AttributesOf(v0, a0), AttributesOf(v1, a1), AttributesOf(v2, a2);
  for (int i = 0; i < kAttributes; ++i) {
    dx[i] = ((a1[i] - a0[i]) * (v2.y - v0.y) - (a2[i] - a0[i]) * (v1.y - v0.y)) / det;
    dy[i] = ((a2[i] - a0[i]) * (v1.x - v0.x) - (a1[i] - a0[i]) * (v2.x - v0.x)) / det;
  }
  const ScreenVertex origin = v0;
  if (v1.y < v0.y) std::swap(v0, v1);
  if (v2.y < v0.y) std::swap(v0, v2);
  if (v2.y < v1.y) std::swap(v1, v2);
  const PixelTarget& t = s.target;
  const int top = std::max(static_cast<int>(std::ceil(v0.y)), t.top);
  const int bottom = std::min(static_cast<int>(std::ceil(v2.y)), t.bottom);
  for (int y = top; y < bottom; ++y) {
    const float fy = static_cast<float>(y);
    const float longX = EdgeX(v0, v2, fy);
    const float shortX = fy < v1.y ? EdgeX(v0, v1, fy) : EdgeX(v1, v2, fy);
    const int x0 = std::max(static_cast<int>(std::ceil(std::min(longX, shortX))), t.left);
    const int x1 = std::min(static_cast<int>(std::ceil(std::max(longX, shortX))), t.right);
    if (x0 >= x1) continue;
    float value[kAttributes];
    for (int i = 0; i < kAttributes; ++i) {
      value[i] = a0[i] + dx[i] * (static_cast<float>(x0) - origin.x) + dy[i] * (fy - origin.y);
    }
    s.span(t, s.state, SpanAt(y, x0, x1, value, dx, dy));
  }
}

// An edge of one pixel width: a pixel per step along the longer axis.
void DrawEdge(const TriangleSetup& s, const ScreenVertex& a, const ScreenVertex& b) {
  const float steps = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  const int count = static_cast<int>(std::ceil(steps));
  float from[kAttributes], to[kAttributes];
  AttributesOf(a, from), AttributesOf(b, to);
  const float none[kAttributes] = {};
  const PixelTarget& t = s.target;
  for (int i = 0; i <= count; ++i) {
    const float k = count > 0 ? static_cast<float>(i) / static_cast<float>(count) : 0.0f;
    const int x = static_cast<int>(std::lround(a.x + (b.x - a.x) * k));
    const int y = static_cast<int>(std::lround(a.y + (b.y - a.y) * k));
    if (x < t.left || x >= t.right || y < t.top || y >= t.bottom) continue;
    float value[kAttributes];
    for (int j = 0; j < kAttributes; ++j) value[j] = from[j] + (to[j] - from[j]) * k;
    s.span(t, s.state, SpanAt(y, x, x + 1, value, none, none));
  }
}

}  // namespace

void DrawTriangle(const TriangleSetup& s, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  if (!a.valid || !b.valid || !c.valid) return;
  ClipVertex polygon[kMaxPolygon];
  const int count = ClipTriangle(a, b, c, polygon);
  if (count < 3) return;
  ScreenVertex screen[kMaxPolygon];
  for (int i = 0; i < count; ++i) {
    if (!(polygon[i].w > 0)) return;
    screen[i] = ToScreen(s, polygon[i]);
    if (!std::isfinite(screen[i].x) || !std::isfinite(screen[i].y) || !std::isfinite(screen[i].z)) return;
  }
  const float area = SignedArea(screen, count);
  if (!(area != 0)) return;
  if (s.cullMode == kCullModeCounterClockwise && area < 0) return;
  if (s.cullMode == kCullModeClockwise && area > 0) return;
  if (s.wireframe) {
    for (int i = 0; i < count; ++i) DrawEdge(s, screen[i], screen[(i + 1) % count]);
    return;
  }
  for (int i = 1; i + 1 < count; ++i) FillTriangle(s, screen[0], screen[i], screen[i + 1]);
}

}  // namespace qm::platform

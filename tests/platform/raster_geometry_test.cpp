// The rasteriser's geometry: culling by winding, Z in 16 and 32 bits, clipping at the near plane,
// non-finite input, the viewport, wireframe, refused draws, and drawing at once into the target.
#include <cmath>
#include <limits>

#include "tests/platform/raster_fixture.h"

namespace qm::platform {
namespace {

// Draws with lighting off come out white (as MakeDevice sets them up), and MakeDevice's target
// starts black, so these two are the only colours the unlit checks need.
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

class RasterGeometry : public RasterTest {
 protected:
  // Unlit colour by the material's ambient part under a white AMBIENT.
  void UseColour(float r, float g, float b) {
    // With lighting on and no light enabled in these tests, only the material's ambient part times
    // the white AMBIENT reaches the pixel, so the quad shows exactly (r, g, b); e.g. 0.25 gives 64
    // per channel.
    device_->SetRenderState(kRenderLighting, 1);
    device_->SetRenderState(kRenderAmbient, 0xFFFFFF);
    Material m;
    m.ambient = {r, g, b, 0};
    device_->SetMaterial(m);
  }
};

// The triangle covers the top-left half of the screen: clip (-1, 1) maps to the top-left pixel,
// and the order 0, 1, 2 runs top-left, top-right, bottom-left, which is clockwise with y pointing
// down.
TEST_P(RasterGeometry, ClockwiseOnScreenIsTheFront) {
  MakeDevice();
  const std::vector<Vertex> triangle = {
      {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0, 0}, {-1, -1, 0.5f, 0, 0, -1, 0, 0}};
  // Culled by the default CULLMODE, which is counter-clockwise (see StatesStartAtTheirDefaults).
  EXPECT_EQ(Draw(triangle, {0, 2, 1}), DisplayResult::Ok);  // counter-clockwise: culled
  EXPECT_TRUE(ColourIs(4, 4, kBlack));
  EXPECT_EQ(Draw(triangle, {0, 1, 2}), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(4, 4, kWhite));
  EXPECT_TRUE(ColourIs(60, 44, kBlack));  // the other half of the screen
  // CULLMODE NONE draws both windings; CW culls the clockwise one.
  target_->Fill(nullptr, 0);
  device_->SetRenderState(kRenderCullMode, kCullModeNone);
  EXPECT_EQ(Draw(triangle, {0, 2, 1}), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(4, 4, kWhite));
  target_->Fill(nullptr, 0);
  device_->SetRenderState(kRenderCullMode, kCullModeClockwise);
  // Clearing Z here means the black below can only come from culling, not from the depth 0.5 left
  // by the earlier draws at the same z.
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  EXPECT_EQ(Draw(triangle, {0, 1, 2}), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(4, 4, kBlack));
}

// Two triangles share the quad's diagonal; under additive blending a pixel covered by both would
// read 128 instead of 64, so every pixel at 64 shows the fill rules give each pixel to one
// triangle.
TEST_P(RasterGeometry, AScreenFillingQuadCoversEveryPixelOnce) {
  // No Z buffer, so blending alone decides what a second coverage would do.
  MakeDevice(0);
  device_->SetRenderState(kRenderAlphaBlendEnable, 1);  // ONE + ONE: a pixel drawn twice would show
  device_->SetRenderState(kRenderSrcBlend, kBlendValueOne);
  device_->SetRenderState(kRenderDestBlend, kBlendValueOne);
  UseColour(0.25f, 0.25f, 0.25f);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  for (int y = 0; y < kRasterHeight; ++y) {
    for (int x = 0; x < kRasterWidth; ++x) ASSERT_TRUE(ColourIs(x, y, {64, 64, 64})) << x << "," << y;
  }
}

// One pass of the depth test: the Z buffer's bits and whether the Z test is enabled.
struct DepthCase {
  int zDepth;
  bool zEnable;
};

// The red near quad spans columns 0 to 47 and the green far one 16 to 63; column 32 lies in the
// overlap, column 60 only in the far quad, column 2 only in the near one.
TEST_P(RasterGeometry, NearerQuadWinsWhateverTheOrderAndWithoutZTheLaterOne) {
  for (const DepthCase c : {DepthCase{16, true}, DepthCase{32, true}, DepthCase{16, false}}) {
    for (bool nearFirst : {true, false}) {
      // Each pass starts from a fresh device and Z buffer, so no depth from the previous pass
      // remains; DropDevice also copes with the null device_ on the first pass.
      DropDevice();
      MakeDevice(c.zDepth);
      device_->SetRenderState(kRenderZEnable, c.zEnable ? 1 : 0);
      auto drawNear = [&] {
        UseColour(1, 0, 0);
        EXPECT_EQ(Draw(Quad(-1, -1, 0.5f, 1, 0.25f)), DisplayResult::Ok);
      };
      auto drawFar = [&] {
        UseColour(0, 1, 0);
        EXPECT_EQ(Draw(Quad(-0.5f, -1, 1, 1, 0.5f)), DisplayResult::Ok);
      };
      if (nearFirst) {
        // The comma operator keeps the left call first, so the draw order is exactly the one
        // named.
        drawNear(), drawFar();
      } else {
        drawFar(), drawNear();
      }
      // With Z on, the nearer quad wins in either order; with Z off, the later draw overwrites, so
      // red shows only when it comes second.
      const bool nearShows = c.zEnable || !nearFirst;
      EXPECT_TRUE(ColourIs(32, 24, nearShows ? Rgb{255, 0, 0} : Rgb{0, 255, 0}))
          << c.zDepth << (c.zEnable ? " z on" : " z off") << (nearFirst ? " near first" : " far first");
      EXPECT_TRUE(ColourIs(60, 24, {0, 255, 0}));
      EXPECT_TRUE(ColourIs(2, 24, {255, 0, 0}));
    }
  }
}

// With Z writes off, the red quad at 0.25 leaves the cleared 1.0 in place, so the green quad at
// 0.5 still passes the test and covers it.
TEST_P(RasterGeometry, ZWriteOffLeavesTheZBuffer) {
  MakeDevice(32);
  device_->SetRenderState(kRenderZWriteEnable, 0);
  UseColour(1, 0, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.25f)), DisplayResult::Ok);
  UseColour(0, 1, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {0, 255, 0}));
  // A 32-bit Z buffer cleared to 1.0 reads all ones, and it must stay so after both draws.
  EXPECT_EQ(zBuffer_->PixelAt(32, 24), 0xFFFFFFFFu);
}

TEST_P(RasterGeometry, ATriangleCrossingTheNearPlaneDrawsOnlyItsFrontPart) {
  MakeDevice();
  // Clip z runs from -1 at the left edge to 1 at the right: only x >= 0 lies in front of the
  // near plane.
  std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0);
  // Setting z to x makes the depth run across the screen, so a near-plane clip cuts the quad along
  // the vertical centre line.
  for (Vertex& v : quad) v.z = v.x;
  device_->SetTransform(kTransformProjection, IdentityMatrix());
  ASSERT_EQ(Draw(quad), DisplayResult::Ok);
  // Columns 31 and below lie left of x = 0 (behind the near plane); column 33 lies just right of
  // it.
  EXPECT_TRUE(ColourIs(20, 24, kBlack));
  EXPECT_TRUE(ColourIs(31, 24, kBlack));
  EXPECT_TRUE(ColourIs(33, 24, kWhite));
  EXPECT_TRUE(ColourIs(63, 24, kWhite));
  // In perspective, a triangle from behind the eye to far in front draws its visible part.
  target_->Fill(nullptr, 0);
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  // w becomes the eye z. Unclipped, the vertex at z -10 would divide to y = -1 / -10 = 0.1, above
  // the horizon, so row 10 stays black only if the part behind the eye is cut away before the
  // divide.
  device_->SetTransform(kTransformProjection, PerspectiveProjection(1, 100));
  const std::vector<Vertex> floor = {{-5, -1, -10, 0, 1, 0, 0, 0},
                                     {-5, -1, 50, 0, 1, 0, 0, 0},
                                     {5, -1, 50, 0, 1, 0, 0, 0},
                                     {5, -1, -10, 0, 1, 0, 0, 0}};
  ASSERT_EQ(Draw(floor, {0, 1, 2, 0, 2, 3}), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 40, kWhite));  // below the horizon
  EXPECT_TRUE(ColourIs(32, 10, kBlack));  // above it
}

// Each draw still returns Ok; a bad value only drops the triangles that use it.
TEST_P(RasterGeometry, NonFiniteVerticesAndMatricesDrawNothing) {
  MakeDevice();
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              infinity = std::numeric_limits<float>::infinity();
  for (float bad : {nan, infinity, -infinity}) {
    std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0.5f);
    // Vertex 1 (top-right) is used by the first triangle 0, 1, 2 (the upper-right half) and not by
    // 0, 2, 3.
    quad[1].x = bad;  // the first triangle only
    EXPECT_EQ(Draw(quad), DisplayResult::Ok);
    EXPECT_TRUE(ColourIs(60, 4, kBlack));  // in the first triangle only
    EXPECT_TRUE(ColourIs(4, 44, kWhite));  // in the second only
    target_->Fill(nullptr, 0);
    device_->Clear({}, kClearZBuffer, 0, 1, 0);
  }
  Matrix broken = IdentityMatrix();
  broken[0] = nan;
  // A NaN in the world matrix makes every vertex non-finite, so the whole quad is dropped and the
  // target stays all zero.
  device_->SetTransform(kTransformWorld, broken);
  EXPECT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*target_, [](int, int) { return 0u; }));
  // Huge but finite: clipped to the guard band, never a hang. At 1e38 the clipper's precision is
  // gone (whatever it draws stays inside the target); at 1e6 the quad still covers the screen.
  broken[0] = 1e38f, broken[5] = 1e38f;
  device_->SetTransform(kTransformWorld, broken);
  EXPECT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  // Scaled by 1e6 the quad still encloses the whole viewport, so both corner pixels must be
  // filled.
  broken[0] = 1e6f, broken[5] = 1e6f;
  device_->SetTransform(kTransformWorld, broken);
  EXPECT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(0, 0, kWhite));
  EXPECT_TRUE(ColourIs(63, 47, kWhite));
}

// Clip coordinates near the float range, w crossing 0 between them: the clipper's arithmetic loses
// its precision there, and whatever it draws still stays inside the viewport.
TEST_P(RasterGeometry, ClipCoordinatesNearTheFloatRangeStayInsideTheViewport) {
  MakeDevice();
  // The viewport covers columns 8 to 55 and rows 8 to 39.
  ASSERT_EQ(device_->SetViewport({8, 8, 48, 32, 0, 1}), DisplayResult::Ok);
  Matrix projection = IdentityMatrix();
  projection[11] = 1e30f, projection[15] = 0;  // w = 1e30 z
  projection[4] = 3e37f;                       // y grows with x
  device_->SetTransform(kTransformProjection, projection);
  std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0);
  // These z values give w of -1e30, 1e30, 5e29 and -2.5e29, so w changes sign along the quad's
  // edges.
  quad[0].z = -1, quad[1].z = 1, quad[2].z = 0.5f, quad[3].z = -0.25f;
  EXPECT_EQ(Draw(quad), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*target_, [&](int x, int y) {
    // Inside the viewport any pixel is accepted as it stands; outside it every pixel must still be
    // zero.
    return x >= 8 && x < 56 && y >= 8 && y < 40 ? target_->PixelAt(x, y) : 0u;
  }));
}

TEST_P(RasterGeometry, TheViewportLimitsTheDrawAndMapsZ) {
  MakeDevice();
  // The viewport covers columns 16 to 47, so 15 and 48 just outside it must stay black.
  ASSERT_EQ(device_->SetViewport({16, 0, 32, 48, 0, 1}), DisplayResult::Ok);
  ASSERT_EQ(Draw(Quad(-4, -4, 4, 4, 0.5f)), DisplayResult::Ok);  // far outside: the guard band
  EXPECT_TRUE(ColourIs(15, 24, kBlack));
  EXPECT_TRUE(ColourIs(16, 24, kWhite));
  EXPECT_TRUE(ColourIs(47, 24, kWhite));
  EXPECT_TRUE(ColourIs(48, 24, kBlack));
  // MinZ = MaxZ = 0 puts everything at the front.
  ASSERT_EQ(device_->SetViewport({0, 0, 64, 48, 0, 1}), DisplayResult::Ok);
  UseColour(1, 0, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.1f)), DisplayResult::Ok);
  ASSERT_EQ(device_->SetViewport({0, 0, 64, 48, 0, 0}), DisplayResult::Ok);
  UseColour(0, 0, 1);
  // With MinZ = MaxZ = 0 the blue quad is stored at depth 0, which passes the LESSEQUAL test
  // against the red quad's 0.1 despite its z of 0.9.
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.9f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {0, 0, 255}));
  // Depth ranges outside 0..1, or not finite, are refused.
  for (const Viewport& bad : {Viewport{0, 0, 64, 48, -0.5f, 1}, Viewport{0, 0, 64, 48, 0, 2},
                              Viewport{0, 0, 64, 48, 0.6f, 0.5f}, Viewport{0, 0, 64, 48, std::nanf(""), 1}}) {
    EXPECT_EQ(device_->SetViewport(bad), DisplayResult::InvalidParams);
  }
  // A one-pixel viewport draws one pixel.
  target_->Fill(nullptr, 0);
  // The quad is still blue from the last UseColour, and its depth 0 passes LESSEQUAL against the 0
  // the blue quad left at (5, 6).
  ASSERT_EQ(device_->SetViewport({5, 6, 1, 1, 0, 0}), DisplayResult::Ok);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(5, 6, {0, 0, 255}));
  EXPECT_TRUE(ColourIs(6, 6, kBlack));
  EXPECT_TRUE(ColourIs(5, 7, kBlack));
}

TEST_P(RasterGeometry, WireframeDrawsTheEdgesOnly) {
  MakeDevice();
  device_->SetRenderState(kRenderFillMode, kFillModeWireframe);
  // Only the triangle 0, 1, 2 is drawn: top-left (16, 12), top-right (48, 12), bottom-right (48,
  // 36) in pixels.
  ASSERT_EQ(Draw(Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f), {0, 1, 2}), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(16, 12, kWhite));  // top-left corner, on the top edge
  EXPECT_TRUE(ColourIs(32, 12, kWhite));  // top edge
  EXPECT_TRUE(ColourIs(48, 24, kWhite));  // right edge
  // (40, 16) lies inside that triangle but on none of its edges.
  EXPECT_TRUE(ColourIs(40, 16, kBlack));  // inside
}

TEST_P(RasterGeometry, RefusedDrawsTouchNoPixel) {
  MakeDevice();
  const std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0.5f);
  VertexBuffer* buffer = Buffer(quad);
  ASSERT_EQ(device_->BeginScene(), DisplayResult::Ok);
  // Index 4 names a fifth vertex, one past the four given.
  const uint16_t beyond[] = {0, 1, 2, 0, 2, 4};  // index 4 of 4 vertices
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, 4, beyond, 6, 0),
            DisplayResult::InvalidParams);
  // The index is checked against the count given, not the buffer's size.
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, 3, kQuadIndices.data(), 6, 0),
            DisplayResult::InvalidParams);
  // Start vertex 1 plus 4 vertices needs five, but the buffer holds four.
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, 1, 4, kQuadIndices.data(), 6, 0),
            DisplayResult::InvalidParams);
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, -1, 4, kQuadIndices.data(), 6, 0),
            DisplayResult::InvalidParams);
  // A null buffer is refused like the bad ranges rather than failing some other way.
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, nullptr, 0, 4, kQuadIndices.data(), 6, 0),
            DisplayResult::InvalidParams);
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleStrip, buffer, 0, 4, kQuadIndices.data(), 6, 0),
            DisplayResult::Unsupported);
  Vertex* vertices = nullptr;
  // A buffer locked for writing cannot be drawn from until it is unlocked.
  ASSERT_EQ(buffer->Lock(0, vertices), DisplayResult::Ok);
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, 4, kQuadIndices.data(), 6, 0),
            DisplayResult::SurfaceBusy);
  ASSERT_EQ(buffer->Unlock(), DisplayResult::Ok);
  ASSERT_EQ(device_->EndScene(), DisplayResult::Ok);
  // Outside a scene.
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, 4, kQuadIndices.data(), 6, 0),
            DisplayResult::InvalidParams);
  // None of the refused calls above wrote a pixel.
  EXPECT_TRUE(PixelsAre(*target_, [](int, int) { return 0u; }));
  buffer->Release();
}

TEST_P(RasterGeometry, VertexBuffersKeepTheirOrderOfUse) {
  MakeDevice();
  VertexBuffer* buffer = nullptr;
  // A vertex format other than kFvfVertex, a count of zero and a count above
  // kMaxVertexBufferVertices are each refused.
  EXPECT_EQ(device_->CreateVertexBuffer({0, 0x2, 4}, buffer), DisplayResult::InvalidParams);
  EXPECT_EQ(device_->CreateVertexBuffer({0, kFvfVertex, 0}, buffer), DisplayResult::InvalidParams);
  EXPECT_EQ(device_->CreateVertexBuffer({0, kFvfVertex, kMaxVertexBufferVertices + 1}, buffer),
            DisplayResult::InvalidParams);
  ASSERT_EQ(device_->CreateVertexBuffer({0, kFvfVertex, 4}, buffer), DisplayResult::Ok);
  Vertex* out = nullptr;
  // Unlock without a Lock reports NotLocked; a second Lock or an Optimize while locked reports
  // SurfaceBusy.
  EXPECT_EQ(buffer->Unlock(), DisplayResult::NotLocked);
  ASSERT_EQ(buffer->Lock(0, out), DisplayResult::Ok);
  EXPECT_EQ(buffer->Lock(0, out), DisplayResult::SurfaceBusy);
  EXPECT_EQ(buffer->Optimize(device_), DisplayResult::SurfaceBusy);
  ASSERT_EQ(buffer->Unlock(), DisplayResult::Ok);
  ASSERT_EQ(buffer->Optimize(device_), DisplayResult::Ok);
  // Once optimised the buffer can no longer be locked.
  EXPECT_EQ(buffer->Lock(0, out), DisplayResult::Unsupported);  // optimised: read-only
  buffer->Release();
}

// The three checks show the target holds the draws and the Blt in call order: red everywhere, the
// green Blt over it, then blue on the left half covering part of the Blt.
TEST_P(RasterGeometry, ABltInAnOpenSceneComesBetweenTheDrawsAroundIt) {
  MakeDevice();
  Surface* green = Make(8, 8, PackRgb(Format(), {0, 255, 0}));
  // Draw sees the open scene and neither begins nor ends one itself, so every draw below runs
  // inside this scene.
  ASSERT_EQ(device_->BeginScene(), DisplayResult::Ok);
  UseColour(1, 0, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  Rect where{28, 20, 36, 28};
  ASSERT_EQ(target_->Blt(&where, green, nullptr, 0), DisplayResult::Ok);
  UseColour(0, 0, 1);
  ASSERT_EQ(Draw(Quad(-1, -1, 0, 1, 0.25f)), DisplayResult::Ok);  // the left half, over the Blt
  ASSERT_EQ(device_->EndScene(), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(30, 24, {0, 0, 255}));
  EXPECT_TRUE(ColourIs(34, 24, {0, 255, 0}));
  EXPECT_TRUE(ColourIs(40, 24, {255, 0, 0}));
  // A Lock between draws sees the first.
  ASSERT_EQ(device_->BeginScene(), DisplayResult::Ok);
  UseColour(1, 1, 1);
  // Resetting Z lets the white quad at 0.5 also cover the left half, where the blue quad left
  // 0.25.
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  LockedRect locked;
  ASSERT_EQ(target_->Lock(nullptr, 0, locked), DisplayResult::Ok);
  // Mid-scene the target already holds the first draw, so the rasteriser writes as each draw runs,
  // not at EndScene.
  EXPECT_EQ(UnpackPixel(Format(), target_->PixelAt(34, 24)),
            UnpackPixel(Format(), PackRgb(Format(), kWhite)));
  // While the application holds the target's lock, the device refuses to draw into it.
  EXPECT_EQ(Draw(Quad(-1, -1, 1, 1, 0.25f)), DisplayResult::SurfaceBusy);  // the target is locked
  ASSERT_EQ(target_->Unlock(), DisplayResult::Ok);
  ASSERT_EQ(device_->EndScene(), DisplayResult::Ok);
}

TEST_P(RasterGeometry, AfterAFlipTheDeviceDrawsIntoTheNewBackBuffer) {
  Surface* front = nullptr;
  // A flippable primary with one back buffer, usable as a 3D target.
  ASSERT_EQ(Surface::Create({kRasterWidth, kRasterHeight, Format(),
                             kCapsPrimary | kCapsFlip | kCapsComplex | kCaps3DDevice, 1, 1},
                            front),
            DisplayResult::Ok);
  // Kept with the fixture's other made surfaces for release.
  made_.push_back(front);
  Surface* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), DisplayResult::Ok);
  // GetAttachedSurface added a reference; the chain keeps the back buffer alive after this
  // Release.
  back->Release();  // the chain holds it
  ASSERT_EQ(Device3D::Create(kDeviceRgb, back, device_), DisplayResult::Ok);
  device_->SetRenderState(kRenderLighting, 0);
  // ColourIs reads target_, so it must name the back buffer the device draws into.
  target_ = back;
  ASSERT_EQ(Draw(Quad(-1, -1, 0, 1, 0.5f)), DisplayResult::Ok);  // the left half of frame 1
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  back->Fill(nullptr, 0);
  ASSERT_EQ(Draw(Quad(0, -1, 1, 1, 0.5f)), DisplayResult::Ok);  // the right half of frame 2
  EXPECT_TRUE(ColourIs(60, 24, kWhite));
  EXPECT_TRUE(ColourIs(4, 24, kBlack));
  // After the Flip, the front shows frame 1: its left half is white and its right half was never
  // drawn.
  EXPECT_EQ(UnpackPixel(Format(), front->PixelAt(4, 24)), UnpackPixel(Format(), PackRgb(Format(), kWhite)));
  EXPECT_EQ(front->PixelAt(60, 24), 0u);
}

TEST_P(RasterGeometry, StatesStartAtTheirDefaults) {
  MakeDevice();
  Device3D* fresh = nullptr;
  // A second device on the same target reads the starting states, since MakeDevice has already
  // turned lighting off on device_.
  ASSERT_EQ(Device3D::Create(kDeviceRgb, target_, fresh), DisplayResult::Ok);
  EXPECT_EQ(fresh->GetRenderState(kRenderLighting), 1u);
  EXPECT_EQ(fresh->GetRenderState(kRenderCullMode), kCullModeCounterClockwise);
  EXPECT_EQ(fresh->GetRenderState(kRenderZFunc), kCompareLessEqual);
  EXPECT_EQ(fresh->GetRenderState(kRenderZWriteEnable), 1u);
  EXPECT_EQ(fresh->GetRenderState(kRenderZEnable), 1u);  // a Z buffer is attached
  EXPECT_EQ(BitsFloat(fresh->GetRenderState(kRenderFogStart)), 0.0f);
  EXPECT_EQ(BitsFloat(fresh->GetRenderState(kRenderFogEnd)), 1.0f);
  EXPECT_EQ(fresh->GetRenderState(kRenderFillMode), kFillModeSolid);
  EXPECT_EQ(fresh->GetTextureStageState(0, kStageColorOp), 4u);  // modulate
  EXPECT_EQ(fresh->GetTextureStageState(1, kStageColorOp), 1u);  // disabled
  fresh->Release();
}

TEST_P(RasterGeometry, ALostTargetRefusesTheSceneAndTheDraw) {
  MakeDevice();
  // The injected error fails the next BeginScene only; the following call succeeds.
  InjectDeviceError(DeviceOp::BeginScene, DisplayResult::SurfaceLost, 1);
  EXPECT_EQ(device_->BeginScene(), DisplayResult::SurfaceLost);
  EXPECT_FALSE(device_->InScene());
  ASSERT_EQ(device_->BeginScene(), DisplayResult::Ok);
  LoseAllSurfaces();
  // Draw sees the open scene, so the lost target is reported by the draw itself, and EndScene
  // still closes the scene.
  EXPECT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::SurfaceLost);
  ASSERT_EQ(device_->EndScene(), DisplayResult::Ok);
  // A new scene is refused until both the target and its Z buffer are restored.
  EXPECT_EQ(device_->BeginScene(), DisplayResult::SurfaceLost);
  ASSERT_EQ(target_->Restore(), DisplayResult::Ok);
  ASSERT_EQ(zBuffer_->Restore(), DisplayResult::Ok);
  EXPECT_EQ(device_->BeginScene(), DisplayResult::Ok);
  EXPECT_EQ(device_->EndScene(), DisplayResult::Ok);
  VertexBuffer* buffer = nullptr;
  InjectDeviceError(DeviceOp::CreateVertexBuffer, DisplayResult::OutOfMemory, 1);
  EXPECT_EQ(device_->CreateVertexBuffer({0, kFvfVertex, 4}, buffer), DisplayResult::OutOfMemory);
  // A failed creation leaves the out pointer null.
  EXPECT_EQ(buffer, nullptr);
}

// Runs every test above once per surface format.
QM_ALL_SURFACE_FORMATS(RasterGeometry);

}  // namespace
}  // namespace qm::platform

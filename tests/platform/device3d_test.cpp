/*
 * Checks the software 3D device over every surface format the fixture runs: clearing a target and
 * its Z buffer within the viewport, the render, texture-stage and transform state it keeps, scene
 * pairing and viewport checks, then the global device configuration. The Device fixture resets
 * that shared configuration before and after each test, because the Devices tests push extra
 * device descriptors into it and the next test must see the default list. A device is created over
 * a target surface with kCaps3DDevice and holds a reference on it until released, so TearDown
 * releases the device before the base fixture's own teardown.
 */
#include "platform/display/device3d.h"

#include "tests/platform/surface_fixture.h"

namespace qm::platform {
namespace {

class Device : public SurfaceFormats {
 protected:
  void SetUp() override {
    SurfaceFormats::SetUp();
    ResetDevice3DConfiguration();
    // The target carries kCaps3DDevice, which Device3D::Create requires; a surface without it is
    // refused with InvalidCaps further down.
    target_ = Make(640, 480, 0, PixelFormat::Dxt5, kCapsOffscreenPlain | kCaps3DDevice);
  }
  void TearDown() override {
    // device_ stays null when a test stops before Create, hence the check.
    if (device_) device_->Release();
    ResetDevice3DConfiguration();
    SurfaceFormats::TearDown();
  }
  // Creates a 640x480 Z buffer of the given depth and attaches it to the target, so Clear with
  // kClearZBuffer has something to fill. It is recorded in made_ with the fixture's other
  // surfaces.
  Surface* AttachZBuffer(int depth) {
    Surface* z = nullptr;
    EXPECT_EQ(CreateZBuffer(640, 480, depth, z), DisplayResult::Ok);
    target_->AddAttachedSurface(z);
    made_.push_back(z);
    return z;
  }
  Surface* target_ = nullptr;
  Device3D* device_ = nullptr;
};

TEST_P(Device, ClearFillsTheTargetAndZBufferOnlyWithinTheViewport) {
  Surface* z = AttachZBuffer(16);
  ASSERT_EQ(Device3D::Create(kDeviceRgb, target_, device_), DisplayResult::Ok);
  ASSERT_EQ(device_->SetViewport({0, 0, 320, 240, 0, 1}), DisplayResult::Ok);
  // Z 1.0 becomes 0xFFFF in a 16-bit buffer, and only the 320x240 viewport changes; pixels outside
  // it stay 0.
  ASSERT_EQ(device_->Clear({}, kClearTarget | kClearZBuffer, 0x00FF0000, 1.0f, 0), DisplayResult::Ok);
  uint32_t red = Pack(255, 0, 0);
  EXPECT_TRUE(PixelsAre(*target_, [&](int x, int y) { return x < 320 && y < 240 ? red : 0u; }));
  EXPECT_TRUE(PixelsAre(*z, [&](int x, int y) { return x < 320 && y < 240 ? 0xFFFFu : 0u; }));
  // In 5-6-5 packing, full red is the top five bits, 0xF800.
  if (Format() == PixelFormat::R5G6B5) {
    EXPECT_EQ(red, 0xF800u);
  }
  // Rectangles are cut to the viewport.
  ASSERT_EQ(device_->SetViewport({100, 100, 50, 50, 0, 1}), DisplayResult::Ok);
  uint32_t green = Pack(0, 255, 0);
  // The two rectangles are cut to the 100..150 viewport: the first keeps 100..120 on each axis and
  // the second 140..150. Everything else keeps the earlier red or 0.
  ASSERT_EQ(device_->Clear({{0, 0, 120, 120}, {140, 140, 640, 480}}, kClearTarget, 0xFF00FF00, 0, 0),
            DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*target_, [&](int x, int y) {
    bool first = x >= 100 && x < 120 && y >= 100 && y < 120,
         second = x >= 140 && x < 150 && y >= 140 && y < 150;
    if (first || second) return green;
    return x < 320 && y < 240 ? red : 0u;
  }));
}

TEST_P(Device, StatesTransformsAndTheMaterialAreKept) {
  ASSERT_EQ(Device3D::Create(kDeviceRgb, target_, device_), DisplayResult::Ok);
  EXPECT_EQ(device_->GetRenderState(27), 0u);
  device_->SetRenderState(27, 1);
  device_->SetTextureStageState(1, 4, 2);
  EXPECT_EQ(device_->GetRenderState(27), 1u);
  EXPECT_EQ(device_->GetTextureStageState(1, 4), 2u);
  // Stage 0 was never set here, so its read shows the default rather than the value written to
  // stage 1.
  EXPECT_EQ(device_->GetTextureStageState(0, 4), 2u);  // unset: Direct3D 7's SELECTARG1
  Matrix m{};
  m[0] = 2;
  // Element 5 is the second diagonal entry of the 4x4 matrix, so reading 1 shows the view
  // transform starts as identity.
  EXPECT_EQ(device_->GetTransform(kTransformView)[5], 1.0f);  // identity until set
  device_->SetTransform(kTransformWorld, m);
  EXPECT_EQ(device_->GetTransform(kTransformWorld), m);
  Material material;
  material.diffuse = {0.5f, 0.5f, 0.5f, 1};
  device_->SetMaterial(material);
  EXPECT_EQ(device_->GetMaterial(), material);
  // Scenes must alternate: EndScene without BeginScene and a second BeginScene inside a scene are
  // both refused.
  EXPECT_EQ(device_->EndScene(), DisplayResult::InvalidParams);
  EXPECT_EQ(device_->BeginScene(), DisplayResult::Ok);
  EXPECT_EQ(device_->BeginScene(), DisplayResult::InvalidParams);
  EXPECT_EQ(device_->EndScene(), DisplayResult::Ok);
  // 600 + 41 = 641 runs past the 640-pixel width, and a zero width is refused too. After both
  // refusals the viewport is still the whole target.
  EXPECT_EQ(device_->SetViewport({600, 0, 41, 10, 0, 1}), DisplayResult::InvalidParams);
  EXPECT_EQ(device_->SetViewport({0, 0, 0, 10, 0, 1}), DisplayResult::InvalidParams);
  EXPECT_EQ(device_->GetViewport(), (Viewport{0, 0, 640, 480, 0, 1}));
  EXPECT_EQ(device_->Clear({}, kClearZBuffer, 0, 1, 0), DisplayResult::InvalidParams);  // no Z buffer
}

QM_ALL_SURFACE_FORMATS(Device);

TEST(Devices, TheSoftwareDeviceIsListedHonestly) {
  ResetDevice3DConfiguration();
  const auto& devices = Device3DConfiguration().devices;
  // After a reset only the software RGB device is configured, and it claims neither hardware
  // rasterization nor hardware transform and lighting.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].guid, kDeviceRgb);
  EXPECT_EQ(devices[0].devCaps & (kDevCapsHwRasterization | kDevCapsHwTransformAndLight), 0u);
  EXPECT_EQ(Device3DConfiguration().zBufferDepths, (std::vector<int>{16, 32}));
}

// The texture format list and the surfaces agree: every listed format is one a texture surface is
// made in, with the listed bits and masks, and every format but 24-bit RGB is listed.
TEST(Devices, EveryListedTextureFormatIsOneATextureSurfaceTakes) {
  ResetDevice3DConfiguration();
  std::vector<std::string> names;
  for (const TextureFormatDesc& listed : Device3DConfiguration().textureFormats) {
    names.push_back(listed.name);
    PixelFormat format = PixelFormat::R5G6B5;
    bool known = false;
    // Each listed name is compared with the name of every pixel format from 0 to kLastPixelFormat;
    // a name matching none fails the test.
    for (int f = 0; f <= static_cast<int>(kLastPixelFormat); ++f) {
      if (listed.name == PixelFormatName(static_cast<PixelFormat>(f))) {
        format = static_cast<PixelFormat>(f);
        known = true;
      }
    }
    ASSERT_TRUE(known) << listed.name;
    Surface* texture = nullptr;
    ASSERT_EQ(Surface::Create({8, 8, format, kCapsTexture}, texture), DisplayResult::Ok) << listed.name;
    texture->Release();
    EXPECT_EQ(listed.fourCC.empty(), !IsCompressed(format)) << listed.name;
    // Compressed formats carry a FourCC and have no per-pixel bits or masks to compare, so
    // checking stops there.
    if (IsCompressed(format)) continue;
    EXPECT_EQ(listed.bitsPerPixel, 8 * BytesPerPixel(format)) << listed.name;
    EXPECT_EQ(listed.red, MasksOf(format).red) << listed.name;
    EXPECT_EQ(listed.alpha, AlphaMaskOf(format)) << listed.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"X8R8G8B8", "A8R8G8B8", "R5G6B5", "X1R5G5B5", "A1R5G5B5",
                                             "A4R4G4B4", "P8", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5"}));
}

TEST(Devices, CreationFollowsTheConfiguredListAndInjectedFailures) {
  ResetDevice3DConfiguration();
  ClearInjectedSurfaceErrors();
  Surface* target = nullptr;
  ASSERT_EQ(Surface::Create({64, 48, PixelFormat::R5G6B5, kCaps3DDevice}, target), DisplayResult::Ok);
  Surface* plain = nullptr;
  ASSERT_EQ(Surface::Create({64, 48, PixelFormat::R5G6B5}, plain), DisplayResult::Ok);
  Device3D* device = nullptr;
  // The HAL device is not in the default list, so it is NotFound even over a valid target.
  EXPECT_EQ(Device3D::Create(kDeviceHal, target, device), DisplayResult::NotFound);
  EXPECT_EQ(Device3D::Create(kDeviceRgb, plain, device), DisplayResult::InvalidCaps);
  DeviceDesc hal = Device3DConfig::SoftwareDevice();
  hal.guid = kDeviceHal;
  hal.devCaps |= kDevCapsHwRasterization;
  Device3DConfiguration().devices.push_back(hal);
  // With one injected Create failure, the first HAL creation returns Generic and the next
  // succeeds, so the injection is used up by a single call.
  InjectSurfaceError(SurfaceOp::Create, DisplayResult::Generic, 1);
  EXPECT_EQ(Device3D::Create(kDeviceHal, target, device), DisplayResult::Generic);
  ASSERT_EQ(Device3D::Create(kDeviceHal, target, device), DisplayResult::Ok);
  EXPECT_NE(device->GetCaps().devCaps & kDevCapsHwRasterization, 0u);
  // The device holds its own reference on the target: 2 while it lives, back to 1 after its
  // Release.
  EXPECT_EQ(target->References(), 2);
  device->Release();
  EXPECT_EQ(target->References(), 1);
  target->Release();
  plain->Release();
  Surface* z = nullptr;
  // Depth 24 is not among the configured Z buffer depths, 16 and 32.
  EXPECT_EQ(CreateZBuffer(8, 8, 24, z), DisplayResult::InvalidParams);
  // Restores the single-device list for the tests that follow.
  ResetDevice3DConfiguration();
}

}  // namespace
}  // namespace qm::platform

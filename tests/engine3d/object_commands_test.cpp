// The object transform, limb, light and keyframe commands run through their handlers on a
// software device: the errors of each family (with nothing changed after them), light values as
// the device receives them, glue chains that loop, limb arrays that grow, keys stored and
// cleared, and transitions on objects made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_error_log.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/limb_world.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_animation.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/shared_textures.h"
#include "models/model_host.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// Used by LimbTurnY to turn radians into degrees and by the rotation check at the end, where
// 2·acos(w) of an interpolated key is read back in degrees.
constexpr float kPi = 3.14159265f;

// An operand: an integer or a float.
struct Arg {
  // Both constructors are implicit, so an operand list like {1, 10.0} mixes kinds: an integer
  // literal picks the int32_t form, and a double literal picks the float form and is narrowed to
  // float. 0xFF0000 and 65537 therefore go in as integers.
  Arg(int32_t value) : isFloat(false), i(value) {}  // NOLINT: operands are written as numbers
  Arg(double value) : isFloat(true), f(static_cast<float>(value)) {}  // NOLINT
  bool isFloat;
  int32_t i = 0;
  float f = 0;
};

// Each test starts with the same fixed state. There is a 64x64 surface with a software device, the
// default light, object 1 as a cube of size 10, and mesh number 1 as a 2x2x2 box. ADD LIMB's third
// operand names that mesh.
class ObjectCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::DisplayResult;
    // The display must be installed in TheDisplay before the tables are built and before MAKE
    // OBJECT CUBE runs at the end of SetUp.
    ASSERT_EQ(platform::Surface::Create({64, 64, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    // The texture formats a device set-up lists, for the colour textures.
    const auto formats = platform::Device3DConfig::DefaultTextureFormats();
    // The count is reset before the copy, and TearDown resets it again, so formats never pile up
    // across tests in the global DeviceCaps.
    DeviceCaps.textureFormatCount = 0;
    for (const platform::TextureFormatDesc& desc : formats)
      DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = desc;
    InstallEngineModelHost();
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    InitCameraForScene();
    ResetRendererForRun();
    ResetEngine3DMarksForRun();
    // CreateDefaultLight returns 1 when the light is made. DeviceFailuresAreLoggedNotRaised shows
    // it returning 0 when the device refuses.
    ASSERT_EQ(CreateDefaultLight(), 1);
    PendingErrorCode = 0;
    Run(kCmdMakeObjectCube, {1, 10.0});
    const int32_t mesh = NewMesh();
    MakeBoxMesh(mesh, 2, 2, 2);
    MeshNumberMap.Set(1, mesh);
  }
  // The playing list is freed before the object resources it points into, and each table's entries
  // are freed before the table. The device and surface are released only after they are cleared
  // from TheDisplay.
  void TearDown() override {
    FreePlayingObjectList();
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    // Clears any device error a test injected but never used up, so it cannot fail a call in the
    // next test.
    platform::ClearInjectedDeviceErrors();
    ClearTextureList();
    DeviceCaps.textureFormatCount = 0;
    TheDisplay.backBuffer = nullptr;
    TheDisplay.device = nullptr;
    device_->Release();
    target_->Release();
    PendingErrorCode = 0;
  }

  // Runs command `id` with the operands; the first is the result cell of a query. Returns the
  // cells as the handler left them.
  std::vector<ValueCell> Run(int32_t id, std::initializer_list<Arg> args) {
    return Run(id, std::vector<Arg>(args));
  }
  // Operands go into cells, and words[n + 1] points at cell n; words[0] is never set here. A
  // handler must return the word just past its last operand, so one that reads more or fewer
  // operands than given fails the EXPECT. Every family is scanned, and `found` catches an id that
  // no family registers.
  std::vector<ValueCell> Run(int32_t id, const std::vector<Arg>& args) {
    std::vector<ValueCell> cells(args.size());
    std::vector<DecodedWord> words(args.size() + 1);
    std::size_t n = 0;
    for (const Arg& a : args) {
      if (a.isFloat) {
        cells[n].f = a.f;
      } else {
        cells[n].i = a.i;
      }
      words[n + 1].cell = &cells[n];
      ++n;
    }
    const CommandFamily* families[] = {
        &kObjectCommandFamily, &kObjectQueryFamily,      &kObjectTransformFamily,
        &kObjectDisplayFamily, &kLimbCommandFamily,      &kLimbQueryFamily,
        &kLightCommandFamily,  &kAnimationCommandFamily, &kObjectTextureFamily};
    bool found = false;
    for (const CommandFamily* family : families) {
      for (const CommandRegistration& row : family->rows) {
        if (row.id != id) continue;
        found = true;
        // If an id appears in more than one family, each of its handlers runs on the same cells.
        EXPECT_EQ(row.handler(words.data()), words.data() + args.size() + 1) << id;
      }
    }
    EXPECT_TRUE(found) << id;
    return cells;
  }
  // A query writes its answer into the first cell, which the caller passes as a placeholder
  // operand (0.0 or 0).
  float FloatQuery(int32_t id, std::initializer_list<Arg> args) { return Run(id, args)[0].f; }
  int32_t IntQuery(int32_t id, std::initializer_list<Arg> args) { return Run(id, args)[0].i; }

  ObjectRecord& Object(int32_t number) { return ObjectTable[ObjectNumberMap.Find(number)]; }

  // The angle (degrees) limb 1's local matrix turns about Y.
  float LimbTurnY(int32_t number, int32_t limb) {
    // Takes atan2 of the negated (1, 3) entry over the (1, 1) entry of the limb's local matrix and
    // converts to degrees. The transition test compares only the absolute value, so the sign of
    // the turn does not matter there.
    maths::Matrix4 m;
    Object(number).model->GetLimbMatrix(limb, m);
    return std::atan2(-maths::At(m, 1, 3), maths::At(m, 1, 1)) * 180.0f / kPi;
  }

  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

// Limb 1 and light 5 are made first because several cases depend on them. "limb 1 again" needs
// limb 1 to exist, "make light twice" needs light 5, and "limb 3 before limb 2" needs limb 2 to be
// the next free limb.
TEST_F(ObjectCommandsTest, EachErrorChangesNothing) {
  Run(kCmdAddLimb, {1, 1, 1});
  Run(kCmdMakeLight, {5});
  ASSERT_EQ(PendingErrorCode, 0);
  const struct {
    const char* what;
    int32_t id;
    std::vector<Arg> args;
    RuntimeErrorCode error;
  } cases[] = {
      {"limb 3 before limb 2", kCmdAddLimb, {1, 3, 1}, 7026},
      {"limb 0 added", kCmdAddLimb, {1, 0, 1}, 7022},
      {"limb 1 again", kCmdAddLimb, {1, 1, 1}, 7024},
      {"missing mesh", kCmdAddLimb, {1, 2, 99}, 7003},
      {"mesh out of range", kCmdAddLimb, {1, 2, 65535}, 7001},
      {"missing object", kCmdAddLimb, {2, 2, 1}, 7008},
      {"limb linked to itself", kCmdLinkLimb, {1, 1, 1}, 7021},
      {"link to a missing limb", kCmdLinkLimb, {1, 1, 2}, 7023},
      {"offset of a missing limb", kCmdOffsetLimb, {1, 5, 1.0, 1.0, 1.0}, 7023},
      {"limb angle beyond 360", kCmdRotateLimb, {1, 1, 0.0, 361.0, 0.0}, 7019},
      {"change mesh beyond the limbs", kCmdChangeMesh, {1, 32, 1}, 7021},
      {"object angle beyond 360", kCmdRotateObject, {1, 10.0, 361.0, 0.0}, 7019},
      {"negative angle", kCmdXrotateObject, {1, -1.0}, 7019},
      {"orientation of object 70000", kCmdSetObjectToObjectOrientation, {1, 70000}, 7006},
      {"glue to a missing limb", kCmdGlueObjectToLimb, {1, 1, 7}, 7023},
      {"make light 0", kCmdMakeLight, {0}, 7302},
      {"make light twice", kCmdMakeLight, {5}, 7302},
      {"make light 65536", kCmdMakeLight, {65536}, 7301},
      {"make light -1", kCmdMakeLight, {-1}, 7301},
      {"delete light 0", kCmdDeleteLight, {0}, 7305},
      {"delete a free light", kCmdDeleteLight, {6}, 7303},
      {"point light on a free light", kCmdSetPointLight, {6, 1.0, 1.0, 1.0}, 7303},
      {"play without keys", kCmdPlayObjectL, {1}, 7601},
      {"speed 101", kCmdSetObjectSpeed, {1, 101}, 7603},
      {"interpolation 0", kCmdSetObjectInterpolation, {1, 0}, 7604},
  };
  for (const auto& c : cases) {
    // `before` is a copy of the record. Limb 1 is copied on its own, so its fields are compared
    // against a separate value even if the record only refers to its limbs.
    const ObjectRecord before = Object(1);
    const LimbRecord limb1 = Object(1).limbs[1];
    const int32_t lightsBefore = LightTable.UsedCount();
    PendingErrorCode = 0;
    Run(c.id, c.args);
    // Each case is checked only against the state it must not change: the object's angles, its
    // limb count, limb 1's link flag and Y angle, and the number of lights in use.
    EXPECT_EQ(PendingErrorCode, c.error) << c.what;
    const ObjectRecord& after = Object(1);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(after.angle[axis], before.angle[axis]) << c.what;
    EXPECT_EQ(after.limbCount, before.limbCount) << c.what;
    EXPECT_EQ(after.limbs[1].linkable, limb1.linkable) << c.what;
    EXPECT_EQ(after.limbs[1].angle[1], limb1.angle[1]) << c.what;
    EXPECT_EQ(LightTable.UsedCount(), lightsBefore) << c.what;
  }
  PendingErrorCode = 0;
}

TEST_F(ObjectCommandsTest, LinkLimbOnceAndTheAngleWrapsAt360) {
  Run(kCmdAddLimb, {1, 1, 1});
  Run(kCmdAddLimb, {1, 2, 1});
  // The first link clears limb 2's linkable flag. Linking it again is refused with 7027, so a limb
  // can be linked only once.
  Run(kCmdLinkLimb, {1, 2, 1});
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(Object(1).limbs[2].linkable, 0);
  Run(kCmdLinkLimb, {1, 2, 1});
  EXPECT_EQ(PendingErrorCode, 7027);
  PendingErrorCode = 0;
  // Limb 2 now hangs under limb 1: moving limb 1 moves it.
  Run(kCmdOffsetLimb, {1, 1, 7.0, 0.0, 0.0});
  // Operands are the result cell, object 1 and limb 2. Limb 2 sits at x 7 only because it moves
  // with limb 1's offset.
  EXPECT_FLOAT_EQ(FloatQuery(kCmdLimbPositionX, {0.0, 1, 2}), 7.0f);
  // A whole turn of 360 is accepted, unlike 361 in the error cases, and reads back as 0.
  Run(kCmdRotateObject, {1, 360.0, 0.0, 0.0});
  EXPECT_EQ(FloatQuery(kCmdObjectAngleX, {0.0, 1}), 0.0f);
}

TEST_F(ObjectCommandsTest, LimbArrayGrowsTo64ByLimb29) {
  // Limbs 1 to 29 plus the cube's limb 0 make a count of 30. The capacity reads 64 at that count,
  // and the object's collision shape becomes fitted boxes.
  for (int32_t limb = 1; limb <= 29; ++limb) Run(kCmdAddLimb, {1, limb, 1});
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(Object(1).limbCapacity, 64);
  EXPECT_EQ(Object(1).limbCount, 30);
  EXPECT_EQ(Object(1).collisionShapeType, kShapeFittedBoxes);
}

TEST_F(ObjectCommandsTest, GlueLoopsAreCutAndDrawn) {
  Run(kCmdMakeObjectCube, {2, 4.0});
  Run(kCmdPositionObject, {2, 3.0, 0.0, 0.0});
  // An object glued to itself, then two glued to each other: each chain stops after ten links.
  Run(kCmdGlueObjectToLimb, {1, 1, 0});
  (void)GlueChainPlacement(Object(1));
  Render3DScene();
  Run(kCmdGlueObjectToLimb, {1, 2, 0});
  Run(kCmdGlueObjectToLimb, {2, 1, 0});
  (void)GlueChainPlacement(Object(2));
  Render3DScene();
  EXPECT_EQ(PendingErrorCode, 0);
  // Deleting the parent lets the glued object go.
  Run(kCmdDeleteObject, {1});
  // Deleting object 1 clears object 2's glueParent, so object 2 no longer refers to the deleted
  // parent.
  EXPECT_EQ(Object(2).glueParent, 0);
}

TEST_F(ObjectCommandsTest, UnglueKeepsTheWorldPosition) {
  Run(kCmdAddLimb, {1, 1, 1});
  // Limb 1 sits 4 up and the object sits at x 10. Once object 2 is glued to that limb, its limb 0
  // reads world Y 4, and after UNGLUE the object keeps (10, 4) as its own position.
  Run(kCmdOffsetLimb, {1, 1, 0.0, 4.0, 0.0});
  Run(kCmdPositionObject, {1, 10.0, 0.0, 0.0});
  Run(kCmdMakeObjectCube, {2, 1.0});
  Run(kCmdGlueObjectToLimb, {2, 1, 1});
  EXPECT_FLOAT_EQ(FloatQuery(kCmdLimbPositionY, {0.0, 2, 0}), 4.0f);
  Run(kCmdUnglueObject, {2});
  EXPECT_FLOAT_EQ(FloatQuery(kCmdObjectPositionX, {0.0, 2}), 10.0f);
  EXPECT_FLOAT_EQ(FloatQuery(kCmdObjectPositionY, {0.0, 2}), 4.0f);
  EXPECT_EQ(Object(2).glueParent, 0);
}

TEST_F(ObjectCommandsTest, EveryMoveMarksObjectsMoved) {
  const struct {
    int32_t id;
    std::vector<Arg> args;
  } cases[] = {{kCmdPositionObject, {1, 1.0, 2.0, 3.0}},
               {kCmdRotateObject, {1, 1.0, 2.0, 3.0}},
               {kCmdScaleObject, {1, 50.0, 50.0, 50.0}},
               {kCmdTurnObjectLeft, {1, 10.0}},
               {kCmdMoveObject, {1, 5.0}},
               {kCmdPointObject, {1, 0.0, 0.0, 50.0}},
               {kCmdAddLimb, {1, 1, 1}},
               {kCmdOffsetLimb, {1, 1, 1.0, 0.0, 0.0}},
               {kCmdHideLimb, {1, 1}},
               {kCmdLockObjectOn, {1}},
               {kCmdSetObjectCollisionToSpheres, {1}}};
  // The mark is cleared before each case, so every command must set it on its own. The cases run
  // in order, so ADD LIMB comes before OFFSET LIMB and HIDE LIMB on limb 1.
  for (const auto& c : cases) {
    Engine3DMarks.objectsMoved = 0;
    Run(c.id, c.args);
    EXPECT_EQ(Engine3DMarks.objectsMoved, 1) << c.id;
  }
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(ObjectCommandsTest, SetObjectStoresItsFlagsInverted) {
  // Operands after the object are 1, 0, 0, 0, 0, 0, 0. The first two land inverted (wireframe 0,
  // transparent 1), while cull and the rest land as given (0).
  Run(kCmdSetObjectLLLLLLLL, {1, 1, 0, 0, 0, 0, 0, 0});
  const DisplayEntity& e = DisplayEntityTable[Object(1).displayEntity];
  EXPECT_EQ(e.wireframe, 0);
  EXPECT_EQ(e.transparent, 1);
  EXPECT_EQ(e.cull, 0);
  EXPECT_EQ(e.textureFilter, 0);
  EXPECT_EQ(e.lighting, 0);
  EXPECT_EQ(e.fog, 0);
  EXPECT_EQ(e.ambient, 0);
  // The four-operand form sets only wireframe, transparent and cull. It leaves lighting as the
  // longer form set it.
  Run(kCmdSetObjectLLLL, {1, 0, 1, 1});
  EXPECT_EQ(e.wireframe, 1);
  EXPECT_EQ(e.transparent, 0);
  EXPECT_EQ(e.cull, 1);
  EXPECT_EQ(e.lighting, 0);  // the shorter form leaves the others
  // With clamping offered and mirroring not, mode 2 stores address mode 3. Modes 1 and 7 then
  // leave mode 3 in place.
  DeviceCaps.textureClampSupported = 1;
  DeviceCaps.textureMirrorSupported = 0;
  Run(kCmdSetObjectTexture, {1, 2, 0});
  EXPECT_EQ(e.textureAddressMode, 3);
  Run(kCmdSetObjectTexture, {1, 1, 0});  // mirroring not offered
  EXPECT_EQ(e.textureAddressMode, 3);
  Run(kCmdSetObjectTexture, {1, 7, 0});
  EXPECT_EQ(e.textureAddressMode, 3);
}

TEST_F(ObjectCommandsTest, GhostsNeedADeviceThatBlends) {
  const DisplayEntity& e = DisplayEntityTable[Object(1).displayEntity];
  // When the device reports no ghost blend mode, GHOST OBJECT ON changes nothing. The caps are set
  // back to 0 at the end because DeviceCaps outlives the test.
  DeviceCaps.ghostBlendMode = 0;
  Run(kCmdGhostObjectOnL, {1});
  EXPECT_EQ(e.ghost, 0);
  DeviceCaps.ghostBlendMode = 1;
  Run(kCmdGhostObjectOnLL, {1, 65537});
  EXPECT_EQ(e.ghost, 1);
  // 65537 is 0x10001, so keeping only its low 16 bits leaves 1.
  EXPECT_EQ(e.ghostMode, 1);  // kept in 16 bits
  Run(kCmdGhostObjectOff, {1});
  EXPECT_EQ(e.ghost, 0);
  EXPECT_EQ(e.ghostMode, 0);
  DeviceCaps.ghostBlendMode = 0;
}

TEST_F(ObjectCommandsTest, TextureCoordinatesScrollAndScaleOnExistingLimbsOnly) {
  Run(kCmdAddLimb, {1, 1, 1});
  // Collects the model's vertices through an identity matrix and flattens their (u, v) pairs in
  // collection order. This lets the texture-coordinate checks compare whole models.
  const auto uvs = [&] {
    maths::Matrix4 identity;
    maths::MakeIdentityMatrix(identity);
    CollectedGeometry geometry;
    Object(1).model->CollectModelGeometry(identity, geometry, -1, -1);
    std::vector<float> out;
    for (const platform::Vertex& v : geometry.vertices) out.insert(out.end(), {v.u, v.v});
    return out;
  };
  const std::vector<float> before = uvs();
  // Limb 500 and limb 2 do not exist, so neither command touches any coordinate and no error is
  // checked.
  Run(kCmdScrollLimbTexture, {1, 500, 0.5, 0.5});
  Run(kCmdScaleLimbTexture, {1, 2, 3.0, 3.0});
  EXPECT_EQ(uvs(), before);
  Run(kCmdScrollObjectTexture, {1, 0.25, 0.0});
  Run(kCmdScaleLimbTexture, {1, 1, 1.0, 2.0});
  const std::vector<float> after = uvs();
  ASSERT_EQ(after.size(), before.size());
  // The cube's limb 0 has 24 vertices, so its 48 floats come first. Only the floats after them
  // belong to limb 1, whose v is doubled by the scale (1.0, 2.0).
  const std::size_t limb0 = 2 * 24;  // the cube's vertices come first
  for (std::size_t i = 0; i < after.size(); i += 2) {
    EXPECT_FLOAT_EQ(after[i], before[i] + 0.25f) << i;
    EXPECT_FLOAT_EQ(after[i + 1], i < limb0 ? before[i + 1] : before[i + 1] * 2) << i;
  }
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(ObjectCommandsTest, ColourTexturesAreSharedAndGivenBack) {
  Run(kCmdAddLimb, {1, 1, 1});
  Run(kCmdMakeObjectCube, {2, 4.0});
  // One colour gives one texture: colouring both limbs of object 1 red takes two uses of a single
  // texture. Colouring object 2's limb 0 red takes a third use of the same texture.
  Run(kCmdColorObject, {1, 0xFF0000});
  const int32_t red = Object(1).limbs[0].colourTexture;
  ASSERT_GT(red, 0);
  EXPECT_EQ(Object(1).limbs[1].colourTexture, red);
  EXPECT_EQ(TextureUseCount(red), 2) << "one use per limb";
  Run(kCmdColorLimb, {2, 0, 0xFF0000});
  EXPECT_EQ(TextureUseCount(red), 3) << "one texture per colour";
  // Colouring a limb again gives back the texture it had: red's last user then lets it go.
  Run(kCmdColorLimb, {1, 1, 0x00FF00});
  Run(kCmdColorLimb, {1, 0, 0x00FF00});
  EXPECT_EQ(TextureUseCount(red), 1);
  const int32_t green = Object(1).limbs[0].colourTexture;
  EXPECT_EQ(TextureUseCount(green), 2);
  int32_t shown = 0;
  Object(1).model->GetLimbTextureIndex(1, shown);
  EXPECT_EQ(shown, green);
  // Object 2 held red's last use, so recolouring it blue brings red to 0.
  Run(kCmdColorLimb, {2, 0, 0x0000FF});
  EXPECT_EQ(TextureUseCount(red), 0) << "freed";
  // The model gives its uses back when the object goes.
  Run(kCmdDeleteObject, {1});
  EXPECT_EQ(TextureUseCount(green), 0);
  // TEXTURE OBJECT with image 0 takes the colour away and gives its use back.
  const int32_t blue = Object(2).limbs[0].colourTexture;
  Run(kCmdTextureObject, {2, 0});
  EXPECT_EQ(TextureUseCount(blue), 0);
  EXPECT_EQ(Object(2).limbs[0].colourTexture, 0);
  // Image and limb checks.
  Run(kCmdTextureObject, {2, 65536});
  EXPECT_EQ(PendingErrorCode, 501);
  PendingErrorCode = 0;
  Run(kCmdTextureLimb, {2, 0, 9});
  EXPECT_EQ(PendingErrorCode, 502);
  PendingErrorCode = 0;
  Run(kCmdColorLimb, {2, 3, 0});
  EXPECT_EQ(PendingErrorCode, 7023);
  PendingErrorCode = 0;
}

TEST_F(ObjectCommandsTest, FadeTurnsRenormalisationOffForTheRun) {
  // The mark lasts only for the run: ResetEngine3DMarksForRun turns renormalisation back on.
  Run(kCmdFadeObject, {1, 50});
  EXPECT_EQ(Engine3DMarks.normalizationOn, 0);
  ResetEngine3DMarksForRun();
  EXPECT_EQ(Engine3DMarks.normalizationOn, 1);
}

TEST_F(ObjectCommandsTest, LightValuesReachTheDevice) {
  Run(kCmdMakeLight, {3});
  // 16744448 is 0xFF8000, so the channels are 255, 128 and 0, each divided by 255.
  Run(kCmdColorLightLL, {3, 16744448});
  Run(kCmdSetLightRange, {3, 300.0});
  const LightRecord& light = LightTable[LightNumberMap.Find(3)];
  EXPECT_FLOAT_EQ(light.colour[0], 1.0f);
  EXPECT_FLOAT_EQ(light.colour[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(light.colour[2], 0.0f);
  platform::Light sent;
  ASSERT_EQ(device_->GetLight(static_cast<uint32_t>(LightNumberMap.Find(3)), sent),
            platform::DisplayResult::Ok);
  // The values read back are the ones the device was given, not the record's.
  EXPECT_NEAR(sent.attenuation2, 0.0001f, 1e-9f);
  EXPECT_FLOAT_EQ(sent.range, 300.0f);
  // ROTATE LIGHT leaves a point light alone; on a directional light it turns (0, 0, 1).
  Run(kCmdRotateLight, {3, 0.0, 90.0, 0.0});
  EXPECT_FLOAT_EQ(light.direction[2], 1.0f);
  Run(kCmdSetDirectionalLight, {3, 0.0, 0.0, 1.0});
  Run(kCmdRotateLight, {3, 0.0, 90.0, 0.0});
  EXPECT_NEAR(light.direction[0], 1.0f, 1e-5f);
  EXPECT_NEAR(light.direction[2], 0.0f, 1e-5f);
  // The light of an object points the way MOVE OBJECT moves it.
  Run(kCmdTurnObjectRight, {1, 90.0});
  Run(kCmdSetLightToObjectOrientation, {3, 1});
  Run(kCmdMoveObject, {1, 1.0});
  EXPECT_NEAR(light.direction[0], FloatQuery(kCmdObjectPositionX, {0.0, 1}), 1e-5f);
  EXPECT_EQ(light.orientationMode, 1);
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(ObjectCommandsTest, AFailedMakeLightLeavesNoLight) {
  const int32_t used = LightTable.UsedCount();
  ClearLastEngineError();
  // The injected error fails only the next SetLight call. The failed MAKE LIGHT must leave no
  // light 4 and no extra slot in use, and the retry then succeeds.
  platform::InjectDeviceError(platform::DeviceOp::SetLight, platform::DisplayResult::InvalidParams, 1);
  Run(kCmdMakeLight, {4});
  EXPECT_EQ(PendingErrorCode, 7304);
  EXPECT_EQ(GetLastEngineError(), "Failed to set Light Object Properties");
  PendingErrorCode = 0;
  EXPECT_EQ(IntQuery(kCmdLightExist, {0, 4}), 0);
  EXPECT_EQ(LightTable.UsedCount(), used);
  Run(kCmdMakeLight, {4});
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(IntQuery(kCmdLightExist, {0, 4}), 1);
}

TEST_F(ObjectCommandsTest, DeviceFailuresAreLoggedNotRaised) {
  using platform::DeviceOp;
  Run(kCmdMakeLight, {2});
  const struct {
    DeviceOp op;
    int32_t id;
    const char* sentence;
  } cases[] = {{DeviceOp::SetLight, kCmdSetLightRange, "Failed to set Light Object Properties"},
               {DeviceOp::LightEnable, kCmdHideLight, "Failed to disable Light Object"},
               {DeviceOp::LightEnable, kCmdShowLight, "Failed to enable Light Object"}};
  // Each case injects one failure and expects only the logged sentence, with no pending runtime
  // error.
  for (const auto& c : cases) {
    // The command first succeeds where it needs a change of state, then fails once.
    if (c.id == kCmdShowLight) Run(kCmdHideLight, {2});
    ClearLastEngineError();
    platform::InjectDeviceError(c.op, platform::DisplayResult::InvalidParams, 1);
    Run(c.id, c.id == kCmdSetLightRange ? std::vector<Arg>{2, 50.0} : std::vector<Arg>{2});
    EXPECT_EQ(GetLastEngineError(), c.sentence);
    EXPECT_EQ(PendingErrorCode, 0);
    if (c.id == kCmdHideLight) Run(kCmdShowLight, {2});
  }
  // The record keeps what the command gave it.
  EXPECT_FLOAT_EQ(LightTable[LightNumberMap.Find(2)].range, 50.0f);
  ClearLastEngineError();
  platform::InjectDeviceError(DeviceOp::SetLight, platform::DisplayResult::InvalidParams, 1);
  const int32_t used = LightTable.UsedCount();
  // Releases the default light, which is number 0, so CreateDefaultLight can try again against the
  // injected failure. It then returns 0, and no slot is left taken beyond what was used before.
  LightTable.Release(LightNumberMap.Find(0));
  EXPECT_EQ(CreateDefaultLight(), 0);
  EXPECT_EQ(GetLastEngineError(), "Failed to create a Light Object");
  EXPECT_LE(LightTable.UsedCount(), used);
}

TEST_F(ObjectCommandsTest, ADeletedObjectLeavesThePlayingList) {
  Run(kCmdMakeObjectCube, {2, 4.0});
  for (int32_t number : {1, 2}) {
    Run(kCmdAddLimb, {number, 1, 1});
    Run(kCmdSetObjectKeyframe, {number, 10});
    Run(kCmdLoopObjectL, {number});
  }
  // Both objects were looping. Deleting object 1 must unlink its node and leave object 2's node
  // alone at the head.
  Run(kCmdDeleteObject, {1});
  ASSERT_NE(PlayingObjectHead(), nullptr);
  EXPECT_EQ(PlayingObjectHead()->next, nullptr);
  for (int i = 0; i < 3; ++i) UpdateObjectAnimations();
  // Three updates move object 2's frame past 0.5. STOP OBJECT then removes its node, leaving the
  // list empty.
  EXPECT_GT(FloatQuery(kCmdObjectFrame, {0.0, 2}), 0.5f);
  Run(kCmdStopObject, {2});
  EXPECT_EQ(PlayingObjectHead(), nullptr);
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(ObjectCommandsTest, AHiddenLightStaysOffAfterTheDeviceIsMadeAgain) {
  Run(kCmdMakeLight, {2});
  Run(kCmdHideLight, {2});
  // The colour sent to a hidden light is stored and reaches the device. ReapplyAllLights must
  // still leave that slot disabled and the default light in slot 0 enabled.
  Run(kCmdColorLightLLLL, {2, 255, 0, 0});
  const auto slot = static_cast<uint32_t>(LightNumberMap.Find(2));
  EXPECT_FALSE(device_->LightEnabled(slot));
  ReapplyAllLights();
  EXPECT_FALSE(device_->LightEnabled(slot));
  EXPECT_TRUE(device_->LightEnabled(0));
  platform::Light sent;
  ASSERT_EQ(device_->GetLight(slot, sent), platform::DisplayResult::Ok);
  EXPECT_FLOAT_EQ(sent.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(sent.diffuse.g, 0.0f);
}

TEST_F(ObjectCommandsTest, KeysAreStoredAndCleared) {
  Run(kCmdAddLimb, {1, 1, 1});
  Run(kCmdAddLimb, {1, 2, 1});
  // One keyframe gives an animation for each added limb (1 and 2, not limb 0). Each has two
  // rotation keys and two position keys, the second at frame 10, and no scale keys.
  Run(kCmdSetObjectKeyframe, {1, 10});
  EXPECT_EQ(IntQuery(kCmdTotalObjectFrames, {0, 1}), 10);
  const AnimationSetRecord* set = ObjectAnimationSet(Object(1));
  ASSERT_NE(set, nullptr);
  int32_t animations = 0;
  for (const AnimationRecord* a = set->firstAnimation; a != nullptr; a = a->next, ++animations) {
    EXPECT_EQ(a->limb, animations + 1);
    ASSERT_EQ(a->rotationKeys.size(), 2u);
    EXPECT_EQ(a->rotationKeys[1].time, 10.0f);
    EXPECT_EQ(a->positionKeys.size(), 2u);
    EXPECT_TRUE(a->scaleKeys.empty());
  }
  EXPECT_EQ(animations, 2);
  // Frame 7 has no key, so nothing is removed. Clearing frame 10 leaves one key, yet the total
  // frame count stays 10.
  Run(kCmdClearObjectKeyframe, {1, 7});
  EXPECT_EQ(set->firstAnimation->rotationKeys.size(), 2u);
  Run(kCmdClearObjectKeyframe, {1, 10});
  EXPECT_EQ(set->firstAnimation->rotationKeys.size(), 1u);
  EXPECT_EQ(set->firstAnimation->positionKeys.size(), 1u);
  EXPECT_EQ(IntQuery(kCmdTotalObjectFrames, {0, 1}), 10);
  // Keys at frame 0 are never removed.
  Run(kCmdClearObjectKeyframe, {1, 0});
  EXPECT_EQ(set->firstAnimation->rotationKeys.size(), 1u);
  // A finished play keeps the object's node; clearing every key removes it first.
  Run(kCmdPlayObjectL, {1});
  for (int i = 0; i < 80; ++i) UpdateObjectAnimations();
  EXPECT_EQ(IntQuery(kCmdObjectPlaying, {0, 1}), 0);
  EXPECT_NE(PlayingObjectHead(), nullptr);
  Run(kCmdClearAllObjectKeyframes, {1});
  EXPECT_EQ(PlayingObjectHead(), nullptr);
  EXPECT_EQ(ObjectAnimationSet(Object(1)), nullptr);
  EXPECT_EQ(IntQuery(kCmdTotalObjectFrames, {0, 1}), 0);
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(ObjectCommandsTest, ATransitionBlendsOverThreeFramesOnAnObjectMadeInCode) {
  Run(kCmdAddLimb, {1, 1, 1});
  Run(kCmdSetObjectKeyframe, {1, 0});
  Run(kCmdRotateLimb, {1, 1, 0.0, 90.0, 0.0});
  Run(kCmdSetObjectKeyframe, {1, 10});
  Run(kCmdSetObjectInterpolation, {1, 25});
  // Interpolation 25 with a 90° gap between the frame 0 and frame 10 keys gives 22.5° per update.
  // Four updates reach 90°, after which the transition is off and the frame reads 10.
  Run(kCmdSetObjectFrame, {1, 10.0});
  ASSERT_EQ(PendingErrorCode, 0);
  for (const float expected : {22.5f, 45.0f, 67.5f, 90.0f}) {
    UpdateObjectAnimations();
    EXPECT_NEAR(std::fabs(LimbTurnY(1, 1)), expected, 0.01f);
  }
  EXPECT_EQ(Object(1).transitionOn, 0);
  EXPECT_FLOAT_EQ(FloatQuery(kCmdObjectFrame, {0.0, 1}), 10.0f);
}

TEST_F(ObjectCommandsTest, AnimationsOfLimbsTheObjectLacksAreSkipped) {
  Run(kCmdAddLimb, {1, 1, 1});
  Run(kCmdSetObjectKeyframe, {1, 5});
  AnimationSetRecord* set = ObjectAnimationSet(Object(1));
  ASSERT_NE(set, nullptr);
  // More animations than limbs, as a file naming frames the object does not have gives.
  for (int32_t limb : {0, 2, 40, -3}) {
    auto* extra = new AnimationRecord;
    extra->limb = limb;
    extra->rotationKeys = {{0, 1, 0, 0, 0}, {5, 0, 0, 1, 0}};
    extra->positionKeys = {{0, 1, 2, 3}, {5, 4, 5, 6}};
    AddAnimationToSet(*set, extra);
  }
  Run(kCmdSetObjectInterpolation, {1, 50});
  Run(kCmdSetObjectFrame, {1, 5.0});
  for (int i = 0; i < 3; ++i) UpdateObjectAnimations();
  maths::Matrix4 root;
  Object(1).model->GetLimbMatrix(0, root);
  EXPECT_FLOAT_EQ(maths::At(root, 4, 1), 0.0f);
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST(KeyInterpolationTest, PositionsAndRotationsBetweenWholeFrames) {
  // Frames before the first key take the first key's position, and frames after the last key take
  // the last key's position. Between keys the position is linear: frame 15 lies halfway from (10,
  // 20, 0) to (10, 20, 40), giving (10, 20, 20).
  const PositionKey positions[] = {{0, 0, 0, 0}, {10, 10, 20, 0}, {20, 10, 20, 40}};
  const struct {
    float frame;
    maths::Vector3 expected;
  } cases[] = {{-3, {0, 0, 0}},    {0, {0, 0, 0}},     {5, {5, 10, 0}},   {10, {10, 20, 0}},
               {15, {10, 20, 20}}, {20, {10, 20, 40}}, {99, {10, 20, 40}}};
  for (const auto& c : cases) {
    const maths::Vector3 p = InterpolatePositionKeys(positions, 3, c.frame);
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.frame;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.frame;
    EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << c.frame;
  }
  const float s = std::sqrt(0.5f);
  // The key at frame 10 has w = sqrt(0.5), a 90° turn. Halfway between keys the turn is 45°, read
  // back as 2·acos(w). Past the last key, w is that key's own value exactly, and with no keys the
  // result has w 1.
  const RotationKey rotations[] = {{0, 1, 0, 0, 0}, {10, s, 0, s, 0}};
  const maths::Quaternion half = InterpolateRotationKeys(rotations, 2, 5);
  EXPECT_NEAR(2 * std::acos(half.w) * 180 / kPi, 45.0f, 0.01f);
  EXPECT_EQ(InterpolateRotationKeys(rotations, 2, 30).w, s);
  EXPECT_EQ(InterpolateRotationKeys(rotations, 0, 3).w, 1.0f);
}

}  // namespace
}  // namespace qm

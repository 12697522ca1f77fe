// Object collision: the oriented-box test against a brute-force check, the response to the
// collision library's pairs (keys of large record indices included), the library pass with a
// stand-in library, and the checks of OBJECT HIT and OBJECT COLLISION.
#include "engine3d/object_collision.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "collision/collision_services.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/box_overlap.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/maths/angles.h"
#include "engine3d/object_animation.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "models/model_host.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

using maths::Matrix4;
using maths::Vector3;

// ---- The oriented-box test against corners and edges ------------------------------------------

struct Box {
  std::array<double, 3> centre, half;
  std::array<std::array<double, 3>, 3> axes;  // unit axes, the rows of the rotation
};

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Whether the segment p0-p1 meets the solid box (slabs in the box's own frame).
bool SegmentMeetsBox(const std::array<double, 3>& p0, const std::array<double, 3>& p1, const Box& box) {
  double low = 0, high = 1;
  for (int i = 0; i < 3; ++i) {
    std::array<double, 3> d0{}, d1{};
    for (int k = 0; k < 3; ++k) d0[k] = p0[k] - box.centre[k], d1[k] = p1[k] - box.centre[k];
    const double s = Dot(d0, box.axes[i]), e = Dot(d1, box.axes[i]);
    const double direction = e - s;
    if (std::fabs(direction) < 1e-12) {
      if (std::fabs(s) > box.half[i]) return false;
      continue;
    }
    double t0 = (-box.half[i] - s) / direction, t1 = (box.half[i] - s) / direction;
    if (t0 > t1) std::swap(t0, t1);
    low = std::max(low, t0), high = std::min(high, t1);
    if (low > high) return false;
  }
  return true;
}

std::array<std::array<double, 3>, 8> Corners(const Box& box) {
  std::array<std::array<double, 3>, 8> corners{};
  for (int c = 0; c < 8; ++c) {
    for (int k = 0; k < 3; ++k) {
      corners[c][k] = box.centre[k];
      for (int i = 0; i < 3; ++i) corners[c][k] += ((c >> i) & 1 ? 1 : -1) * box.half[i] * box.axes[i][k];
    }
  }
  return corners;
}

// Two convex boxes meet exactly when an edge of one meets the other solid (a corner inside is an
// edge inside).
bool EdgesMeet(const Box& a, const Box& b) {
  const auto corners = Corners(a);
  for (int c = 0; c < 8; ++c) {
    for (int i = 0; i < 3; ++i) {
      const int other = c ^ (1 << i);
      if (other > c && SegmentMeetsBox(corners[c], corners[other], b)) return true;
    }
  }
  return false;
}

bool BruteOverlap(Box a, Box b, double growth) {
  for (int i = 0; i < 3; ++i) a.half[i] += growth, b.half[i] += growth;
  return EdgesMeet(a, b) || EdgesMeet(b, a);
}

TEST(BoxOverlap, AgreesWithCornersAndEdgesOnRandomPairs) {
  std::mt19937 random(4501);
  std::uniform_real_distribution<float> position(-2.5f, 2.5f), extent(0.05f, 1.5f), angle(0, 6.2831853f);
  int overlapping = 0, apart = 0;
  for (int pair = 0; pair < 3000; ++pair) {
    Vector3 centre[2], half[2];
    Matrix4 rotation[2];
    Box boxes[2];
    for (int n = 0; n < 2; ++n) {
      centre[n] = {position(random), position(random), position(random)};
      half[n] = {extent(random), extent(random), extent(random)};
      maths::RotationMatrixFromAngles(rotation[n], angle(random), angle(random), angle(random));
      boxes[n].centre = {centre[n].x, centre[n].y, centre[n].z};
      boxes[n].half = {half[n].x, half[n].y, half[n].z};
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) boxes[n].axes[i][k] = rotation[n][static_cast<std::size_t>(i * 4 + k)];
      }
    }
    // Pairs within a hair of touching may go either way in single precision.
    const bool loose = BruteOverlap(boxes[0], boxes[1], 1e-3),
               tight = BruteOverlap(boxes[0], boxes[1], -1e-3);
    if (loose != tight) continue;
    const int32_t tested = TheBoxOverlapTester.TestBoxPairOverlap(centre[0], half[0], rotation[0], centre[1],
                                                                  half[1], rotation[1]);
    ASSERT_EQ(tested, loose ? 1 : 0) << "pair " << pair;
    (loose ? overlapping : apart) += 1;
  }
  EXPECT_GT(overlapping, 0);
  EXPECT_GT(apart, 0);
}

TEST(BoxOverlap, EdgeAgainstEdgeIsSeparatedByACrossAxis) {
  // Two long bars crossing at right angles, one above the other with a gap: only the cross product
  // of their long axes separates them, and closing the gap makes them meet.
  Matrix4 straight, turned;
  maths::RotationMatrixFromAngles(straight, 0, 0.7853982f, 0);
  maths::RotationMatrixFromAngles(turned, 0, -0.7853982f, 0.7853982f);
  const Vector3 half{3, 0.1f, 0.1f};
  Vector3 axesA[3], axesB[3];
  for (int i = 0; i < 3; ++i) {
    axesA[i] = {straight[i * 4], straight[i * 4 + 1], straight[i * 4 + 2]};
    axesB[i] = {turned[i * 4], turned[i * 4 + 1], turned[i * 4 + 2]};
  }
  EXPECT_EQ(SeparatingAxisTest({0, 0, 0}, half, axesA, {0, 1, 0}, half, axesB), 0);
  EXPECT_EQ(SeparatingAxisTest({0, 0, 0}, half, axesA, {0, 0.1f, 0}, half, axesB), 1);
}

// ---- The 3D engine around the tests -----------------------------------------------------------

// A stand-in for the collision library: every pass reports the listed pairs of keys through the
// default response, as the library does for the pairs it finds colliding.
struct FakeLibrary {
  static inline std::vector<std::pair<CollisionKey, CollisionKey>> pairs;
  static inline int passes = 0;
  static inline std::vector<int32_t> updated;
  static void Update(ObjectRecord& object) { updated.push_back(object.userNumber); }
  static void TestAll() {
    ++passes;
    const CollisionResponse& response = DefaultCollisionResponse();
    for (const auto& [first, second] : pairs) response.callback(response.clientData, first, second, nullptr);
  }
  static constexpr CollisionLibraryHooks kHooks{Update, TestAll};
};

class ObjectCollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The models build their geometry on a device.
    ASSERT_EQ(platform::Surface::Create({16, 16, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              platform::DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_),
              platform::DisplayResult::Ok);
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    InstallEngineModelHost();
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    InitCameraForScene();
    ResetRendererForRun();
    ResetEngine3DMarksForRun();
    PendingErrorCode = 0;
    FakeLibrary::pairs.clear();
    FakeLibrary::passes = 0;
    FakeLibrary::updated.clear();
  }
  void TearDown() override {
    InstallCollisionLibrary(nullptr);
    FreePlayingObjectList();
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    ResetRuntimeErrorState();
    PendingErrorCode = 0;
    TheDisplay.backBuffer = nullptr;
    TheDisplay.device = nullptr;
    device_->Release();
    target_->Release();
  }

  // Runs command `id` with whole-number operands; returns the first cell as the handler left it.
  int32_t Run(int32_t id, std::initializer_list<int32_t> args) { return Run(id, std::vector<int32_t>(args)); }
  int32_t Run(int32_t id, const std::vector<int32_t>& args) {
    std::vector<ValueCell> cells(args.size());
    std::vector<DecodedWord> words(args.size() + 1);
    for (std::size_t n = 0; n < args.size(); ++n) cells[n].i = args[n], words[n + 1].cell = &cells[n];
    return Dispatch(id, cells, words);
  }
  // Runs a query whose result cell starts as `result`; returns the result cell.
  int32_t Query(int32_t id, int32_t object, int32_t second, int32_t result = 0) {
    return Run(id, {result, object, second});
  }
  // Runs command `id` on an object number with float operands.
  void RunFloats(int32_t id, int32_t number, std::initializer_list<float> args) {
    std::vector<ValueCell> cells(args.size() + 1);
    std::vector<DecodedWord> words(args.size() + 2);
    cells[0].i = number;
    words[1].cell = &cells[0];
    std::size_t n = 1;
    for (const float a : args) cells[n].f = a, words[n + 1].cell = &cells[n], ++n;
    Dispatch(id, cells, words);
  }
  int32_t Dispatch(int32_t id, std::vector<ValueCell>& cells, std::vector<DecodedWord>& words) {
    for (const CommandFamily* family :
         {&kObjectCommandFamily, &kObjectTransformFamily, &kObjectDisplayFamily, &kObjectCollisionFamily}) {
      for (const CommandRegistration& row : family->rows) {
        if (row.id == id) {
          EXPECT_EQ(row.handler(words.data()), words.data() + cells.size() + 1) << id;
        }
      }
    }
    return cells.empty() ? 0 : cells[0].i;
  }
  void MakeCube(int32_t number, float x) {
    RunFloats(kCmdMakeObjectCube, number, {1.0f});
    RunFloats(kCmdPositionObject, number, {x, 0, 0});
  }
  void MakeSphere(int32_t number, float x) {
    RunFloats(kCmdMakeObjectSphere, number, {1.0f});
    RunFloats(kCmdPositionObject, number, {x, 0, 0});
  }
  ObjectRecord& Object(int32_t number) { return ObjectTable[ObjectNumberMap.Find(number)]; }
  int32_t Collision(int32_t a, int32_t b) { return Query(kCmdObjectCollision, a, b); }

  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

TEST_F(ObjectCollisionTest, KeysOfLargeRecordIndicesResolveToTheirObjects) {
  // Record index x 100000 + limb passes 2^31 from record 21,475 on.
  int32_t last = 0;
  while (last != kNoRecord && last < 30001) last = NewObject();
  ASSERT_EQ(last, 30001);
  ObjectTable[30001].testTarget = 2;
  ObjectCollisionCallback(nullptr, MakeCollisionKey(30001, 99999), MakeCollisionKey(2, 3), nullptr);
  EXPECT_EQ(ObjectTable[30001].hitObject, 2);
  EXPECT_EQ(ObjectTable[30001].hitFlag, 1);
  EXPECT_EQ(ObjectTable[2].hitObject, 30001);
  EXPECT_EQ(ObjectTable[2].hitFlag, 0) << "object 2 asked about no target";
  // Two limbs of one object are no collision.
  ObjectCollisionCallback(nullptr, MakeCollisionKey(21475, 1), MakeCollisionKey(21475, 2), nullptr);
  EXPECT_EQ(ObjectTable[21475].hitObject, 0);
}

TEST_F(ObjectCollisionTest, TheLastOwnBoxHitInListOrderAnswers) {
  MakeCube(1, 0);
  MakeCube(2, 0.8f);
  MakeCube(3, -0.8f);
  MakeCube(4, 5);
  EXPECT_EQ(Collision(1, 0), 3);
  EXPECT_EQ(Collision(4, 0), 0);
  EXPECT_EQ(Collision(2, 0), 1);
}

// The turned boxes as the tester sees them, straight from the records.
int32_t TesterAnswer(const ObjectRecord& a, const ObjectRecord& b) {
  Vector3 centre[2], half[2];
  Matrix4 rotation[2];
  const ObjectRecord* objects[2] = {&a, &b};
  for (int n = 0; n < 2; ++n) {
    const ObjectRecord& o = *objects[n];
    maths::RotationMatrixFromAngles(rotation[n], o.angle[0] * 0.017453292f, o.angle[1] * 0.017453292f,
                                    o.angle[2] * 0.017453292f);
    Vector3 turned;
    maths::TransformPointByMatrix(turned, {o.ownBoxCentre[0], o.ownBoxCentre[1], o.ownBoxCentre[2]},
                                  rotation[n]);
    const float* p = DisplayEntityTable[o.displayEntity].position;
    centre[n] = {p[0] + turned.x, p[1] + turned.y, p[2] + turned.z};
    half[n] = {(o.ownBoxMaximum[0] - o.ownBoxMinimum[0]) * 0.5f,
               (o.ownBoxMaximum[1] - o.ownBoxMinimum[1]) * 0.5f,
               (o.ownBoxMaximum[2] - o.ownBoxMinimum[2]) * 0.5f};
  }
  return TheBoxOverlapTester.TestBoxPairOverlap(centre[0], half[0], rotation[0], centre[1], half[1],
                                                rotation[1]);
}

TEST_F(ObjectCollisionTest, TurnedObjectsAnswerAsTheTesterAfterEveryChange) {
  std::mt19937 random(45);
  std::uniform_real_distribution<float> position(-1.2f, 1.2f), angle(0, 359);
  for (int32_t number = 1; number <= 6; ++number) MakeCube(number, 0);
  for (int round = 0; round < 40; ++round) {
    for (int32_t number = 1; number <= 6; ++number) {
      RunFloats(kCmdPositionObject, number, {position(random), position(random), position(random)});
      RunFloats(kCmdRotateObject, number, {angle(random), angle(random), angle(random)});
    }
    for (int32_t a = 1; a <= 6; ++a) {
      for (int32_t b = 1; b <= 6; ++b) {
        if (a == b) continue;
        ASSERT_EQ(Collision(a, b), TesterAnswer(Object(a), Object(b))) << round << ": " << a << ", " << b;
      }
    }
  }
}

TEST_F(ObjectCollisionTest, ErrorsLeaveTheResultAndTheLastHit) {
  MakeCube(1, 0);
  MakeCube(2, 0.8f);
  MakeCube(3, 0);
  Object(3).limbs[0].exists = 0;
  Object(1).collidedWith = 2;
  const struct {
    const char* what;
    int32_t object, second;
    RuntimeErrorCode error;
  } cases[] = {
      {"object 0", 0, 2, 7006},         {"object 65536", 65536, 2, 7006}, {"no object 9", 9, 2, 7008},
      {"no limb 0", 3, 2, 7023},        {"second -1", 1, -1, 7006},       {"second 65536", 1, 65536, 7006},
      {"second 70000", 1, 70000, 7006},
  };
  for (const auto& c : cases) {
    for (const int32_t id : {kCmdObjectHit, kCmdObjectCollision}) {
      PendingErrorCode = 0;
      EXPECT_EQ(Query(id, c.object, c.second, -4), -4) << c.what;
      EXPECT_EQ(PendingErrorCode, c.error) << c.what;
      EXPECT_EQ(Object(1).collidedWith, 2) << c.what;
    }
  }
  PendingErrorCode = 0;
  EXPECT_EQ(Query(kCmdObjectHit, 1, 65535, -4), 0) << "the last number in range is no error";
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(ObjectCollisionTest, WithoutTheLibraryTheRunEndsNamingTheCommand) {
  MakeSphere(1, 0);
  MakeSphere(2, 0.5f);
  EXPECT_EQ(Query(kCmdObjectHit, 1, 2, -4), -4);
  EXPECT_EQ(NotInThisBuildText(), "The command OBJECT HIT is not part of this build yet");
  ClearNotInThisBuild();
  EXPECT_EQ(Query(kCmdObjectCollision, 1, 0, -4), -4);
  EXPECT_EQ(NotInThisBuildText(), "The command OBJECT COLLISION is not part of this build yet");
  ClearNotInThisBuild();
  // A cube without its box is the library's too; a cube asked about a sphere is not.
  MakeCube(3, 0);
  EXPECT_EQ(Collision(3, 1), 0);
  EXPECT_EQ(NotInThisBuildText(), "");
  Run(kCmdDeleteObjectCollisionBox, {3});
  EXPECT_EQ(Query(kCmdObjectCollision, 3, 0, -4), -4);
  EXPECT_NE(NotInThisBuildText(), "");
}

TEST_F(ObjectCollisionTest, TheLibraryPassRunsOnlyAfterSomethingMoved) {
  InstallCollisionLibrary(&FakeLibrary::kHooks);
  MakeSphere(1, 0);
  MakeSphere(2, 0.5f);
  MakeSphere(3, 9);
  const int32_t a = ObjectNumberMap.Find(1), b = ObjectNumberMap.Find(2);
  FakeLibrary::pairs = {{MakeCollisionKey(a, 0), MakeCollisionKey(b, 0)}};
  EXPECT_EQ(Collision(1, 2), 1);
  EXPECT_EQ(FakeLibrary::passes, 1);
  EXPECT_EQ(FakeLibrary::updated, (std::vector<int32_t>{1, 2, 3}));
  // Nothing moved: no pass, and the flag computed for target 2 answers for target 3 as well.
  EXPECT_EQ(Collision(1, 3), 1);
  EXPECT_EQ(Collision(1, 0), 2);
  EXPECT_EQ(Collision(2, 0), 1);
  EXPECT_EQ(FakeLibrary::passes, 1);
  // A move runs the pass again, for the target asked now.
  RunFloats(kCmdPositionObject, 3, {9, 1, 0});
  EXPECT_EQ(Collision(1, 3), 0);
  EXPECT_EQ(FakeLibrary::passes, 2);
  // OBJECT HIT's edge works on the library's answers too.
  EXPECT_EQ(Query(kCmdObjectHit, 1, 0), 2);
  EXPECT_EQ(Query(kCmdObjectHit, 1, 0), 0);
}

TEST_F(ObjectCollisionTest, TheLibraryPassLeavesLockedObjectsAlone) {
  InstallCollisionLibrary(&FakeLibrary::kHooks);
  MakeSphere(1, 0);
  MakeSphere(2, 0.5f);
  MakeSphere(3, 0.5f);
  Run(kCmdLockObjectOn, {3});
  Object(3).hitFlag = 1;
  Object(3).hitObject = 7;
  EXPECT_EQ(Collision(1, 0), 0);
  EXPECT_EQ(FakeLibrary::updated, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Object(3).hitFlag, 1);
  EXPECT_EQ(Object(3).hitObject, 7);
  EXPECT_EQ(Collision(3, 0), 0) << "a locked object collides with nothing";
  Run(kCmdSetObjectCollisionOff, {2});
  EXPECT_EQ(Collision(1, 2), 0);
}

}  // namespace
}  // namespace qm

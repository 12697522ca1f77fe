// The display's and the 3D engine's tables and the number maps through a run's life: creation, the run start,
// the run end and exit, and what they ask of the 3D engine and the collision library.
#include "display/engine_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/collision_services.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_collision.h"
#include "runtime/core_fixture.h"
#include "table_checks.h"

namespace qm::test {
namespace {

// Records what the tables ask of the 3D engine.
class TableRecordingEngine3D : public Engine3DServices {
 public:
  void ClearTextureList() override { calls.push_back("ClearTextureList"); }
  void CloseStaticWorld() override { calls.push_back("CloseStaticWorld"); }
  void FreeObjectResources(int32_t index) override { freedObjects.push_back(index); }
  void FreeMeshArrays(int32_t index) override { freedMeshes.push_back(index); }
  void FreeTextureBatchList() override { calls.push_back("FreeTextureBatchList"); }
  void ReleaseTexture(int32_t index, bool forced) override {
    if (forced) forcedTextures.push_back(index);
    // Stays true only while every release so far found both the image and texture tables existing;
    // one release without them makes it false for good.
    tablesExistedAtRelease = tablesExistedAtRelease && ImageTable.Exists() && TextureTable.Exists();
  }

  std::vector<std::string> calls;
  std::vector<int32_t> freedObjects, freedMeshes, forcedTextures;
  // Starts true, so a run that releases no texture leaves it true.
  bool tablesExistedAtRelease = true;
};

// Returns 0 to count-1 in order, for example {0, 1, 2} for 3, and an empty list for 0 or less.
std::vector<int32_t> Indices(int32_t count) {
  std::vector<int32_t> indices;
  for (int32_t i = 0; i < count; ++i) indices.push_back(i);
  return indices;
}

class EngineTablesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The recorder is attached before Install so the installed subsystem already points at it.
    engine3dSubsystem_.services.engine3d = &engine3d_;
    Install({&engine3dSubsystem_});
    ResetCollisionServices();
    ASSERT_TRUE(CreateEngineTables());
    ASSERT_TRUE(CreateEngine3DTables());
  }
  // The 3D engine's tables are freed before the display's, the order the exit test relies on.
  void TearDown() override {
    FreeEngine3DTables();
    FreeEngineTables();
    ResetCollisionServices();
    CoreTest::TearDown();
  }

  // A run's start and end as the display's and the 3D engine's records make them.
  static int32_t StartRun() { return InitGameData() + InitEngine3DData(); }
  // Adds both end results; the tests expect a total of 2, as for the start.
  static int32_t EndRun() { return FreeGameData() + FreeEngine3DData(); }

  TableRecordingEngine3D engine3d_;
  Subsystem engine3dSubsystem_;
};

TEST_F(EngineTablesTest, TablesAreCreatedAtTheirInitialCapacities) {
  EXPECT_EQ(DisplayEntityTable.Capacity(), 2);
  EXPECT_EQ(ImageTable.Capacity(), 16);
  EXPECT_EQ(ObjectTable.Capacity(), 2);
  EXPECT_EQ(MeshTable.Capacity(), 2);
  EXPECT_EQ(TextureTable.Capacity(), 2);
  EXPECT_EQ(DrawRequestQueue.Capacity(), 2);
  EXPECT_EQ(LightTable.Capacity(), 8);
  for (int32_t i = 0; i < TextureTable.Capacity(); ++i) {
    EXPECT_EQ(TextureTable[i].flag, 1);
    EXPECT_EQ(TextureTable[i].texture.surface, nullptr);
  }
}

TEST_F(EngineTablesTest, TheRunStartReservesRecordZeroAndEmptiesEveryMap) {
  // Each map's highest number is mapped first, so the emptiness check below shows the run start
  // cleared it.
  for (NumberMap* map : {&SpriteNumberMap, &ImageNumberMap, &ObjectNumberMap, &MatrixNumberMap,
                         &MeshNumberMap, &LightNumberMap})
    map->Set(map->Last(), 9);
  EXPECT_EQ(StartRun(), 2);

  // The run start takes record 0 of the image, object, texture and mesh tables.
  EXPECT_EQ(UsedIndices(ImageTable), std::vector<int32_t>{0});
  EXPECT_EQ(UsedIndices(ObjectTable), std::vector<int32_t>{0});
  EXPECT_EQ(UsedIndices(TextureTable), std::vector<int32_t>{0});
  EXPECT_EQ(UsedIndices(MeshTable), std::vector<int32_t>{0}) << "only mesh record 0 is reserved";
  EXPECT_EQ(MeshTable[0].inUse, 1);
  EXPECT_EQ(DisplayEntityTable.UsedCount() + DrawRequestQueue.UsedCount() + LightTable.UsedCount(), 0);
  for (const NumberMap* map : {&SpriteNumberMap, &ImageNumberMap, &ObjectNumberMap, &MatrixNumberMap,
                               &MeshNumberMap, &LightNumberMap})
    for (int32_t number = map->First(); number <= map->Last(); ++number) ASSERT_EQ(map->Find(number), 0);
  EXPECT_EQ(engine3d_.calls, std::vector<std::string>{"ClearTextureList"});
  EXPECT_FALSE(CollisionCachingEnabled());
  EXPECT_EQ(DefaultCollisionResponse().callback, &ObjectCollisionCallback);
  EXPECT_EQ(DefaultCollisionResponse().type, 1);
  EXPECT_EQ(DefaultCollisionResponse().clientData, nullptr);
}

TEST_F(EngineTablesTest, ARunsGrownCapacityStaysForTheNextRunWithEmptyLists) {
  StartRun();
  // Forty entities outgrow the initial capacity of 2; kNoRecord would mean a failed allocation.
  for (int sprite = 0; sprite < 40; ++sprite) ASSERT_NE(NewDisplayEntity(), kNoRecord);
  EndRun();
  StartRun();
  // Neither the run end nor the next start shrinks the grown table back to 2.
  EXPECT_EQ(DisplayEntityTable.Capacity(), 64);
  EXPECT_EQ(DisplayEntityTable.UsedCount(), 0);
  EXPECT_EQ(DisplayEntityTable.UsedHead(), kNoRecord);
  ExpectListsWhole(DisplayEntityTable);
  // With both lists rebuilt, allocation starts again from index 0.
  EXPECT_EQ(NewDisplayEntity(), 0);
}

TEST_F(EngineTablesTest, ANewDisplayEntityIsInvisibleAtNaturalScaleWithoutBackgrounds) {
  StartRun();
  const int32_t index = NewDisplayEntity();
  // The record is dirtied and released so that its reuse shows NewDisplayEntity resetting the
  // fields rather than relying on fresh memory.
  DisplayEntityTable[index].visible = 1;
  DisplayEntityTable[index].scaleX = 3.0f;
  DisplayEntityTable.Release(index);
  const DisplayEntity& entity = DisplayEntityTable[NewDisplayEntity()];
  EXPECT_EQ(entity.visible, 0);
  EXPECT_EQ(entity.layer, 0);
  EXPECT_EQ(entity.scaleX, 1.0f);
  EXPECT_EQ(entity.scaleY, 1.0f);
  // -1 in both slots means no background image.
  EXPECT_EQ(entity.backgroundImage[0], -1);
  EXPECT_EQ(entity.backgroundImage[1], -1);
}

TEST_F(EngineTablesTest, TheRunEndFreesWhatEveryObjectAndMeshRecordOwns) {
  StartRun();
  // Three objects plus the reserved record 0 make the 4 records counted below.
  for (int i = 0; i < 3; ++i) NewObject();
  // Cleared so that only the calls made by the run end are compared.
  engine3d_.calls.clear();
  EXPECT_EQ(EndRun(), 2);
  // Every index up to the capacity is freed, whether its record is in use or not.
  EXPECT_EQ(engine3d_.freedObjects, Indices(ObjectTable.Capacity()));
  EXPECT_EQ(engine3d_.freedMeshes, Indices(MeshTable.Capacity()));
  EXPECT_EQ(engine3d_.calls,
            (std::vector<std::string>{"CloseStaticWorld", "ClearTextureList", "FreeTextureBatchList"}));
  EXPECT_EQ(ObjectTable.UsedCount(), 4) << "the records stay until the next run start";
}

TEST_F(EngineTablesTest, ExitReleasesEveryTextureByForceWhileTheTablesStillExist) {
  StartRun();
  for (int i = 0; i < 3; ++i) NewTexture();
  // Read before the tables are freed; four records in use have grown it past 2.
  const int32_t capacity = TextureTable.Capacity();
  FreeEngine3DTables();
  FreeEngineTables();
  // Every texture index is released with the forced flag, not only those in use.
  EXPECT_EQ(engine3d_.forcedTextures, Indices(capacity));
  EXPECT_TRUE(engine3d_.tablesExistedAtRelease);
  EXPECT_FALSE(DisplayEntityTable.Exists());
  EXPECT_FALSE(LightTable.Exists());
  ASSERT_TRUE(CreateEngineTables());
  ASSERT_TRUE(CreateEngine3DTables());
  // Recreated tables start again at the initial capacity; TearDown frees these new ones.
  EXPECT_EQ(TextureTable.Capacity(), 2);
}

TEST_F(EngineTablesTest, TheCollisionResponseRecordsEachObjectAsTheOthersHit) {
  StartRun();
  while (ObjectTable.UsedTail() < 5) NewObject();
  // Each key pairs an object index with a second number; the callback writes each object's index
  // into the other's hitObject.
  ObjectCollisionCallback(nullptr, MakeCollisionKey(3, 2), MakeCollisionKey(5, 0), nullptr);
  EXPECT_EQ(ObjectTable[3].hitObject, 5);
  EXPECT_EQ(ObjectTable[5].hitObject, 3);
  // 1 << 20 is 1048576, past the table's end, so only object 4's record is written.
  ObjectCollisionCallback(nullptr, MakeCollisionKey(4, 1), MakeCollisionKey(1 << 20, 1), nullptr);
  EXPECT_EQ(ObjectTable[4].hitObject, 1 << 20) << "an index beyond the table is not written";
  EXPECT_EQ(ObjectIndexOfCollisionKey(MakeCollisionKey(60000, 7)), 60000) << "keys of large tables fit";
}

TEST(NumberMapTest, NumbersOutsideAMapsRangeHaveNoRecordAndCannotBeMapped) {
  struct Case {
    const NumberMap* map;
    int32_t first, last;
  };
  // The mesh range stops one short of the others and the light range starts at 0.
  for (const Case& c : {Case{&SpriteNumberMap, 1, 65535}, Case{&MeshNumberMap, 1, 65534},
                        Case{&LightNumberMap, 0, 65535}, Case{&ImageNumberMap, 1, 65535}}) {
    // A fresh map with the same range keeps the shared maps untouched.
    NumberMap map(c.map->First(), c.map->Last());
    EXPECT_EQ(map.First(), c.first);
    EXPECT_EQ(map.Last(), c.last);
    // One past each end, plus a far negative and a far positive number.
    for (int32_t number : {c.first - 1, c.last + 1, -70000, 1 << 20}) {
      SCOPED_TRACE(number);
      EXPECT_FALSE(map.Set(number, 5));
      EXPECT_EQ(map.Find(number), 0);
    }
    EXPECT_TRUE(map.Set(c.last, 5));
    EXPECT_TRUE(map.Set(c.first, 6));
    EXPECT_EQ(map.Find(c.last), 5);
    map.Clear();
    EXPECT_EQ(map.Find(c.last), 0);
    EXPECT_EQ(map.Find(c.first), 0) << "every number set since the last clear is unmapped";
    // A cleared map still takes new numbers, and a second clear empties it again.
    EXPECT_TRUE(map.Set(c.first + 1, 7));
    map.Clear();
    EXPECT_EQ(map.Find(c.first + 1), 0);
  }
}

}  // namespace
}  // namespace qm::test

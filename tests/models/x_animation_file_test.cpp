// The text .x animation writer, read back by our .x reader: names, frame references, the three
// key blocks in order (a type without keys still written), whole-frame times, and a save that
// fails leaving the old file whole.
#include "models/x_animation_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "models/x_file.h"
#include "tests/platform/temp_folder.h"

namespace qm {
namespace {

// One key block as read back: type, then per key its time and values.
struct ReadKeys {
  uint32_t type = 99;
  std::vector<uint32_t> times;
  std::vector<std::vector<float>> values;
};

ReadKeys ReadKeyBlock(const XObject& object) {
  ReadKeys keys;
  XBlockReader in(object.Data());
  keys.type = in.Integer();
  const uint32_t count = in.Integer();
  for (uint32_t k = 0; k < count && !in.Failed(); ++k) {
    keys.times.push_back(in.Integer());
    const uint32_t n = in.Integer();
    std::vector<float> v;
    for (uint32_t i = 0; i < n && !in.Failed(); ++i) v.push_back(in.Float());
    keys.values.push_back(v);
  }
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(in.Left(), 0u);
  return keys;
}

class XAnimationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* arm = new AnimationRecord;
    arm->frameName = "Arm";
    arm->limb = 1;
    arm->rotationKeys = {{0, 1, 0, 0, 0}, {12.75f, 0.5f, 0.5f, -0.5f, 0.5f}};
    arm->positionKeys = {{0, 1, 2, 3}, {10, -4, 5.5f, 6}};
    auto* leg = new AnimationRecord;
    leg->frameName = "Leg_2";
    leg->limb = 2;
    leg->scaleKeys = {{3, 2, 2, 2}};
    AddAnimationToSet(set_, arm);
    AddAnimationToSet(set_, leg);
    set_.next = new AnimationSetRecord;  // later sets are not written
    AddAnimationToSet(*set_.next, new AnimationRecord);
  }
  void TearDown() override { FreeAnimationSets(set_); }
  AnimationSetRecord set_;
};

TEST_F(XAnimationFileTest, TheKeysReadBackAsSaved) {
  XFile file;
  std::string why;
  ASSERT_EQ(XFile::Parse(FormatXAnimationText(&set_), file, &why), XFileError::None) << why;
  ASSERT_EQ(file.Objects().size(), 1u);
  const XObject& saved = file.Objects()[0];
  EXPECT_EQ(saved.TemplateName(), "AnimationSet");
  EXPECT_EQ(saved.Name(), "xqm_animset_0");
  ASSERT_EQ(saved.Children().size(), 2u);
  const struct {
    const char* name;
    const char* frame;
    const AnimationRecord* record;
  } expected[] = {{"xqm_anim_0", "Arm", set_.firstAnimation},
                  {"xqm_anim_1", "Leg_2", set_.firstAnimation->next}};
  for (std::size_t a = 0; a < 2; ++a) {
    const XObject& animation = saved.Children()[a];
    EXPECT_EQ(animation.TemplateName(), "Animation");
    EXPECT_EQ(animation.Name(), expected[a].name);
    ASSERT_EQ(animation.Children().size(), 4u);
    EXPECT_TRUE(animation.Children()[0].IsReference());
    EXPECT_EQ(animation.Children()[0].Name(), expected[a].frame);
    const AnimationRecord& record = *expected[a].record;
    const ReadKeys rotation = ReadKeyBlock(animation.Children()[1]);
    const ReadKeys scale = ReadKeyBlock(animation.Children()[2]);
    const ReadKeys position = ReadKeyBlock(animation.Children()[3]);
    EXPECT_EQ(rotation.type, 0u);
    EXPECT_EQ(scale.type, 1u);
    EXPECT_EQ(position.type, 2u);
    ASSERT_EQ(rotation.times.size(), record.rotationKeys.size());
    for (std::size_t k = 0; k < rotation.times.size(); ++k) {
      const RotationKey& key = record.rotationKeys[k];
      EXPECT_EQ(rotation.times[k], static_cast<uint32_t>(key.time));
      EXPECT_EQ(rotation.values[k], (std::vector<float>{key.w, key.x, key.y, key.z}));
    }
    ASSERT_EQ(scale.times.size(), record.scaleKeys.size());
    for (std::size_t k = 0; k < scale.times.size(); ++k) {
      EXPECT_EQ(scale.values[k],
                (std::vector<float>{record.scaleKeys[k].x, record.scaleKeys[k].y, record.scaleKeys[k].z}));
    }
    ASSERT_EQ(position.times.size(), record.positionKeys.size());
    for (std::size_t k = 0; k < position.times.size(); ++k) {
      const PositionKey& key = record.positionKeys[k];
      EXPECT_EQ(position.times[k], static_cast<uint32_t>(key.time));
      EXPECT_EQ(position.values[k], (std::vector<float>{key.x, key.y, key.z}));
    }
  }
  // 12.75 is saved as frame 12.
  EXPECT_NE(FormatXAnimationText(&set_).find("   12;4;"), std::string::npos);
}

// An outside reader (assimp) takes the saved animation: it wants frames to animate, so the text
// is joined to a model of the two frames as APPEND OBJECT ANIMATION joins files.
TEST_F(XAnimationFileTest, AnOutsideReaderTakesTheSavedAnimation) {
  platform::testing::TempFolder folder;
  const std::string model = R"(xof 0302txt 0032
Frame Arm {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }
 Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }
 Frame Leg_2 {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }
 }
}
)";
  folder.Write("joined.x", model + FormatXAnimationText(&set_).substr(17));
  const std::string command =
      "cd '" + folder.Path() +
      "' && assimp info joined.x 2>&1 | grep -E '^(Animations|Animation Channels):' > "
      "joined.info";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(folder.Read("joined.info"), "Animations:         1\nAnimation Channels: 2\n");
}

TEST_F(XAnimationFileTest, WithoutASetOnlyTheHeaderIsWritten) {
  XFile file;
  ASSERT_EQ(XFile::Parse(FormatXAnimationText(nullptr), file), XFileError::None);
  EXPECT_TRUE(file.Objects().empty());
}

TEST_F(XAnimationFileTest, AFrameNameThatIsNoNameTokenIsLeftOut) {
  set_.firstAnimation->frameName = "two words";
  XFile file;
  ASSERT_EQ(XFile::Parse(FormatXAnimationText(&set_), file), XFileError::None);
  EXPECT_EQ(file.Objects()[0].Children()[0].Children().size(), 3u);
}

TEST_F(XAnimationFileTest, AFailedSaveLeavesTheOldFile) {
  platform::testing::TempFolder folder;
  ASSERT_TRUE(WriteXAnimationFile(folder / "walk.x", &set_));
  XFile file;
  ASSERT_EQ(XFile::Load(folder / "walk.x", file), XFileError::None);
  EXPECT_EQ(file.Objects().size(), 1u);
  folder.Write("old.x", "old");
  EXPECT_FALSE(WriteXAnimationFile(folder / "missing/old.x", &set_));
  std::ifstream old(folder / "old.x");
  std::stringstream text;
  text << old.rdbuf();
  EXPECT_EQ(text.str(), "old");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Appending: a hold key at the join frame repeats the last old values unless the last old key is
// already there (or past it); new keys follow at offset + their own time; a type without old keys takes only
// the new ones; an animation of a limb the model does not animate, or of no limb, is dropped.
TEST(MergeAppendedAnimation, HoldKeysAndShiftedKeys) {
  AnimationSetRecord model, appended;
  auto* ten = new AnimationRecord;  // last old key at 10
  ten->limb = 1;
  ten->rotationKeys = {{0, 1, 0, 0, 0}, {10, 0, 1, 0, 0}};
  ten->positionKeys = {{0, 1, 1, 1}, {20, 2, 2, 2}};  // last old key at the join frame
  auto* untouched = new AnimationRecord;
  untouched->limb = 3;
  untouched->positionKeys = {{0, 5, 5, 5}};
  AddAnimationToSet(model, ten);
  AddAnimationToSet(model, untouched);
  auto* added = new AnimationRecord;
  added->limb = 1;
  added->rotationKeys = {{0, 0, 0, 1, 0}, {5, 0, 0, 0, 1}};
  added->scaleKeys = {{2, 3, 3, 3}};
  added->positionKeys = {{4, 9, 9, 9}};
  auto* stray = new AnimationRecord;
  stray->limb = 7;
  stray->positionKeys = {{1, 8, 8, 8}};
  auto* unbound = new AnimationRecord;
  unbound->limb = 0;
  unbound->positionKeys = {{1, 8, 8, 8}};
  auto* again = new AnimationRecord;  // a second animation of limb 1: its keys follow, no hold back at 20
  again->limb = 1;
  again->positionKeys = {{6, 7, 7, 7}};
  AddAnimationToSet(appended, added);
  AddAnimationToSet(appended, again);
  AddAnimationToSet(appended, stray);
  AddAnimationToSet(appended, unbound);

  MergeAppendedAnimation(model, appended, 25, 20);

  const auto times = [](const auto& keys) {
    std::vector<float> t;
    for (const auto& k : keys) t.push_back(k.time);
    return t;
  };
  EXPECT_EQ(times(ten->rotationKeys), (std::vector<float>{0, 10, 20, 25, 30}));
  EXPECT_EQ(ten->rotationKeys[2].x, 1.0f);  // the hold key repeats the last old rotation
  EXPECT_EQ(ten->rotationKeys[4].z, 1.0f);
  EXPECT_EQ(times(ten->scaleKeys), (std::vector<float>{27}));
  EXPECT_EQ(times(ten->positionKeys), (std::vector<float>{0, 20, 29, 31}));
  EXPECT_EQ(times(untouched->positionKeys), (std::vector<float>{0}));
  FreeAnimationSets(model);
  FreeAnimationSets(appended);
}

}  // namespace
}  // namespace qm

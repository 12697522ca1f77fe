// One provider per service slot: installing two subsystems that name the same slot is refused
// with a message naming the slot and both subsystems, and leaves what was installed in place.
#include <gtest/gtest.h>

#include <string>

#include "runtime/animation_sound.h"
#include "runtime/editor_services.h"
#include "runtime/frame_services.h"
#include "runtime/subsystem.h"

namespace qm::test {
namespace {

// Empty derived classes give each slot distinct objects to offer; only the animation sound output
// overrides its three calls, with empty bodies.
class QuietSound : public SoundServices {};
class QuietMusic : public MusicServices {};
class QuietInput : public InputServices {};
class QuietSoundTrack : public AnimationSoundOutput {
 public:
  void BeginTrack(int, int, int) override {}
  void WriteSamples(int, const int16_t*, std::size_t) override {}
  void EndTrack(int) override {}
};

class ServiceSlotsTest : public ::testing::Test {
 protected:
  // Installing an empty list after each test keeps pointers to this test's stack objects from
  // staying installed once they are gone.
  void TearDown() override { InstallSubsystems({}); }

  // The message of the conflict that installing `list` raises ("" when none).
  static std::string ConflictOf(std::initializer_list<const Subsystem*> list) {
    try {
      // The span borrows the initializer list's array, which lives for the whole call; a conflict
      // comes back as a thrown SubsystemConflict.
      InstallSubsystems(std::span<const Subsystem* const>(list.begin(), list.size()));
    } catch (const SubsystemConflict& conflict) {
      return conflict.what();
    }
    // No throw means the list was accepted, so the tests compare against the empty text for
    // success.
    return {};
  }

  // Each record starts as a default Subsystem, so it offers only the slots a test sets afterwards.
  static Subsystem Named(const char* name) {
    Subsystem subsystem;
    subsystem.name = name;
    return subsystem;
  }
};

TEST_F(ServiceSlotsTest, ASecondProviderOfOneSlotIsRefusedNamingBoth) {
  QuietSound sound, otherSound;
  QuietSoundTrack track, otherTrack;
  EditorServices editor, otherEditor;
  // Each case pairs a slot name with a setter that stores an untyped pointer into that slot, so
  // one loop tries the same conflict on slots of different types.
  struct Case {
    const char* slot;
    void (*offer)(SubsystemServices&, void*);
    void* first;
    void* second;
  };
  const Case cases[] = {
      {"sound", [](SubsystemServices& s, void* p) { s.sound = static_cast<SoundServices*>(p); }, &sound,
       &otherSound},
      {"animationSound",
       [](SubsystemServices& s, void* p) { s.animationSound = static_cast<AnimationSoundOutput*>(p); },
       &track, &otherTrack},
      {"editor", [](SubsystemServices& s, void* p) { s.editor = static_cast<const EditorServices*>(p); },
       &editor, &otherEditor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Fresh records on each pass keep a slot set in one case from carrying into the next.
    Subsystem audio = Named("audio"), music = Named("music"), bystander = Named("bystander");
    c.offer(audio.services, c.first);
    c.offer(music.services, c.second);
    // The bystander offers no slot and sits between the two providers, so the message must still
    // name only audio and music.
    const std::string message = ConflictOf({&audio, &bystander, &music});
    EXPECT_NE(message.find(std::string("'") + c.slot + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("'audio'"), std::string::npos) << message;
    EXPECT_NE(message.find("'music'"), std::string::npos) << message;
    EXPECT_EQ(message.find("bystander"), std::string::npos) << message;
  }
}

TEST_F(ServiceSlotsTest, ARefusedListLeavesTheInstalledServicesInPlace) {
  QuietSound sound, otherSound;
  Subsystem audio = Named("audio");
  audio.services.sound = &sound;
  const Subsystem* const installed[] = {&audio};
  InstallSubsystems(installed);
  Subsystem second = Named("second audio");
  second.services.sound = &otherSound;
  // The refused list holds the already installed audio record plus a second provider of the same
  // sound slot.
  EXPECT_FALSE(ConflictOf({&audio, &second}).empty());
  EXPECT_EQ(Services().sound, &sound);
  ASSERT_EQ(InstalledSubsystems().size(), 1u);
  EXPECT_EQ(InstalledSubsystems()[0], &audio);
}

TEST_F(ServiceSlotsTest, SplitSlotsHaveOneOwnerEachAndDefaultsFillTheRest) {
  QuietSound sound;
  QuietMusic music;
  QuietInput input;
  Subsystem audio = Named("audio"), musicRecord = Named("music"), io = Named("io");
  audio.services.sound = &sound;
  musicRecord.services.music = &music;
  io.services.input = &input;
  EXPECT_EQ(ConflictOf({&audio, &musicRecord, &io}), "");
  EXPECT_EQ(Services().sound, &sound);
  EXPECT_EQ(Services().music, &music);
  EXPECT_EQ(Services().input, &input);
  // Slots no record offers still read as non-null for files and net, and AnimationSound returns
  // the same object on each call, while runEditorSession stays null.
  EXPECT_NE(Services().files, nullptr);
  EXPECT_NE(Services().net, nullptr);
  EXPECT_EQ(Editor().runEditorSession, nullptr);
  EXPECT_EQ(&AnimationSound(), &AnimationSound()) << "a do-nothing output stands in";
}

}  // namespace
}  // namespace qm::test

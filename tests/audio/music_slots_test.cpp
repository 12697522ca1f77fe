// The music layer with a fake song interface: which names go to the module players, the volume
// and speed of a song, looping songs restarted, pause and resume on activation, and the CD
// untouched by deleting empty slots.
#include "audio/music_slots.h"

#include <gtest/gtest.h>

#include "audio/cd_audio.h"
#include "audio/song_interface.h"
#include "platform/cd_device.h"

namespace qm {
namespace {

// Counters start at zero and volume and tempo at -1, so a test can tell whether the song
// operations were ever called and with what value.
struct FakeSongs {
  audio::SongRecord song;
  int plays = 0, volume = -1, tempo = -1, pauses = 0, resumes = 0;
  bool finished = false;
};
// The installed operations are lambdas without captures, so they reach the fixture's record
// through this pointer; SetUp points it at fake_ and TearDown clears it.
FakeSongs* gFake = nullptr;

class MusicSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake_;
    // A base tempo of 120 makes a speed in percent easy to check: 150 % of 120 is 180.
    fake_.song.tempo = 120;
    audio::SongOperations songs;
    songs.loadSong = [](const char*) { return &gFake->song; };
    // Counts each play and, because the count is then at least 1, always reports success.
    songs.playSong = [](audio::SongRecord*) { return ++gFake->plays > 0; };
    songs.stopSong = [](audio::SongRecord*) { return true; };
    songs.freeSong = [](audio::SongRecord*) { return true; };
    songs.setSongPaused = [](audio::SongRecord*, bool paused) {
      // One operation serves both directions: the flag picks which counter goes up, and the call
      // always reports success.
      return ++(paused ? gFake->pauses : gFake->resumes) > 0;
    };
    // Records the volume and succeeds for any value from zero up.
    songs.setSongMasterVolume = [](audio::SongRecord*, int volume) { return (gFake->volume = volume) >= 0; };
    songs.isSongFinished = [](audio::SongRecord*) { return gFake->finished; };
    songs.setSongBpm = [](audio::SongRecord*, int tempo) { gFake->tempo = tempo; };
    audio::InstallSongOperations(songs);
  }
  void TearDown() override {
    // The slots are deleted while the fake operations are still installed, before an empty set
    // replaces them and the CD factory is cleared.
    DeleteAllMusic();
    audio::InstallSongOperations({});
    audio::SetCdDeviceFactory(nullptr);
    gFake = nullptr;
  }
  // What the commands do after a load and a play.
  void LoadAndPlay(int number, bool loop = false) {
    // The test sets the slot's loaded, playing and looping flags itself after each call instead of
    // relying on LoadMusic, PlayMusic or LoopMusic to set them.
    ASSERT_EQ(LoadMusic(number, "tune.xm"), MusicLoad::kLoaded);
    GetMusicSlot(number).loaded = 1;
    ASSERT_TRUE(loop ? LoopMusic(number) : PlayMusic(number));
    GetMusicSlot(number).playing = 1;
    GetMusicSlot(number).looping = loop ? 1 : 0;
  }
  FakeSongs fake_;
};

// The test expects a case-blind check of the name's ending: "a.MOD" counts as a song while "x.MID"
// and "a.mid" do not, and a name with no usable ending falls back to "mid", or "mi" in its
// two-letter form.
TEST(MusicNamesTest, SongKindsGoByTheLastLettersOfTheName) {
  struct Case {
    const char* name;
    bool song;
  };
  const Case cases[] = {{"x.xm", true},   {"edit", true},   {"a.MOD", true},
                        {"b.s3m", true},  {"c.rmi", true},  {"d.sgt", true},
                        {"x.MID", false}, {"a.mid", false}, {"t.wav", false},
                        {"t.mp3", false}, {"t.ogg", false}, {"xm", false}};  // too short: taken for "mid"
  for (const Case& c : cases) EXPECT_EQ(IsSongName(c.name), c.song) << c.name;
  EXPECT_EQ(MusicExtension("a.b"), "mid");
  EXPECT_EQ(MusicShortExtension("abc"), "mi");
}

TEST_F(MusicSlotsTest, VolumeGoesToTheSongAndSpeedToItsTempoInPercent) {
  LoadAndPlay(1);
  // 100 x 2.55 comes out just under 255 in floating point, so the cast gives 254, the value the
  // song must receive.
  SetMusicVolume(1, static_cast<int>(100 * 2.55));
  EXPECT_EQ(fake_.volume, 254);
  SetMusicSpeed(1, 150);
  EXPECT_EQ(fake_.tempo, 180);
  EXPECT_EQ(fake_.volume, 254) << "the speed never changes the volume";
}

TEST_F(MusicSlotsTest, ALoopingSongIsRestartedOnTheFrameAfterItFinished) {
  LoadAndPlay(1, true);
  // While the song has not finished, an update must not start it again.
  UpdateMusic();
  EXPECT_EQ(fake_.plays, 1);
  fake_.finished = true;
  UpdateMusic();
  EXPECT_EQ(fake_.plays, 2);
}

TEST_F(MusicSlotsTest, LosingActivationPausesOnlyWhatPlaysUnpaused) {
  LoadAndPlay(1);
  LoadAndPlay(2);
  PauseMusic(1);
  GetMusicSlot(1).paused = 1;
  // The pause of slot 1 is discounted, so only the pauses made by PauseAllMusic are counted.
  fake_.pauses = 0;
  PauseAllMusic();
  EXPECT_EQ(fake_.pauses, 1);
  // Only the slot that PauseAllMusic paused gets a focus mark; ResumeAllMusic uses it to resume
  // that slot alone and leave slot 1 paused.
  EXPECT_EQ(GetMusicSlot(2).focusMark, 1);
  EXPECT_EQ(GetMusicSlot(1).focusMark, 0);
  ResumeAllMusic();
  EXPECT_EQ(fake_.resumes, 1);
  EXPECT_EQ(GetMusicSlot(1).paused, 1) << "the program's own pause stays";
}

TEST_F(MusicSlotsTest, CdMusicLoadsInTheFirstRunAndEmptySlotsLeaveTheCdAlone) {
  int opened = 0;
  // Each call to the factory is counted, so the test can show when the CD device is opened.
  audio::SetCdDeviceFactory([&opened] {
    ++opened;
    return platform::MakeFakeCdDevice({2000, 3000}, [] { return 0u; });
  });
  DeleteAllMusic();
  EXPECT_EQ(opened, 0) << "deleting empty slots never opens the CD";
  EXPECT_TRUE(LoadCdMusic(1, 2));
  EXPECT_EQ(GetMusicSlot(1).cdTrack, 2);
  EXPECT_TRUE(PlayMusic(1));
  EXPECT_TRUE(audio::IsCdPlaying());
}

}  // namespace
}  // namespace qm

// CD audio on a fake drive and a manual clock: what each play mode does at a track's end, tracks
// outside the disc answered at once, the volume clamped, the door, and no drive at all.
#include "audio/cd_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cd_device.h"

namespace qm::audio {
namespace {

class CdAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCdClock([this] { return now_; });
    SetCdDeviceFactory([this] {
      return platform::MakeFakeCdDevice({3000, 2000, 4000}, [this] { return now_; });
    });
  }
  void TearDown() override {
    SetCdDeviceFactory(nullptr);
    SetCdClock(nullptr);
  }
  // Moves the clock on in 20 ms frames, each with the frame step.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      now_ += 20;
      PollCdTrackEnd();
    }
  }
  uint32_t now_ = 1000;
};

TEST_F(CdAudioTest, EachPlayModeActsAtTheTracksEnd) {
  struct Case {
    int mode;
    int startTrack;
    uint32_t runMs;
    bool playing;
    int track;
  };
  const Case cases[] = {
      {kCdPlayStop, 2, 1850, true, 2},    // before the end
      {kCdPlayStop, 2, 1950, false, 2},   // stopped about 100 ms before the end
      {kCdPlayRepeat, 2, 5000, true, 2},  // repeated, again and again
      {kCdPlayNext, 1, 3500, true, 2},    // on into the next track
      {kCdPlayNext, 3, 4500, false, 3},   // the last track ends the play
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PlayCdTrack(c.startTrack));
    SetCdPlayMode(c.mode);
    Run(c.runMs);
    EXPECT_EQ(IsCdPlaying(), c.playing) << "mode " << c.mode << " after " << c.runMs;
    EXPECT_EQ(GetCdCurrentTrack(), c.track) << "mode " << c.mode;
    StopCd();
  }
}

TEST_F(CdAudioTest, TheRandomModeFollowsItsOwnShuffleAndLeavesRandAlone) {
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  ASSERT_TRUE(PlayCdTrack(1));
  SetCdPlayMode(kCdPlayRandom);
  Run(10000);
  EXPECT_TRUE(IsCdPlaying());
  EXPECT_GE(GetCdCurrentTrack(), 1);
  EXPECT_LE(GetCdCurrentTrack(), 3);
  EXPECT_EQ(std::rand(), expected) << "the program's random sequence is untouched";
}

TEST_F(CdAudioTest, TracksOutsideTheDiscAreAnsweredAtOnce) {
  for (int track : {0, 300, -5, 4}) EXPECT_FALSE(PlayCdTrack(track)) << track;
  EXPECT_EQ(GetCdNumTracks(), 3);
  EXPECT_EQ(GetCdTrackLength(3), 4000);
  EXPECT_EQ(GetCdTrackLength(4), 0);
}

TEST_F(CdAudioTest, PausingEndsTheWaitAndResumingStartsANewOne) {
  ASSERT_TRUE(PlayCdTrack(2));
  SetCdPlayMode(kCdPlayStop);
  Run(1000);
  SetCdPaused(true);
  EXPECT_TRUE(IsCdPaused());
  Run(5000);
  EXPECT_FALSE(IsCdPlaying());
  SetCdPaused(false);
  EXPECT_TRUE(IsCdPlaying());
  EXPECT_NEAR(GetCdTrackPosition(), 1000, 20);
  Run(1000);
  EXPECT_FALSE(IsCdPlaying()) << "stopped about 100 ms before the end";
}

TEST_F(CdAudioTest, VolumeIsClampedAndTheDoorTakesTheDiscAway) {
  EXPECT_EQ(SetCdVolume(300), 255);
  EXPECT_EQ(GetCdVolume(), 255);
  EXPECT_EQ(SetCdVolume(-4), 0);
  ASSERT_TRUE(PlayCdTrack(1));
  EXPECT_TRUE(ToggleCdDoor());
  EXPECT_FALSE(IsCdPlaying());
  EXPECT_EQ(GetCdNumTracks(), 0);
  EXPECT_TRUE(ToggleCdDoor());
  EXPECT_EQ(GetCdNumTracks(), 3);
}

TEST(CdWithoutDriveTest, EveryCallFailsAtOnce) {
  SetCdDeviceFactory(nullptr);
  unsetenv("QUILLMOOR_CD_TRACKS");
  EXPECT_FALSE(OpenCdDevice());
  EXPECT_FALSE(PlayCdTrack(1));
  EXPECT_FALSE(StopCd());
  EXPECT_EQ(GetCdCurrentTrack(), 0);
  EXPECT_EQ(GetCdNumTracks(), 0);
  EXPECT_EQ(GetCdVolume(), -1);
}

TEST(CdTrackListTest, TrackListsAreReadOrRefused) {
  std::vector<int> lengths;
  EXPECT_TRUE(platform::ParseCdTrackList("2, 1.5", lengths));
  EXPECT_EQ(lengths, (std::vector<int>{2000, 1500}));
  for (const char* bad : {"", "x", "2,", "-1", "0", "1,,2", ",1", "1, ,2"})
    EXPECT_FALSE(platform::ParseCdTrackList(bad, lengths)) << bad;
}

}  // namespace
}  // namespace qm::audio

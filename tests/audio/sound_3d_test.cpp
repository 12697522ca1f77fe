// Software 3D and the engine's 3D and reverb interface: the listener's vectors, the Doppler shift,
// distance attenuation and pan of a channel, the fronts' limits, the reverb mix, the EAX presets
// and the listener's orientation from ROTATE LISTENER's angles.
#include "audio/sound_3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/software_3d.h"
#include "audio/sound_listener.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

using testing::SoundEngineTest;

// Checks each component against an absolute tolerance; the default is tight, and callers pass a
// looser one for results of trigonometry.
void ExpectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Software 3D state is reset before and after each test, so rolloff, distance and Doppler factors
// set by one test do not reach the next; every test starts with a 64-frame constant sample already
// playing on handle_.
class Sound3DTest : public SoundEngineTest {
 protected:
  void SetUp() override {
    SoundEngineTest::SetUp();
    ResetSoftware3D();
    sample_ = Sample16(std::vector<int16_t>(64, 1000));
    ASSERT_NE(sample_, nullptr);
    handle_ = PlaySample(kAnyChannel, sample_);
    ASSERT_GE(handle_, 0);
  }
  void TearDown() override {
    ResetSoftware3D();
    SoundEngineTest::TearDown();
  }
  ChannelRecord& Channel() { return *ResolveChannel(handle_); }
  // Sets the channel's position and velocity, then computes the software 3D result for that one
  // channel; the velocity defaults to zero, so without it there is no Doppler shift.
  Channel3DResult At(Vector3 position, Vector3 velocity = {}) {
    SetChannel3DAttributes(handle_, &position, &velocity);
    return ComputeSoftware3D(Channel());
  }

  SampleRecord* sample_ = nullptr;
  int handle_ = -1;
};

// Right is up x forward: for forward (1,0,0) and up (0,1,0) that is (0,0,-1). The past position is
// the position minus one second of velocity, so (5,6,7) - (1,2,3) = (4,4,4) in every case.
TEST_F(Sound3DTest, ListenerRightIsUpCrossForwardAndThePastPositionIsOneSecondBack) {
  struct Case {
    Vector3 forward, up, right;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
      {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vector3 position{5, 6, 7}, velocity{1, 2, 3};
    Set3DListenerAttributes(&position, &velocity, c.forward, c.up);
    Vector3 right, past, forward;
    GetSoftwareListener(nullptr, nullptr, &forward, nullptr, &right);
    past = Engine().software3D.listener.pastPosition;
    ExpectVector(right, c.right.x, c.right.y, c.right.z);
    ExpectVector(forward, c.forward.x, c.forward.y, c.forward.z);
    ExpectVector(past, 4, 4, 4);
  }
  // Null vectors leave the position and velocity as they were.
  Set3DListenerAttributes(nullptr, nullptr, {0, 0, 1}, {0, 1, 0});
  Vector3 position;
  Get3DListenerAttributes(&position, nullptr, nullptr, nullptr);
  ExpectVector(position, 5, 6, 7);
}

// The listener keeps the reset orientation, so +x is to its right: a source there pans fully right
// at 255, -x gives 0, and a source ahead or at the listener stays centred at 128. At distance 10,
// 255 / 10 = 25.5 is cut to 25.
TEST_F(Sound3DTest, PanFollowsTheDirectionAlongTheListenersRight) {
  struct Case {
    Vector3 position;
    int pan, volume;
  };
  const Case cases[] = {
      {{10, 0, 0}, 255, 25},                            // 255 x min 1 / distance 10 with rolloff 1
      {{-10, 0, 0}, 0, 25},  {{0, 0, 0}, 128, 255},     // at the listener: straight ahead, full volume
      {{0, 0, 10}, 128, 25}, {{0.5f, 0, 0}, 255, 255},  // within the minimum distance: full volume
  };
  for (const Case& c : cases) {
    const Channel3DResult result = At(c.position);
    EXPECT_EQ(result.pan, c.pan) << c.position.x << "," << c.position.z;
    EXPECT_EQ(result.volume, c.volume) << c.position.x << "," << c.position.z;
    EXPECT_EQ(result.frequency, 44100);
  }
}

// Each expected volume fits 255 x minimum / ((distance - minimum) x rolloff + minimum), cut to an
// integer. For the first case that is 255 / 4 = 63.75, giving 63; past the maximum, the maximum
// takes the place of the distance, so 255 / 8 = 31.875 gives 31.
TEST_F(Sound3DTest, AttenuationIsMinimumOverTheRolledOffDistance) {
  struct Case {
    float rolloff, minimum, maximum, distance;
    int volume;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1e9f, 4.0f, 63},      // a quarter of 255
      {1.0f, 1.0f, 8.0f, 100.0f, 31},    // beyond the maximum: minimum / maximum
      {0.002f, 1.0f, 1e9f, 10.0f, 250},  // the run's rolloff: 1 / 1.018
      {2.0f, 2.0f, 1e9f, 4.0f, 85},      // 2 / ((4 - 2) x 2 + 2)
      {100.0f, 1.0f, 1e9f, 2.0f, 23},    // rolloff is held at 10: 1 / 11
  };
  for (const Case& c : cases) {
    SetRolloffFactor(c.rolloff);
    ASSERT_TRUE(SetSample3DMinMaxDistance(sample_, c.minimum, c.maximum));
    EXPECT_EQ(At({0, 0, c.distance}).volume, c.volume) << c.rolloff << " " << c.distance;
  }
}

TEST_F(Sound3DTest, DopplerShiftsByTheClosingSpeedAndNeverBelow100Hz) {
  // Approaching a still listener at 34 units a second: 10 % higher; leaving: 10 % lower.
  EXPECT_EQ(At({0, 0, 100}, {0, 0, -34}).frequency, 48510);
  EXPECT_EQ(At({0, 0, 100}, {0, 0, 34}).frequency, 39690);
  EXPECT_EQ(At({0, 0, 2000}, {0, 0, 1000}).frequency, kMinDopplerFrequency);
  // A distance factor of 0.5 halves the speed of sound in units.
  SetDistanceFactor(0.5f);
  EXPECT_EQ(At({0, 0, 100}, {0, 0, -17}).frequency, 48510);
  // A doppler factor of 0 keeps the frequency.
  SetDopplerFactor(0.0f);
  EXPECT_EQ(At({0, 0, 100}, {0, 0, -17}).frequency, 44100);
}

// The update writes only the mixer's pan and volume. The second update gives the same 25 as the
// first, which shows the result is computed from the program's values and not from the previous
// mix volume.
TEST_F(Sound3DTest, UpdateAppliesThroughTheChannelWithoutFeedingBack) {
  const Vector3 position{10, 0, 0};
  SetChannel3DAttributes(handle_, &position, nullptr);
  Update3DChannels();
  EXPECT_EQ(Channel().mixPan, 255);
  EXPECT_EQ(Channel().mixVolume, 25);
  EXPECT_EQ(Channel().pan, 128);  // the program's own values stay as set
  EXPECT_EQ(Channel().volume, 255);
  Update3DChannels();
  EXPECT_EQ(Channel().mixVolume, 25);
}

TEST_F(Sound3DTest, TwoDimensionalSamplesAndSongVoicesAreLeftAlone) {
  // This sample's flags carry no 3D bit, so a position set on its channel must not move its pan
  // from 128.
  SampleRecord* flat =
      AllocSample(kFirstFreeSlot, 16, kSampleSoftware | kSample16Bits | kSampleMono, 44100, 255, 128, 255);
  ASSERT_NE(flat, nullptr);
  const int handle = PlaySample(kAnyChannel, flat);
  const Vector3 position{10, 0, 0};
  SetChannel3DAttributes(handle, &position, nullptr);
  SetChannel3DAttributes(handle_, &position, nullptr);
  // A 3D sample on a channel owned by a song is also skipped; the flag is cleared again before
  // teardown.
  Channel().musicOwned = true;
  Update3DChannels();
  EXPECT_EQ(ResolveChannel(handle)->mixPan, 128);
  EXPECT_EQ(Channel().mixPan, 128);
  Channel().musicOwned = false;
}

TEST_F(Sound3DTest, FrontsHoldTheirLimits) {
  // A zero distance factor is raised to 0.0001 before the reciprocal is taken, giving 10000 rather
  // than a division by zero.
  SetDistanceFactor(0.0f);
  EXPECT_FLOAT_EQ(Engine().software3D.distanceReciprocal, 1.0f / 0.0001f);
  SetDistanceFactor(0.5f);
  EXPECT_FLOAT_EQ(Engine().software3D.distanceReciprocal, 2.0f);
  // Equal minimum and maximum are accepted; a maximum below the minimum, a null sample or a
  // negative minimum is refused.
  EXPECT_TRUE(SetSample3DMinMaxDistance(sample_, 5.0f, 5.0f));
  EXPECT_FALSE(SetSample3DMinMaxDistance(sample_, 5.0f, 4.0f));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_FALSE(SetSample3DMinMaxDistance(nullptr, 1.0f, 2.0f));
  EXPECT_FALSE(SetSample3DMinMaxDistance(sample_, -1.0f, 2.0f));
}

TEST_F(Sound3DTest, ReverbMixIsCappedAndReachesEveryChannel) {
  // kAllChannels reaches every software channel.
  EXPECT_TRUE(SetChannelReverbMix(kAllChannels, 0.0f));
  for (int i = 0; i < kSoftwareChannels; ++i)
    EXPECT_EQ(Engine().channels[static_cast<std::size_t>(i)].reverbMix, 0.0f);
  // Only the top is capped: 2.5 is stored as 1.0, while -0.5 is kept as given.
  EXPECT_TRUE(SetChannelReverbMix(handle_, 2.5f));
  float mix = 0.0f;
  EXPECT_TRUE(GetChannelReverbMix(handle_, &mix));
  EXPECT_EQ(mix, 1.0f);
  EXPECT_TRUE(SetChannelReverbMix(handle_, -0.5f));
  EXPECT_TRUE(GetChannelReverbMix(handle_, &mix));
  EXPECT_EQ(mix, -0.5f);
  EXPECT_FALSE(GetChannelReverbMix(handle_, nullptr));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
}

// Presets 1 to 26 select environment preset - 1 with that row's volume, decay and damping; 0, 27
// and negative numbers switch reverb off and read back as all zeros, and the read still succeeds.
TEST_F(Sound3DTest, SetEaxGivesThePresetRowOrSwitchesOff) {
  struct Case {
    int preset;
    int32_t environment;
    float volume, decay, damping;
  };
  const Case cases[] = {{1, 0, 0.5f, 1.493f, 0.5f},
                        {12, 11, 0.153f, 0.259f, 2.0f},
                        {26, 25, 0.486f, 7.563f, 0.806f},
                        {0, 0, 0, 0, 0},
                        {27, 0, 0, 0, 0},
                        {-5, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SetEax(c.preset);
    int32_t environment = -1;
    float volume = -1, decay = -1, damping = -1;
    ASSERT_TRUE(GetReverbEnvironment(&environment, &volume, &decay, &damping));
    EXPECT_EQ(environment, c.environment) << c.preset;
    EXPECT_EQ(volume, c.volume) << c.preset;
    EXPECT_EQ(decay, c.decay) << c.preset;
    EXPECT_EQ(damping, c.damping) << c.preset;
  }
}

// The conversion uses 3.14 rather than pi, so 90 degrees is about 1.5700 radians; cos of that is
// about 0.0008, which is why forward.z stays above 0.0007 instead of reaching zero.
TEST(ListenerOrientationTest, AnglesTurnForwardAndUpWith314Over180) {
  Vector3 forward, up;
  ListenerOrientation(0, 0, 0, forward, up);
  ExpectVector(forward, 0, 0, 1);
  ExpectVector(up, 0, 1, 0);
  // 90 degrees about y: forward is nearly +x, a little off because of 3.14 / 180.
  ListenerOrientation(0, 90, 0, forward, up);
  const float turned = 90.0f * kListenerDegreesToRadians;
  EXPECT_FLOAT_EQ(forward.x, std::sin(turned));
  EXPECT_FLOAT_EQ(forward.z, std::cos(turned));
  EXPECT_GT(forward.z, 0.0007f);
  ExpectVector(up, 0, 1, 0);
  // 90 degrees about x: forward goes down (-y) and up turns to +z.
  ListenerOrientation(90, 0, 0, forward, up);
  ExpectVector(forward, 0, -1, 0, 0.001f);
  ExpectVector(up, 0, 0, 1, 0.001f);
}

// Without the engine fixture the engine is not running: the listener position stays at the origin,
// and the reverb setter fails with kSoundNotInitialised.
TEST(Sound3DBeforeInitTest, ListenerCallsDoNothingBeforeTheEngineStarts) {
  ResetSoftware3D();
  const Vector3 position{3, 3, 3};
  Set3DListenerAttributes(&position, nullptr, {1, 0, 0}, {0, 1, 0});
  ExpectVector(Engine().software3D.listener.position, 0, 0, 0);
  EXPECT_FALSE(SetReverbEnvironment(0, 0, 0, 0));
  EXPECT_EQ(SoundLastError(), kSoundNotInitialised);
}

}  // namespace
}  // namespace qm::audio

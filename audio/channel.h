// Channels of the sound engine: the channel record with its thirteen operations, handles, the
// choice of a free channel, the play variants, stop, the setters and the queries.
#pragma once
#include <cstdint>

#include "audio/sample.h"

namespace qm::audio {

// ChannelHandle: the index in bits 0-11, the serial of the start in bits 12-30.
inline constexpr int kChannelIndexMask = 0xfff;
inline constexpr int kChannelSerialMask = 0x7ffff000;
inline constexpr int kChannelSerialMax = 0x7ffff;
inline constexpr int kAnyChannel = -1;
inline constexpr int kAllChannels = -3;
inline constexpr int kOutputChannel = -1000;

// The lowest and highest frequency a software channel plays at.
inline constexpr int kMinChannelFrequency = 100;
inline constexpr int kMaxChannelFrequency = 705600;

struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct ChannelRecord;

// A circular list of channels with a head that links to itself when empty.
struct ChannelList {
  ChannelRecord* first = nullptr;  // null when empty
  int count = 0;
};

struct ChannelOperations {
  bool (*attach)(ChannelRecord& channel, SampleRecord* sample);
  bool (*start)(ChannelList* unitChannels, ChannelRecord& channel, SampleRecord* sample);
  bool (*stop)(ChannelRecord& channel);
  bool (*setFrequency)(ChannelRecord& channel, int hz);
  bool (*setVolume)(ChannelRecord& channel, int volume);
  bool (*setPan)(ChannelRecord& channel, int pan);
  bool (*pause)(ChannelRecord& channel, bool paused);
  int64_t (*getPosition)(ChannelRecord& channel);
  float (*getAmplitude)(ChannelRecord& channel);
  bool (*isPlaying)(ChannelRecord& channel);
  bool (*set3D)(ChannelRecord& channel, const Vector3* position, const Vector3* velocity);
  bool (*get3D)(ChannelRecord& channel, Vector3* position, Vector3* velocity);
  bool (*setReverbMix)(ChannelRecord& channel, float mix);
};

struct ChannelRecord {
  ChannelRecord* next = nullptr;
  ChannelRecord* previous = nullptr;
  ChannelList* list = nullptr;  // the list the channel is linked into, null when in none
  int index = 0;
  int handle = 0;
  int nextSerial = 1;
  int volume = 255;  // as the program last set it
  int frequency = 44100;
  int pan = 128;
  bool mute = false;
  bool surround = false;
  int priority = 0;
  bool reserved = false;
  bool paused = false;
  SampleRecord* sample = nullptr;
  uint8_t loopMode = 1;
  Vector3 position3D, velocity3D;
  bool musicOwned = false;
  float reverbMix = 1.0f;
  bool absoluteVolume = false;

  // The software mixer's working values.
  int mixVolume = 255;  // the volume the mixer applies (master volume included), kept while muted
  int mixFrequency = 44100;
  int mixPan = 128;
  int startOffset = 0;
  int leftGain = 0, rightGain = 0, halfGain = 0;
  int samplePosition = 0;
  uint32_t positionFraction = 0;
  int step = 0;
  uint32_t stepFraction = 0;
  int direction = 1;  // 1 forward, 2 backward
  int rampTargetLeft = 0, rampTargetRight = 0;
  int rampLeft = 0, rampRight = 0;  // 8.8 fixed point
  int32_t rampStepLeft = 0, rampStepRight = 0;
  float rampStepLeftFloat = 0.0f, rampStepRightFloat = 0.0f;
  int rampFramesLeft = 0;

  ChannelOperations ops{};
};

// A channel range searched for a free channel.
struct ChannelRange {
  int first = 0, last = -1, next = 0;
};

// The software channel set; its stop moves a channel to the tail of the engine's effects list.
const ChannelOperations& SoftwareChannelOperations();
// List operations; the caller holds the engine lock.
void LinkChannelAtTail(ChannelList& list, ChannelRecord& channel);
void UnlinkChannel(ChannelRecord& channel);

ChannelRecord* ResolveChannel(int handle);
int MakeHandle(ChannelRecord& channel);
ChannelRecord* AllocateChannel(int channel, ChannelRange& range, SampleRecord* sample, int priority);

int PlaySample(int channel, SampleRecord* sample);
int PlaySampleEx(int channel, SampleRecord* sample, bool startPaused);
int PlaySampleWithLevels(int channel, SampleRecord* sample, int frequency, int volume, int pan);
int PlaySampleWithAttributes(int channel, SampleRecord* sample, int frequency, int volume, int pan,
                             const Vector3* position, const Vector3* velocity);
int PlaySample3D(int channel, SampleRecord* sample, const Vector3* position, const Vector3* velocity);

bool StopChannel(int channel);
bool StopAllChannels();
bool SetChannelFrequency(int channel, int hz);
bool SetChannelVolume(int channel, int volume);
bool SetChannelVolumeAbsolute(int channel, int volume);
bool SetChannelPan(int channel, int pan);
bool SetChannelPanRaw(int channel, int pan);
bool SetChannelSurround(int channel, bool on);
bool SetChannelMute(int channel, bool on);
bool SetChannelPaused(int channel, bool on);
bool SetChannelPriority(int channel, int priority);
bool SetChannelReserved(int channel, bool on);
bool SetChannelLoopMode(int channel, int loopMode);
bool SetChannel3DAttributes(int channel, const Vector3* position, const Vector3* velocity);
bool GetChannel3DAttributes(int channel, Vector3* position, Vector3* velocity);

int GetChannelFrequency(int channel);
int GetChannelVolume(int channel);
int GetChannelPan(int channel);
int GetChannelPriority(int channel);
bool GetChannelSurround(int channel);
bool GetChannelMute(int channel);
bool GetChannelReserved(int channel);
bool GetChannelPaused(int channel);
SampleRecord* GetChannelSample(int channel);
int64_t GetChannelPosition(int channel);
float GetChannelAmplitude(int channel);
bool IsChannelPlaying(int channel);
int GetChannelsPlaying();
int GetMaxChannels();
int GetNumHardwareChannels();

// The engine-wide volume and pan settings the channel setters apply.
bool SetMasterVolume(int volume);
int GetMasterVolume();
void SetPanSeparation(float separation);

}  // namespace qm::audio

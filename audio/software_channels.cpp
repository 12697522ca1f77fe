// The software channel set: frequency to the mixer's 32.32 step, volume and pan to the gains,
// starts and stops that relink the channel, the amplitude meter. Callers hold the engine lock.
#include <cstdlib>

#include "audio/channel.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

bool AttachSoftware(ChannelRecord&, SampleRecord*) { return true; }

bool StartSoftware(ChannelList* unitChannels, ChannelRecord& channel, SampleRecord* sample) {
  // An offset at or past the loop end restarts from 0: with loop 0 .. 999, an offset of 1000
  // becomes 0.
  if (sample != nullptr && channel.startOffset >= sample->loopStart + sample->loopLength)
    channel.startOffset = 0;
  channel.samplePosition = channel.startOffset;
  channel.positionFraction = 0;
  channel.direction = 1;
  // The start offset is used for one start only.
  channel.startOffset = 0;
  // A ramp from silence starts the new sound.
  channel.rampLeft = channel.rampRight = 0;
  channel.rampFramesLeft = 0;
  // A song's voice, or a call without a unit list, stays in its list; any other channel moves to
  // the tail of the unit's list.
  if (!channel.musicOwned && unitChannels != nullptr) {
    UnlinkChannel(channel);
    LinkChannelAtTail(*unitChannels, channel);
  }
  return true;
}

bool StopSoftware(ChannelRecord& channel) {
  // Stopping rewinds the channel, takes it away from any song and returns it to the effects list.
  channel.samplePosition = 0;
  channel.positionFraction = 0;
  channel.musicOwned = false;
  UnlinkChannel(channel);
  LinkChannelAtTail(Engine().effectsChannels, channel);
  return true;
}

bool FrequencySoftware(ChannelRecord& channel, int hz) {
  hz = hz < kMinChannelFrequency ? kMinChannelFrequency
                                 : (hz > kMaxChannelFrequency ? kMaxChannelFrequency : hz);
  const int rate = Engine().mixRate > 0 ? Engine().mixRate : kDefaultMixRate;
  channel.mixFrequency = hz;
  // The whole part is hz / rate and the fraction is (hz mod rate) x 2^32 / rate. For 22050 at
  // 44100 that is step 0 with fraction 0x80000000, half a frame per output frame.
  channel.step = hz / rate;
  channel.stepFraction =
      static_cast<uint32_t>((static_cast<uint64_t>(hz % rate) << 32) / static_cast<uint64_t>(rate));
  return true;
}

void ComputeGains(ChannelRecord& channel, int volume) {
  // A pan of -1 gives full volume on both sides.
  if (channel.mixPan == -1) {
    channel.leftGain = channel.rightGain = volume;
  } else {
    // Volume 200 at pan 64 gives right 200 x 64 / 255 = 50 and left 200 x 191 / 255 = 149.
    channel.rightGain = volume * channel.mixPan / 255;
    channel.leftGain = volume * (255 - channel.mixPan) / 255;
  }
  channel.halfGain = volume >> 1;
}

bool VolumeSoftware(ChannelRecord& channel, int volume) {
  // A muted channel keeps its stored volume for later, while the gains follow the value passed in.
  if (!channel.mute) channel.mixVolume = volume;
  ComputeGains(channel, volume);
  return true;
}

// A muted channel stays silent when its pan changes.
bool PanSoftware(ChannelRecord& channel, int pan) {
  channel.mixPan = pan;
  ComputeGains(channel, channel.mute ? 0 : channel.mixVolume);
  return true;
}

bool PauseSoftware(ChannelRecord&, bool) { return true; }

int64_t PositionSoftware(ChannelRecord& channel) { return channel.samplePosition; }

int SampleValue(const SampleRecord& sample, int64_t index) {
  if (sample.bits == 16) {
    // 16-bit data is read little-endian and signed; 8-bit data is read as signed bytes.
    const uint8_t* at = sample.data + index * 2;
    return static_cast<int16_t>(at[0] | at[1] << 8);
  }
  return static_cast<int8_t>(sample.data[index]);
}

float AmplitudeSoftware(ChannelRecord& channel) {
  const SampleRecord* sample = channel.sample;
  if (channel.paused || channel.mute || sample == nullptr || sample->data == nullptr) return 0.0f;
  // The meter reads two frames: 2 values for mono, 4 for stereo.
  const int values = sample->channels == kSampleStereo ? 4 : 2;
  const int64_t first = static_cast<int64_t>(channel.samplePosition) * (values / 2);
  // Values available in the block, slack included; a read that would pass them gives 0.
  const int64_t available = static_cast<int64_t>(sample->softwareBlockBytes) / (sample->bits == 16 ? 2 : 1);
  if (first < 0 || first + values > available) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < values; ++i) sum += static_cast<float>(std::abs(SampleValue(*sample, first + i)));
  const float fullScale = sample->bits == 16 ? 32768.0f : 128.0f;
  // The mean absolute value over full scale, times the volume: 8-bit mono values 64 and -64 at
  // volume 255 give 0.5.
  return sum / static_cast<float>(values) / fullScale * static_cast<float>(channel.mixVolume) / 255.0f;
}

bool PlayingSoftware(ChannelRecord& channel) { return channel.sample != nullptr; }

bool Set3DSoftware(ChannelRecord& channel, const Vector3* position, const Vector3* velocity) {
  if (position) channel.position3D = *position;
  // A null velocity is taken as standing still.
  channel.velocity3D = velocity ? *velocity : Vector3{};  // no velocity: standing still
  return true;
}

bool Get3DSoftware(ChannelRecord& channel, Vector3* position, Vector3* velocity) {
  if (position) *position = channel.position3D;
  if (velocity) *velocity = channel.velocity3D;
  return true;
}

bool ReverbMixSoftware(ChannelRecord&, float) { return true; }

}  // namespace

const ChannelOperations& SoftwareChannelOperations() {
  // The initialiser is positional, so its order must match the fields of ChannelOperations.
  static const ChannelOperations operations{
      AttachSoftware, StartSoftware, StopSoftware,     FrequencySoftware, VolumeSoftware,
      PanSoftware,    PauseSoftware, PositionSoftware, AmplitudeSoftware, PlayingSoftware,
      Set3DSoftware,  Get3DSoftware, ReverbMixSoftware};
  return operations;
}

void LinkChannelAtTail(ChannelList& list, ChannelRecord& channel) {
  // The channel leaves its current list first, so that list's count stays right.
  if (channel.list != nullptr) UnlinkChannel(channel);
  if (list.first == nullptr) {
    // A sole member points to itself both ways.
    list.first = channel.next = channel.previous = &channel;
  } else {
    // Inserting before first puts the channel at the tail of the circular list.
    ChannelRecord* last = list.first->previous;
    channel.previous = last;
    channel.next = list.first;
    last->next = &channel;
    list.first->previous = &channel;
  }
  channel.list = &list;
  ++list.count;
}

void UnlinkChannel(ChannelRecord& channel) {
  ChannelList* list = channel.list;
  if (list == nullptr) return;
  // Removing the sole member empties the list.
  if (channel.next == &channel) {
    list->first = nullptr;
  } else {
    channel.previous->next = channel.next;
    channel.next->previous = channel.previous;
    // Removing the first member moves first on to the next one.
    if (list->first == &channel) list->first = channel.next;
  }
  channel.next = channel.previous = nullptr;
  channel.list = nullptr;
  --list->count;
}

}  // namespace qm::audio

// The channel setters and queries, addressed by handle, bare index, the output channel or all
// channels; and the engine-wide master volume and pan separation they apply.
#include "audio/channel.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Runs `change` on the addressed channel, or on every channel for -3; answers the result of the
// last channel reached.
template <class Change>
bool ForEachAddressed(int handle, Change change) {
  BeginEngineCall();
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  // For a single handle the answer is false when it does not resolve, and no channel is changed.
  if (handle != kAllChannels) {
    ChannelRecord* channel = ResolveChannel(handle);
    return channel != nullptr && change(*channel);
  }
  // Addressing all channels needs an initialised engine.
  if (!engine.initialised.load() || engine.channels == nullptr) return SoundFail(kSoundNotInitialised);
  bool result = false;
  // Every channel is changed, but only the last channel's result is answered, so an earlier
  // failure does not show.
  for (int i = 0; i < engine.channelCount; ++i) result = change(engine.channels[static_cast<std::size_t>(i)]);
  return result;
}

// Reads one value of the resolved channel, or `otherwise` when the handle does not resolve.
template <class Value, class Read>
Value Query(int handle, Value otherwise, Read read) {
  BeginEngineCall();
  EngineLock lock(Engine().lock);
  ChannelRecord* channel = ResolveChannel(handle);
  return channel != nullptr ? read(*channel) : otherwise;
}

// Example: volume 200 at master volume 128 gives 200*128/255 = 100.
int ScaledVolume(int volume) { return Clamp(volume * Engine().masterVolume / 255, 0, 255); }

}  // namespace

bool StopChannel(int channel) {
  return ForEachAddressed(channel, [](ChannelRecord& record) {
    const bool stopped = record.ops.stop(record);
    // Sample and priority are cleared whatever stop answers.
    record.sample = nullptr;
    record.priority = 0;
    return stopped;
  });
}

bool SetChannelFrequency(int channel, int hz) {
  return ForEachAddressed(channel, [hz](ChannelRecord& record) {
    // The frequency is stored unchecked before the operation runs, so GetChannelFrequency answers
    // it even when the operation fails.
    record.frequency = hz;
    return record.ops.setFrequency(record, hz);
  });
}

bool SetChannelVolume(int channel, int volume) {
  volume = Clamp(volume, 0, 255);
  return ForEachAddressed(channel, [volume](ChannelRecord& record) {
    record.volume = volume;
    record.absoluteVolume = false;
    // A muted channel keeps the new volume for its unmute and answers true without calling the
    // operation. Clearing absoluteVolume puts the channel back under the master volume.
    return record.mute || record.ops.setVolume(record, ScaledVolume(volume));
  });
}

bool SetChannelVolumeAbsolute(int channel, int volume) {
  volume = Clamp(volume, 0, 255);
  return ForEachAddressed(channel, [volume](ChannelRecord& record) {
    record.volume = volume;
    record.absoluteVolume = true;
    // Applied without master scaling; SetMasterVolume leaves such channels alone.
    return record.ops.setVolume(record, volume);
  });
}

// Pan separation narrows every pan towards the centre; -1 (full on both sides) stays as it is.
bool SetChannelPan(int channel, int pan) {
  if (pan != -1) {
    pan = Clamp(pan, 0, 255);
    // Example at separation 0.5: 255 becomes 63 + 128 = 191 and 0 becomes -64 + 128 = 64, while
    // 128 stays 128.
    pan = static_cast<int>(static_cast<float>(pan - 128) * Engine().panSeparation) + 128;
  }
  return ForEachAddressed(channel, [pan](ChannelRecord& record) {
    record.pan = pan;
    return record.ops.setPan(record, pan);
  });
}

bool SetChannelPanRaw(int channel, int pan) {
  // Like SetChannelPan but without pan separation.
  if (pan != -1) pan = Clamp(pan, 0, 255);
  return ForEachAddressed(channel, [pan](ChannelRecord& record) {
    record.pan = pan;
    return record.ops.setPan(record, pan);
  });
}

bool SetChannelSurround(int channel, bool on) {
  // Only stored; the comma expression answers true.
  return ForEachAddressed(channel, [on](ChannelRecord& record) { return record.surround = on, true; });
}

bool SetChannelMute(int channel, bool on) {
  return ForEachAddressed(channel, [on](ChannelRecord& record) {
    if (on) {
      // Mute zeroes the operation's volume, and unmute applies the stored record.volume.
      const bool result = record.ops.setVolume(record, 0);
      record.mute = true;
      return result;
    }
    record.mute = false;
    return record.ops.setVolume(record, record.volume);
  });
}

bool SetChannelPaused(int channel, bool on) {
  return ForEachAddressed(channel, [on](ChannelRecord& record) {
    record.paused = on;
    return record.ops.pause(record, on);
  });
}

bool SetChannelPriority(int channel, int priority) {
  return ForEachAddressed(channel,
                          [priority](ChannelRecord& record) { return record.priority = priority, true; });
}

bool SetChannelReserved(int channel, bool on) {
  return ForEachAddressed(channel, [on](ChannelRecord& record) { return record.reserved = on, true; });
}

bool SetChannelLoopMode(int channel, int loopMode) {
  if (loopMode != kSampleLoopOff && loopMode != kSampleLoopNormal && loopMode != kSampleLoopBidi)
    return BeginEngineCall(), SoundFail(kSoundInvalidArgument);
  return ForEachAddressed(channel, [loopMode](ChannelRecord& record) {
    // The mode is only stored; no channel operation is called.
    record.loopMode = static_cast<uint8_t>(loopMode);
    return true;
  });
}

bool SetChannel3DAttributes(int channel, const Vector3* position, const Vector3* velocity) {
  return ForEachAddressed(channel, [position, velocity](ChannelRecord& record) {
    return record.ops.set3D(record, position, velocity);
  });
}

bool GetChannel3DAttributes(int channel, Vector3* position, Vector3* velocity) {
  return Query(channel, false, [position, velocity](ChannelRecord& record) {
    return record.ops.get3D(record, position, velocity);
  });
}

int GetChannelFrequency(int channel) {
  return Query(channel, 0, [](ChannelRecord& r) { return r.frequency; });
}
int GetChannelVolume(int channel) {
  return Query(channel, 0, [](ChannelRecord& r) { return r.volume; });
}
int GetChannelPan(int channel) {
  return Query(channel, 0, [](ChannelRecord& r) { return r.pan; });
}
int GetChannelPriority(int channel) {
  return Query(channel, 0, [](ChannelRecord& r) { return r.priority; });
}
bool GetChannelSurround(int channel) {
  return Query(channel, false, [](ChannelRecord& r) { return r.surround; });
}
bool GetChannelMute(int channel) {
  return Query(channel, false, [](ChannelRecord& r) { return r.mute; });
}
bool GetChannelReserved(int channel) {
  return Query(channel, false, [](ChannelRecord& r) { return r.reserved; });
}
bool GetChannelPaused(int channel) {
  return Query(channel, false, [](ChannelRecord& r) { return r.paused; });
}

SampleRecord* GetChannelSample(int channel) {
  return Query(channel, static_cast<SampleRecord*>(nullptr), [](ChannelRecord& r) { return r.sample; });
}

int64_t GetChannelPosition(int channel) {
  return Query(channel, int64_t{0}, [](ChannelRecord& r) { return r.ops.getPosition(r); });
}

float GetChannelAmplitude(int channel) {
  return Query(channel, 0.0f, [](ChannelRecord& r) { return r.ops.getAmplitude(r); });
}

bool IsChannelPlaying(int channel) {
  return Query(channel, false, [](ChannelRecord& r) { return r.ops.isPlaying(r); });
}

// Re-applies the volume of every channel that plays an effect: a song's own samples and channels
// with an absolute volume keep theirs.
bool SetMasterVolume(int volume) {
  BeginEngineCall();
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  engine.masterVolume = Clamp(volume, 0, 255);
  // Before initialisation the volume is only stored.
  if (!engine.initialised.load() || engine.channels == nullptr) return true;
  for (int i = 0; i < engine.channelCount; ++i) {
    ChannelRecord& channel = engine.channels[static_cast<std::size_t>(i)];
    // The index i serves as a bare-index handle. Channels with song-owned samples or an absolute
    // volume are skipped.
    if (channel.sample != nullptr && !channel.sample->ownedBySong && !channel.absoluteVolume)
      SetChannelVolume(i, channel.volume);
  }
  return true;
}

int GetMasterVolume() { return Engine().masterVolume; }

void SetPanSeparation(float separation) {
  EngineLock lock(Engine().lock);
  // The value is clamped to 0..1 and only affects later SetChannelPan calls; pans already set stay
  // as they are.
  Engine().panSeparation = separation < 0.0f ? 0.0f : (separation > 1.0f ? 1.0f : separation);
}

}  // namespace qm::audio

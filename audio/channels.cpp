// Channel handles, the choice of a free channel, the play core and its variants, stop.
#include "audio/channel.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// Indexes the engine's channel array with no range check, so the index must already lie inside it.
// ResolveChannel and AllocateChannel test explicit indices against channelCount before calling;
// SearchRange relies on its range bounds.
ChannelRecord& ChannelAt(int index) { return Engine().channels[static_cast<std::size_t>(index)]; }

// Channels exist only once the engine is initialised and its array is allocated. The public
// entries below test this before touching any channel.
bool HasChannels() { return Engine().initialised.load() && Engine().channels != nullptr; }

// Priorities are brought into 0..255 with this; for example, 300 becomes 255 and -5 becomes 0.
int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// A software channel whose sample has its data in memory takes its 3D values at once.
void UpdateSoftware3DAtStart(ChannelRecord& channel);

// The round-robin search of a range for a free channel (see AllocateChannel).
ChannelRecord* SearchRange(ChannelRange& range, int priority) {
  // Both bounds are inclusive, so first 4 and last 7 give four channels. An empty or inverted
  // range returns null at once.
  const int size = range.last - range.first + 1;
  if (size <= 0) return nullptr;
  // A cursor left outside the range, for example after the range changed, restarts the walk at its
  // first channel.
  if (range.next < range.first || range.next > range.last) range.next = range.first;
  ChannelRecord* chosen = nullptr;
  // 256 lies above every clamped priority, so the first playing channel with a priority in 0..255
  // becomes the candidate.
  int best = 256, chosenPriority = 0;
  int index = range.next;
  // Each channel is visited once, starting at the cursor and wrapping from last to first. The
  // cursor moves past every channel looked at, so the next search begins after the last one
  // inspected.
  for (int looked = 0; looked < size; ++looked) {
    ChannelRecord& channel = ChannelAt(index);
    index = index == range.last ? range.first : index + 1;
    range.next = index;
    // Reserved channels are never chosen, whether playing or not.
    if (channel.reserved) continue;
    // An idle channel ends the search at once. Its priority is treated as 0, so the cursor update
    // below always applies to it.
    if (!channel.ops.isPlaying(channel)) {
      chosen = &channel;
      chosenPriority = 0;
      break;
    }
    // Among playing channels, the lowest priority value is kept. The strict comparison makes the
    // earliest one in the walk win a tie. The candidate is returned whatever its priority; the
    // caller's priority only decides the cursor.
    if (channel.priority < best) {
      best = chosenPriority = channel.priority;
      chosen = &channel;
    }
  }
  // The cursor moves just past the chosen channel only when its priority does not exceed the
  // request. In range 4..7, choosing 7 sets the cursor to 4. Otherwise the cursor stays where the
  // walk ended.
  if (chosen != nullptr && chosenPriority <= priority)
    range.next = chosen->index == range.last ? range.first : chosen->index + 1;
  return chosen;
}

// The sample's defaults, applied to a newly attached channel.
void ApplySampleDefaults(ChannelRecord& channel, SampleRecord& sample) {
  channel.priority = sample.defaultPriority;
  channel.loopMode = sample.loopMode;
  // The reverb mix starts at full for every new attachment; the sample carries no value for it.
  channel.reverbMix = 1.0f;
  // Frequency, volume and pan go through the public setters by channel index, so the same handling
  // applies as for a program's own settings.
  SetChannelFrequency(channel.index, sample.defaultFrequency);
  SetChannelVolume(channel.index, sample.defaultVolume);
  SetChannelPan(channel.index, sample.defaultPan);
  // The channel is placed at the listener's position with a default-constructed velocity.
  const Vector3 still;
  channel.ops.set3D(channel, &Engine().software3D.listener.position, &still);
  UpdateSoftware3DAtStart(channel);
}

// A software channel whose sample has its data in memory takes its 3D values at once.
void UpdateSoftware3DAtStart(ChannelRecord& channel) {
  // Software channels take indices 0..softwareChannels-1 and hardware channels the rest;
  // AllocateChannel uses the same split.
  if (channel.index >= 0 && channel.index < Engine().softwareChannels && channel.sample != nullptr &&
      channel.sample->data != nullptr)
    UpdateSoftware3DChannel(channel);
}

// A nonzero driverData marks a sample for the hardware range; any other sample uses the software
// range.
bool IsDriverSample(const SampleRecord* sample) { return sample != nullptr && sample->driverData != 0; }

// One start of the play core on one channel (or -1 for any).
int PlayOnce(int channel, SampleRecord* sample, bool startPaused) {
  SoundEngine& engine = Engine();
  ChannelRange& range = IsDriverSample(sample) ? engine.hardwareRange : engine.softwareRange;
  // The sample must be non-null here; PlaySampleEx rejects null before reaching this call.
  ChannelRecord* record = AllocateChannel(channel, range, sample, sample->defaultPriority);
  if (record == nullptr) return -1;
  // The channel is held paused through start, so it is heard only after start succeeds, and then
  // only when startPaused is false.
  record->paused = true;
  record->ops.pause(*record, true);
  // On a failed start the channel stays attached and paused, and the caller gets -1.
  if (!record->ops.start(&engine.effectsChannels, *record, sample)) {
    SoundFail(kSoundPlayFailed);
    return -1;
  }
  if (!startPaused) {
    record->paused = false;
    record->ops.pause(*record, false);
  }
  // Each successful play gets a fresh serial in its handle.
  return MakeHandle(*record);
}

}  // namespace

// Turns a handle into its channel record, or raises an error and returns null.
ChannelRecord* ResolveChannel(int handle) {
  SoundEngine& engine = Engine();
  if (!HasChannels()) {
    SoundFail(kSoundNotInitialised);
    return nullptr;
  }
  // The output channel has a fixed handle and bypasses the index checks.
  if (handle == kOutputChannel) return &engine.outputChannel;
  const int index = handle & kChannelIndexMask;
  // Apart from kOutputChannel, a negative handle is rejected, as is an index beyond the channel
  // count.
  if (handle < 0 || index >= engine.channelCount) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  ChannelRecord& channel = ChannelAt(index);
  // A handle with no serial bits is accepted as a bare index. A handle with serial bits must equal
  // the channel's current handle, so a handle from an earlier play on that channel fails once the
  // channel is replayed.
  if ((handle & kChannelSerialMask) != 0 && handle != channel.handle) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  return &channel;
}

int MakeHandle(ChannelRecord& channel) {
  // The output channel's handle never changes, and no serial is consumed for it.
  if (channel.index == kOutputChannel) return channel.handle = kOutputChannel;
  if (channel.index < 0 || channel.index >= Engine().channelCount) return -1;
  // The handle is serial x 4096 + index; serial 3 on channel 5 gives 12293. After
  // kChannelSerialMax the serial wraps to 1, not 0.
  channel.handle = channel.nextSerial * 4096 + channel.index;
  channel.nextSerial = channel.nextSerial >= kChannelSerialMax ? 1 : channel.nextSerial + 1;
  return channel.handle;
}

ChannelRecord* AllocateChannel(int channel, ChannelRange& range, SampleRecord* sample, int priority) {
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  // kAnyChannel searches the range, kOutputChannel takes the output record, and any other value
  // names a channel.
  const bool explicitChannel = channel != kAnyChannel && channel != kOutputChannel;
  if (explicitChannel) {
    if (channel < -1) return SoundFail(kSoundInvalidArgument), nullptr;
    // Serial bits are stripped, so a full handle selects its channel as well as a bare index does.
    channel &= kChannelIndexMask;
  }
  if (!HasChannels()) return SoundFail(kSoundNotInitialised), nullptr;
  if (explicitChannel && channel >= engine.channelCount) return SoundFail(kSoundInvalidArgument), nullptr;
  // An explicit channel must match the sample kind: a software sample needs an index below
  // softwareChannels, and a driver sample needs one at or above it. A mismatch fails as
  // kSoundNoChannel.
  if (sample != nullptr && explicitChannel && (channel < engine.softwareChannels) == IsDriverSample(sample))
    return SoundFail(kSoundNoChannel), nullptr;
  ChannelRecord* record = nullptr;
  if (channel == kAnyChannel)
    record = SearchRange(range, Clamp(priority, 0, 255));
  else
    record = channel == kOutputChannel ? &engine.outputChannel : &ChannelAt(channel);
  if (record == nullptr) return SoundFail(kSoundNoChannel), nullptr;
  // The sample is recorded before attach and cleared again if attach fails, so a failed attachment
  // leaves the channel without a sample.
  record->sample = sample;
  if (!record->ops.attach(*record, sample)) {
    record->sample = nullptr;
    return SoundFail(kSoundNoChannel), nullptr;
  }
  // A null sample attaches with no defaults applied.
  if (sample != nullptr) ApplySampleDefaults(*record, *sample);
  return record;
}

int PlaySampleEx(int channel, SampleRecord* sample, bool startPaused) {
  BeginEngineCall();
  EngineLock lock(Engine().lock);
  if (!HasChannels()) return SoundFail(kSoundNotInitialised), -1;
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument), -1;
  // kAllChannels plays the sample on every index in turn. The result is the last attempt's handle,
  // or -1 if that attempt failed. Channels of the other kind always fail the kind check in
  // AllocateChannel.
  if (channel != kAllChannels) return PlayOnce(channel, sample, startPaused);
  int result = -1;
  for (int i = 0; i < Engine().channelCount; ++i) result = PlayOnce(i, sample, startPaused);
  return result;
}

int PlaySample(int channel, SampleRecord* sample) { return PlaySampleEx(channel, sample, false); }

// The sample starts paused and is unpaused only after the three levels are set, so it is never
// heard with the sample's defaults.
int PlaySampleWithLevels(int channel, SampleRecord* sample, int frequency, int volume, int pan) {
  EngineLock lock(Engine().lock);
  const int handle = PlaySampleEx(channel, sample, true);
  if (handle == -1) return -1;
  SetChannelFrequency(handle, frequency);
  SetChannelVolume(handle, volume);
  SetChannelPan(handle, pan);
  SetChannelPaused(handle, false);
  return handle;
}

int PlaySampleWithAttributes(int channel, SampleRecord* sample, int frequency, int volume, int pan,
                             const Vector3* position, const Vector3* velocity) {
  EngineLock lock(Engine().lock);
  const int handle = PlaySampleEx(channel, sample, true);
  if (handle == -1) return -1;
  // A negative value keeps the sample's default; PlaySample3D passes -1 for all three.
  if (frequency >= 0) SetChannelFrequency(handle, frequency);
  if (volume >= 0) SetChannelVolume(handle, volume);
  if (pan >= 0) SetChannelPan(handle, pan);
  if (position != nullptr || velocity != nullptr) {
    SetChannel3DAttributes(handle, position, velocity);
    // After new 3D attributes, a software channel with in-memory data recomputes its 3D values at
    // once, as it does at start.
    if (ChannelRecord* record = ResolveChannel(handle)) UpdateSoftware3DAtStart(*record);
  }
  SetChannelPaused(handle, false);
  return handle;
}

int PlaySample3D(int channel, SampleRecord* sample, const Vector3* position, const Vector3* velocity) {
  return PlaySampleWithAttributes(channel, sample, -1, -1, -1, position, velocity);
}

bool StopAllChannels() { return StopChannel(kAllChannels); }

int GetChannelsPlaying() {
  BeginEngineCall();
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  if (!HasChannels()) return SoundFail(kSoundNotInitialised), 0;
  int playing = 0;
  // Counts every channel in the array, reserved and hardware ones included, but not the output
  // channel.
  for (int i = 0; i < engine.channelCount; ++i)
    if (ChannelAt(i).ops.isPlaying(ChannelAt(i))) ++playing;
  return playing;
}

int GetMaxChannels() {
  BeginEngineCall();
  if (!HasChannels()) return SoundFail(kSoundNotInitialised), 0;
  return Engine().channelCount;
}

int GetNumHardwareChannels() {
  BeginEngineCall();
  if (!HasChannels()) return SoundFail(kSoundNotInitialised), 0;
  return Engine().hardwareChannels;
}

}  // namespace qm::audio

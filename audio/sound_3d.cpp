// The engine's 3D and reverb fronts.
#include "audio/sound_3d.h"

#include "audio/engine_threads.h"
#include "audio/software_3d.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// The floor for SetDistanceFactor.
constexpr float kMinDistanceFactor = 0.0001f;

bool Initialised() {
  // The acquire load pairs with the release store at the end of OpenEngineTables, so a true flag
  // also shows the tables written before it. A null driver still counts as not initialised.
  return Engine().initialised.load(std::memory_order_acquire) && Engine().driver != nullptr;
}

// Error 2 and false before initialisation.
bool RequireInitialised() {
  BeginEngineCall();
  // SoundFail stores the code and returns false, so the result is true when initialised, and
  // otherwise false with kSoundNotInitialised stored.
  return Initialised() || SoundFail(kSoundNotInitialised);
}

// The reverb mix operation on one channel; the stored mix follows only when it succeeded.
bool TakeReverbMix(ChannelRecord& channel, float mix) {
  // The stored mix changes only when the channel's operation accepted it, so GetChannelReverbMix
  // reports what the channel took. A channel without the operation fails and keeps its old mix.
  if (channel.ops.setReverbMix == nullptr || !channel.ops.setReverbMix(channel, mix)) return false;
  channel.reverbMix = mix;
  return true;
}

}  // namespace

void Update3DChannels() {
  BeginEngineCall();
  if (!Initialised()) return;
  // The software channels' 3D values are worked out first, so the driver's commit and the yield
  // from SleepMs(0) follow them.
  UpdateAllSoftware3DChannels();
  Engine().driver->commit3D();
  SleepMs(0);
}

void Set3DListenerAttributes(const Vector3* position, const Vector3* velocity, const Vector3& forward,
                             const Vector3& up) {
  BeginEngineCall();
  if (!Initialised()) return;
  {
    // The lock covers only the software listener. The driver call runs after the lock is released.
    EngineLock lock(Engine().lock);
    SetSoftwareListener(position, velocity, forward, up);
  }
  Engine().driver->setDriverListener(position, velocity, forward, up);
}

void Get3DListenerAttributes(Vector3* position, Vector3* velocity, Vector3* forward, Vector3* up) {
  BeginEngineCall();
  if (!Initialised()) return;
  EngineLock lock(Engine().lock);
  // Only the software listener's copy is read; the driver is not asked.
  GetSoftwareListener(position, velocity, forward, up, nullptr);
}

void SetDopplerFactor(float factor) {
  BeginEngineCall();
  if (!Initialised()) return;
  {
    EngineLock lock(Engine().lock);
    SetSoftwareDopplerFactor(factor);
  }
  Engine().driver->setDriverDopplerFactor(factor);
}

void SetDistanceFactor(float unitsPerMetre) {
  BeginEngineCall();
  if (!Initialised()) return;
  // The negated test also catches NaN, since every comparison with NaN is false. For example, 0,
  // -3 or NaN become 0.0001, while 2.5 passes unchanged.
  if (!(unitsPerMetre >= kMinDistanceFactor)) unitsPerMetre = kMinDistanceFactor;
  {
    EngineLock lock(Engine().lock);
    SetSoftwareDistanceFactor(unitsPerMetre);
  }
  Engine().driver->setDriverDistanceFactor(unitsPerMetre);
}

void SetRolloffFactor(float factor) {
  BeginEngineCall();
  if (!Initialised()) return;
  {
    EngineLock lock(Engine().lock);
    SetSoftwareRolloffFactor(factor);
  }
  Engine().driver->setDriverRolloffFactor(factor);
}

bool SetSample3DMinMaxDistance(SampleRecord* sample, float minimum, float maximum) {
  if (!RequireInitialised()) return false;
  // A maximum below the minimum is rejected, not swapped: (5, 2) gives error 14, while (2, 2) is
  // accepted.
  if (sample == nullptr || minimum < 0.0f || maximum < 0.0f || maximum < minimum)
    return SoundFail(kSoundInvalidArgument);
  EngineLock lock(Engine().lock);
  sample->minDistance3D = minimum;
  sample->maxDistance3D = maximum;
  return true;
}

bool SetReverbEnvironment(int32_t environment, float volume, float decayTime, float damping) {
  return RequireInitialised() && Engine().driver->setEaxReverb(environment, volume, decayTime, damping);
}

bool GetReverbEnvironment(int32_t* environment, float* volume, float* decayTime, float* damping) {
  return RequireInitialised() && Engine().driver->getEaxReverb(environment, volume, decayTime, damping);
}

bool SetEax2ListenerProperties(const Eax2ListenerValues& values) {
  return RequireInitialised() && Engine().driver->setEax2Listener(values);
}

bool GetEax2ListenerProperties(Eax2ListenerValues* values) {
  return RequireInitialised() && Engine().driver->getEax2Listener(values);
}

bool SetChannelReverbMix(int channel, float mix) {
  if (!RequireInitialised()) return false;
  // Only the top is clamped: 1.7 becomes 1.0, but a negative mix goes to the channel operation
  // unchanged.
  if (mix > 1.0f) mix = 1.0f;
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  if (channel != kAllChannels) {
    ChannelRecord* record = ResolveChannel(channel);
    return record != nullptr && TakeReverbMix(*record, mix);
  }
  bool all = true;
  for (int i = 0; i < engine.channelCount; ++i)
    all = TakeReverbMix(engine.channels[static_cast<std::size_t>(i)], mix) && all;
  return all;
}

bool GetChannelReverbMix(int channel, float* mix) {
  // No initialisation check is made here. A handle that ResolveChannel does not resolve gives
  // error 14.
  BeginEngineCall();
  EngineLock lock(Engine().lock);
  ChannelRecord* record = ResolveChannel(channel);
  if (record == nullptr || mix == nullptr) return SoundFail(kSoundInvalidArgument);
  *mix = record->reverbMix;
  return true;
}

}  // namespace qm::audio

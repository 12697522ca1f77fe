// The engine record, the calling convention and the tables made at initialisation.
#include "audio/sound_engine.h"

#include <new>

#include "audio/engine_threads.h"

namespace qm::audio {
namespace {

// A channel as initialisation leaves it, before its operations set the device side.
void ResetChannel(ChannelRecord& channel, int index) {
  // The whole record is overwritten with defaults, which drops earlier operations and list links;
  // only the index is set again.
  channel = ChannelRecord{};
  channel.index = index;
}

void ApplyInitialChannelState(ChannelRecord& channel) {
  // The channel's operations must be set before this call. Every channel starts stopped, at volume
  // 255, 44100 Hz and pan 128.
  channel.ops.stop(channel);
  channel.ops.setVolume(channel, 255);
  channel.ops.setFrequency(channel, 44100);
  channel.ops.setPan(channel, 128);
}

}  // namespace

SoundEngine& Engine() {
  // The engine is a function-local static, made on the first call and shared by every caller.
  static SoundEngine engine;
  return engine;
}

void BeginEngineCall() {
  SoundEngine& engine = Engine();
  // Only the initialising thread clears the last error on entry. Other threads leave an unread
  // error for that thread to read.
  if (engine.initThread.load(std::memory_order_acquire) == GetCallerThreadId())
    engine.lastError.store(kSoundOk, std::memory_order_release);
}

bool SoundFail(int code) {
  Engine().lastError.store(code, std::memory_order_release);
  return false;
}

int SoundLastError() { return Engine().lastError.load(std::memory_order_acquire); }

bool OpenEngineTables(int mixRate, int softwareChannels, int hardwareChannels) {
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  // With no driver chosen, the no-sound table is used, so the later driver calls always have a
  // target.
  if (engine.driver == nullptr) engine.driver = &NoSoundDriverTable();
  const int count = softwareChannels + hardwareChannels;
  // At least one record is allocated even when the count is 0. Allocation uses nothrow, so a
  // failure reports kSoundOutOfMemory instead of throwing.
  engine.channels.reset(new (std::nothrow) ChannelRecord[static_cast<std::size_t>(count > 0 ? count : 1)]);
  if (!engine.channels) return SoundFail(kSoundOutOfMemory);
  engine.sampleTable.assign(256, nullptr);
  engine.sampleTableMade = true;
  engine.mixRate = mixRate;
  engine.softwareChannels = softwareChannels;
  engine.hardwareChannels = hardwareChannels;
  engine.channelCount = count;
  // With 32 software and 16 hardware channels, the software range is 0..31 with base 0 and the
  // hardware range is 32..47 with base 32. With 0 software channels, the software range is 0..-1,
  // which is empty.
  engine.softwareRange = ChannelRange{0, softwareChannels - 1, 0};
  engine.hardwareRange = ChannelRange{softwareChannels, count - 1, softwareChannels};
  engine.effectsChannels = ChannelList{};
  // Each channel's operations are set before ApplyInitialChannelState calls them. Software
  // channels also join the effects list, and the rest get the driver's operations.
  for (int i = 0; i < count; ++i) {
    ChannelRecord& channel = engine.channels[static_cast<std::size_t>(i)];
    ResetChannel(channel, i);
    if (i < softwareChannels) {
      channel.ops = SoftwareChannelOperations();
      LinkChannelAtTail(engine.effectsChannels, channel);
    } else {
      engine.driver->setChannelOperations(channel);
    }
    ApplyInitialChannelState(channel);
  }
  ResetChannel(engine.outputChannel, kOutputChannel);
  engine.outputChannel.handle = kOutputChannel;
  engine.driver->setChannelOperations(engine.outputChannel);
  // The thread id is stored before the initialised flag, so a reader that sees the flag (acquire)
  // also sees the thread that BeginEngineCall compares against.
  engine.initThread.store(GetCallerThreadId(), std::memory_order_release);
  engine.initialised.store(true, std::memory_order_release);
  return true;
}

void CloseEngineTables() {
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  // Closing an engine that has no channel array does nothing, so a second close is harmless.
  if (!engine.channels) return;
  // Channels stop under the lock before their samples are freed, so the mixer never reads freed
  // sample data.
  StopChannel(kAllChannels);
  engine.outputChannel.ops.stop(engine.outputChannel);
  engine.outputChannel.sample = nullptr;
  for (SampleRecord*& sample : engine.sampleTable)
    if (sample) FreeSample(sample);
  engine.sampleTable.clear();
  engine.sampleTableMade = false;
  // The effects list is emptied before the array it links into is released.
  engine.effectsChannels = ChannelList{};
  engine.channels.reset();
  engine.softwareChannels = engine.hardwareChannels = engine.channelCount = 0;
  engine.initialised.store(false, std::memory_order_release);
}

}  // namespace qm::audio

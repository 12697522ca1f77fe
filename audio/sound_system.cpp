// Settings, InitSoundSystem and CloseSoundSystem.
#include "audio/sound_system.h"

#include "audio/engine_threads.h"
#include "audio/mpeg/mpeg_decoder.h"
#include "audio/recording.h"
#include "audio/software_mixer.h"
#include "audio/sound_3d.h"
#include "audio/sound_engine.h"
#include "audio/streams.h"

namespace qm::audio {
namespace {

constexpr float kEngineVersion = 3.33f;

// The settings that only a stopped engine takes; error 1 once it runs.
bool BeforeInit() {
  // The acquire load pairs with the release stores in FailInit and CloseSoundSystem.
  if (!Engine().initialised.load(std::memory_order_acquire)) return true;
  return SoundFail(kSoundAlreadyInitialised);
}

// Cleared before each setting, so GetError reports only this call's failure.
void ClearLastError() { Engine().lastError.store(kSoundOk, std::memory_order_release); }

// Lists the driver names when the list is stale; false when no table is chosen.
bool ListDrivers() {
  SoundEngine& engine = Engine();
  if (engine.driver == nullptr) return false;
  // A cached list is reused only when it is nonempty; an empty list is enumerated again on every
  // call.
  if (engine.driverNamesListed && !engine.outputDriverNames.empty()) return true;
  engine.outputDriverNames.clear();
  engine.driver->enumerateOutputDrivers();
  engine.driverNamesListed = true;
  return true;
}

// Steps 5-7 of the start: EAX takes a hardware channel, the limits, the buffer's default.
void SettleChannelsAndBuffer() {
  SoundEngine& engine = Engine();
  // The order matters. With 10 hardware channels and EAX on DirectSound output, one is taken,
  // leaving 9; a maximum of 8 gives 8; a minimum of 12 then gives 0 and marks hardware unusable.
  if (engine.hardwareChannels > 0 && engine.driver->probeEax() && engine.outputType == kOutputDirectSound)
    --engine.hardwareChannels;
  if (engine.hardwareChannels > engine.maxHardwareChannels)
    engine.hardwareChannels = engine.maxHardwareChannels;
  if (engine.hardwareChannels < engine.minHardwareChannels) engine.hardwareChannels = 0;
  if (engine.hardwareChannels < 1) engine.driver->hardwareUsable = 0;
  // -1 means unset. The default is 100 ms, or 400 ms for wave-out or emulated output; types 4 and
  // 5 are then raised to at least 200, and type 6 is forced to 200.
  if (engine.bufferMs == -1)
    engine.bufferMs = 2 * (engine.outputType == kOutputWaveOut || engine.emulatedOutput ? 200 : 50);
  if ((engine.outputType == 4 || engine.outputType == 5) && engine.bufferMs < 200) engine.bufferMs = 200;
  if (engine.outputType == 6) engine.bufferMs = 200;
}

// Step 12: the output buffer as an unlisted sample with the driver's sample operations.
bool MakeOutputSample(int mixRate) {
  SoundEngine& engine = Engine();
  SampleRecord* sample = CreateSampleRecord(kUnlistedSlot, kSampleHardware | kSampleStream);
  if (sample == nullptr) return false;
  sample->name = kPrimaryMixSampleName;
  sample->loopMode = kSampleLoopNormal;
  sample->bits = 16;
  sample->channels = kSampleStereo;
  // Length and loop length both equal the mix buffer, so the normal loop runs over the whole
  // buffer.
  sample->length = sample->loopLength = GetMixBufferFrames();
  sample->defaultFrequency = mixRate;
  sample->defaultVolume = 255;
  sample->defaultPan = -1;
  sample->defaultPriority = 255;
  sample->stream = true;
  sample->hardware = false;
  // On a failed allocation the record is freed and engine.outputSample keeps its previous value.
  if (!sample->ops.alloc(*sample)) {
    FreeSample(sample);
    return false;
  }
  engine.outputSample = sample;
  return true;
}

void RetuneSongs() {
  if (Songs().setSongBpm == nullptr) return;
  SongList& songs = Engine().playingSongs;
  // The list is circular with `head` as a sentinel; each song's own tempo is set again after the
  // mix rate has been stored.
  for (SongRecord* song = songs.head.next; song != &songs.head; song = song->next)
    Songs().setSongBpm(song, song->tempo);
}

bool FailInit() {
  Engine().initialised.store(false, std::memory_order_release);
  return false;
}

}  // namespace

bool SetOutputType(int outputType) {
  BeginEngineCall();
  if (!BeforeInit()) return false;
  SoundEngine& engine = Engine();
  // Automatic: the DirectSound-type output, the one this system builds on its device layer.
  if (outputType == -1) outputType = kOutputDirectSound;
  // The same type with a driver already chosen keeps the listed names; any change picks a new
  // table and marks the names stale.
  if (outputType == engine.outputType && engine.driver != nullptr) return true;
  engine.outputType = outputType;
  engine.driver = &DriverTableForOutputType(outputType);
  engine.driverNamesListed = false;
  return true;
}

bool SetDriver(int driverIndex) {
  ClearLastError();
  if (!BeforeInit()) return false;
  if (!ListDrivers()) return SoundFail(kSoundNotInitialised);
  SoundEngine& engine = Engine();
  // A valid index selects that driver. Any other index, -1 included, falls back to output type 0
  // and still answers true.
  if (driverIndex >= 0 && driverIndex < static_cast<int>(engine.outputDriverNames.size()))
    engine.driverIndex = driverIndex;
  else
    SetOutputType(0);
  return true;
}

bool SetMixerType(int mixerType) {
  ClearLastError();
  if (!BeforeInit()) return false;
  if (mixerType < 0 || mixerType > 8) return SoundFail(kSoundInvalidArgument);
  // Values 0..3 store 4, so InitialiseSound's 0 becomes 4.
  Engine().mixerType = mixerType < 4 ? 4 : mixerType;
  return true;
}

bool SetBufferSizeMs(int ms) {
  ClearLastError();
  if (!BeforeInit()) return false;
  if (ms < 50) ms = 50;
  // The value rounds down to a multiple of 25 and is then doubled: 40 clamps to 50 and stores 100,
  // and 130 becomes 125 and stores 250.
  Engine().bufferMs = ms / 25 * 25 * 2;
  return true;
}

bool SetOutputWindow(void* window) {
  ClearLastError();
  if (!BeforeInit()) return false;
  Engine().outputWindow = window;
  return true;
}

bool SetMinHardwareChannels(int count) {
  BeginEngineCall();
  if (!BeforeInit()) return false;
  if (count < 0) return SoundFail(kSoundInvalidArgument);
  Engine().minHardwareChannels = count;
  return true;
}

bool SetMaxHardwareChannels(int count) {
  BeginEngineCall();
  if (!BeforeInit()) return false;
  if (count < 0) return SoundFail(kSoundInvalidArgument);
  Engine().maxHardwareChannels = count;
  return true;
}

bool GetOutputDriverCaps(int driverIndex, uint32_t* caps) {
  ClearLastError();
  if (!BeforeInit()) return false;
  // The names are listed before the range check so the index is compared against a current list.
  const bool listed = ListDrivers();
  if (!listed || caps == nullptr || driverIndex < 0 ||
      driverIndex >= static_cast<int>(Engine().outputDriverNames.size()))
    return SoundFail(kSoundInvalidArgument);
  *caps = 0;
  Engine().driver->getDriverCaps(*caps, driverIndex);
  return true;
}

int GetOutputType() { return Engine().outputType; }
int GetMixerType() { return Engine().mixerType; }
int GetOutputRate() { return Engine().mixRate; }
int GetBufferSizeMs() { return Engine().bufferMs; }
int GetDriver() { return Engine().driverIndex < 0 ? 0 : Engine().driverIndex; }

int GetNumDrivers() {
  BeginEngineCall();
  ListDrivers();
  return static_cast<int>(Engine().outputDriverNames.size());
}

const char* GetDriverName(int index) {
  BeginEngineCall();
  ListDrivers();
  const auto& names = Engine().outputDriverNames;
  // An index past the end fails; a negative index answers the first name.
  if (index >= static_cast<int>(names.size()) || names.empty()) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  return names[static_cast<std::size_t>(index < 0 ? 0 : index)].c_str();
}

float GetCpuUsage() {
  BeginEngineCall();
  if (!Engine().initialised.load(std::memory_order_acquire)) {
    SoundFail(kSoundNotInitialised);
    return 0.0f;
  }
  return GetMixerCpuUsage();
}

float GetVersion() { return kEngineVersion; }
int GetError() { return SoundLastError(); }

bool InitSoundSystem(int mixRate, int softwareChannels, uint32_t flags) {
  ClearLastError();
  // This is checked before CloseSoundSystem, so a bad count leaves a running engine running.
  if (softwareChannels < 1) return SoundFail(kSoundInvalidArgument);
  // The close runs while the engine is not initialised, so it keeps the buffer size and listed
  // names set before this call.
  CloseSoundSystem();
  SoundEngine& engine = Engine();
  engine.initThread.store(GetCallerThreadId(), std::memory_order_release);
  engine.mixRate = mixRate;
  engine.initFlags = flags;
  const int outputType = engine.outputType;
  // -2 matches no type, so SetOutputType cannot take its early return; it chooses the driver table
  // again and marks the names stale.
  engine.outputType = -2;  // so that the stored type is chosen again
  SetOutputType(outputType);
  engine.driver->hardwareUsable = 1;
  engine.emulatedOutput = false;
  engine.outputClocked = false;
  if (!engine.driver->initDriver(mixRate)) return false;
  ResetSoftware3D();
  SettleChannelsAndBuffer();
  if (!SetupSoftwareMixer(mixRate)) return false;
  if (!OpenEngineTables(mixRate, softwareChannels, engine.hardwareChannels)) return FailInit();
  InitMpegDecoderTables();
  if (!MakeOutputSample(mixRate)) return FailInit();
  // The output sample plays on the reserved output channel; CloseSoundSystem stops that channel on
  // its own, after the mixer.
  PlaySample(kOutputChannel, engine.outputSample);
  SetChannelReserved(kOutputChannel, true);
  RetuneSongs();
  // A clocked output gets no mixer thread; it mixes only when AdvanceClockedOutput is called.
  if (!engine.outputClocked) StartMixerThread();
  Update3DChannels();
  StartStreamThread();
  return true;
}

void CloseSoundSystem() {
  ClearLastError();
  SoundEngine& engine = Engine();
  // Only a running engine forgets its buffer size and driver names here.
  if (engine.initialised.load(std::memory_order_acquire)) {
    engine.driverNamesListed = false;
    engine.bufferMs = -1;
  }
  // A recording ends before the driver it reads from goes.
  StopRecording();
  // Streams stop first, then every channel, then the mixer, and only then the output channel and
  // the initialised flag.
  StopStreamThread();
  if (engine.channels) StopChannel(kAllChannels);
  StopSoftwareMixer();
  if (engine.channels) StopChannel(kOutputChannel);
  engine.initialised.store(false, std::memory_order_release);
  if (Songs().stopAllSongs) Songs().stopAllSongs();
  if (Songs().releaseMidiPlayer) Songs().releaseMidiPlayer();
  // The output sample is freed before the engine tables close.
  if (engine.outputSample) FreeSample(engine.outputSample);
  engine.outputSample = nullptr;
  CloseEngineTables();
  if (engine.driver) engine.driver->closeDriver();
  engine.outputDriverNames.clear();
  engine.recordDriverNames.clear();
  engine.driverNamesListed = false;
  // The error is cleared again so failures raised during shutdown are not reported.
  ClearLastError();
}

}  // namespace qm::audio

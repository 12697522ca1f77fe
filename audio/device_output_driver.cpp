// The two device drivers over the platform's sound device. Output type 2 (the DirectSound type):
// slots 0-5, the EAX slots 12-16 as for a device without EAX. Output type 1 (the waveOut type):
// slots 0-5 with a position that keeps growing and a lock taken modulo the buffer, the EAX values
// kept and answered back. Both record through the capture of capture_driver.h.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "audio/capture_driver.h"
#include "audio/device_output.h"
#include "audio/software_mixer.h"
#include "audio/sound_engine.h"
#include "audio/streams.h"
#include "platform/audio/audio_device.h"

namespace qm::audio {
namespace {

struct DeviceState {
  std::string choice;
  bool clockedChoice = false;
  std::unique_ptr<platform::audio::AudioDevice> device;
  bool clocked = false;
  // Frames the mixer has written into the ring since the start; the silent ring counts as mixed.
  std::atomic<uint64_t> mixedFrames{0};
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

std::string DeviceChoice() {
  if (!State().choice.empty()) return State().choice;
  const char* value = std::getenv("QUILLMOOR_AUDIO");
  return value ? value : "";
}

void NoteBlockMixed(int frames) {
  DeviceState& state = State();
  if (!state.device) return;
  const uint64_t mixed =
      state.mixedFrames.fetch_add(static_cast<uint64_t>(frames)) + static_cast<uint64_t>(frames);
  state.device->PublishMixed(mixed);
}

// The buffer lengths (stored doubled, as SetBufferSizeMs stores them) an unset length settles on.
constexpr int kDirectSoundDefaultBufferMs = 2 * 50;
constexpr int kWaveOutDefaultBufferMs = 2 * 200;
// The waveOut type lists at most this many devices.
constexpr std::size_t kMaxWaveOutDevices = 255;

void EnumerateDevices() {
  DeviceState& state = State();
  if (state.device)
    OutputDriverNames() = state.device->DeviceNames();
  else
    OutputDriverNames().assign(1, "Default output");
}

void EnumerateWaveOutDevices() {
  EnumerateDevices();
  if (OutputDriverNames().size() > kMaxWaveOutDevices) OutputDriverNames().resize(kMaxWaveOutDevices);
}

// The ring holds the mix buffer: the buffer length the start will settle on.
int RingFrames(int mixRate, int defaultBufferMs) {
  const int bufferMs = Engine().bufferMs == -1 ? defaultBufferMs : Engine().bufferMs;
  return MixBufferFrames(mixRate, bufferMs);
}

// Opens the chosen device; false with the engine's error: 4 for a device another user holds when
// the driver tells busy apart, else 3.
bool OpenDevice(int mixRate, int defaultBufferMs, bool busyIsItsOwnError) {
  DeviceState& state = State();
  state.device.reset();
  const std::string choice = DeviceChoice();
  platform::audio::AudioFormat format{mixRate, RingFrames(mixRate, defaultBufferMs), state.clockedChoice};
  std::string error;
  platform::audio::AudioOpenFailure failure = platform::audio::AudioOpenFailure::kFailed;
  state.device = platform::audio::OpenAudioDevice(choice, format, error, failure);
  if (!state.device) {
    if (choice != "none") std::fprintf(stderr, "quillmoor: no sound output: %s\n", error.c_str());
    const bool busy = busyIsItsOwnError && failure == platform::audio::AudioOpenFailure::kBusy;
    return SoundFail(busy ? kSoundDeviceBusy : kSoundDriverInit);
  }
  state.clocked = state.clockedChoice && choice.rfind("file:", 0) == 0;
  OutputDriverNames() = state.device->DeviceNames();
  SoundEngine& engine = Engine();
  engine.hardwareChannels = 0;
  engine.driver->hardwareUsable = 0;
  engine.outputClocked = state.clocked;
  state.mixedFrames = static_cast<uint64_t>(format.ringFrames);
  state.device->PublishMixed(state.mixedFrames);
  SetBlockMixedHook(NoteBlockMixed);
  state.device->Start();
  return true;
}

bool InitDevice(int mixRate) { return OpenDevice(mixRate, kDirectSoundDefaultBufferMs, false); }
bool InitWaveOut(int mixRate) { return OpenDevice(mixRate, kWaveOutDefaultBufferMs, true); }

void CloseDevice() {
  DeviceState& state = State();
  SetBlockMixedHook(nullptr);
  if (state.device) state.device->Stop();
  state.device.reset();
  state.clocked = false;
  DeviceDriverTable().hardwareUsable = 0;
  WaveOutDriverTable().hardwareUsable = 0;
}

// The output buffer sample: the device's ring.
bool RingAlloc(SampleRecord& sample) {
  auto* device = State().device.get();
  if (device == nullptr || sample.bits != 16 || sample.channels != kSampleStereo ||
      sample.length != device->Format().ringFrames)
    return SoundFail(kSoundBufferCreation);
  return true;
}
void RingFree(SampleRecord&) {}
bool RingUpload(SampleRecord&, const void*, std::size_t, uint32_t) {
  return SoundFail(kSoundInvalidArgument);
}
bool RingLock(SampleRecord&, int offset, int length, void** first, void** second, int* firstLength,
              int* secondLength) {
  auto* device = State().device.get();
  if (device == nullptr) return SoundFail(kSoundOutOfMemory);
  void* parts[2] = {nullptr, nullptr};
  int lengths[2] = {0, 0};
  const bool locked = device->Lock(offset, length, &parts[0], &lengths[0], &parts[1], &lengths[1]);
  if (first) *first = parts[0];
  if (second) *second = parts[1];
  if (firstLength) *firstLength = lengths[0];
  if (secondLength) *secondLength = lengths[1];
  return locked;
}
bool RingUnlock(SampleRecord&, void*, void*, int, int) { return true; }

// The waveOut type's lock takes any offset modulo the buffer.
bool WaveOutRingLock(SampleRecord& sample, int offset, int length, void** first, void** second,
                     int* firstLength, int* secondLength) {
  auto* device = State().device.get();
  if (device == nullptr) return SoundFail(kSoundOutOfMemory);
  const int size = device->Format().ringFrames * 4;
  if (offset < 0 || length < 0 || size <= 0) return SoundFail(kSoundInvalidArgument);
  return RingLock(sample, offset % size, length, first, second, firstLength, secondLength);
}

void SetSampleSet(SampleRecord& sample) {
  static const SampleOperations ring{RingAlloc, RingFree, RingUpload, RingLock, RingUnlock};
  // Only the output buffer lives on the device; without hardware voices every other sample is
  // the software mixer's.
  sample.ops = sample.stream ? ring : SoftwareSampleOperations();
}

void SetWaveOutSampleSet(SampleRecord& sample) {
  static const SampleOperations ring{RingAlloc, RingFree, RingUpload, WaveOutRingLock, RingUnlock};
  sample.ops = sample.stream ? ring : SoftwareSampleOperations();
}

// The private output channel: plays the ring; its position is the frames the device consumed.
bool Accept(ChannelRecord&) { return true; }
bool AcceptSample(ChannelRecord&, SampleRecord*) { return true; }
bool AcceptStart(ChannelList*, ChannelRecord&, SampleRecord*) { return true; }
bool AcceptValue(ChannelRecord&, int) { return true; }
bool AcceptPause(ChannelRecord&, bool) { return true; }
bool NoReverbMix(ChannelRecord&, float) { return SoundFail(kSoundNoEax); }
bool No3D(ChannelRecord&, const Vector3*, const Vector3*) { return SoundFail(kSoundInvalidArgument); }
bool NoGet3D(ChannelRecord&, Vector3*, Vector3*) { return SoundFail(kSoundInvalidArgument); }
float NoAmplitude(ChannelRecord&) { return 0.0f; }
bool Playing(ChannelRecord& channel) { return channel.sample != nullptr && State().device != nullptr; }
int64_t DevicePosition(ChannelRecord&) {
  auto* device = State().device.get();
  return device ? static_cast<int64_t>(device->FramesConsumed()) : 0;
}

void SetChannelSet(ChannelRecord& channel) {
  channel.ops = ChannelOperations{AcceptSample, AcceptStart, Accept,         AcceptValue, AcceptValue,
                                  AcceptValue,  AcceptPause, DevicePosition, NoAmplitude, Playing,
                                  No3D,         NoGet3D,     NoReverbMix};
}

// The waveOut type's output channel: frames played since the device opened (0 without a sample),
// never reported as playing; its 3D and reverb operations accept anything.
bool NotPlaying(ChannelRecord&) { return false; }
int64_t WaveOutPosition(ChannelRecord& channel) { return channel.sample ? DevicePosition(channel) : 0; }
bool Accept3D(ChannelRecord&, const Vector3*, const Vector3*) { return true; }
bool AcceptGet3D(ChannelRecord&, Vector3*, Vector3*) { return true; }
bool AcceptMix(ChannelRecord&, float) { return true; }

void SetWaveOutChannelSet(ChannelRecord& channel) {
  channel.ops = ChannelOperations{AcceptSample, AcceptStart, Accept,          AcceptValue, AcceptValue,
                                  AcceptValue,  AcceptPause, WaveOutPosition, NoAmplitude, NotPlaying,
                                  Accept3D,     AcceptGet3D, AcceptMix};
}

void NoCaps(uint32_t& caps, int) { caps = 0; }
bool NoEax() { return false; }
bool NoEaxReverb(int32_t, float, float, float) { return SoundFail(kSoundNoEax); }
bool NoEax2(const Eax2ListenerValues&) { return SoundFail(kSoundEax2Failed); }
bool NoGetEaxReverb(int32_t*, float*, float*, float*) { return SoundFail(kSoundNoEax); }
bool NoGetEax2(Eax2ListenerValues*) { return SoundFail(kSoundEax2Failed); }

OutputDriverTable MakeDeviceTable() {
  OutputDriverTable table{};
  table.enumerateOutputDrivers = EnumerateDevices;
  table.initDriver = InitDevice;
  table.closeDriver = CloseDevice;
  table.setSampleOperations = SetSampleSet;
  table.setChannelOperations = SetChannelSet;
  table.getDriverCaps = NoCaps;
  FillSharedDriverEntries(table);
  table.probeEax = NoEax;
  table.setEaxReverb = NoEaxReverb;
  table.setEax2Listener = NoEax2;
  table.getEaxReverb = NoGetEaxReverb;
  table.getEax2Listener = NoGetEax2;
  FillDeviceRecordEntries(table);
  return table;
}

OutputDriverTable MakeWaveOutTable() {
  OutputDriverTable table{};
  table.enumerateOutputDrivers = EnumerateWaveOutDevices;
  table.initDriver = InitWaveOut;
  table.closeDriver = CloseDevice;
  table.setSampleOperations = SetWaveOutSampleSet;
  table.setChannelOperations = SetWaveOutChannelSet;
  table.getDriverCaps = NoCaps;
  FillSharedDriverEntries(table);
  FillStoredEaxEntries(table);
  FillDeviceRecordEntries(table);
  return table;
}

}  // namespace

OutputDriverTable& DeviceDriverTable() {
  static OutputDriverTable table = MakeDeviceTable();
  return table;
}

OutputDriverTable& WaveOutDriverTable() {
  static OutputDriverTable table = MakeWaveOutTable();
  return table;
}

void InstallDeviceDriver() {
  InstallDeviceDriverTable(kOutputDirectSound, &DeviceDriverTable());
  InstallDeviceDriverTable(kOutputWaveOut, &WaveOutDriverTable());
}

void SetOutputDeviceChoice(const std::string& choice, bool clocked) {
  State().choice = choice;
  State().clockedChoice = clocked;
}

bool AdvanceClockedOutput(int frames) {
  DeviceState& state = State();
  auto* sink = dynamic_cast<platform::audio::WavFileSink*>(state.device.get());
  if (!state.clocked || sink == nullptr) return false;
  const int blockFrames = GetMixBlockFrames();
  bool ok = true;
  while (frames > 0 && blockFrames > 0) {
    const auto intoBlock = static_cast<int>(sink->FramesConsumed() % static_cast<uint64_t>(blockFrames));
    const int chunk = blockFrames - intoBlock < frames ? blockFrames - intoBlock : frames;
    ok = sink->Advance(chunk) && ok;
    if (MixerStep() > 0) PollPlayingStreams(blockFrames * 1000 / std::max(1, Engine().mixRate));
    frames -= chunk;
  }
  return ok;
}

uint64_t MixedOutputFrames() { return State().mixedFrames.load(); }

platform::audio::AudioDevice* OpenOutputDevice() { return State().device.get(); }

}  // namespace qm::audio

// The no-sound driver: samples in memory, channels that play nothing, a position that runs with
// the engine clock so songs, streams and the DSP chain advance as if a card were playing.
#include <mutex>

#include "audio/engine_clock.h"
#include "audio/output_driver.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// The one name this driver gives both the output and the record name lists, so each list holds
// exactly one entry once enumerated.
constexpr const char* kNoSoundName = "No Sound Driver";

void EnumerateNoSound() { OutputDriverNames().assign(1, kNoSoundName); }

// The mix rate is ignored; the name list is rewritten as enumeration does, and zero hardware
// channels means everything plays through the software samples and channels set below. Init never
// fails.
bool InitNoSound(int) {
  OutputDriverNames().assign(1, kNoSoundName);
  Engine().hardwareChannels = 0;
  return true;
}

void CloseNoSound() {}
// Samples keep their data in memory through the engine's software sample operations.
void SoftwareSamples(SampleRecord& sample) { sample.ops = SoftwareSampleOperations(); }
// Leaves the caps word as it came in, so this driver adds no hardware, EAX 1 or EAX 2 bit.
void NoCaps(uint32_t&, int) {}

// The no-sound channel set.
bool Accept(ChannelRecord&) { return true; }
bool AcceptSample(ChannelRecord&, SampleRecord*) { return true; }
bool AcceptStart(ChannelList*, ChannelRecord&, SampleRecord*) { return true; }
bool AcceptValue(ChannelRecord&, int) { return true; }
bool AcceptPause(ChannelRecord&, bool) { return true; }
bool AcceptMix(ChannelRecord&, float) { return true; }
bool Accept3D(ChannelRecord&, const Vector3*, const Vector3*) { return true; }
bool AcceptGet3D(ChannelRecord&, Vector3*, Vector3*) { return true; }
float NoAmplitude(ChannelRecord&) { return 0.0f; }

// Frames played since the clock's start, in 64 bits: no jump when the 32-bit product would wrap.
int64_t ClockPosition(ChannelRecord&) {
  // Example: 2500 ms at a 44100 Hz mix rate gives 2500 * 44100 / 1000 = 110250 frames, with the
  // product formed in 64 bits before the division.
  const uint64_t ms = GetEngineClockMs();
  return static_cast<int64_t>(ms * static_cast<uint64_t>(Engine().mixRate) / 1000);
}

void NoSoundChannels(ChannelRecord& channel) {
  // Positional initialisation, so the order must match ChannelOperations' fields. ClockPosition is
  // the only entry that moves and NoAmplitude answers 0; every other entry returns true and does
  // nothing.
  channel.ops = ChannelOperations{AcceptSample, AcceptStart, Accept,        AcceptValue, AcceptValue,
                                  AcceptValue,  AcceptPause, ClockPosition, NoAmplitude, Accept,
                                  Accept3D,     AcceptGet3D, AcceptMix};
}

// The EAX values the no-sound and waveOut tables keep and answer back.
struct StoredEax {
  // Every store and answer below takes this lock, so a reader never sees a half-written set of
  // values.
  std::mutex lock;
  float volume = 0.0f, decayTime = 0.0f, damping = 0.0f;
  // The EAX 1.0 call writes only this environment field, so a later EAX 2 read gets that
  // environment together with the other listener values as last stored.
  Eax2ListenerValues listener;  // its environment is the EAX 1.0 environment too
};
StoredEax& Eax() {
  // Built on first use: one store shared by every table that FillStoredEaxEntries fills.
  static StoredEax store;
  return store;
}

// Keeps the values as given, with no range check, and reports success; nothing reaches a device.
bool StoreEaxReverb(int32_t environment, float volume, float decayTime, float damping) {
  std::scoped_lock lock(Eax().lock);
  Eax().listener.environment = environment;
  Eax().volume = volume;
  Eax().decayTime = decayTime;
  Eax().damping = damping;
  return true;
}

bool StoreEax2(const Eax2ListenerValues& values) {
  std::scoped_lock lock(Eax().lock);
  Eax().listener = values;
  return true;
}

// Any out pointer may be null, and that value is then skipped.
bool AnswerEaxReverb(int32_t* environment, float* volume, float* decayTime, float* damping) {
  std::scoped_lock lock(Eax().lock);
  if (environment) *environment = Eax().listener.environment;
  if (volume) *volume = Eax().volume;
  if (decayTime) *decayTime = Eax().decayTime;
  if (damping) *damping = Eax().damping;
  return true;
}

bool AnswerEax2(Eax2ListenerValues* values) {
  BeginEngineCall();
  std::scoped_lock lock(Eax().lock);
  if (values) *values = Eax().listener;
  return true;
}

// Recording without a capture device.
void EnumerateNoRecord() { RecordDriverNames().assign(1, kNoSoundName); }
// Selecting or starting capture fails with the record-driver error, while stopping, locking and
// unlocking report success.
bool NoSelectRecord(int) { return SoundFail(kSoundRecordDriver); }
bool NoStartRecord(int, int, int, int) { return SoundFail(kSoundRecordDriver); }
bool NoStopRecord() { return true; }
// Pass in recording.cpp takes -1 to mean no new frames.
int NoRecordPosition() { return -1; }
// Hands back null parts with the whole length counted in the first; CopyRecorded copies only when
// the first parts are non-null, so no bytes move.
bool NoLockRecord(int, int length, void** first, void** second, int* firstLength, int* secondLength) {
  if (first) *first = nullptr;
  if (second) *second = nullptr;
  if (firstLength) *firstLength = length;
  if (secondLength) *secondLength = 0;
  return true;
}
bool NoUnlockRecord(void*, void*, int, int) { return true; }

// hardwareUsable stays 0 from the value-initialisation; the 3D, reserved, stored-EAX and recording
// slots come from the shared fillers.
OutputDriverTable MakeNoSoundTable() {
  OutputDriverTable table{};
  table.enumerateOutputDrivers = EnumerateNoSound;
  table.initDriver = InitNoSound;
  table.closeDriver = CloseNoSound;
  table.setSampleOperations = SoftwareSamples;
  table.setChannelOperations = NoSoundChannels;
  table.getDriverCaps = NoCaps;
  FillSharedDriverEntries(table);
  FillStoredEaxEntries(table);
  FillNoSoundRecordEntries(table);
  return table;
}

}  // namespace

void FillStoredEaxEntries(OutputDriverTable& table) {
  table.setEaxReverb = StoreEaxReverb;
  table.setEax2Listener = StoreEax2;
  table.getEaxReverb = AnswerEaxReverb;
  table.getEax2Listener = AnswerEax2;
}

void FillNoSoundRecordEntries(OutputDriverTable& table) {
  table.enumerateRecordDrivers = EnumerateNoRecord;
  table.selectRecordDriver = NoSelectRecord;
  table.startRecordDriver = NoStartRecord;
  table.stopRecordDriver = NoStopRecord;
  table.getRecordDriverPosition = NoRecordPosition;
  table.lockRecordBuffer = NoLockRecord;
  table.unlockRecordBuffer = NoUnlockRecord;
}

OutputDriverTable& NoSoundDriverTable() {
  // Built once on the first call; DriverTableForOutputType falls back to this table for any type
  // without its own.
  static OutputDriverTable table = MakeNoSoundTable();
  return table;
}

}  // namespace qm::audio

// The driver tables: shared entries, the reserved slots, the choice by output type, and the
// engine's front to the reserved slots.
#include "audio/output_driver.h"

#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// Shared entries of slots 6-11: no hardware 3D.
void NoCommit3D() {}
// Listener and factor calls are dropped, so a table with these entries keeps no 3D state.
void NoSetListener(const Vector3*, const Vector3*, const Vector3&, const Vector3&) {}
void NoGetListener(Vector3*, Vector3*, Vector3*, Vector3*) {}
void NoFactor(float) {}
void NoCaps(uint32_t&, int) {}
// Answers true without doing anything.
bool NoProbeEax() { return true; }

// Shared entries of the reserved slots 17-27.
int32_t reservedZeroWord = 0;
int32_t reservedDummyWord = 0;
DriverHandle Reserved17() { return reinterpret_cast<DriverHandle>(static_cast<intptr_t>(reservedZeroWord)); }
bool ReservedTrue(DriverHandle) { return true; }
bool ReservedFourValues(DriverHandle, float, float, float, float) { return true; }
bool Reserved22(DriverHandle, void*, void*, int, int, int, int) { return true; }
int Reserved23(DriverHandle) { return 0; }
// Returns the address of a static dummy word: a non-null handle whatever handle came in.
DriverHandle Reserved24(DriverHandle) { return &reservedDummyWord; }

// The reserved table (output type 3): no driver behind it, so it cannot start.
void NoEnumerate() {}
// Fails with the driver-init error, so the engine cannot start on output type 3.
bool ReservedInit(int) { return SoundFail(kSoundDriverInit); }
void NoClose() {}
void SoftwareSampleSet(SampleRecord& sample) { sample.ops = SoftwareSampleOperations(); }
void NoChannelSet(ChannelRecord&) {}

// Indexed by output type; slot 0 is never written, since InstallDeviceDriverTable takes only 1 and
// 2.
OutputDriverTable* deviceTables[3] = {nullptr, nullptr, nullptr};

// Same as the no-sound table except that enumeration lists no names, init fails and channels get
// no operations.
OutputDriverTable MakeReservedTable() {
  OutputDriverTable table{};
  table.enumerateOutputDrivers = NoEnumerate;
  table.initDriver = ReservedInit;
  table.closeDriver = NoClose;
  table.setSampleOperations = SoftwareSampleSet;
  table.setChannelOperations = NoChannelSet;
  table.getDriverCaps = NoCaps;
  FillSharedDriverEntries(table);
  FillStoredEaxEntries(table);
  FillNoSoundRecordEntries(table);
  return table;
}

// The engine's checks before a reserved slot: initialised, and a handle to work on.
bool ReservedCallAllowed(DriverHandle handle, bool needsInit = true) {
  // needsInit is false only for ReservedStopAny. A null handle fails with the invalid-argument
  // error.
  BeginEngineCall();
  if (needsInit && !Engine().initialised.load()) return SoundFail(kSoundNotInitialised);
  if (handle == nullptr) return SoundFail(kSoundInvalidArgument);
  return true;
}

// Example: 1.5 gives 1 and -0.2 gives 0; a NaN compares false both ways and passes through
// unchanged.
float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

void FillSharedDriverEntries(OutputDriverTable& table) {
  table.commit3D = NoCommit3D;
  table.setDriverListener = NoSetListener;
  table.getDriverListener = NoGetListener;
  table.setDriverDopplerFactor = NoFactor;
  table.setDriverDistanceFactor = NoFactor;
  table.setDriverRolloffFactor = NoFactor;
  table.probeEax = NoProbeEax;
  table.reserved17 = Reserved17;
  table.reserved18 = ReservedTrue;
  table.reserved19 = ReservedFourValues;
  table.reserved20 = ReservedFourValues;
  table.reserved21 = ReservedTrue;
  table.reserved22 = Reserved22;
  table.reserved23 = Reserved23;
  table.reserved24 = Reserved24;
  table.reserved25 = ReservedTrue;
  table.reserved26 = ReservedTrue;
  table.reserved27 = ReservedTrue;
}

OutputDriverTable& ReservedDriverTable() {
  static OutputDriverTable table = MakeReservedTable();
  return table;
}

void InstallDeviceDriverTable(int outputType, OutputDriverTable* table) {
  // Any other type is ignored. Installing null for 1 or 2 sends that type back to the no-sound
  // table, because the lookup below checks the entry.
  if (outputType == kOutputWaveOut || outputType == kOutputDirectSound) deviceTables[outputType] = table;
}

OutputDriverTable& DriverTableForOutputType(int outputType) {
  if (outputType == kOutputReserved) return ReservedDriverTable();
  if ((outputType == kOutputWaveOut || outputType == kOutputDirectSound) && deviceTables[outputType])
    return *deviceTables[outputType];
  // Reached for type 0, for a device type with no table installed, and for any unknown value.
  return NoSoundDriverTable();
}

std::vector<std::string>& OutputDriverNames() { return Engine().outputDriverNames; }
std::vector<std::string>& RecordDriverNames() { return Engine().recordDriverNames; }

DriverHandle ReservedCreate() {
  BeginEngineCall();
  if (!Engine().initialised.load()) {
    SoundFail(kSoundNotInitialised);
    return nullptr;
  }
  // Goes through the driver in use, not the output type; with the shared entries this is the zero
  // word, so the call returns null and records an invalid argument.
  DriverHandle handle = Engine().driver->reserved17();
  if (handle == nullptr) SoundFail(kSoundInvalidArgument);
  return handle;
}

bool ReservedRelease(DriverHandle handle) {
  // The && short-circuits, so the driver slot is reached only after the checks pass.
  return ReservedCallAllowed(handle) && Engine().driver->reserved18(handle);
}

bool ReservedSetClamped(DriverHandle handle, float a, float b, float c, float d) {
  // Only this setter clamps all four values to 0..1; ReservedSetValues passes them on raw.
  return ReservedCallAllowed(handle) &&
         Engine().driver->reserved19(handle, Clamp01(a), Clamp01(b), Clamp01(c), Clamp01(d));
}

bool ReservedSetValues(DriverHandle handle, float a, float b, float c, float d) {
  return ReservedCallAllowed(handle) && Engine().driver->reserved20(handle, a, b, c, d);
}

bool ReservedApply(DriverHandle handle) {
  return ReservedCallAllowed(handle) && Engine().driver->reserved21(handle);
}

bool ReservedTransfer(DriverHandle handle, void* first, void* second, int a, int b, int flags, int value) {
  if (!ReservedCallAllowed(handle)) return false;
  if (first == nullptr || second == nullptr) return SoundFail(kSoundInvalidArgument);
  // Example: flags 6 with value 0 succeeds without reaching the driver, while flags 1 with value 0
  // reaches slot 22.
  if ((flags & 2 || flags & 4) && value == 0) return true;
  return Engine().driver->reserved22(handle, first, second, a, b, flags, value);
}

int ReservedQuery(DriverHandle handle) {
  // Answers 0 both on a failed check and from the shared slot.
  return ReservedCallAllowed(handle) ? Engine().driver->reserved23(handle) : 0;
}

DriverHandle ReservedDuplicate(DriverHandle handle) {
  return ReservedCallAllowed(handle) ? Engine().driver->reserved24(handle) : nullptr;
}

bool ReservedStart(DriverHandle handle) {
  return ReservedCallAllowed(handle) && Engine().driver->reserved25(handle);
}

bool ReservedStopAny(DriverHandle handle) {
  // Skips the initialisation check and picks the table by the engine's output type rather than
  // Engine().driver, so it can run before initialisation.
  return ReservedCallAllowed(handle, false) &&
         DriverTableForOutputType(Engine().outputType).reserved26(handle);
}

bool ReservedFinish(DriverHandle handle) {
  return ReservedCallAllowed(handle) && Engine().driver->reserved27(handle);
}

}  // namespace qm::audio

// The output driver table: the flag and the 35 operations through which the engine reaches the
// sound card, the choice of a table by output type, the driver name lists, and the no-sound
// driver that keeps the engine running without a device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/channel.h"
#include "audio/sample.h"

namespace qm::audio {

// The EAX 2.0 listener values, in the order of the set and get operations.
struct Eax2ListenerValues {
  int32_t environment = 0;
  int32_t room = 0;
  int32_t roomHF = 0;
  float roomRolloffFactor = 0.0f;
  float decayTime = 0.0f;
  float decayHFRatio = 0.0f;
  int32_t reflections = 0;
  float reflectionsDelay = 0.0f;
  int32_t reverb = 0;
  float reverbDelay = 0.0f;
  float environmentSize = 0.0f;
  float environmentDiffusion = 0.0f;
  float airAbsorptionHF = 0.0f;
};

using DriverHandle = void*;

// Driver caps bits.
inline constexpr uint32_t kCapsHardwareChannels = 0x1;
inline constexpr uint32_t kCapsEax1 = 0x2;
inline constexpr uint32_t kCapsEax2 = 0x10;

struct OutputDriverTable {
  uint8_t hardwareUsable = 0;
  // Slots 0-5: the driver itself.
  void (*enumerateOutputDrivers)();
  bool (*initDriver)(int mixRate);
  void (*closeDriver)();
  void (*setSampleOperations)(SampleRecord& sample);
  void (*setChannelOperations)(ChannelRecord& channel);
  void (*getDriverCaps)(uint32_t& caps, int driverIndex);
  // Slots 6-11: hardware 3D.
  void (*commit3D)();
  void (*setDriverListener)(const Vector3* position, const Vector3* velocity, const Vector3& forward,
                            const Vector3& up);
  void (*getDriverListener)(Vector3* position, Vector3* velocity, Vector3* forward, Vector3* up);
  void (*setDriverDopplerFactor)(float factor);
  void (*setDriverDistanceFactor)(float unitsPerMetre);
  void (*setDriverRolloffFactor)(float factor);
  // Slots 12-16: EAX.
  bool (*probeEax)();
  bool (*setEaxReverb)(int32_t environment, float volume, float decayTime, float damping);
  bool (*setEax2Listener)(const Eax2ListenerValues& values);
  bool (*getEaxReverb)(int32_t* environment, float* volume, float* decayTime, float* damping);
  bool (*getEax2Listener)(Eax2ListenerValues* values);
  // Slots 17-27: reserved, the same shared answers in every table.
  DriverHandle (*reserved17)();
  bool (*reserved18)(DriverHandle handle);
  bool (*reserved19)(DriverHandle handle, float a, float b, float c, float d);
  bool (*reserved20)(DriverHandle handle, float a, float b, float c, float d);
  bool (*reserved21)(DriverHandle handle);
  bool (*reserved22)(DriverHandle handle, void* first, void* second, int a, int b, int flags, int value);
  int (*reserved23)(DriverHandle handle);
  DriverHandle (*reserved24)(DriverHandle handle);
  bool (*reserved25)(DriverHandle handle);
  bool (*reserved26)(DriverHandle handle);
  bool (*reserved27)(DriverHandle handle);
  // Slots 28-34: recording.
  void (*enumerateRecordDrivers)();
  bool (*selectRecordDriver)(int index);
  bool (*startRecordDriver)(int lengthSamples, int bits, int channels, int rate);
  bool (*stopRecordDriver)();
  int (*getRecordDriverPosition)();
  bool (*lockRecordBuffer)(int offset, int length, void** first, void** second, int* firstLength,
                           int* secondLength);
  bool (*unlockRecordBuffer)(void* first, void* second, int firstLength, int secondLength);
};
inline constexpr int kOutputDriverSlots = 35;
static_assert(sizeof(OutputDriverTable) == sizeof(void*) * (1 + kOutputDriverSlots),
              "one flag word and 35 operation slots");

// Output types.
inline constexpr int kOutputWaveOut = 1;
inline constexpr int kOutputDirectSound = 2;
inline constexpr int kOutputReserved = 3;

// The table an output type selects: 1 and 2 the device drivers once they are built in, 3 a table
// without operations (its init fails with error 3), any other value the no-sound driver.
OutputDriverTable& DriverTableForOutputType(int outputType);
OutputDriverTable& NoSoundDriverTable();
OutputDriverTable& ReservedDriverTable();
// Installs the table of a device driver for output type 1 or 2.
void InstallDeviceDriverTable(int outputType, OutputDriverTable* table);

// The shared entries that fill the slots a driver does not need.
void FillSharedDriverEntries(OutputDriverTable& table);
// The no-sound recording entries (slots 28-34), also written over a driver without capture.
void FillNoSoundRecordEntries(OutputDriverTable& table);
// The store of EAX values the no-sound and waveOut tables answer back (slots 13-16).
void FillStoredEaxEntries(OutputDriverTable& table);

// The name lists of the driver layer.
std::vector<std::string>& OutputDriverNames();
std::vector<std::string>& RecordDriverNames();

// The engine's front to the reserved slots: error 2 before initialisation, error 14 for a null
// handle (and for the null handle slot 17 answers).
DriverHandle ReservedCreate();
bool ReservedRelease(DriverHandle handle);
bool ReservedSetClamped(DriverHandle handle, float a, float b, float c, float d);
bool ReservedSetValues(DriverHandle handle, float a, float b, float c, float d);
bool ReservedApply(DriverHandle handle);
bool ReservedTransfer(DriverHandle handle, void* first, void* second, int a, int b, int flags, int value);
int ReservedQuery(DriverHandle handle);
DriverHandle ReservedDuplicate(DriverHandle handle);
bool ReservedStart(DriverHandle handle);
bool ReservedStopAny(DriverHandle handle);
bool ReservedFinish(DriverHandle handle);

}  // namespace qm::audio

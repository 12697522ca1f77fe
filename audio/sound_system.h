// The sound engine's front door: the settings made before it starts, InitSoundSystem, which
// builds the engine in a fixed order, CloseSoundSystem, which takes it down, and the queries.
#pragma once
#include <cstdint>

namespace qm::audio {

// Before initialisation only (error 1 afterwards).
bool SetOutputType(int outputType);
bool SetDriver(int driverIndex);
bool SetMixerType(int mixerType);
bool SetBufferSizeMs(int ms);
bool SetOutputWindow(void* window);
bool SetMinHardwareChannels(int count);
bool SetMaxHardwareChannels(int count);
bool GetOutputDriverCaps(int driverIndex, uint32_t* caps);

int GetOutputType();
int GetMixerType();
int GetOutputRate();
int GetBufferSizeMs();
int GetDriver();
int GetNumDrivers();
const char* GetDriverName(int index);
float GetCpuUsage();
float GetVersion();
int GetError();

bool InitSoundSystem(int mixRate, int softwareChannels, uint32_t flags);
void CloseSoundSystem();

}  // namespace qm::audio

// The DirectSound-type output driver (output type 2) as built here: the engine's output buffer
// is the ring of a device of the platform layer (SDL2 audio or the WAV file sink). It offers no
// hardware channels and no EAX, and records nothing yet.
#pragma once
#include <cstdint>
#include <string>

#include "audio/output_driver.h"

namespace qm::platform::audio {
class AudioDevice;
}

namespace qm::audio {

OutputDriverTable& DeviceDriverTable();
// Makes the table the one output type 2 selects.
void InstallDeviceDriver();

// The device the next start opens: a QUILLMOOR_AUDIO-style choice ("sdl", "file:PATH", "none";
// empty reads QUILLMOOR_AUDIO), and whether a file sink is clocked by its owner.
void SetOutputDeviceChoice(const std::string& choice, bool clocked);

// A clocked output: plays `frames` frames and mixes each block the output passes, as the mixer
// thread would. False when no clocked output is open.
bool AdvanceClockedOutput(int frames);

// Frames the mixer has written into the open device's ring since it opened (the silent ring
// counts as mixed): beside the device's consumed frames, how far the mix runs ahead of playback.
uint64_t MixedOutputFrames();

// The open device (null when none): its consumed frames and underruns.
platform::audio::AudioDevice* OpenOutputDevice();

}  // namespace qm::audio

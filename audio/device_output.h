// The device output drivers as built here: the engine's output buffer is the ring of a device of
// the platform layer (SDL2 audio or the WAV file sink). Output type 2 (the DirectSound type) and
// output type 1 (the waveOut type) offer no hardware channels; both record through the capture of
// capture_driver.h.
#pragma once
#include <cstdint>
#include <string>

#include "audio/output_driver.h"

namespace qm::platform::audio {
class AudioDevice;
}

namespace qm::audio {

OutputDriverTable& DeviceDriverTable();
// The waveOut type: a 200 ms buffer when none is set, a play position that keeps growing, the
// buffer's lock taken modulo its size, error 4 for a device in use and 3 for none.
OutputDriverTable& WaveOutDriverTable();
// Makes the tables the ones output types 2 and 1 select.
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

// The one spelling of the sound engine's shared names: the error codes, the block and buffer
// sizes of the mixer, and the init flags. The engine, the module players and the sound commands
// all take them from here.
#pragma once
#include <cstdint>

namespace qm::audio {

// The engine's last-error values (SoundLastError).
enum SoundErrorCode : int {
  kSoundOk = 0,
  kSoundAlreadyInitialised = 1,
  kSoundNotInitialised = 2,
  kSoundDriverInit = 3,
  kSoundDeviceBusy = 4,
  kSoundPlayFailed = 5,
  kSoundFormatRefused = 6,
  kSoundCooperativeLevel = 7,
  kSoundBufferCreation = 8,
  kSoundFileOpen = 9,
  kSoundFormatUnknown = 10,
  kSoundBadData = 11,
  kSoundOutOfMemory = 12,
  kSoundSongSample = 13,
  kSoundInvalidArgument = 14,
  kSoundNoEax = 15,
  kSoundEax2Failed = 16,
  kSoundNoChannel = 17,
  kSoundRecordDriver = 18,
};

inline constexpr int kDefaultMixRate = 44100;

// Init flags of InitSoundSystem, as masks: the MIDI player takes its synthesiser's default port,
// and the output keeps playing while the window has no focus.
inline constexpr uint32_t kInitFlagMidiDefaultPort = 0x1;
inline constexpr uint32_t kInitFlagGlobalFocus = 0x2;

// The mixer's block: 25 ms of frames, rounded down to a multiple of 4 (1,104 at 44,100 Hz, 552 at
// 22,050 Hz).
constexpr int MixBlockFrames(int mixRate) { return (mixRate * 25 / 1000 + 3) & ~3; }
// The mixer's output ring: one block per 25 ms of the buffer length, at least two blocks.
constexpr int MixBufferFrames(int mixRate, int bufferMs) {
  return (bufferMs / 25 < 2 ? 2 : bufferMs / 25) * MixBlockFrames(mixRate);
}

}  // namespace qm::audio

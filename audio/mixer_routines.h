// The mixer's routine sets: mix a list of channels into the mix buffer, clear it, and convert it
// into the 16-bit output. The integer set is bit-exact to the engine's reference mixing; the
// choice between the sets runs over an injectable description of the processor.
#pragma once
#include <cstdint>

#include "audio/channel.h"

namespace qm::audio {

// Mixer types.
inline constexpr int kMixerAutomatic = 4;
inline constexpr int kMixerFloat = 5;
inline constexpr int kMixerIntegerOld = 6;
inline constexpr int kMixerInteger = 7;
inline constexpr int kMixerFloatToo = 8;

// What the mixer choice asks of the processor.
struct CpuInfo {
  bool hasMmx = false;
  int family = 0;
};
// The processor this runs on: every x86-64 processor has MMX and a family of 6 or later.
CpuInfo HostCpuInfo();
// The usable type for a requested one (5, 6 or 7), or -1 for a type outside 4-8.
int ChooseMixerType(int requested, const CpuInfo& cpu);

// Frames of a volume ramp at the mix rate: 128 at 44,100 Hz.
constexpr int RampFrames(int mixRate) { return mixRate * 128 / 44100; }

// One set of routines. The integer set's mix buffer holds two int16 per frame, the floating-point
// set's two floats.
struct MixRoutines {
  void (*mix)(void* buffer, ChannelList& channels, int frames, int rampFrames);
  void (*clear)(void* buffer, int frames);
  void (*clipAndCopy)(uint32_t* destination, const void* buffer, int frames);
  int frameShift;  // 0 for int16 frames, 1 for float frames
};
const MixRoutines& IntegerMixRoutines();
const MixRoutines& FloatMixRoutines();
// The set of a usable type (5 and 8 floating point, 6 and 7 integer).
const MixRoutines& MixRoutinesForType(int usableType);

// The floating-point set's helpers.
float ByteToFloat(uint8_t value);
int16_t ClipToInt16(float value);  // round half to even, clip to -32768..32767

}  // namespace qm::audio

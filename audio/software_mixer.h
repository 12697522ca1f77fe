// The software mixer: the chain of DSP units every 25 ms block runs through (clear, sound
// effects, songs, clip-and-copy into the output, and any unit a user of the engine adds between
// them), the mixer thread that refills each block the output has finished playing, and a
// synchronous step of that thread's loop for outputs that are clocked by their owner.
#pragma once
#include <cstdint>

#include "audio/channel.h"

namespace qm::audio {

// A unit's callback: the block's start in the mix buffer, the buffer the previous unit handed on,
// the block's frames and the unit's data; answers the buffer for the next unit.
using DspCallback = void* (*)(void* blockStart, void* buffer, int frames, void* userData);

// One unit of the chain: a circular list kept in ascending priority with a head of its own.
struct DspUnit {
  DspUnit* next = this;
  DspUnit* previous = this;
  DspCallback callback = nullptr;
  int priority = 0;
  bool active = false;
  void* userData = nullptr;
  ChannelList channels;  // the channels the unit mixes; empty but for the effects unit's
};

// Priorities of the built-in units; a stream sync unit joins at 299.
inline constexpr int kClearUnitPriority = 0;
inline constexpr int kEffectsUnitPriority = 100;
inline constexpr int kMusicUnitPriority = 200;
inline constexpr int kClipCopyUnitPriority = 1000;

// Block and buffer sizes, the mixer choice (error 3 for an unusable type), the mix buffer (error
// 12) and the four built-in units, all active.
bool SetupSoftwareMixer(int mixRate);
// Starts the mixer thread at time-critical priority.
bool StartMixerThread();
// Stops the thread (a flag and a join), frees every unit and the mix buffer.
void StopSoftwareMixer();
// One block through the chain, under the engine lock.
void RunDspChain(int firstFrame, int frames);
// One pass of the mixer thread's loop: refills every block the output has finished playing.
// Answers the number of blocks mixed.
int MixerStep();
// Called after each block the mixer step refilled (the device driver counts published frames).
using BlockMixedHook = void (*)(int frames);
void SetBlockMixedHook(BlockMixedHook hook);

// The DSP unit interface.
DspUnit* CreateDspUnit(DspCallback callback, int priority, void* userData);
void FreeDspUnit(DspUnit* unit);
void SetDspUnitPriority(DspUnit* unit, int priority);
int GetDspUnitPriority(const DspUnit* unit);
void SetDspUnitActive(DspUnit* unit, bool active);
bool GetDspUnitActive(const DspUnit* unit);
DspUnit* GetClearUnit();
DspUnit* GetEffectsUnit();
DspUnit* GetMusicUnit();
DspUnit* GetClipCopyUnit();
int GetMixBlockFrames();
int GetMixBufferFrames();
// 0 while the mix buffer holds int16 frames, 1 for float frames.
int GetMixFrameShift();
// Silences the whole mix buffer and the output buffer.
void ClearMixOutput();
// Mixes one sound into a caller's buffer in the current mix format.
bool MixIntoBuffer(void* destination, const void* source, int frames, int frequency, int volume, int pan,
                   uint32_t format);
// The mixer thread's CPU share in percent.
float GetMixerCpuUsage();

// The primary mix sample: the output buffer the driver plays, on the private output channel.
inline constexpr const char* kPrimaryMixSampleName = "TAVRIN Primary MixBuffer";

}  // namespace qm::audio

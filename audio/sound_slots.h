// The program's sounds by number: the table of sound slots (numbers 1 to 1025 for commands, 1030
// entries), each referring to a sample of the engine, possibly shared with its clones, and to the
// channel of its last start. The layer functions load, clone, delete, start and stop them, keep
// the settings a program made, and convert a sound to and from plain bytes.
//
// Ownership: a loaded or byte-made sound owns its sample; a clone shares it without owning it.
// When an owner gives its sample up, the first other loaded slot (in slot order) that refers to it
// becomes the owner; only when none does is the sample freed. A deleted slot keeps no pointer to
// the sample it gave up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sample.h"

namespace qm {

inline constexpr int kSoundSlotCount = 1030;
inline constexpr int kMaxSoundNumber = 1025;
inline constexpr int kNoChannel = -1;

struct SoundSlot {
  uint8_t loaded = 0;
  uint8_t type3D = 0;  // made by LOAD 3DSOUND
  uint8_t playing = 0;
  uint8_t paused = 0;
  uint8_t looping = 0;
  int32_t volumePercent = 0;  // last SET SOUND VOLUME
  int32_t speed = 0;          // last SET SOUND SPEED, the sample's frequency after a load
  int32_t panMark = 0;        // last SET SOUND PAN
  float position3D[3] = {0.0f, 0.0f, 0.0f};
  audio::SampleRecord* sample = nullptr;
  uint8_t priorityMark = 0;  // loaded by LOAD SOUND with three values: its channels get priority 1
  int channel = kNoChannel;  // the channel handle of the last start
  int32_t frequency = 0;     // applied at every start
  int32_t volume = 0;        // 0..255, applied at every start
  uint8_t ownsSample = 0;
  uint8_t is3D = 0;
};

// The slot of a number 0..1029, null outside.
SoundSlot* GetSoundSlot(int number);
// Clears every slot and forgets their samples without freeing them (a run's start, after the
// previous run deleted its sounds).
void ClearSoundTables();

void ResetSoundSettings(int number);
bool LoadSound(int number, const std::string& path, bool priorityMark);
bool CloneSound(int target, int source);
void DeleteSound(int number);
// Also stops a recording in progress and frees its sample (the run's end).
void DeleteAllSounds();
void StopSound(int number);
bool PlaySoundOnce(int number);
bool LoopSound(int number);
bool IsSoundPlaying(int number);
void PauseSound(int number);
void ResumeSound(int number);
void SetSoundSpeed(int number, int hz);
void SetSoundVolume(int number, int percent);
void SetSoundPan(int number, int value);
void PauseAllSounds();
void ResumeAllSounds();

// A sound as plain bytes (memory blocks and net messages): mono, 8 or 16 bits, in the sample's own
// signed form. A stereo sound is mixed down to mono over its whole length.
struct SoundBytes {
  std::vector<uint8_t> bytes;
  int bits = 0;
  int frequency = 0;
  int length = 0;  // frames
};
// False when the slot has no sample.
bool SoundToBytes(int number, SoundBytes& out);
// Makes the slot's sound from mono bytes of 8 or 16 bits (other widths are refused: false). The
// slot's earlier sample is given up as DELETE SOUND gives it up; a loaded slot keeps its settings.
bool SoundFromBytes(const uint8_t* bytes, std::size_t byteCount, int bits, int frequency, int number);

// The sample a slot plays (null for none): how other subsystems reach a sound's data.
const audio::SampleRecord* SoundSample(int number);

}  // namespace qm

// The command families of the sound subsystem.
#pragma once
#include <cstdint>

#include "runtime/subsystem.h"

namespace qm {

// LOAD, PLAY, LOOP, STOP, PAUSE, RESUME, DELETE and CLONE SOUND, the settings, the queries and the
// speech commands.
extern const CommandFamily kSoundCommandFamily;

// LOAD 3DSOUND, POSITION SOUND, the listener, SET EAX and the 3D queries (cmd_sounds_3d.cpp).
extern const CommandFamily kSound3DCommandFamily;

// RECORD SOUND, STOP RECORDING SOUND and SAVE SOUND (cmd_sound_recording.cpp).
extern const CommandFamily kSoundRecordingCommandFamily;

// The sound commands' errors.
inline constexpr int32_t kErrorSoundNumber = 3001;
inline constexpr int32_t kErrorSoundLoadFailed = 3002;
inline constexpr int32_t kErrorSoundNotLoaded = 3004;
inline constexpr int32_t kErrorSoundSaveFailed = 3008;

struct SoundSlot;
// A command's sound number: 1 to 1025.
bool ValidSoundNumber(int32_t number);
// Starts the engine (the run's first use of sound does), then the slot of a command's sound:
// null after raising 3001 or 3004 (3004 only while the engine is ready; without one an unloaded
// slot is answered as it is and every act on it does nothing).
SoundSlot* CheckedSoundSlot(int32_t number);
// The music commands (cmd_music.cpp).
extern const CommandFamily kMusicCommandFamily;

// MAKE MEMBLOCK FROM SOUND and MAKE SOUND FROM MEMBLOCK (cmd_memblock_sounds.cpp).
extern const CommandFamily kMemblockSoundFamily;

struct Memblock;
// Sound `sound` into `block` in the sound layout (runtime/memblock_layouts.h), replacing what it
// held: 3004 when the slot holds no sound, 5103 when the block cannot be had.
bool MakeMemblockFromSound(Memblock& block, int32_t sound);
// The block's samples as sound `sound`: 3004 when the block is not a whole sound of 8 or 16 bits or
// the sound cannot be made.
bool MakeSoundFromMemblock(const Memblock& block, int32_t sound);

}  // namespace qm

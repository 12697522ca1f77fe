// The command families of the sound subsystem.
#pragma once
#include <cstdint>

#include "runtime/subsystem.h"

namespace qm {

// LOAD, PLAY, LOOP, STOP, PAUSE, RESUME, DELETE and CLONE SOUND, the settings, the queries and the
// speech commands.
extern const CommandFamily kSoundCommandFamily;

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

// The command families of the sound subsystem.
#pragma once
#include "runtime/subsystem.h"

namespace qm {

// LOAD, PLAY, LOOP, STOP, PAUSE, RESUME, DELETE and CLONE SOUND, the settings, the queries and the
// speech commands.
extern const CommandFamily kSoundCommandFamily;

}  // namespace qm

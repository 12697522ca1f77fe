// The sound subsystem's record: the sound service of the run loop, the output of animations'
// sound tracks, and the engine started the first time a run needs sound and closed when the
// executable ends.
#pragma once
#include "runtime/subsystem.h"

namespace qm {

extern const Subsystem kSoundSubsystem;

// Starts the engine the first time anything needs it (a sound command, an animation's sound
// track): output type 2, automatic mixer, 40 ms buffer, 44,100 Hz with 32 software channels.
// Later calls answer the first outcome: whether the engine is ready.
bool InitialiseSound();
bool SoundReady();
// Closes the engine (when the executable ends).
void CloseSound();

}  // namespace qm

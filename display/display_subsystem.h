// The display subsystem's record: its command families (drawing, text, display modes, the window,
// sprites, the mouse pointer, bitmaps, images, animations), the reset of drawing at a run's start,
// and its services to the run loop (display_services.h).
#pragma once
#include "runtime/subsystem.h"

namespace qm {

extern const Subsystem kDisplaySubsystem;

}  // namespace qm

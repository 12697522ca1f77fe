// The 3D engine's record: its tables set up at every run's table reset and freed after the run,
// and the 3D services the run loop and the display call.
#pragma once
#include "runtime/subsystem.h"

namespace qm {

extern const Subsystem kEngine3DSubsystem;

}  // namespace qm

// The 3D engine's record: its command families (and, as the engine grows, its run steps and its
// frame services).
#pragma once
#include "runtime/subsystem.h"

namespace qm {

extern const Subsystem kEngine3DSubsystem;

}  // namespace qm

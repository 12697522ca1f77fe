// The editor's record: its operations (the stand-in's until the editor is built) in the editor
// service slot.
#pragma once
#include "runtime/subsystem.h"

namespace qm {

extern const Subsystem kEditorSubsystem;

}  // namespace qm

// quillmoor's subsystems: add a subsystem's record here and in runtime_subsystems.cpp.
#include "app/system_subsystems.h"

#include "audio/sound_subsystem.h"
#include "cli/cli_subsystem.h"
#include "compiler/compiler_subsystem.h"
#include "display/display_subsystem.h"
#include "editor/editor_subsystem.h"
#include "engine3d/engine3d_subsystem.h"
#include "io/io_subsystem.h"
#include "runtime/runtime_subsystem.h"

namespace qm {
namespace {

// Installed by InitSubsystems: quillmoor-run's five plus the compiler, command line and editor;
// two that provide one service slot make InstallSubsystems throw SubsystemConflict.
constexpr const Subsystem* kSystemSubsystems[] = {
    &kRuntimeSubsystem,  &kIoSubsystem,          &kDisplaySubsystem, &kEngine3DSubsystem,
    &kCompilerSubsystem, &kCommandLineSubsystem, &kEditorSubsystem,  &kSoundSubsystem,
};

}  // namespace

// The span views this static array, so it stays valid for the whole run.
std::span<const Subsystem* const> SystemSubsystems() { return kSystemSubsystems; }

}  // namespace qm

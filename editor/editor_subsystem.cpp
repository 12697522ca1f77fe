// The editor's record.
#include "editor/editor_subsystem.h"

#include "editor/editor_stand_in.h"

namespace qm {
namespace {

constexpr Subsystem EditorSubsystem() {
  Subsystem editor;
  editor.name = "editor";
  editor.services.editor = &kEditorStandInServices;
  return editor;
}

}  // namespace

constinit const Subsystem kEditorSubsystem = EditorSubsystem();

}  // namespace qm

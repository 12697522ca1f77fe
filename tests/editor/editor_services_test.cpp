// The editor's services as the rest of the system calls them, with the stand-in editor.
#include "runtime/editor_services.h"

#include <gtest/gtest.h>

#include "editor/editor_stand_in.h"
#include "editor/editor_subsystem.h"
#include "runtime/run_loop.h"
#include "runtime/subsystem.h"

namespace qm {
namespace {

// Reset runs both before and after each test, so the shared editor state, the installed subsystem
// list and ResetEditorStandIn's state cannot leak from one test into another.
class EditorServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    gEditorShared = EditorSharedState();
    // An empty list means no editor record is installed.
    InstallSubsystems({});
    ResetEditorStandIn();
  }
  // The editor's record installed, as the whole system's list installs it.
  static void InstallEditorStandIn() {
    // The array is static, so it stays alive after the call that installs it returns.
    static constexpr const Subsystem* kEditorOnly[] = {&kEditorSubsystem};
    InstallSubsystems(kEditorOnly);
  }
};

TEST_F(EditorServicesTest, WithoutAnEditorEverySessionQuitsAndTheRestDoesNothing) {
  SetInputMode(InputMode::Program);
  // With no editor installed, each of these calls returns normally. The session returns Quit and
  // leaves the input mode as it was.
  StartEditor();
  ResetPointerState();
  ShowCompileProgress(50);
  ShowProgressMessage("Adding a.bmp...");
  EXPECT_EQ(RunEditorSession(nullptr), EditorLoopState::Quit);
  EXPECT_EQ(CurrentInputMode(), InputMode::Program);
}

TEST_F(EditorServicesTest, StandInSessionsEndInTheScriptedStatesThenQuit) {
  InstallEditorStandIn();
  QueueEditorSessionStates({EditorLoopState::CompileAndRun, EditorLoopState::CompileOnly});
  // The two queued lists are used up in order. After that every session returns Quit, and those
  // sessions still count: six sessions, one start.
  QueueEditorSessionStates({EditorLoopState::DisplayRestored, EditorLoopState::CommandLineWithoutProgram});
  StartEditor();
  for (EditorLoopState expected :
       {EditorLoopState::CompileAndRun, EditorLoopState::CompileOnly, EditorLoopState::DisplayRestored,
        EditorLoopState::CommandLineWithoutProgram, EditorLoopState::Quit, EditorLoopState::Quit}) {
    EXPECT_EQ(RunEditorSession(nullptr), expected);
  }
  EXPECT_EQ(EditorStandInActivity().startCount, 1);
  EXPECT_EQ(EditorStandInActivity().sessionCount, 6);
}

TEST_F(EditorServicesTest, AStandInSessionTakesTheInput) {
  InstallEditorStandIn();
  SetInputMode(InputMode::Program);
  // A session switches the input mode to Editor, and RunLoop.inputMode shows the same mode.
  RunEditorSession(nullptr);
  EXPECT_EQ(CurrentInputMode(), InputMode::Editor);
  // The editor's mode is the one the run loop and the input reader see.
  EXPECT_EQ(RunLoop.inputMode, InputMode::Editor);
}

TEST_F(EditorServicesTest, PointerResetsReachTheEditorAndProgressDrawsNothingWithoutItsScreen) {
  InstallEditorStandIn();
  ResetPointerState();
  ResetPointerState();
  ShowCompileProgress(100);
  ShowProgressMessage("Adding music.mid...");
  // Each reset reaches the editor and is counted. The two progress calls must return without
  // drawing.
  EXPECT_EQ(EditorStandInActivity().pointerResets, 2);
}

TEST_F(EditorServicesTest, CommandLineProgramFileIsKeptForTheEditor) {
  // After Reset the file name is empty. CommandLineProgramFile returns a reference into
  // gEditorShared, so assigning through it changes the shared field.
  EXPECT_EQ(CommandLineProgramFile(), "");
  CommandLineProgramFile() = "games/space.qma";
  EXPECT_EQ(gEditorShared.commandLineProgramFile, "games/space.qma");
}

}  // namespace
}  // namespace qm

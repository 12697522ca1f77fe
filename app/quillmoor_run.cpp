// quillmoor-run: the stand-alone runtime. Built executables start with these bytes, followed by
// the packed program and its media. It carries the runtime and its subsystems, never the
// compiler or the editor, and takes no command line.
//
// Start-up: the pack behind our own bytes is checked and becomes the packed-file table; its first
// entry is the compiled program; section STARTUP of "setup.ini" (the packed one, else the one
// beside the executable) may ask for a window; then the display is set up and the program runs.
// Exit status: 0 when the program ended (END, its last line, ESC), 1 after a runtime error (shown
// with its English text), 2 for a system error or an executable without a valid pack.
#include <cstdio>
#include <string>

#include "app/runtime_subsystems.h"
#include "platform/code_pages.h"
#include "platform/files.h"
#include "platform/large_page_heap.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "runtime/language_words.h"
#include "runtime/main_window_proc.h"
#include "runtime/packed_files.h"
#include "runtime/print_transcript.h"
#include "runtime/program_file.h"
#include "runtime/run_program.h"
#include "runtime/settings.h"
#include "runtime/subsystem.h"
#include "runtime/system_flags.h"

namespace qm {
namespace {

constexpr int kEnded = 0;
constexpr int kRuntimeError = 1;
constexpr int kSystemError = 2;

int Refuse(const std::string& text) {
  std::fprintf(stderr, "quillmoor-run: %s\n", text.c_str());
  return kSystemError;
}

// The settings file of a stand-alone program: its packed copy first, else the one beside it.
std::string StartupSettingsFile() {
  std::string packed = "setup.ini";
  if (ResolvePackedFileName(packed, "dat")) return packed;
  return ProgramFolderFile("setup.ini");
}

int ReportRun(const RunOutcome& run) {
  switch (run.end) {
    case RunEnd::Ended:
      return kEnded;
    case RunEnd::RuntimeError:
    case RunEnd::MissingCommand:
    case RunEnd::InputEnded: {
      std::string text = std::string(run.end == RunEnd::RuntimeError ? "Runtime Error : " : "") + run.text;
      if (run.line > 0) text += " at line " + std::to_string(run.line);
      platform::ShowMessageBox("Error In Program", text);
      return kRuntimeError;
    }
    case RunEnd::SystemError:
    case RunEnd::LimitReached:
      platform::ShowMessageBox("Error In Program", "System Error : " + run.text);
      return kSystemError;
  }
  return kSystemError;
}

// EXIT PROMPT's box, shown after any error box, with the pointer back so it can be closed.
void ShowExitPrompt() {
  if (ExitPromptFlag == 0) return;
  platform::ShowSystemCursor(true);
  platform::ShowMessageBox(SystemFlags.exitPromptCaption, SystemFlags.exitPromptText);
}

// Before every other static constructor: the code they and the start run is mapped in one call.
[[gnu::constructor(101)]] void MapCodeBeforeConstructors() { platform::MapCodePages(); }

int RunStandalone() {
  try {
    InstallSubsystems(RuntimeSubsystems());
  } catch (const SubsystemConflict& conflict) {
    return Refuse(conflict.what());
  }
  if (!SetUpPaths() || TempFolder().empty()) return Refuse("no private folder for work files can be made");
  UseBuiltInEnglishWords();
  std::string error;
  if (!LoadPackedFileTable("/proc/self/exe", &error)) {
    return Refuse("this executable holds no program (" + error + ")");
  }
  const PackedFileTable& pack = *PackedFileTableInstance();
  const auto program = ReadCompiledProgramFile(pack.Data(pack.Entries().front()), &error);
  if (!program) return Refuse(error);

  ReadStandaloneStartupSection(StartupSettingsFile());
  const bool windowed = StandaloneWindowState() == 1;
  const bool headless = platform::InitPlatformWindowing() == platform::WindowBackend::Headless;
  EchoTranscriptToStandardOutput(headless);
  platform::TypeFromStandardInput(headless);
  const std::string path = platform::ExecutablePath();
  const std::string title = path.substr(path.find_last_of('/') + 1);
  // The main window procedure records the typed characters and the break keys: without it a
  // built game's WAIT KEY, INPUT and INKEY$ would never see a key.
  platform::CreateMainWindow(title, 640, 480, MainWindowProc);
  if (windowed) gSettings.standaloneWindowState = 2;  // the run places the window from STARTUP

  RunOptions options;
  options.program = program.get();
  options.fullScreen = !windowed;
  options.windowMode = windowed;
  options.displayDepth = 16;
  const int status = ReportRun(RunProgram(options));
  ShowExitPrompt();
  platform::DestroyMainWindow();
  return status;
}

}  // namespace
}  // namespace qm

int main() {
  qm::platform::PlaceHeapOnLargePages();
  const int status = qm::RunStandalone();
  qm::RunSubsystemSteps(&qm::Subsystem::systemEnd);
  qm::ClosePackedFileTable();
  qm::FreeLanguageWords();
  qm::DeleteWorkFiles();
  return status;
}

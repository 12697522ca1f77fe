// The command-line test fixture (see cli_fixture.h).
#include "cli_fixture.h"

#include <deque>

#include "app/system_subsystems.h"
#include "platform/headless/scripted_input.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/command_line_overlay.h"
#include "runtime/input_mode.h"
#include "runtime/interpreter.h"
#include "runtime/language_words.h"
#include "runtime/main_window_proc.h"
#include "runtime/print_transcript.h"
#include "runtime/run_loop.h"
#include "runtime/runtime_errors.h"
#include "runtime/settings.h"

namespace qm::test {
namespace {

// A run that reaches this many frames is forced to end. The failure is reported only on the frame
// that reaches the limit.
constexpr int kFrameLimit = 3000;
constexpr int kIdleFramesBeforeLeaving = 3;

// State shared between Run and PlayStep, the per-frame observer: the queued steps and two frame
// counters. Run resets all three before each run.
std::deque<CliStep> gSteps;
int gFrames = 0;
int gIdleFrames = 0;

// Called once per frame. From the limit on, every frame asks the run loop and the interpreter to
// stop and presses F12.
void PlayStep() {
  if (++gFrames >= kFrameLimit) {
    if (gFrames == kFrameLimit) {
      ADD_FAILURE() << "the run went on for " << kFrameLimit << " frames; steps left: " << gSteps.size();
    }
    LeaveRunRequested = 1;
    Interpreter.stopFlag = 1;
    platform::headless::ScriptKeyPress(platform::kVkF12);
    return;
  }
  if (!gSteps.empty()) {
    CliStep& step = gSteps.front();
    // A step that isn't ready stays at the front and is tried again next frame.
    if (step.ready && !step.ready()) return;
    // The action is copied before pop_front destroys the step.
    const std::function<void()> act = step.act;
    gSteps.pop_front();
    if (act) act();
    return;
  }
  // Every step played: leave once the command line has been open and idle for a few frames.
  gIdleFrames = CliTest::CliIdleNow() ? gIdleFrames + 1 : 0;
  // Using == rather than >= presses F12 only once per idle stretch.
  if (gIdleFrames == kIdleFramesBeforeLeaving) platform::headless::ScriptKeyPress(platform::kVkF12);
}

}  // namespace

void CliTest::SetUp() {
  platform::headless::ResetHeadlessPlatform();
  InstallSubsystems(SystemSubsystems());
  gSettings.programFolder = std::string(QM_SOURCE_DIR) + "/resources/";
  int highestErrorsKey = 0;
  ASSERT_TRUE(LoadLanguageWords(highestErrorsKey));
  ASSERT_TRUE(platform::CreateMainWindow("Quillmoor", 640, 480, MainWindowProc));
  ResetRuntimeErrorState();
  ResetRunLoopState();
}

void CliTest::TearDown() {
  platform::DestroyMainWindow();
  FreeLanguageWords();
  gSettings = Settings{};
  InstallSubsystems({});
  platform::headless::ResetHeadlessPlatform();
}

// Compiles the source and returns an empty outcome, without running, if compilation fails.
// Otherwise it queues the steps and installs PlayStep as the frame observer. typedLines lives on
// this stack frame, so it stays valid through RunProgram.
RunOutcome CliTest::Run(const std::string& source, std::vector<CliStep> steps, RunOptions options) {
  const CompileOutcome compiled = Compile(parser_, CompileOptions{"program.qma", source});
  EXPECT_TRUE(compiled.Compiled()) << compiled.report;
  if (!compiled.Compiled()) return {};
  gSteps.assign(steps.begin(), steps.end());
  gFrames = 0;
  gIdleFrames = 0;
  ResetTranscript();
  SetFrameObserver(PlayStep);
  ParserLineCompiler typedLines(parser_);
  options.commandLineCompiler = &typedLines;
  options.program = &parser_;
  const RunOutcome outcome = RunProgram(options);
  // Removes the observer so later runs don't play stale steps.
  SetFrameObserver(nullptr);
  // Steps left in the queue mean the run ended before their ready conditions held.
  EXPECT_TRUE(gSteps.empty()) << gSteps.size() << " steps were not played";
  gSteps.clear();
  return outcome;
}

// Idle means the command line is open and waiting for keys.
bool CliTest::CliIdleNow() { return RunLoop.commandLinePhase != 0 && TheRuntimeCli().WaitsForKeys(); }

bool CliTest::ProgramRunsNow() { return RunLoop.commandLinePhase == 0; }

void CliTest::Type(const std::string& text) { platform::headless::ScriptTypeText(text); }

void CliTest::Press(int virtualKey) { platform::headless::ScriptKeyPress(virtualKey); }

}  // namespace qm::test

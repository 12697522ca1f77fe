// The interpreter: slices, their end conditions, the dispatch and its failure paths.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

#include "core_fixture.h"
#include "image_builder.h"
#include "io/io_subsystem.h"
#include "platform/keys.h"
#include "recording_services.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/diagnostics.h"
#include "runtime/system_flags.h"

namespace qm::test {
namespace {

// Test handlers, at ids the tests own.
constexpr int32_t kCount = 100;   // counts
constexpr int32_t kTick = 101;    // counts, moves the clock, jumps back to word 0
constexpr int32_t kStopAt = 102;  // counts, jumps back to word 0, stops at a count
constexpr int32_t kThrow = 103;   // throws

// Points at the fixture's clock (set in SetUp), so the plain-function handlers can advance it.
platform::ManualClock* gClock = nullptr;
// Counts handler runs across slices and is reset by SetUp and StartRun. StopAt compares against
// it, so numbering starts at 1.
int gCommands = 0;
uint32_t gTickMs = 0;
int gStopAtCommand = 0;
int gJumpAtCommand = 0;  // kTick: the command after which the clock jumps
uint32_t gJumpMs = 0;

// Returns the next word, so a run of Count commands falls through in order.
Pc Count(Pc at) {
  ++gCommands;
  return at + 1;
}
// Each run adds gTickMs, plus one extra jump of gJumpMs after command gJumpAtCommand. Returning to
// word 0 makes a one-command program loop forever, so only the slice's own end conditions stop it.
Pc Tick(Pc) {
  ++gCommands;
  gClock->Advance(gTickMs);
  if (gCommands == gJumpAtCommand) gClock->Advance(gJumpMs);
  return DecodedAt(0);
}
// Requests a stop on command number gStopAtCommand. Its default of 0 never matches, because the
// count is at least 1 here.
Pc StopAt(Pc) {
  ++gCommands;
  if (gCommands == gStopAtCommand) StopFlag = 1;
  return DecodedAt(0);
}
Pc Throw(Pc) { throw std::runtime_error("handler failed"); }

const CommandRegistration kTestCommands[] = {
    {kCount, "count", "0", Count},
    {kTick, "tick", "0", Tick},
    {kStopAt, "stop at", "0", StopAt},
    {kThrow, "throw", "0", Throw},
};

class InterpreterTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gClock = &clock_;
    gCommands = 0;
    gTickMs = 0;
    gStopAtCommand = 0;
    gJumpAtCommand = 0;
    gJumpMs = 0;
    // Only the test commands are installed here. The test at 664 installs a longer list.
    Install({&testCommands_.record});
  }

  TestSubsystem testCommands_{kTestCommands};

  // Closes the program and builds the runtime blocks from it. The test fails at once if the blocks
  // cannot be built.
  void Load(ImageBuilder& builder) {
    builder.EndProgram();
    ASSERT_TRUE(CreateQuillmoorBlocksFromParser(builder));
  }
  // A run's start: the reset and the first slice, which runs nothing.
  void StartRun() {
    gCommands = 0;
    // ResetRunner leaves StopFlag set to 1 (see 399 and 687). That is why the first slice runs
    // nothing and only clears it.
    ResetRunner();
    ExecuteSlice();
    ASSERT_EQ(gCommands, 0);
  }
};

TEST_F(InterpreterTest, TheFirstSliceOfARunExecutesNothing) {
  ImageBuilder builder;
  builder.Command(kCount);
  builder.Command(kStopAt);
  Load(builder);
  ResetRunner();
  EXPECT_EQ(StopFlag, 1);
  ExecuteSlice();
  EXPECT_EQ(gCommands, 0);
  EXPECT_EQ(StopFlag, 0) << "the slice clears the StopFlag it returns for";
  EXPECT_EQ(ProgramCounter, 0);
  // Count then StopAt: the stop is requested on the second command, so both run in the second
  // slice.
  gStopAtCommand = 2;
  ExecuteSlice();
  EXPECT_EQ(gCommands, 2);
}

struct BudgetCase {
  uint32_t msPerCommand;
  int commandsInSlice;
};

TEST_F(InterpreterTest, SyncOffSliceEndsAfterTheCommandThatPassesThe33MsBudget) {
  // 11 ms a command: 33 ms after the third is not past the budget, 44 after the fourth is.
  const BudgetCase cases[] = {{11, 4}, {1, 34}, {33, 2}, {34, 1}, {100, 1}};
  ImageBuilder builder;
  builder.Command(kTick);
  Load(builder);
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.msPerCommand);
    StartRun();
    gTickMs = c.msPerCommand;
    ExecuteSlice();
    EXPECT_EQ(gCommands, c.commandsInSlice);
  }
}

TEST_F(InterpreterTest, SyncOffFastCommandsReadTheClockAtMostEveryMaxSpacing) {
  // While commands take no measurable time the clock is read less often: a jump past the budget
  // is seen within kMaxCommandsBetweenClockReads commands, not at once.
  ImageBuilder builder;
  builder.Command(kTick);
  Load(builder);
  StartRun();
  // Commands take no time until the 40 ms jump after command 5000. The slice must then end at the
  // next clock read, which comes at most kMaxCommandsBetweenClockReads commands later.
  gJumpAtCommand = 5000;
  gJumpMs = 40;
  ExecuteSlice();
  EXPECT_GE(gCommands, 5000);
  EXPECT_LE(gCommands, 5000 + kMaxCommandsBetweenClockReads);
}

TEST_F(InterpreterTest, SyncOnSliceEndsOnThe201stCommandWhileF12IsHeld) {
  ImageBuilder builder;
  builder.Command(kStopAt);
  Load(builder);
  StartRun();
  // A SyncOffSetting of 0 runs in SYNC ON mode, where the check on each 201st command looks at the
  // keys. F12 held ends the slice there and marks input stale. StopAt has already jumped back, so
  // the counter reads 0.
  SyncOffSetting = 0;
  platform::headless::SetKeyHeld(platform::kVkF12, true);
  ExecuteSlice();
  EXPECT_EQ(gCommands, 201);
  EXPECT_EQ(InputStaleFlag, 1);
  EXPECT_EQ(ProgramCounter, 0);
}

TEST_F(InterpreterTest, SyncOnCommandCountRunsOnAcrossSlices) {
  ImageBuilder builder;
  builder.Command(kStopAt);
  Load(builder);
  StartRun();
  SyncOffSetting = 0;
  platform::headless::SetKeyHeld(platform::kVkF11, true);
  // The program stops at 50 while F11 is held. The next slice keeps counting from there, and the
  // held key is seen at 201, not 50 commands into the new slice.
  gStopAtCommand = 50;
  ExecuteSlice();
  ASSERT_EQ(gCommands, 50);
  ExecuteSlice();
  EXPECT_EQ(gCommands, 201) << "the check comes on the 201st SYNC ON command, not per slice";
}

// A handler whose check is due makes it itself, and runs the next command, only while the check
// can find nothing and the chain lies close enough below the dispatch loop; otherwise the command
// goes back to the loop untouched, and the loop makes the check.
TEST_F(InterpreterTest, AHandlerMakesTheCheckItselfOnlyWhenItCanFindNothing) {
  const DecodedWord next[2] = {{&Count, nullptr, {nullptr}}, {&Count, nullptr, {nullptr}}};
  // The frame address serves as a stack position for the chain-depth case. That case moves
  // dispatchStack more than kMaxChainStackBytes away from it.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const struct {
    const char* name;
    void (*set)(uintptr_t here);
    bool madeHere;
  } cases[] = {
      {"nothing to find", [](uintptr_t) {}, true},
      {"SYNC OFF", [](uintptr_t) { Interpreter.syncOffSetting = Interpreter.checkArmedSyncOff = 1; }, false},
      {"a stop requested", [](uintptr_t) { Interpreter.stopFlag = 1; }, false},
      {"F12 held", [](uintptr_t) { platform::headless::SetKeyHeld(platform::kVkF12, true); }, false},
      {"the chain far below the loop",
       [](uintptr_t at) { Interpreter.dispatchStack = at + kMaxChainStackBytes + 4096; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gCommands = 0;
    Interpreter.checkCountdown = 1;
    Interpreter.stopFlag = 0;
    Interpreter.syncOffSetting = Interpreter.checkArmedSyncOff = 0;
    // A counter of 150 shows whether the check ran here: a check made here resets it to 0, while a
    // handback leaves it at 150.
    Interpreter.commandCounter = 150;
    Interpreter.dispatchStack = here;
    c.set(here);
    const Pc went = CheckThenContinueAt(next);
    platform::headless::SetKeyHeld(platform::kVkF12, false);
    platform::GetAsyncKeyState(platform::kVkF12);  // takes the press, so the keys rest again
    if (c.madeHere) {
      EXPECT_EQ(went, next + 1) << "the next command ran";
      EXPECT_EQ(gCommands, 1);
      // A check made here restarts the countdown at kSyncOnCheckInterval.
      EXPECT_EQ(Interpreter.checkCountdown, static_cast<int32_t>(kSyncOnCheckInterval));
      EXPECT_EQ(Interpreter.commandCounter, 0u);
    } else {
      EXPECT_EQ(went, next) << "back to the loop";
      EXPECT_EQ(gCommands, 0);
      EXPECT_EQ(Interpreter.checkCountdown, 1);
      EXPECT_EQ(Interpreter.commandCounter, 150u);
    }
  }
  // Leaves no stop request behind for the fixture's later steps.
  Interpreter.stopFlag = 0;
}

// The check on every 201st SYNC ON command queries F11, then F12 only when F11 is up, as scripted
// holds count the queries: each case gives the command counts at which three slices end (703 is
// where the program stops the third, when no check ends it).
TEST_F(InterpreterTest, SyncOnCheckQueriesF11ThenF12OnEvery201stCommand) {
  struct Case {
    const char* what;
    std::function<void()> script;
    std::array<int, 3> sliceEnds;
  };
  namespace headless = platform::headless;
  const Case cases[] = {
      {"F11 held for two queries", [] { headless::HoldKeyForQueries(platform::kVkF11, 2); }, {201, 402, 703}},
      {"F12 left for the check after F11's",
       [] {
         headless::HoldKeyForQueries(platform::kVkF11, 1);
         headless::HoldKeyForQueries(platform::kVkF12, 1);
       },
       {201, 402, 703}},
      {"F12 pressed before the check", [] { headless::ScriptKeyPress(platform::kVkF12); }, {201, 703, 703}},
      {"no key", [] {}, {703, 703, 703}},
  };
  ImageBuilder builder;
  builder.Command(kStopAt);
  Load(builder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the scripted key holds and presses of the previous case.
    headless::ResetHeadlessPlatform();
    StartRun();
    SyncOffSetting = 0;
    gStopAtCommand = 703;
    c.script();
    for (const int end : c.sliceEnds) {
      // Traced: with F11 held for two queries, the checks at 201 and 402 end slices, and the check
      // at 603 finds both keys up, so the program runs to 703. A single F12 press ends the slice
      // at 201 only, so the second slice reaches 703 and the third is skipped.
      if (gCommands < 703) ExecuteSlice();
      EXPECT_EQ(gCommands, end);
    }
  }
}

TEST_F(InterpreterTest, SyncOnSliceEndsWhenTheDrawingQueueIsOverfull) {
  RecordingServices services;
  ImageBuilder builder;
  builder.Command(kStopAt);
  Load(builder);
  StartRun();
  SyncOffSetting = 0;
  // More than 32000 queued drawing requests end the slice at the 201st-command check. At exactly
  // 32000 the run goes on until StopAt's count of 701.
  services.display.queuedDrawRequests = 32001;
  ExecuteSlice();
  EXPECT_EQ(gCommands, 201);
  services.display.queuedDrawRequests = 32000;
  gStopAtCommand = 201 + 500;
  ExecuteSlice();
  EXPECT_EQ(gCommands, 701) << "32,000 queued requests do not end the slice";
}

TEST_F(InterpreterTest, AnIdWithoutAHandlerStopsOnItWithoutAnError) {
  // The ids cover zero, negatives and large values. Each stops at word 1 without running the Count
  // behind it, posts a quit, and sets neither an error code nor the ended flag.
  const int32_t ids[] = {0, 3, 3555, -1, 10000, 25000, 37000, 99999};
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    gCommands = 0;
    ImageBuilder builder;
    builder.Command(kCount);
    builder.Emit(id);
    builder.Command(kCount);
    Load(builder);
    StartRun();
    // Clears any quit left over, so the check after the slice sees only this run's quit.
    DrainQuit();
    ExecuteSlice();
    EXPECT_EQ(gCommands, 1);
    EXPECT_EQ(ProgramCounter, 1);
    EXPECT_TRUE(DrainQuit());
    EXPECT_EQ(PendingErrorCode, 0);
    EXPECT_EQ(ProgramEndedFlag, 0);
  }
}

TEST_F(InterpreterTest, RunningOffTheEndOfTheProgramBlockStops) {
  // Both words are filled by commands. The counter stops one past the last word, at 2, with no
  // error.
  ImageBuilder builder(2);
  builder.Command(kCount);
  builder.Command(kCount);
  Load(builder);
  StartRun();
  ExecuteSlice();
  EXPECT_EQ(gCommands, 2);
  EXPECT_EQ(ProgramCounter, 2);
  EXPECT_EQ(PendingErrorCode, 0);
}

struct ExceptionCase {
  bool commandLineOpen;
  uint8_t programEnded;
};

TEST_F(InterpreterTest, AnExceptionInAHandlerBecomesSystemError10010) {
  // The program is marked ended only when the command line is closed. In both cases the failing
  // word, 1, is recorded and a quit is posted.
  for (const ExceptionCase c : {ExceptionCase{false, 1}, ExceptionCase{true, 0}}) {
    SCOPED_TRACE(c.commandLineOpen);
    gCommands = 0;
    ImageBuilder builder;
    builder.Command(kCount);
    builder.Command(kThrow);
    builder.Command(kCount);
    Load(builder);
    StartRun();
    CliActiveFlag = c.commandLineOpen ? 1 : 0;
    ExecuteSlice();
    EXPECT_EQ(gCommands, 1) << "the slice ends after the failing command";
    EXPECT_EQ(PendingErrorCode, kErrorSevereException);
    EXPECT_EQ(ProgramEndedFlag, c.programEnded);
    EXPECT_EQ(RuntimeErrors.errorCommandWord, 1);
    EXPECT_TRUE(DrainQuit());
    ResetRuntimeErrorState();
  }
}

TEST_F(InterpreterTest, AnInactiveDisplayRunsNoCommandAndKeepsTheStopFlag) {
  ImageBuilder builder;
  builder.Command(kStopAt);
  Load(builder);
  StartRun();
  // With the display not ready no command runs, and StopFlag keeps its 1, unlike the normal first
  // slice at 402, which clears it.
  DisplayReadyFlag = 0;
  StopFlag = 1;
  ExecuteSlice();
  EXPECT_EQ(gCommands, 0);
  EXPECT_EQ(StopFlag, 1);
}

// Each command is traced under its word index as PC<word>=<id>. Word 2 holds id 3, which has no
// handler, and is traced all the same.
TEST_F(InterpreterTest, DebugModeTracesEveryCommandWithItsWordIndex) {
  char pattern[] = "/tmp/qm-trace-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  gSettings.programFolder = folder.string() + "/";
  gSettings.debugModeFlag = true;
  ImageBuilder builder;
  builder.Command(kCount);
  builder.Command(kCount);
  builder.Emit(3);
  Load(builder);
  StartRun();
  ExecuteSlice();
  FlushDiagnosticsLog();
  std::stringstream log;
  log << std::ifstream(folder / "QM.LOG").rdbuf();
  EXPECT_NE(log.str().find("[QUILLMOORLOOPMIDDLE]"), std::string::npos) << log.str();
  for (const char* entry : {"PC0=100", "PC1=100", "PC2=3"}) {
    EXPECT_NE(log.str().find(entry), std::string::npos) << entry << "\n" << log.str();
  }
  DeleteDiagnosticsLog();
  std::filesystem::remove_all(folder);
}

TEST_F(InterpreterTest, ResetRunnerGivesEveryFlagItsRunStartValue) {
  // The run-start hook is a lambda that captures nothing, so the counter it bumps has to be
  // static.
  static int resets = 0;
  resets = 0;
  testCommands_.record.runStart = [] { ++resets; };
  // The io subsystem is installed too, because its run-start step is what clears the checklist
  // texts checked below.
  Install({&testCommands_.record, &kIoSubsystem});
  ProgramCounter = 9;
  SyncOffSetting = 0;
  RefreshAfterDrawing = 0;
  SliceBudgetMs = 5;
  CommandCounter = 77;
  PendingErrorCode = 3;
  ProgramEndedFlag = 1;
  SyncRateMs = 0;
  ThrottleCounter = 12;
  DrawOrderFlag = 1;
  LockCliFlag = 1;
  LockEditorFlag = 1;
  EscapeKeyEnabled = 0;
  Checklist.count = 4;
  Checklist.entries[3].a = 8;
  SetChecklistText(3, "x");

  ResetRunner();
  EXPECT_EQ(StopFlag, 1);
  EXPECT_EQ(ProgramCounter, 0);
  EXPECT_EQ(SyncOffSetting, 1);
  EXPECT_EQ(RefreshAfterDrawing, 1);
  EXPECT_EQ(SliceBudgetMs, 33u);
  EXPECT_EQ(CommandCounter, 0u);
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(ProgramEndedFlag, 0);
  EXPECT_EQ(SyncRateMs, 25u);
  EXPECT_EQ(ThrottleCounter, 0u);
  EXPECT_EQ(DrawOrderFlag, 0);
  EXPECT_EQ(LockCliFlag, 0);
  EXPECT_EQ(LockEditorFlag, 0);
  EXPECT_EQ(EscapeKeyEnabled, 1);
  EXPECT_EQ(Checklist.count, 0);
  EXPECT_EQ(Checklist.entries[3].a, -1);
  EXPECT_EQ(Checklist.entries[3].text, "") << "io's run-start step";
  EXPECT_EQ(resets, 1) << "every installed subsystem's run-start step";
}

}  // namespace
}  // namespace qm::test

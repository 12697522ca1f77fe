// The runtime command line over stopped programs: typed lines compiled onto the program and run,
// the compiler's and the runtime's answers as rows, the edit row's keys and history, continuing
// with ESC, and leaving with F12.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "compiler/parser.h"
#include "platform/keys.h"
#include "runtime/interpreter.h"
#include "runtime/language_words.h"
#include "runtime/print_transcript.h"
#include "runtime/run_loop.h"
#include "runtime/runtime_errors.h"

namespace qm::test {
namespace {

using platform::kVkDown;
using platform::kVkEscape;
using platform::kVkF12;
using platform::kVkUp;

// Desc reads a description word by its key. The first row of the command line is ">> " and one
// such word: Ended's after the program has ended by itself or through an error that ends it, and
// Interrupted's after a break or a warning it can continue from.
std::string Desc(int key) { return GetWord(WordSection::Desc, key); }
std::string Ended() { return ">> " + Desc(36); }
std::string Interrupted() { return ">> " + Desc(37); }

std::vector<std::string> Printed() { return TranscriptLines(); }

// WhenIdle acts only once the panel is open and waiting for keys, so each typed line lands after
// the one before has run and written its rows. WhenRunning waits until ESC has taken the program
// back out of the command line.
CliStep WhenIdle(std::function<void()> act) { return {CliTest::CliIdleNow, std::move(act)}; }
CliStep WhenRunning(std::function<void()> act) { return {CliTest::ProgramRunsNow, std::move(act)}; }

TEST_F(CliTest, ATypedLineRunsAtOnceAndLeavesAFreshEditRow) {
  std::vector<std::string> printedBefore;
  // The program ends by itself, yet the command line still opens and a typed line runs. Row 0 is
  // the end text and row 1 the committed line. The edit row moves down to row 2 with its text and
  // cursor reset.
  Run("a = 1\nend\n", {WhenIdle([] { Type("print 1+1\r"); }), WhenIdle([&] {
                         EXPECT_EQ(Row(0), Ended());
                         EXPECT_EQ(Row(1), "print 1+1");
                         EXPECT_EQ(State().lineIndex, 2);
                         EXPECT_EQ(State().editLine, "");
                         EXPECT_EQ(State().cursorIndex, 0);
                         printedBefore = Printed();
                       })});
  EXPECT_EQ(printedBefore, std::vector<std::string>{"2"});
}

TEST_F(CliTest, ALineThatDoesNotCompileShowsTheCompilersTextAndRunsNothing) {
  std::string compilerText;
  // The unclosed bracket fails to compile, so the compiler's own text takes row 2 below the echoed
  // line and the edit row moves to 3. The print never runs.
  Run("break\nend\n", {WhenIdle([] { Type("print (1\r"); }), WhenIdle([&] {
                         compilerText = Row(2);
                         EXPECT_EQ(Row(1), "print (1");
                         EXPECT_EQ(State().lineIndex, 3);
                         EXPECT_EQ(State().editLine, "");
                       })});
  // Checked for emptiness first, so that a blank row and a blank errorText cannot pass the
  // equality by both being empty.
  EXPECT_FALSE(compilerText.empty());
  EXPECT_EQ(compilerText, parser_.errorText);
  EXPECT_TRUE(Printed().empty());
}

TEST_F(CliTest, ARuntimeErrorOfTheProgramEndsItAndShowsItsLine) {
  // The two empty steps only let frames pass after ESC, so the last step sees whether ESC did
  // anything. Phase 1 means the command line is still open: an ended program has nothing to
  // continue.
  const RunOutcome outcome = Run("dim a(1)\nx = a(5)\nprint \"after\"\n",
                                 {WhenIdle([&] {
                                    // An error in the program's own text ends it. The row names
                                    // the program line, and ProgramEndedFlag is set.
                                    EXPECT_EQ(Row(0), Ended());
                                    EXPECT_EQ(Row(1), "Runtime Error at line 2. " + GetErrorMessageText(102));
                                    EXPECT_EQ(ProgramEndedFlag, 1);
                                    Press(kVkEscape);  // an ended program does not continue
                                  }),
                                  {nullptr, [] {}},
                                  {nullptr, [] {}},
                                  WhenIdle([] { EXPECT_EQ(RunLoop.commandLinePhase, 1); })});
  // After the run, the outcome and the parser keep the error's code and program line, with Program
  // as its origin.
  EXPECT_EQ(outcome.end, RunEnd::RuntimeError);
  EXPECT_EQ(outcome.code, 102);
  EXPECT_EQ(outcome.line, 2);
  EXPECT_EQ(parser_.errorOrigin, ErrorOrigin::Program);
  EXPECT_EQ(parser_.errorLine, 2);
  // Nothing printed: the print after the failing line never ran.
  EXPECT_TRUE(Printed().empty());
}

TEST_F(CliTest, TheSameErrorFromATypedLineLeavesTheProgramResumable) {
  // Here the same indexing comes from a typed line while the program waits at its break. The row
  // carries no line number, the program stays resumable, and ESC carries on to print "after".
  Run("dim a(1)\nbreak\nprint \"after\"\nend\n", {WhenIdle([] { Type("x = a(5)\r"); }), WhenIdle([] {
                                                    EXPECT_EQ(Row(0), Interrupted());
                                                    EXPECT_EQ(Row(1), "x = a(5)");
                                                    EXPECT_EQ(Row(2),
                                                              "Runtime Error. " + GetErrorMessageText(102));
                                                    EXPECT_EQ(ProgramEndedFlag, 0);
                                                    Press(kVkEscape);
                                                  }),
                                                  WhenRunning(nullptr)});
  // The origin tells the two cases apart: CommandLine here, Program in the test above.
  EXPECT_EQ(parser_.errorOrigin, ErrorOrigin::CommandLine);
  EXPECT_EQ(Printed(), std::vector<std::string>{"after"});
}

TEST_F(CliTest, AWarningCanBeResumed) {
  // Dividing by zero only warns. The first row is Interrupted rather than Ended, and after ESC the
  // next line prints.
  Run("x = 1 / 0\nprint \"went on\"\n",
      {WhenIdle([] {
         EXPECT_EQ(Row(0), Interrupted());
         EXPECT_EQ(Row(1), "Runtime Warning at line 1. " + GetErrorMessageText(111));
         Press(kVkEscape);
       }),
       WhenRunning(nullptr)});
  EXPECT_EQ(Printed(), std::vector<std::string>{"went on"});
}

TEST_F(CliTest, ALineTypedInsideAStoppedFunctionReadsAndChangesItsLocals) {
  const char* program =
      "inner = 7\n"
      "r = f(3)\n"
      "print r\n"
      "print inner\n"
      "end\n"
      "function f(n)\n"
      "  inner = n * 10\n"
      "  break\n"
      "  result = inner + 1\n"
      "endfunction result\n";
  // After the typed assignment, f goes on with inner at 99, so result is 99 + 1 = 100.
  Run(program, {WhenIdle([] { Type("print inner\r"); }), WhenIdle([] { Type("inner = 99\r"); }),
                WhenIdle([] { Press(kVkEscape); }), WhenRunning(nullptr)});
  // The typed print saw the function's 30; the typed assignment changed the function's local, not
  // the main program's variable of the same name.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"30", "100", "7"}));
}

// A break at the bottom of a recursion: a typed line calls the function again from the stopped
// level, another changes that level's local, and ESC finishes the recursion, each level with
// what it kept across its call.
TEST_F(CliTest, ALineTypedIntoAStoppedRecursionCallsItAgainAndTheRecursionFinishes) {
  const char* program =
      "r = sum(4, 1)\n"
      "print r\n"
      "end\n"
      "function sum(n, stop)\n"
      "  t = 0\n"
      "  if n > 0\n"
      "    t = sum(n - 1, stop)\n"
      "  else\n"
      "    if stop = 1 then break\n"
      "  endif\n"
      "  t = t + n\n"
      "endfunction t\n";
  // The typed call passes stop 0, so none of its levels breaks, and it returns 0 + 1 + 2 + 3 = 6
  // while the stopped recursion waits.
  Run(program, {WhenIdle([] { Type("print sum(3, 0)\r"); }), WhenIdle([] { Type("t = 100\r"); }),
                WhenIdle([] { Press(kVkEscape); }), WhenRunning(nullptr)});
  // 100 at the stopped level, then 1, 2, 3 and 4 added on the way out.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"6", "110"}));
}

TEST_F(CliTest, UpAndDownRecallTheRowsAboveTheEditRow) {
  std::vector<std::string> recalled;
  auto note = [&] { recalled.push_back(State().editLine); };
  // Two commits leave row 0 as Interrupted, row 1 "a = 1" and row 2 "b = 2". Up recalls the rows
  // from the bottom upward and Down goes back; the second Down returns to the empty edit line.
  Run("break\nend\n",
      {WhenIdle([] { Type("a = 1\r"); }), WhenIdle([] { Type("b = 2\r"); }), WhenIdle([] { Press(kVkUp); }),
       WhenIdle(note), WhenIdle([] { Press(kVkUp); }), WhenIdle(note), WhenIdle([] { Press(kVkDown); }),
       WhenIdle(note), WhenIdle([] { Press(kVkDown); }), WhenIdle(note),
       // Up past the first row leaves the edit line as it was.
       WhenIdle([] {
         // From the empty edit line, four presses reach "b = 2", "a = 1", row 0's Interrupted
         // text, and then stay there.
         for (int i = 0; i < 4; ++i) Press(kVkUp);
       }),
       WhenIdle(note), WhenIdle([] { Press(kVkUp); }), WhenIdle(note)});
  EXPECT_EQ(recalled,
            (std::vector<std::string>{"b = 2", "a = 1", "b = 2", "", Interrupted(), Interrupted()}));
}

TEST_F(CliTest, TheSixthCommitScrollsTheTopRowAway) {
  std::vector<CliStep> steps;
  // Before the first commit, row 0 holds the break text, so five commits plus that row need six
  // rows. The checks show the break text scrolled off, x = 1 to x = 5 in rows 0 to 4, and the edit
  // row at kCliLastRow.
  for (int i = 1; i <= 5; ++i) {
    steps.push_back(WhenIdle([i] { Type("x = " + std::to_string(i) + "\r"); }));
  }
  steps.push_back(WhenIdle([] {
    EXPECT_EQ(State().lineIndex, kCliLastRow);
    EXPECT_EQ(Row(0), "x = 1");
    EXPECT_EQ(Row(4), "x = 5");
  }));
  Run("break\nend\n", steps);
}

TEST_F(CliTest, ASyncOnProgramIsInSyncOnAgainAfterEscape) {
  int duringCli = -1, afterEscape = -1;
  // SyncOffSetting reads 1 while the command line is open and 0 once ESC has resumed the program,
  // which had turned sync on.
  Run("sync on\nbreak\nsync\nend\n", {WhenIdle([&] {
                                        duringCli = SyncOffSetting;
                                        Press(kVkEscape);
                                      }),
                                      WhenRunning([&] { afterEscape = SyncOffSetting; })});
  EXPECT_EQ(duringCli, 1);
  EXPECT_EQ(afterEscape, 0);
}

TEST_F(CliTest, ABreakTextIsTheFirstRowAndEscapeContinuesAfterIt) {
  // A break with text shows that text after ">> " instead of the Interrupted word. The second,
  // plain break shows the word again.
  Run("break \"checkpoint\"\nprint \"after\"\nbreak\nend\n",
      {WhenIdle([] {
         EXPECT_EQ(Row(0), ">> checkpoint");
         Press(kVkEscape);
       }),
       WhenIdle([] { EXPECT_EQ(Row(0), Interrupted()); })});
  EXPECT_EQ(Printed(), std::vector<std::string>{"after"});
}

TEST_F(CliTest, EscapeAndF12WaitForTheSlideButTheCloseRequestEndsTheRun) {
  bool sawSlide = false;
  // The condition fires on a frame where the panel is still sliding in (slideOffset above 0), so
  // both keys arrive before it is fully open.
  const RunOutcome outcome =
      Run("break\nprint \"after\"\n",
          {{[] { return RunLoop.commandLinePhase != 0 && TheRuntimeCli().State().slideOffset > 0; },
            [&] {
              // fullyOpen is still 0 here, which confirms the keys are pressed mid-slide.
              sawSlide = State().fullyOpen == 0;
              Press(kVkEscape);
              Press(kVkF12);
            }},
           // Pressed while sliding: neither acts once the panel is open.
           WhenIdle([] {}),
           WhenIdle([] {}),
           WhenIdle([] { EXPECT_EQ(RunLoop.commandLinePhase, 1); })});
  // Neither key acted, so nothing after the break printed. The run still ended as Ended, with a
  // close request recorded on the command line.
  EXPECT_TRUE(sawSlide);
  EXPECT_EQ(outcome.end, RunEnd::Ended);
  EXPECT_TRUE(Printed().empty());
  EXPECT_TRUE(TheRuntimeCli().CloseRequested());
}

TEST_F(CliTest, KeysTypedWhileThePanelSlidesInAreKept) {
  // Acting as soon as the phase turns non-zero types while the panel slides in. The keys are kept,
  // and the line runs once the panel is open.
  Run("break\nend\n", {{[] { return RunLoop.commandLinePhase != 0; }, [] { Type("print 5\r"); }},
                       WhenIdle([] { EXPECT_EQ(Row(1), "print 5"); })});
  EXPECT_EQ(Printed(), std::vector<std::string>{"5"});
}

// The edit row's keys, each case typed after a break: the line it leaves and where the cursor is.
TEST_F(CliTest, EditingKeysChangeTheLineAtTheCursor) {
  struct Case {
    std::vector<std::pair<int, std::string>> keys;  // a virtual key, or 0 and text to type
    std::string line;
    int32_t cursor;
  };
  const int kText = 0;
  // Traces: Left from the end of "abc" puts the cursor at 2, so X goes between b and c. Two Lefts
  // put it at 1, where Delete removes the b. On an empty row, Left, backspace and Delete change
  // nothing. Right at the end of "ab" stays at 2.
  const std::vector<Case> cases = {
      {{{kText, "abc"}}, "abc", 3},
      {{{kText, "abc"}, {platform::kVkLeft, ""}, {kText, "X"}}, "abXc", 3},
      {{{kText, "abc"}, {platform::kVkLeft, ""}, {platform::kVkLeft, ""}, {platform::kVkDelete, ""}},
       "ac",
       1},
      {{{kText, "abc"}, {kText, "\b"}}, "ab", 2},
      {{{platform::kVkLeft, ""}, {kText, "\b"}, {platform::kVkDelete, ""}}, "", 0},
      {{{kText, "ab"}, {platform::kVkRight, ""}, {platform::kVkLeft, ""}, {platform::kVkRight, ""}}, "ab", 2},
  };
  for (const Case& c : cases) {
    std::string line;
    int32_t cursor = -1;
    Run("break\nend\n", {WhenIdle([&] {
                           // Each pair is pressed as a key, or typed as text when its key is
                           // kText.
                           for (const auto& [key, text] : c.keys) key == kText ? Type(text) : Press(key);
                         }),
                         WhenIdle([&] {
                           line = State().editLine;
                           cursor = State().cursorIndex;
                           Type(std::string(line.size() + 1, '\b'));  // leave an empty row
                         })});
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(cursor, c.cursor) << c.line;
  }
}

TEST_F(CliTest, TypingStopsAtAThousandCharactersWhereverTheCursorIs) {
  size_t length = 0;
  // 1005 characters are typed into an empty row, and only 1000 stay. Moving ten to the left and
  // typing four more shows the limit also holds in the middle of the line.
  Run("break\nend\n", {WhenIdle([] { Type(std::string(1005, 'a')); }), WhenIdle([] {
                         for (int i = 0; i < 10; ++i) Press(platform::kVkLeft);
                         Type("bbbb");
                       }),
                       WhenIdle([&] {
                         length = State().editLine.size();
                         Type(std::string(1100, '\b'));
                       })});
  EXPECT_EQ(length, 1000u);
}

TEST_F(CliTest, AHeadlessRunWithoutAttachedCompilerEndsAtTheStop) {
  // No fixture Run here: the program is compiled and run with RunOptions that name only the
  // parser. The break ends the run as Ended, and the command line gets no close request.
  const CompileOutcome compiled =
      Compile(parser_, CompileOptions{"program.qma", std::string("break\nprint 1\n")});
  ASSERT_TRUE(compiled.Compiled());
  RunOptions options;
  options.program = &parser_;
  const RunOutcome outcome = RunProgram(options);
  EXPECT_EQ(outcome.end, RunEnd::Ended);
  EXPECT_FALSE(TheRuntimeCli().CloseRequested());
}

}  // namespace
}  // namespace qm::test

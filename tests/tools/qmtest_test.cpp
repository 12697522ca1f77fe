// The conformance runner: reading REM expectations, and the verdicts of programs that do not meet
// them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/system_subsystems.h"
#include "display/display_subsystem.h"
#include "runtime/frame_services.h"
#include "runtime/language_words.h"
#include "runtime/settings.h"
#include "tools/qmtest/expectations.h"
#include "tools/qmtest/program_run.h"

namespace qm::qmtest {
namespace {

TEST(Expectations, ReadsEveryForm) {
  // A \r\n ending reads like \n, and a plain statement line is no expectation. A REM after ":" on
  // a statement line still counts. The value is kept as integer, number or text according to the
  // name's suffix.
  const Expectations e = ReadExpectations(
      "a = 1\r\n"
      "REM EXPECT a = 1\r\n"
      "REM EXPECT B# = -2.5\n"
      "x = 2 : REM EXPECT s$ = \"a b\"\n"
      "REM EXPECT grid(1, 2) = 7\n"
      "REM EXPECT RUNTIME ERROR 102 LINE 9\n"
      "REM LIMIT 2.5\n"
      "REM just a comment\n");
  ASSERT_EQ(e.variables.size(), 4u);
  EXPECT_EQ(e.variables[0].name, "a");
  EXPECT_EQ(e.variables[0].value.integer, 1);
  // The name is kept in lower case: B# is read as b#.
  EXPECT_EQ(e.variables[1].name, "b#");
  EXPECT_DOUBLE_EQ(e.variables[1].value.number, -2.5);
  EXPECT_EQ(e.variables[2].value.text, "a b");
  EXPECT_EQ(e.variables[3].indices, (std::vector<int32_t>{1, 2}));
  ASSERT_TRUE(e.stop.has_value());
  EXPECT_FALSE(e.stop->warning);
  EXPECT_EQ(e.stop->code, 102);
  EXPECT_EQ(e.stop->line, 9);
  EXPECT_DOUBLE_EQ(e.limitSeconds, 2.5);
  EXPECT_TRUE(e.problems.empty());

  // COMPILE ERROR carries a quoted text. WARNING fills the same stop slot as RUNTIME ERROR, with
  // warning set.
  const Expectations c = ReadExpectations(
      "REM EXPECT COMPILE ERROR LINE 3 \"not valid\"\n"
      "REM EXPECT WARNING 111 LINE 4\n");
  ASSERT_TRUE(c.compileError.has_value());
  EXPECT_EQ(c.compileError->line, 3);
  EXPECT_EQ(c.compileError->text, "not valid");
  EXPECT_TRUE(c.stop->warning);

  // The end of a run at a command this build cannot carry out, by the command's id.
  const Expectations n = ReadExpectations("REM EXPECT NOT BUILT 7941 LINE 6\n");
  ASSERT_TRUE(n.stop.has_value());
  EXPECT_TRUE(n.stop->notBuilt);
  EXPECT_FALSE(n.stop->warning);
  EXPECT_EQ(n.stop->code, 7941);
  EXPECT_EQ(n.stop->line, 6);
  // NOT without BUILT is not read as a stop and counts as one problem.
  EXPECT_EQ(ReadExpectations("REM EXPECT NOT 7941 LINE 6\n").problems.size(), 1u);
}

TEST(Expectations, ReadsNamedKeys) {
  // Five braced names and one plain character give six entries. \{WAIT} is an entry with nothing
  // to type, and a braced name sets namedKeys.
  const Expectations e = ReadExpectations("REM INPUT \"\\{F12}a\\{WAIT}\\{ESC}\\{UP}\\{DELETE}\"\n");
  // As above, front() is reached only when there is a problem.
  EXPECT_TRUE(e.problems.empty()) << e.problems.front();
  EXPECT_TRUE(e.screen.namedKeys);
  ASSERT_EQ(e.screen.typed.size(), 6u);
  EXPECT_EQ(e.screen.typed[0].virtualKey, 0x7B);
  EXPECT_EQ(e.screen.typed[1].character, 'a');
  EXPECT_TRUE(e.screen.typed[2].Nothing());
  EXPECT_EQ(e.screen.typed[3].virtualKey, 0x1B);
  EXPECT_EQ(e.screen.typed[4].virtualKey, 0x26);
  EXPECT_EQ(e.screen.typed[5].virtualKey, 0x2E);
  // An unknown name or an unclosed brace cannot be read.
  EXPECT_EQ(ReadExpectations("REM INPUT \"\\{F13}\"\n").problems.size(), 1u);
  EXPECT_EQ(ReadExpectations("REM INPUT \"\\{ESC\"\n").problems.size(), 1u);
}

TEST(Expectations, UnreadableLinesAreProblems) {
  // Each of the eight lines gives one problem: an empty value, a number for a $ variable, a LIMIT
  // that is no number, a RUNTIME ERROR without a code, and LIMIT inf, nan, 1e300 and 0.
  const Expectations e = ReadExpectations(
      "REM EXPECT a = \nREM EXPECT s$ = 5\nREM LIMIT soon\n"
      "REM EXPECT RUNTIME ERROR LINE 2\n"
      // Limits no timer can hold keep the default.
      "REM LIMIT inf\nREM LIMIT nan\nREM LIMIT 1e300\nREM LIMIT 0\n");
  EXPECT_EQ(e.problems.size(), 8u);
  EXPECT_DOUBLE_EQ(e.limitSeconds, kDefaultLimitSeconds);
}

TEST(Expectations, ReadsTheScreenLines) {
  const Expectations e = ReadExpectations(
      "REM DISPLAY 800,600,32\nREM WINDOWED\nREM INPUT \"a\\b\\r\\e\\\\\"\nREM FRAMES 7\n"
      "REM EXPECT PIXEL 3,4 = RGB(255,0,16)\nREM EXPECT PIXEL 1, 2 BITMAP 5 = RGB(1,2,3)\n"
      "REM EXPECT PIXEL 5,6 = RGB(1,2,3) WITHIN 12\nREM EXPECT PIXEL 7,8 <> RGB(0,0,128)\n"
      "REM EXPECT PRINTED 2 = \"two words\"\nREM EXPECT PRINTED LINES = 4\n");
  EXPECT_TRUE(e.problems.empty()) << e.problems.front();
  EXPECT_EQ(e.screen.width, 800);
  EXPECT_EQ(e.screen.height, 600);
  EXPECT_EQ(e.screen.depth, 32);
  EXPECT_TRUE(e.screen.windowed);
  std::string typed;
  for (const TypedInput& input : e.screen.typed) typed.push_back(static_cast<char>(input.character));
  EXPECT_EQ(typed, std::string("a\b\r\x1b\\"));
  EXPECT_FALSE(e.screen.namedKeys);
  EXPECT_EQ(e.screen.frames, 7);
  ASSERT_EQ(e.screen.pixels.size(), 4u);
  // RGB(255,0,16) packs red into the high byte and blue into the low one: 0xFF0010.
  EXPECT_EQ(e.screen.pixels[0].colour, 0xFF0010);
  // -1 marks that no WITHIN was written, just as -1 in bitmap marks that there is no BITMAP
  // clause.
  EXPECT_EQ(e.screen.pixels[0].within, -1);
  EXPECT_EQ(e.screen.pixels[2].within, 12);
  EXPECT_FALSE(e.screen.pixels[2].different);
  EXPECT_TRUE(e.screen.pixels[3].different);
  EXPECT_EQ(e.screen.pixels[3].colour, 0x000080);
  EXPECT_EQ(e.screen.pixels[0].bitmap, -1);
  EXPECT_EQ(e.screen.pixels[1].bitmap, 5);
  ASSERT_EQ(e.screen.printed.size(), 1u);
  EXPECT_EQ(e.screen.printed[0].number, 2);
  EXPECT_EQ(e.screen.printed[0].text, "two words");
  EXPECT_EQ(e.screen.printedLines, 4);
  const Expectations bad = ReadExpectations(
      "REM DISPLAY 640,480,12\nREM INPUT \"\\q\"\nREM FRAMES 0\nREM EXPECT PIXEL 1,1 = RGB(256,0,0)\n"
      "REM EXPECT PRINTED 0 = \"x\"\nREM EXPECT PRINTED LINES = many\n"
      "REM EXPECT PIXEL 1,1 = RGB(1,2,3) WITHIN\nREM EXPECT PIXEL 1,1 = RGB(1,2,3) WITHIN 300\n"
      "REM EXPECT PIXEL 1,1 <> RGB(1,2,3) WITHIN -1\nREM EXPECT PIXEL 1,1 >< RGB(1,2,3)\n");
  EXPECT_EQ(bad.problems.size(), 10u);
}

TEST(Expectations, OnlyTheUpperCaseDirectivesAreDirectives) {
  // Only upper-case words after REM make a directive, so the first four lines are plain comments.
  // The last two begin as upper-case directives and go on in lower case, which makes them the two
  // problems.
  const Expectations e = ReadExpectations(
      "REM limit is re-evaluated\n"
      "rem expect a = 1\n"
      "Rem EXPECT a = 2\n"
      "REM Expect a = 3\n"
      "REM EXPECT runtime error 102 line 9\n"
      "REM EXPECT COMPILE ERROR line 3\n");
  EXPECT_TRUE(e.variables.empty());
  EXPECT_FALSE(e.stop.has_value());
  EXPECT_FALSE(e.compileError.has_value());
  EXPECT_DOUBLE_EQ(e.limitSeconds, kDefaultLimitSeconds);
  // A line that starts as a directive and goes on in another spelling cannot be read.
  EXPECT_EQ(e.problems.size(), 2u);
}

// A difference of 1e-6 from 1 matches and one of 1e-4 does not. Against 0, 5e-7 matches and 1e-5
// does not.
TEST(Expectations, FloatsMatchWithinTheirTolerance) {
  EXPECT_TRUE(FloatsMatch(1.000001, 1.0));
  EXPECT_FALSE(FloatsMatch(1.0001, 1.0));
  EXPECT_TRUE(FloatsMatch(0.0000005, 0.0));
  EXPECT_FALSE(FloatsMatch(0.00001, 0.0));
}

// Unlike ==, FloatsMatch lets NaN match NaN. An infinity matches only the infinity of its own
// sign, never a finite value.
TEST(Expectations, InfinitiesAndNanMatchOnlyThemselves) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double actual;
    double expected;
    bool match;
  };
  const Case cases[] = {{inf, 12345.0, false}, {12345.0, inf, false}, {-inf, inf, false},
                        {inf, inf, true},      {-inf, -inf, true},    {nan, 0.0, false},
                        {0.0, nan, false},     {nan, inf, false},     {nan, nan, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(FloatsMatch(c.actual, c.expected), c.match) << c.actual << " against " << c.expected;
  }
  const Expectations e = ReadExpectations("REM EXPECT a# = inf\nREM EXPECT b# = -inf\nREM EXPECT c# = nan\n");
  ASSERT_EQ(e.variables.size(), 3u);
  // EXPECT_EQ works for infinities, which compare equal to themselves. NaN never compares equal,
  // so it needs isnan.
  EXPECT_EQ(e.variables[0].value.number, inf);
  EXPECT_EQ(e.variables[1].value.number, -inf);
  EXPECT_TRUE(std::isnan(e.variables[2].value.number));
}

// Programs checked as qmtest checks them: the system's subsystems and its language words.
class VerdictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // folder.
    folder_ = std::filesystem::temp_directory_path() / ("qmtest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    InstallSubsystems(SystemSubsystems());
    // This points the program folder at the source tree's resources before the language words are
    // loaded.
    gSettings.programFolder = std::string(QM_SOURCE_DIR) + "/resources/";
    int highestErrorsKey = 0;
    ASSERT_TRUE(LoadLanguageWords(highestErrorsKey));
  }
  // TearDown undoes SetUp: it frees the words, puts the settings and the subsystem list back to
  // empty defaults, and removes the folder, so each test starts from the same state.
  void TearDown() override {
    FreeLanguageWords();
    gSettings = Settings{};
    InstallSubsystems({});
    std::filesystem::remove_all(folder_);
  }
  // Each call overwrites the same program.qma and returns CheckProgram's verdict: PASS, or a
  // message saying what differed.
  std::string Verdict(const std::string& program) {
    const std::filesystem::path path = folder_ / "program.qma";
    std::ofstream(path, std::ios::binary) << program;
    return CheckProgram(path.string());
  }
  std::filesystem::path folder_;
};

TEST_F(VerdictTest, SaysWhatDiffered) {
  EXPECT_EQ(Verdict("x = 1\nREM EXPECT x = 1\n"), "PASS");
  EXPECT_EQ(Verdict("x = 1\nREM EXPECT x = 2\n"), "x is 1, expected 2");
  EXPECT_EQ(Verdict("REM EXPECT nothere = 2\n"), "the program has no variable nothere");
  EXPECT_EQ(Verdict("x = 1\nREM EXPECT COMPILE ERROR LINE 1\n"),
            "expected a compile error on line 1, but the program compiled");
  EXPECT_NE(Verdict("x = (\n").find("compile error on line 1"), std::string::npos);
  EXPECT_NE(Verdict("dim a(1)\nx = a(5)\nREM EXPECT RUNTIME ERROR 102 LINE 3\n")
                .find("expected runtime error 102 on line 3, got runtime error 102"),
            std::string::npos);
  EXPECT_NE(Verdict("dim a(1)\nx = a(5)\n").find("runtime error 102"), std::string::npos);
  // A NOT BUILT expectation fails when the program simply ends.
  EXPECT_EQ(Verdict("x = 1\nREM EXPECT NOT BUILT 7941 LINE 1\n"),
            "expected the end of the run, not in this build, at command 7941 on line 1, got the program "
            "ended normally");
}

TEST_F(VerdictTest, SaysWhichPixelsAndPrintedLinesDiffered) {
  EXPECT_EQ(Verdict("print \"a\"\nREM EXPECT PRINTED 1 = \"a\"\nREM EXPECT PRINTED LINES = 1\n"), "PASS");
  EXPECT_EQ(Verdict("print \"a\"\nREM EXPECT PRINTED 1 = \"b\"\n"),
            "printed line 1 is \"a\", expected \"b\"");
  // For a missing printed line, the message says how many lines were printed.
  EXPECT_EQ(Verdict("print \"a\"\nREM EXPECT PRINTED 2 = \"b\"\n"),
            "printed line 2 is missing (1 lines printed)");
  EXPECT_EQ(Verdict("sync on\ndot 3,3\nsync\nREM EXPECT PIXEL 3,3 = RGB(255,255,255)\n"), "PASS");
  // The 5-6-5 value 0xFFFF reads back as 31*8, 63*4 and 31*8, that is 248, 252 and 248.
  EXPECT_EQ(Verdict("sync on\ndot 3,3\nsync\nREM EXPECT PIXEL 3,3 = RGB(255,0,0)\n"),
            "pixel 3,3 is 0xFFFF (248,252,248), expected RGB(255,0,0)");
  // WITHIN compares the channels as the 5-6-5 frame holds them; <> expects another colour.
  EXPECT_EQ(Verdict("sync on\ndot 3,3\nsync\nREM EXPECT PIXEL 3,3 = RGB(255,255,255) WITHIN 7\n"), "PASS");
  // Against 255 the channels differ by 7, 3 and 7, so WITHIN 7 passes and WITHIN 3 does not.
  EXPECT_EQ(Verdict("sync on\ndot 3,3\nsync\nREM EXPECT PIXEL 3,3 = RGB(255,255,255) WITHIN 3\n"),
            "pixel 3,3 is 0xFFFF (248,252,248), expected RGB(255,255,255) within 3");
  EXPECT_EQ(Verdict("sync on\ndot 3,3\nsync\nREM EXPECT PIXEL 4,3 <> RGB(255,255,255)\n"), "PASS");
  // 250 is at most 2 away from 248, 252 and 248, which is inside 8. The colour counts as the same,
  // so <> fails.
  EXPECT_EQ(Verdict("sync on\ndot 3,3\nsync\nREM EXPECT PIXEL 3,3 <> RGB(250,250,250) WITHIN 8\n"),
            "pixel 3,3 is 0xFFFF (248,252,248), expected not RGB(250,250,250) within 8");
  // FRAMES 3 ends an endless loop after three frames, and with nothing else expected that is a
  // pass.
  EXPECT_EQ(Verdict("do\nloop\nREM FRAMES 3\n"), "PASS");
}

TEST_F(VerdictTest, MessagesAreTheOnesTheUserSees) {
  // The language file's compile error texts, and runtime errors with their code and their text.
  EXPECT_EQ(Verdict("x = 1\nfoo bar baz\n"), "compile error on line 2: Command not understood");
  // A runtime error's text follows its code in parentheses.
  EXPECT_EQ(Verdict("dim a(1)\nx = a(5)\n"), "runtime error 102 (Array subscript out of bounds) on line 2");
  // A command the compiler knows but this build cannot run fails, naming the command and its line.
  EXPECT_EQ(Verdict("x = 1\nload object \"ship.3ds\", 1\nx = 2\n"),
            "The command LOAD OBJECT is not part of this build yet (command id 7000) on line 2");
}

// A display that records the frame steps: BeginFrame ends with ProcessDrawRequests, SyncFrame
// with TakePendingScreenCapture.
class FrameRecorder : public DisplayServices {
 public:
  void ProcessDrawRequests() override { steps.push_back("BeginFrame"); }
  void TakePendingScreenCapture() override { steps.push_back("SyncFrame"); }
  std::vector<std::string> steps;
};

TEST_F(VerdictTest, ProgramsRunThroughTheFrameSteps) {
  FrameRecorder recorder;
  // The display's record with the recorder in its service slot, in the display's place.
  Subsystem display = kDisplaySubsystem;
  display.services.display = &recorder;
  std::vector<const Subsystem*> list(SystemSubsystems().begin(), SystemSubsystems().end());
  // The casts give both arguments the list's element type, and std::replace then compares them as
  // pointers.
  std::replace(list.begin(), list.end(), static_cast<const Subsystem*>(&kDisplaySubsystem),
               static_cast<const Subsystem*>(&display));
  InstallSubsystems(list);
  // A loop long enough for several slices (each ends after 33 ms of SYNC OFF interpretation).
  EXPECT_EQ(Verdict("for i = 1 to 3000000\nx = x + 1\nnext i\nREM EXPECT x = 3000000\n"), "PASS");
  // Six steps make three BeginFrame/SyncFrame pairs. The loop below checks that the steps strictly
  // alternate, starting with BeginFrame.
  ASSERT_GE(recorder.steps.size(), 6u);
  for (std::size_t i = 0; i < recorder.steps.size(); ++i) {
    EXPECT_EQ(recorder.steps[i], i % 2 == 0 ? "BeginFrame" : "SyncFrame") << "step " << i;
  }
}

TEST_F(VerdictTest, AFileThatCannotBeReadFailsWithItsReason) {
  // Reading /proc/self/mem from its start fails with an I/O error.
  bool told = false;
  // When the file cannot be read, the limit callback is never called and the system's reason goes
  // into the verdict.
  EXPECT_EQ(CheckProgram("/proc/self/mem", [&](double) { told = true; }),
            "cannot read the file (Input/output error)");
  EXPECT_FALSE(told);
  // An #include of the same file fails at compile time with the same reason, on the include's
  // line.
  EXPECT_EQ(Verdict("#include \"/proc/self/mem\"\nx = 1\n"),
            "compile error on line 1: Cannot open file /proc/self/mem (Input/output error)");
}

TEST_F(VerdictTest, TheLimitIsToldBeforeTheRun) {
  const std::filesystem::path path = folder_ / "limit.qma";
  std::ofstream(path, std::ios::binary) << "REM LIMIT 2.5\nx = 1\n";
  double limit = 0;
  // The callback receives the LIMIT in seconds, and the program then runs and passes.
  EXPECT_EQ(CheckProgram(path.string(), [&](double seconds) { limit = seconds; }), "PASS");
  EXPECT_DOUBLE_EQ(limit, 2.5);
}

TEST_F(VerdictTest, AProgramThatDoesNotEndMeetsItsLimit) {
  // The endless loop is stopped at its limit, and the verdict states that limit.
  EXPECT_EQ(Verdict("REM LIMIT 0.2\ndo\nx = x + 1\nloop\n"), "still running after 0.2 s");
}

TEST_F(VerdictTest, IncludeNamesResolveInTheProgramsFolder) {
  // lib.inc sits in the test folder beside program.qma, not in the working directory, yet the
  // include finds it.
  std::ofstream(folder_ / "lib.inc", std::ios::binary) << "function seven()\nendfunction 7\n";
  EXPECT_EQ(Verdict("#include \"lib.inc\"\nx = seven()\nREM EXPECT x = 7\n"), "PASS");
}

}  // namespace
}  // namespace qm::qmtest

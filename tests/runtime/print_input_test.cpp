// PRINT and PRINTC into the transcript, the typed characters of INKEY$, ENTRY$ and WAIT KEY, and
// INPUT's line editor fed by character messages between slices.
#include "runtime/print_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation_program.h"
#include "runtime/print_transcript.h"

namespace qm::test {
namespace {

// Builds a character message carrying one byte in wParam, the way the window passes a typed key.
platform::Message CharacterMessage(uint8_t c) {
  platform::Message message;
  message.id = platform::kMsgChar;
  message.wParam = c;
  return message;
}
// A message of another kind, used to show that a non-character message clears the last typed
// character.
platform::Message OtherMessage() {
  platform::Message message;
  message.id = platform::kMsgMouseMove;
  return message;
}

// Adds a run driver that interleaves typed characters with slices, for commands that wait on the
// keyboard across slices.
class PrintInputTest : public FoundationProgramTest {
 protected:
  // Runs the loaded program slice by slice; before slice n the characters of batch n arrive, all
  // between the same two slices. The first slice of a run executes no command, so INPUT starts
  // in the second.
  int32_t RunTyping(ImageBuilder& program, const std::vector<std::string>& batches) {
    // Ends the program only when the builder has not yet written an end, so a test may end it
    // itself.
    if (program.ProgramEndCounters().programWrite == 0) program.EndProgram();
    EXPECT_TRUE(CreateQuillmoorBlocksFromParser(program));
    RunSubsystemSteps(&Subsystem::resetTables);
    ResetRunner();
    // With the display marked ready, each slice takes the normal frame path instead of only
    // retrying the screen.
    DisplayReadyFlag = 1;
    SyncOffSetting = 0;
    // Returns the pending error code as soon as one is set. It returns 0 once the program counter
    // no longer sits on a command, and -1 if kMaxSlices pass without finishing.
    for (int slice = 0; slice < kMaxSlices; ++slice) {
      if (static_cast<std::size_t>(slice) < batches.size()) {
        for (char c : batches[static_cast<std::size_t>(slice)]) {
          NoteWindowMessage(CharacterMessage(static_cast<uint8_t>(c)));
        }
      }
      ExecuteSlice();
      if (PendingErrorCode != 0) return PendingErrorCode;
      if (!CommandRunsAt(ProgramCounter)) return 0;
    }
    return -1;
  }
};

TEST_F(PrintInputTest, PrintEndsATranscriptLineAndPrintcDoesNot) {
  ImageBuilder b;
  b.Command(kCmdPrintcS, {b.StringLiteral("a")});
  b.Command(kCmdPrintcL, {b.IntLiteral(5)});
  b.Command(kCmdPrintL, {b.IntLiteral(6)});
  b.Command(kCmdPrintF, {b.FloatLiteral(1000000.0f)});
  b.Command(kCmdPrint);
  b.Command(kCmdPrintS, {b.StringLiteral(std::string(300, 'x'))});
  ASSERT_EQ(Run(b), 0);
  EXPECT_EQ(TranscriptLines(), (std::vector<std::string>{"a56", "1e+006", " ", std::string(255, 'x')}));
}

// One INPUT scenario. Only the result field matching command is checked.
struct InputCase {
  const char* name;
  int32_t command;
  std::vector<std::string> typed;  // the characters arriving before each slice
  std::string text;                // INPUT S
  int32_t number;                  // INPUT L
  float real;                      // INPUT F
};

TEST_F(PrintInputTest, InputTakesEveryCharacterTypedSinceItStarted) {
  // Batches 0 and 1 are empty because INPUT only starts in the second slice, so the typed text
  // arrives after it started. The first case splits the line across two batches. Non-digits are
  // skipped ("12x3" gives 123), and a lone minus or Enter alone gives 0.
  const InputCase cases[] = {
      {"several characters between two slices", kCmdInputS, {"", "", "ab", "c\r"}, "abc", 0, 0},
      {"backspace takes one back", kCmdInputS, {"", "", "ab\bc\r"}, "ac", 0, 0},
      {"backspace at the start does nothing", kCmdInputS, {"", "", "\b\bz\r"}, "z", 0, 0},
      {"letters are not digits", kCmdInputL, {"", "", "12x3\r"}, "", 123, 0},
      {"a lone minus", kCmdInputL, {"", "", "-\r"}, "", 0, 0},
      {"Enter alone", kCmdInputL, {"", "", "\r"}, "", 0, 0},
      {"a float", kCmdInputF, {"", "", "2.5\r"}, "", 0, 2.5f},
  };
  for (const InputCase& c : cases) {
    ImageBuilder b;
    const int32_t target = c.command == kCmdInputS   ? b.StringVariable()
                           : c.command == kCmdInputL ? b.IntVariable()
                                                     : b.FloatVariable();
    // after is set to 1 only by the command following INPUT, so checking it proves INPUT returned
    // on Enter.
    const int32_t after = b.IntVariable();
    b.Command(c.command, {target});
    b.Command(kOpAssignLL, {after, b.IntLiteral(1)});
    EXPECT_EQ(RunTyping(b, c.typed), 0) << c.name;
    EXPECT_EQ(Int(after), 1) << c.name;
    if (c.command == kCmdInputS) {
      EXPECT_EQ(Text(target), c.text) << c.name;
    } else if (c.command == kCmdInputL) {
      EXPECT_EQ(Int(target), c.number) << c.name;
    } else {
      EXPECT_EQ(Float(target), c.real) << c.name;
    }
    // Resets the fixture between the cases run inside this one test.
    TearDown();
  }
}

TEST_F(PrintInputTest, TheLineKeepsAtMost255Characters) {
  ImageBuilder b;
  const int32_t target = b.StringVariable();
  b.Command(kCmdInputS, {target});
  // 300 keys and Enter arrive together, and the stored line keeps the first 255.
  ASSERT_EQ(RunTyping(b, {"", "", std::string(300, 'k') + "\r"}), 0);
  EXPECT_EQ(Text(target), std::string(255, 'k'));
}

// INKEY$ reports the last character, even a backspace (code 8), and any non-character message
// resets it to 0. The ENTRY$ buffer keeps every raw character, backspace included, until the run
// reset clears it.
TEST_F(PrintInputTest, InkeyKeepsTheLastCharacterAndEntryKeepsThemAll) {
  ResetPrintInputForRun();
  NoteWindowMessage(CharacterMessage('a'));
  NoteWindowMessage(CharacterMessage('b'));
  NoteWindowMessage(CharacterMessage('\b'));
  EXPECT_EQ(LastTypedCharacter(), 8);
  NoteWindowMessage(OtherMessage());
  EXPECT_EQ(LastTypedCharacter(), 0);
  NoteWindowMessage(CharacterMessage('c'));
  EXPECT_EQ(PrintInput.entryBuffer, "ab\bc");
  ResetPrintInputForRun();
  EXPECT_EQ(PrintInput.entryBuffer, "");
  // ENTRY$ has no length limit.
  for (int i = 0; i < 1000; ++i) NoteWindowMessage(CharacterMessage('e'));
  EXPECT_EQ(PrintInput.entryBuffer.size(), 1000u);
  // Cleared again so the 1000 characters do not carry into a later test.
  ResetPrintInputForRun();
}

}  // namespace
}  // namespace qm::test

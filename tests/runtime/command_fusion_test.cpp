// Fused command pairs: each behaves exactly as its two commands dispatched one by one, including
// an error raised by the first half, a jump that lands on the second half and the SYNC ON slice
// check falling between the halves.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation_program.h"
#include "platform/headless/scripted_input.h"
#include "platform/keys.h"
#include "resources/command_ids.h"
#include "runtime/diagnostics.h"
#include "runtime/settings.h"

namespace qm::test {
namespace {

// What a run leaves behind that a fused pair could change.
struct Outcome {
  // The cells are compared as raw 32-bit patterns, float cells included, so two float results must
  // match bit for bit; for example infinity is checked through its bit_cast pattern and an
  // unwritten float temporary reads as 0.
  std::vector<int32_t> bits;  // the watched cells' 32 bits
  int32_t programCounter = 0;
  int32_t errorCode = 0;
  int32_t errorCommandWord = -1;
  uint32_t commandCounter = 0;

  // The defaulted comparison compares all five members, the vector element by element, so
  // EXPECT_EQ on two outcomes fails on any difference in cells, position, error or counter.
  bool operator==(const Outcome&) const = default;
};

// Prints an outcome on one line, such as "cells 9 0, pc 7, error 111 at 3, counter 0", so that a
// failed comparison shows both runs readably.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "cells";
  for (int32_t bits : outcome.bits) out << ' ' << bits;
  return out << ", pc " << outcome.programCounter << ", error " << outcome.errorCode << " at "
             << outcome.errorCommandWord << ", counter " << outcome.commandCounter;
}

// A program and the cells whose values tell what it did.
struct FusionCase {
  // Shown through SCOPED_TRACE so a failing comparison names its case.
  std::string name;
  // Called afresh for each run on a new builder, so the fused and the plain run each get their own
  // image built the same way.
  std::function<std::vector<int32_t>(ImageBuilder&)> build;  // returns the watched operands
  // Cases that leave it out use word 0; a command takes one word plus one per operand, so a
  // two-operand assignment at word 0 puts the next command at word 3.
  int32_t fusedWord = 0;                                     // the first word of a pair that must be fused
};

// Adds to the foundation fixture the two ways of loading a program, through the fused decoded
// table or the plain one, and the teardown each load needs.
class CommandFusionTest : public FoundationProgramTest {
 protected:
  // Loads the program and runs it until it stops, through the fused table or the plain one.
  Outcome RunWith(const FusionCase& c, bool fused) {
    // Built here on each call, so the two runs of a case share no builder state.
    ImageBuilder program;
    const std::vector<int32_t> watched = c.build(program);
    // Appends the program's end only when the case wrote none, judged by the builder's end
    // counters.
    if (program.ProgramEndCounters().programWrite == 0) program.EndProgram();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void and
    // this one returns an Outcome.
    EXPECT_TRUE(CreateQuillmoorBlocksFromParser(program));
    RunSubsystemSteps(&Subsystem::resetTables);
    ResetRunner();
    // In the fused run, the entry at fusedWord must differ from the plain handler; otherwise both
    // runs would be plain and the comparison would prove nothing.
    if (fused) {
      EXPECT_NE(Interpreter.decoded[c.fusedWord].run, Interpreter.plainHandlers[c.fusedWord])
          << "no fused handler at word " << c.fusedWord;
    } else {
      // The plain run replaces the decoded table with the one-command-at-a-time handlers, giving
      // the reference behaviour.
      DecodeCommandsPlainly();
    }
    Outcome outcome;
    // Resume runs until the program stops, and its return value is kept as the error code.
    outcome.errorCode = Resume();
    outcome.programCounter = ProgramCounter;
    outcome.errorCommandWord = RuntimeErrors.errorCommandWord;
    outcome.commandCounter = CommandCounter;
    // Every watched operand is read through its integer view, float cells included.
    for (int32_t operand : watched) outcome.bits.push_back(Cell(operand).i);
    // The cells are read before EndRun, which frees the run data and the program image.
    EndRun();
    return outcome;
  }

  // Loads `program` for one SYNC ON slice, through the fused table or the plain one.
  void LoadForSyncOnSlice(ImageBuilder& program, bool fused) {
    // ASSERT is allowed here because this function returns void.
    ASSERT_TRUE(CreateQuillmoorBlocksFromParser(program));
    RunSubsystemSteps(&Subsystem::resetTables);
    ResetRunner();
    if (!fused) DecodeCommandsPlainly();
    // Word 0's handler must be plain exactly when the plain table was asked for: with fused true
    // it must differ from plainHandlers[0], with fused false it must equal it.
    ASSERT_NE(Interpreter.decoded[0].run == Interpreter.plainHandlers[0], fused);
    DisplayReadyFlag = 1;
    SyncOffSetting = 0;
    StopFlag = 0;
  }
  // Called once per load, after every cell the test needs has been read.
  void EndRun() {
    RunSubsystemSteps(&Subsystem::runEnd);
    RunSubsystemSteps(&Subsystem::freeRunData);
    FreeProgramImage();
  }
};

using B = ImageBuilder;

// The second test picks cases by index, so adding or reordering entries here changes which case
// each of its checks reads.
const FusionCase kCases[] = {
    {"IntegerOperationThenAssignment",
     [](B& b) {
       const int32_t x = b.IntVariable();
       // 2147483647 + 3 wraps to -2147483646, and both x and the temporary must hold that.
       b.Command(kOpAddLLL, {B::IntTemp(0), b.IntLiteral(2147483647), b.IntLiteral(3)});
       b.Command(kOpAssignLL, {x, B::IntTemp(0)});
       return std::vector<int32_t>{x, B::IntTemp(0)};
     }},
    {"FloatOperationThenAssignment",
     [](B& b) {
       const int32_t x = b.FloatVariable(), i = b.IntVariable();
       b.Command(kOpAssignLL, {i, b.IntLiteral(7)});
       // The integer 7 divided by the float 8.0 gives 0.875; the assignment at word 0 spans words
       // 0 to 2, so the division starts at word 3.
       b.Command(kOpDivFLF, {B::FloatTemp(0), i, b.FloatLiteral(8.0f)});
       b.Command(kOpAssignFF, {x, B::FloatTemp(0)});
       return std::vector<int32_t>{x, B::FloatTemp(0)};
     },
     3},
    {"FalseComparisonThenIfJumps",
     [](B& b) {
       const int32_t x = b.IntVariable();
       // 1 > 2 is false, so the temporary is 0 and the IF jumps past the assignment: x stays 0.
       b.Command(kOpGreaterLLL, {B::IntTemp(0), b.IntLiteral(1), b.IntLiteral(2)});
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       // test + 2 is the IF's jump operand, patched to the word just after the assignment.
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, B::IntTemp(0)};
     }},
    {"TrueMixedComparisonThenWhileGoesOn",
     [](B& b) {
       const int32_t x = b.IntVariable();
       // 1.5 < 2 is true, so the temporary is 1 and the WHILE goes on into the assignment: x
       // becomes 5.
       b.Command(kOpLessLFL, {B::IntTemp(0), b.FloatLiteral(1.5f), b.IntLiteral(2)});
       const int32_t test = b.Command(kCmdWhile, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, B::IntTemp(0)};
     }},
    {"AndOfComparisonsThenUntil",
     [](B& b) {
       const int32_t x = b.IntVariable();
       // The second test checks no values for this case; it is only compared between the two
       // tables.
       b.Command(kOpAndLLL, {B::IntTemp(0), b.IntLiteral(1), b.IntLiteral(0)});
       const int32_t test = b.Command(kCmdUntil, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, B::IntTemp(0)};
     }},
    {"NextThenForRunsTheLoop",
     [](B& b) {
       const int32_t i = b.IntVariable(), sum = b.IntVariable();
       // i runs 1, 4, 7, 10 with step 3, so the expected results are sum 22 and i 13, one step
       // past the limit.
       const int32_t forWord =
           EmitFor(b, i, b.IntLiteral(1), b.IntLiteral(10), b.IntLiteral(3), B::IntTemp(0));
       b.Command(kOpAddLLL, {B::IntTemp(0), sum, i});
       b.Command(kOpAssignLL, {sum, B::IntTemp(0)});
       EmitNext(b, i, forWord);
       return std::vector<int32_t>{i, sum};
     },
     19},
    {"WarningOfTheFirstHalfStopsBeforeTheSecond",
     [](B& b) {
       const int32_t x = b.IntVariable();
       b.Command(kOpAssignLL, {x, b.IntLiteral(9)});
       // Integer division by zero raises error 111 at word 3, and the run stops with the counter
       // on the assignment at word 7, so x keeps 9 and the temporary stays 0.
       b.Command(kOpDivLLL, {B::IntTemp(0), b.IntLiteral(1), b.IntLiteral(0)});
       b.Command(kOpAssignLL, {x, B::IntTemp(0)});
       return std::vector<int32_t>{x, B::IntTemp(0)};
     },
     3},
    {"AJumpOntoTheSecondHalfRunsItAlone",
     [](B& b) {
       const int32_t x = b.IntVariable();
       b.Command(kOpAssignLL, {B::IntTemp(0), b.IntLiteral(4)});
       b.Command(kOpAssignLL, {B::IntTemp(1), b.IntLiteral(0)});
       // Temporary 1 is 0, so the IF jumps over the addition at word 9 straight onto the
       // assignment; x gets 4, not 101.
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(1), 0});  // jumps onto the assignment
       b.Command(kOpAddLLL, {B::IntTemp(0), b.IntLiteral(100), b.IntLiteral(1)});  // word 9
       b.Patch(test + 2, B::WordAddress(b.Here()));
       b.Command(kOpAssignLL, {x, B::IntTemp(0)});
       return std::vector<int32_t>{x, B::IntTemp(0)};
     },
     9},
    {"FloatProductAddedThenAssignedOverflows",
     [](B& b) {
       const int32_t acc = b.FloatVariable(), x = b.FloatVariable();
       b.Command(kOpAssignFF, {acc, b.FloatLiteral(1.5f)});
       b.Command(kOpAssignFF, {x, b.FloatLiteral(3.0e38f)});
       // 3.0e38 times 4 exceeds the largest float, giving infinity; 1.5 plus infinity is infinity,
       // so all three watched cells hold its bits.
       b.Command(kOpMulFFF, {B::FloatTemp(0), x, b.FloatLiteral(4.0f)});  // word 6
       b.Command(kOpAddFFF, {B::FloatTemp(1), acc, B::FloatTemp(0)});
       b.Command(kOpAssignFF, {acc, B::FloatTemp(1)});
       return std::vector<int32_t>{acc, B::FloatTemp(0), B::FloatTemp(1)};
     },
     6},
    {"FloatProductSubtractedThenAssigned",
     [](B& b) {
       const int32_t acc = b.FloatVariable();
       b.Command(kOpAssignFF, {acc, b.FloatLiteral(10.0f)});
       // 2.5 times 3 is 7.5, and 10 minus 7.5 leaves acc at 2.5.
       b.Command(kOpMulFFF, {B::FloatTemp(0), b.FloatLiteral(2.5f), b.FloatLiteral(3.0f)});  // word 3
       b.Command(kOpSubFFF, {B::FloatTemp(1), acc, B::FloatTemp(0)});
       b.Command(kOpAssignFF, {acc, B::FloatTemp(1)});
       return std::vector<int32_t>{acc, B::FloatTemp(0)};
     },
     3},
    {"TrueFloatComparisonThenIfGoesOn",
     [](B& b) {
       const int32_t x = b.IntVariable();
       // 2.5 >= 2.5 is true, so the IF goes on and x becomes 5.
       b.Command(kOpGreaterEqualLFF, {B::IntTemp(0), b.FloatLiteral(2.5f), b.FloatLiteral(2.5f)});
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, B::IntTemp(0)};
     }},
    // The test reads another cell than the comparison wrote: it tests that cell.
    {"AnIfOnAnotherCellTestsThatCell",
     [](B& b) {
       const int32_t x = b.IntVariable();
       b.Command(kOpLessLLL, {B::IntTemp(0), b.IntLiteral(1), b.IntLiteral(2)});
       // Temporary 1 is never written in this program and is read as 0, so the IF jumps and x
       // stays 0 while temporary 0 holds the comparison's 1.
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(1), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, B::IntTemp(0)};
     }},
    {"AssignmentThenFalseComparisonThenUntilJumps",
     [](B& b) {
       const int32_t x = b.IntVariable(), n = b.IntVariable();
       b.Command(kOpAssignLL, {n, b.IntLiteral(-3)});
       // n is -3, so n != -3 is false and the UNTIL jumps past the assignment: x stays 0.
       b.Command(kOpNotEqualLLL, {B::IntTemp(0), n, b.IntLiteral(-3)});
       const int32_t test = b.Command(kCmdUntil, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, n, B::IntTemp(0)};
     }},
    {"FloatDivisionByZeroWarnsBeforeTheAssignment",
     [](B& b) {
       const int32_t x = b.FloatVariable();
       b.Command(kOpAssignFF, {x, b.FloatLiteral(9.0f)});
       // Dividing by negative zero still warns with 111; the temporary stays 0, so the division
       // wrote nothing before the slice stopped on the assignment at word 7.
       b.Command(kOpDivFFF, {B::FloatTemp(0), b.FloatLiteral(1.0f), b.FloatLiteral(-0.0f)});
       b.Command(kOpAssignFF, {x, B::FloatTemp(0)});
       return std::vector<int32_t>{x, B::FloatTemp(0)};
     },
     3},
    {"OperationAssignmentThenFalseComparisonJumps",
     [](B& b) {
       const int32_t x = b.IntVariable(), n = b.IntVariable();
       // n starts at 0 and becomes 7; 7 <= 6 is false, so the IF jumps and x stays 0.
       b.Command(kOpAddLLL, {B::IntTemp(0), n, b.IntLiteral(7)});
       b.Command(kOpAssignLL, {n, B::IntTemp(0)});
       b.Command(kOpLessEqualLLL, {B::IntTemp(1), n, b.IntLiteral(6)});
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(1), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, n, B::IntTemp(0), B::IntTemp(1)};
     }},
    {"FetchThenTestedSumInsideTheArray",
     [](B& b) {
       const int32_t a = b.IntVariable(), x = b.IntVariable(), sum = b.IntVariable();
       // DIM spans words 0 to 2 and the store 3 to 6, so the fetch starts at word 7; it reads 40,
       // the sum becomes 40, 40 > 30 gives 1 and x becomes 5.
       b.Command(kCmdDimLL, {a, b.IntLiteral(3)});
       b.Command(kOpArraySetLLL, {a, b.IntLiteral(2), b.IntLiteral(40)});
       b.Command(kOpArrayGetLLL, {B::IntTemp(1), a, b.IntLiteral(2)});  // word 7
       b.Command(kOpAddLLL, {B::IntTemp(2), sum, B::IntTemp(1)});
       b.Command(kOpAssignLL, {sum, B::IntTemp(2)});
       b.Command(kOpGreaterLLL, {B::IntTemp(0), sum, b.IntLiteral(30)});
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {x, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{x, sum, B::IntTemp(0), B::IntTemp(1), B::IntTemp(2)};
     },
     7},
    {"FetchOutsideTheArrayStopsBeforeTheTestedSum",
     [](B& b) {
       const int32_t a = b.IntVariable(), sum = b.IntVariable();
       b.Command(kCmdDimLL, {a, b.IntLiteral(3)});
       // Index 9 lies outside the three-element array; the fetch at word 3 fails, so nothing after
       // it runs and every watched cell stays 0.
       b.Command(kOpArrayGetLLL, {B::IntTemp(1), a, b.IntLiteral(9)});  // word 3
       b.Command(kOpAddLLL, {B::IntTemp(2), sum, B::IntTemp(1)});
       b.Command(kOpAssignLL, {sum, B::IntTemp(2)});
       b.Command(kOpGreaterLLL, {B::IntTemp(0), sum, b.IntLiteral(30)});
       const int32_t test = b.Command(kCmdIf, {B::IntTemp(0), 0});
       b.Command(kOpAssignLL, {sum, b.IntLiteral(5)});
       b.Patch(test + 2, B::WordAddress(b.Here()));
       return std::vector<int32_t>{sum, B::IntTemp(0), B::IntTemp(1), B::IntTemp(2)};
     },
     3},
};

// Each case runs fused first, then plain, and the two outcomes must be equal in every field.
TEST_F(CommandFusionTest, EachFusedPairBehavesAsItsTwoCommands) {
  for (const FusionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome fused = RunWith(c, true);
    const Outcome plain = RunWith(c, false);
    EXPECT_EQ(fused, plain);
  }
}

TEST_F(CommandFusionTest, FusedPairsGiveTheResultsOfTheirCommands) {
  // Float results are compared through their bit patterns, so infinity is turned into one here.
  const int32_t kInfinityBits = std::bit_cast<int32_t>(std::numeric_limits<float>::infinity());
  // The pairs' values themselves, so that the table above compares against something right.
  EXPECT_EQ(RunWith(kCases[0], true).bits, (std::vector<int32_t>{-2147483646, -2147483646}));
  EXPECT_EQ(RunWith(kCases[2], true).bits, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(RunWith(kCases[3], true).bits, (std::vector<int32_t>{5, 1}));
  EXPECT_EQ(RunWith(kCases[5], true).bits, (std::vector<int32_t>{13, 1 + 4 + 7 + 10}));
  const Outcome warned = RunWith(kCases[6], true);
  // Error 111 is the warning both division-by-zero cases expect.
  EXPECT_EQ(warned.errorCode, 111);
  EXPECT_EQ(warned.errorCommandWord, 3);
  EXPECT_EQ(warned.programCounter, 7) << "the slice ends before the assignment";
  EXPECT_EQ(warned.bits, (std::vector<int32_t>{9, 0}));
  EXPECT_EQ(RunWith(kCases[7], true).bits, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(RunWith(kCases[8], true).bits,
            (std::vector<int32_t>{kInfinityBits, kInfinityBits, kInfinityBits}));
  EXPECT_EQ(RunWith(kCases[9], true).bits,
            (std::vector<int32_t>{std::bit_cast<int32_t>(2.5f), std::bit_cast<int32_t>(7.5f)}));
  EXPECT_EQ(RunWith(kCases[10], true).bits, (std::vector<int32_t>{5, 1}));
  // Temporary 1 read as 0 makes the IF jump, so x stays 0 while temporary 0 holds 1.
  EXPECT_EQ(RunWith(kCases[11], true).bits, (std::vector<int32_t>{0, 1})) << "the temporary IF tests is 0";
  EXPECT_EQ(RunWith(kCases[12], true).bits, (std::vector<int32_t>{0, -3, 0}));
  const Outcome warnedFloat = RunWith(kCases[13], true);
  EXPECT_EQ(warnedFloat.errorCode, 111);
  EXPECT_EQ(warnedFloat.programCounter, 7) << "the slice ends before the assignment";
  EXPECT_EQ(warnedFloat.bits, (std::vector<int32_t>{std::bit_cast<int32_t>(9.0f), 0}));
  EXPECT_EQ(RunWith(kCases[14], true).bits, (std::vector<int32_t>{0, 7, 7, 0}));
  EXPECT_EQ(RunWith(kCases[15], true).bits, (std::vector<int32_t>{5, 40, 1, 40, 40}));
  const Outcome outside = RunWith(kCases[16], true);
  EXPECT_NE(outside.errorCode, 0);
  EXPECT_EQ(outside.errorCommandWord, 3);
  EXPECT_EQ(outside.bits, (std::vector<int32_t>{0, 0, 0, 0}));
}

// Five commands a pass, so 40 passes make 200 commands; the 201st is the addition at word 0, and
// its assignment starts at word 4. x has gained 2 per pass, giving 80, while the temporary already
// holds 81.
TEST_F(CommandFusionTest, ASyncOnCheckDueBetweenTheHalvesEndsTheSliceBetweenThem) {
  // x = x + 1 twice, then GOTO the start: five commands a pass, so the 201st command is the first
  // half of a pair, and the slice ends with the ProgramCounter on the second half.
  ImageBuilder program;
  const int32_t x = program.IntVariable();
  const int32_t one = program.IntLiteral(1);
  program.Command(kOpAddLLL, {B::IntTemp(0), x, one});
  program.Command(kOpAssignLL, {x, B::IntTemp(0)});
  program.Command(kOpAddLLL, {B::IntTemp(0), x, one});
  program.Command(kOpAssignLL, {x, B::IntTemp(0)});
  program.Command(kCmdGoto, {B::WordAddress(0)});
  program.EndProgram();
  // Both tables load the same built image and must stop on the same word with the same cells.
  for (const bool fused : {true, false}) {
    SCOPED_TRACE(fused ? "fused" : "plain");
    LoadForSyncOnSlice(program, fused);
    // Holding the key makes the SYNC ON check find something, so the slice ends at the check.
    platform::headless::SetKeyHeld(platform::kVkF11, true);
    ExecuteSlice();
    platform::headless::SetKeyHeld(platform::kVkF11, false);
    EXPECT_EQ(ProgramCounter, 4) << "after the first half of a pair";
    EXPECT_EQ(Int(x), 80);
    EXPECT_EQ(Int(B::IntTemp(0)), 81);
    // The command counter is back at 0 after the check.
    EXPECT_EQ(CommandCounter, 0u);
    EndRun();
  }
}

// While no key is held the SYNC ON check finds nothing, and a chain of handlers makes it itself
// instead of going back to the dispatch loop: it must come on the same commands. Five commands a
// pass (x = x + 1, the test, the IF, the GOTO) until END stops the slice after 1,000 passes; the
// commands since the last check tell whether every check came on its 201st command.
TEST_F(CommandFusionTest, ChecksMadeInsideTheChainComeOnTheSameCommands) {
  ImageBuilder program;
  const int32_t x = program.IntVariable();
  program.Command(kOpAddLLL, {B::IntTemp(0), x, program.IntLiteral(1)});
  program.Command(kOpAssignLL, {x, B::IntTemp(0)});
  program.Command(kOpGreaterLLL, {B::IntTemp(1), x, program.IntLiteral(999)});
  const int32_t test = program.Command(kCmdIf, {B::IntTemp(1), 0});
  program.Command(kCmdEnd);
  // While x is 999 or less the comparison is 0, and the IF jumps over END to the GOTO.
  program.Patch(test + 2, B::WordAddress(program.Here()));
  program.Command(kCmdGoto, {B::WordAddress(0)});
  program.EndProgram();
  for (const bool fused : {true, false}) {
    SCOPED_TRACE(fused ? "fused" : "plain");
    LoadForSyncOnSlice(program, fused);
    ExecuteSlice();
    EXPECT_EQ(Int(x), 1000);
    // 1,000 passes of five commands (the last ends with END in place of the GOTO): 24 checks.
    EXPECT_EQ(CommandCounter, 5000u - 24u * 201u);
    EndRun();
  }
}

TEST_F(CommandFusionTest, DebugModeTracesBothCommandsOfAPair) {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/qm-fusion-trace-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  // The log is then looked for as QM.LOG inside this folder.
  gSettings.programFolder = folder.string() + "/";
  gSettings.debugModeFlag = true;
  ImageBuilder program;
  const int32_t x = program.IntVariable();
  program.Command(kOpAddLLL, {B::IntTemp(0), program.IntLiteral(1), program.IntLiteral(2)});
  program.Command(kOpAssignLL, {x, B::IntTemp(0)});
  EXPECT_EQ(Run(program), 0);
  EXPECT_EQ(Int(x), 3);
  // Flushed before the file is read, so both entries are written out.
  FlushDiagnosticsLog();
  std::stringstream log;
  log << std::ifstream(folder / "QM.LOG").rdbuf();
  // Word 0 is the addition and word 4 the assignment, so an entry for each shows that both halves
  // of the pair were traced.
  for (const char* entry : {"PC0=81", "PC4=151"}) {
    EXPECT_NE(log.str().find(entry), std::string::npos) << entry << "\n" << log.str();
  }
  // Settings are reset so later tests don't inherit debug mode or this folder.
  gSettings = Settings{};
  DeleteDiagnosticsLog();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qm::test

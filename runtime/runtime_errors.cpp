// Runtime errors: raising, texts, the shut-down text, the error log and the RUNTIMETEST report.
#include "runtime/runtime_errors.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "runtime/compiler_services.h"
#include "runtime/diagnostics.h"
#include "runtime/float_text.h"
#include "runtime/frame_services.h"
#include "runtime/interpreter.h"
#include "runtime/language_words.h"
#include "runtime/settings.h"
#include "runtime/value_text.h"

namespace qm {

// The single shared error state: the header's inline references (PendingErrorCode,
// ProgramEndedFlag and the rest) alias its fields, so a write through any of them lands here.
RuntimeErrorState RuntimeErrors;

namespace {

// Codes that RaiseRuntimeError always raises as warnings.
constexpr RuntimeErrorCode kAlwaysWarnings[] = {1503, 2002, 2007, 2008, 2009, 2010, 3002, 3004, 3201,
                                                3502, 3504, 3507, 4001, 4002, 4101, 7901, 8002, 9011};

// Texts that concern the language file itself, or a fault, and so need no language file.
struct FixedText {
  RuntimeErrorCode code;
  const char* text;
};
// Checked before the language words, so these codes get their text even when no language file has
// been loaded.
constexpr FixedText kFixedTexts[] = {
    {kErrorLanguageMissing, "Language not found"},
    {kErrorSevereException, "Severe Exception!"},
    {kErrorLanguageTooOld, "Language file not updated"},
};

// Formats one int with a printf format; snprintf cuts anything longer than 31 characters and still
// ends the buffer with its terminator.
std::string Printf(const char* format, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// One "P<n>:<value>" line of the report for an operand cell of the given kind; "" for others.
std::string ParameterLine(int32_t position, const ValueCell& cell, char letter) {
  std::string line = "P" + std::to_string(position) + ":";
  // The letter, not the cell's own kind, picks the field that is read. For example, position 3
  // with letter 'l' and integer 42 gives "P3:42\n".
  switch (letter) {
    case 'l':
      return line + std::to_string(cell.i) + "\n";
    case 'f':
      return line + FormatFloatG(cell.f) + "\n";
    case 's':
      return line + CellText(cell) + "\n";
    default:
      return {};
  }
}

char LetterOfKind(CellKind kind) {
  switch (kind) {
    case CellKind::Integer:
      return 'l';
    case CellKind::Float:
      return 'f';
    case CellKind::String:
      return 's';
  }
  // A kind outside the three yields 0, which ParameterLine turns into no line.
  return 0;
}

// The report covers the operand words at positions 1 to 9 after the command word.
constexpr int32_t kReportedOperands = 9;

}  // namespace

bool IsAlwaysWarning(RuntimeErrorCode code) {
  return std::find(std::begin(kAlwaysWarnings), std::end(kAlwaysWarnings), code) != std::end(kAlwaysWarnings);
}

void RaiseRuntimeError(RuntimeErrorCode code) {
  // The report is taken before the warning check, so listed warning codes raised through here are
  // reported too; a direct RaiseRuntimeWarning makes no report.
  if (RuntimeTestFlag()) ReportRuntimeErrorToClipboard(CurrentCommandWord());
  if (IsAlwaysWarning(code)) {
    RaiseRuntimeWarning(code);
    return;
  }
  StopFlag = 1;
  PendingErrorCode = code;
  PendingErrorIsWarning = 0;
  RuntimeErrors.errorCommandWord = CurrentCommandWord();
  // The quit message wakes the run loop, which then sees StopFlag and the pending code.
  platform::PostQuitMessage(0);
  // An error raised from a typed command-line line leaves ProgramEndedFlag as it was, so the
  // stopped program can still be resumed.
  if (!CliActiveFlag) ProgramEndedFlag = 1;
}

// Never sets ProgramEndedFlag, which keeps the program resumable.
void RaiseRuntimeWarning(RuntimeErrorCode code) {
  StopFlag = 1;
  PendingErrorCode = code;
  PendingErrorIsWarning = 1;
  RuntimeErrors.errorCommandWord = CurrentCommandWord();
  platform::PostQuitMessage(0);
}

int ErrorsWordKeyForCode(RuntimeErrorCode code) {
  for (const ErrorWordRun& run : kErrorWordRuns) {
    // The first run that holds the code wins. The key is its offset into the run: a run of codes
    // 2000 to 2010 from key 50 maps code 2003 to key 53.
    if (code >= run.firstCode && code <= run.lastCode) return run.firstKey + (code - run.firstCode);
  }
  return -1;
}

std::string GetErrorMessageText(RuntimeErrorCode code) {
  for (const FixedText& fixed : kFixedTexts) {
    if (fixed.code == code) return fixed.text;
  }
  const int key = ErrorsWordKeyForCode(code);
  if (key >= 0) {
    const std::string& word = GetWord(WordSection::Errors, key);
    // An empty word falls through to the numbered text instead of giving a blank message.
    if (!word.empty()) return word;
  }
  // A code without a text (or a language file without its word) still tells what happened.
  return Printf("Error %d", code);
}

std::string FormatRuntimeErrorText() {
  const char* word = PendingErrorIsWarning ? "Warning" : "Error";
  // For example, a warning below kFirstSystemError reads "Runtime Warning : <text>. <engine
  // error>". The ". " is added even when the engine error is empty.
  std::string text = PendingErrorCode < kFirstSystemError ? "Runtime " : "System ";
  text += word;
  text += " : ";
  text += GetErrorMessageText(PendingErrorCode);
  text += ". ";
  text += Services().display->LastEngineError();
  return text;
}

void LogRuntimeError(const std::string& text) {
  if (!DebugModeFlag()) return;
  // The key carries the current UTC time, so each logged error gets its own entry.
  WriteErrorLogEntry(FormatErrorLogKey(kRuntimeErrorKind, platform::SystemClock().UtcNow()), text);
}

std::string BuildRuntimeErrorReport(int32_t commandWord) {
  const int32_t id = ProgramWordAt(commandWord);
  // The report is empty when the index is negative or the word there is not an id above 0.
  if (commandWord < 0 || id <= 0) return {};
  CompilerServices& compiler = Compiler();
  const bool withCompiler = compiler.Present();

  std::string report = Printf("Line Number:%d\n", SourceLineOfWord(commandWord));
  report += Printf("Command Number:%d\n", id);
  // The compiler's command name is used when the compiler is present. Without it, the internal
  // error code is given so the report still says something beyond the id.
  if (withCompiler) {
    std::string name;
    compiler.CommandName(id, name);
    report += "Name:" + name + "\n";
  } else {
    report += Printf("Internal Error Code:%d\n", InternalErrorCode);
  }
  for (int32_t position = 1; position <= kReportedOperands; ++position) {
    const int32_t word = ProgramWordAt(commandWord + position);
    CellKind kind;
    const ValueCell* cell = word != 0 ? OperandCell(word, kind) : nullptr;
    // Zero operand words, and words OperandCell cannot resolve, leave gaps in the P numbering
    // instead of stopping the loop.
    if (cell == nullptr) continue;
    // The compiler's signature letter prints the cell as the command declares it. Without a
    // compiler, the letter comes from the cell's own kind.
    const char letter = withCompiler ? compiler.SignatureLetter(id, position) : LetterOfKind(kind);
    report += ParameterLine(position, *cell, letter);
  }
  return report;
}

void ReportRuntimeErrorToClipboard(int32_t commandWord) {
  const std::string report = BuildRuntimeErrorReport(commandWord);
  if (!report.empty()) platform::SetClipboardText(report);
}

namespace {
// Keeps its message until ClearNotInThisBuild or ResetRuntimeErrorState; the run's outcome reads
// it through NotInThisBuildText.
std::string gNotInThisBuild;
}

void EndRunNotInThisBuild(const std::string& what) {
  // Unlike RaiseRuntimeError, this sets no pending code and marks the program ended even while the
  // command line is open; the stored text alone tells this ending apart.
  StopFlag = 1;
  gNotInThisBuild = what + " is not in this build";
  RuntimeErrors.errorCommandWord = CurrentCommandWord();
  ProgramEndedFlag = 1;
  platform::PostQuitMessage(0);
}

const std::string& NotInThisBuildText() { return gNotInThisBuild; }
void ClearNotInThisBuild() { gNotInThisBuild.clear(); }

void ResetRuntimeErrorState() {
  gNotInThisBuild.clear();
  PendingErrorCode = 0;
  PendingErrorIsWarning = 0;
  ProgramEndedFlag = 0;
  CliActiveFlag = 0;
  InternalErrorCode = 0;
  // -1 means no command raised an error; StopFlag is not reset here.
  RuntimeErrors.errorCommandWord = -1;
}

}  // namespace qm

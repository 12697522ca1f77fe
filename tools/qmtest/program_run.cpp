// Compiling and running one conformance program, and checking what it left against its REM
// expectations.
#include "tools/qmtest/program_run.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "app/system_start.h"
#include "compiler/compile.h"
#include "compiler/source_loader.h"
#include "platform/byte_reader.h"
#include "platform/current_folder.h"
#include "runtime/arrays.h"
#include "runtime/program_image.h"
#include "runtime/run_program.h"
#include "runtime/runtime_errors.h"
#include "tools/qmtest/audio_run.h"
#include "tools/qmtest/screen_run.h"

namespace qm::qmtest {

namespace {

// InputEnded is treated as a runtime error. The return after the switch covers an enum value
// outside the listed cases.
StopKind StopKindOf(const qm::RunOutcome& run) {
  switch (run.end) {
    case RunEnd::Ended:
      return StopKind::Ended;
    case RunEnd::RuntimeError:
      return run.warning ? StopKind::Warning : StopKind::RuntimeError;
    case RunEnd::MissingCommand:
      return StopKind::UnknownCommand;
    case RunEnd::InputEnded:  // qmtest scripts its input; standard input never types
      return StopKind::RuntimeError;
    case RunEnd::SystemError:
      return StopKind::NotLoaded;
    case RunEnd::LimitReached:
      return StopKind::TimeLimit;
  }
  return StopKind::NotLoaded;
}

// Floats print with the stream's default six significant digits. So 1234567 and 1234580, which
// FloatsMatch rejects, both appear as 1.23457e+06 in the message.
std::string Describe(const ExpectedValue& value) {
  std::ostringstream text;
  if (value.type == 's') {
    text << '"' << value.text << '"';
  } else if (value.type == 'f') {
    text << value.number;
  } else {
    text << value.integer;
  }
  return text.str();
}

// Only the expected type's field is compared. ReadVariable reads the actual value with that same
// type.
bool ValuesMatch(const ExpectedValue& actual, const ExpectedValue& expected) {
  if (expected.type == 's') return actual.text == expected.text;
  if (expected.type == 'f') return FloatsMatch(actual.number, expected.number);
  return actual.integer == expected.integer;
}

// `limitSeconds` appears only in the time-limit text. Callers pass 0 where the outcome is a
// compile error.
std::string DescribeStop(const RunOutcome& outcome, double limitSeconds) {
  std::ostringstream text;
  switch (outcome.stop) {
    case StopKind::CompileError:
      text << "compile error on line " << outcome.line << ": " << outcome.text;
      break;
    case StopKind::Ended:
      text << "the program ended normally";
      break;
    case StopKind::RuntimeError:
    case StopKind::Warning:
      text << (outcome.stop == StopKind::Warning ? "warning " : "runtime error ") << outcome.code << " ("
           << outcome.text << ") on line " << outcome.line;
      break;
    case StopKind::TimeLimit:
      text << "still running after " << limitSeconds << " s";
      break;
    case StopKind::UnknownCommand:
      text << outcome.text << " (command id " << outcome.code << ") on line " << outcome.line;
      break;
    case StopKind::NotLoaded:
      text << "system error: " << outcome.text;
      break;
  }
  return text.str();
}

// What differs between the way the program stopped and the way it was expected to.
std::vector<std::string> CheckStop(const Expectations& expected, const RunOutcome& outcome) {
  // With no stop expected, anything other than a normal end fails, including the time limit and an
  // unknown command.
  std::vector<std::string> failures;
  if (!expected.stop) {
    if (outcome.stop != StopKind::Ended) failures.push_back(DescribeStop(outcome, expected.limitSeconds));
    return failures;
  }
  const StopExpectation& stop = *expected.stop;
  // NOT BUILT takes precedence over the warning flag when the expected kind is chosen.
  const StopKind kind =
      stop.notBuilt ? StopKind::UnknownCommand : (stop.warning ? StopKind::Warning : StopKind::RuntimeError);
  // The kind, the code and the line must all agree. The code is an error number, or a command id
  // for UnknownCommand.
  if (outcome.stop != kind || outcome.code != stop.code || outcome.line != stop.line) {
    const char* wanted = stop.notBuilt ? "the end of the run, not in this build, at command "
                                       : (stop.warning ? "warning " : "runtime error ");
    failures.push_back("expected " + std::string(wanted) + std::to_string(stop.code) + " on line " +
                       std::to_string(stop.line) + ", got " + DescribeStop(outcome, expected.limitSeconds));
  }
  return failures;
}

std::vector<std::string> CheckCompileError(const CompileErrorExpectation& expected,
                                           const RunOutcome& outcome) {
  // Any outcome other than a compile error, including a runtime stop, is reported as "the program
  // compiled".
  if (outcome.stop != StopKind::CompileError) {
    return {"expected a compile error on line " + std::to_string(expected.line) +
            ", but the program compiled"};
  }
  std::vector<std::string> failures;
  // The text check is a case-sensitive substring search in the compiler's message.
  if (outcome.line != expected.line ||
      (expected.text && outcome.text.find(*expected.text) == std::string::npos)) {
    failures.push_back("expected a compile error on line " + std::to_string(expected.line) +
                       (expected.text ? " containing \"" + *expected.text + "\"" : "") + ", got " +
                       DescribeStop(outcome, 0));
  }
  return failures;
}

}  // namespace

// The parser holds the compiled program. ReadVariable looks up its variable tables after the run.
ProgramRun::ProgramRun() : parser_(std::make_unique<Parser>()) {}

ProgramRun::~ProgramRun() = default;

// The current folder is set to the program's folder, so the compile, which gets only the file
// name, and the run resolve paths from there. A compile failure returns before RunProgram, so
// `afterRun` and its checks never happen.
RunOutcome ProgramRun::Run(const std::string& path, double limitSeconds,
                           const std::function<void()>& afterRun) {
  platform::CurrentFolderScope folder(platform::FolderOfFile(path));
  RunOutcome outcome;
  const CompileOutcome compiled = Compile(*parser_, CompileOptions{platform::NameOfFile(path), {}});
  if (!compiled.Compiled()) {
    outcome.stop = StopKind::CompileError;
    outcome.text = compiled.errorText;
    outcome.line = compiled.line;
    return outcome;
  }
  RunOptions options;
  options.program = parser_.get();
  options.limitSeconds = limitSeconds;
  options.afterRun = afterRun;
  // The display fields come from UseDisplay, which CheckProgram calls before Run.
  options.displayWidth = display_.width;
  options.displayHeight = display_.height;
  options.displayDepth = display_.depth;
  options.fullScreen = !display_.windowed;
  options.windowMode = display_.windowed;
  // A program that names keys in REM INPUT types into the runtime command line too.
  ParserLineCompiler typedLines(*parser_);
  options.commandLineCompiler = display_.namedKeys ? &typedLines : nullptr;
  const qm::RunOutcome run = RunProgram(options);
  outcome.stop = StopKindOf(run);
  outcome.text = run.text;
  outcome.line = run.line;
  outcome.code = run.code;
  return outcome;
}

bool StartRunner(std::string& error) {
  StartSettings settings;
  if (StartSystem(settings) == 0) return true;
  error = FormatRuntimeErrorText();
  return false;
}

// The first variable of the expected type that is in the main scope, matches the array-ness and
// has the exact lower-cased name is used. CheckProgram calls this from the afterRun callback,
// before Run returns.
std::optional<ExpectedValue> ProgramRun::ReadVariable(const VariableExpectation& expectation,
                                                      std::string& why) const {
  const char type = expectation.value.type;
  const bool isArray = !expectation.indices.empty();
  OperandNumber number = -1;
  for (int32_t i = 0; i < parser_->VariableCount(type); ++i) {
    const VariableEntry& variable = parser_->Variable(type, i);
    if (variable.scope == kMainScope && variable.isArray == isArray && variable.name == expectation.name) {
      number = variable.number;
      break;
    }
  }
  if (number < 0) {
    why = "the program has no " + std::string(isArray ? "array " : "variable ") + expectation.name;
    return std::nullopt;
  }
  ExpectedValue value;
  value.type = type;
  if (!isArray) {
    const ValueCell& cell = ProgramImage.dataBlock[CellIndexOf(number)];
    // A null text cell reads as an empty string.
    if (type == 's') value.text = cell.s != nullptr ? cell.s : "";
    if (type == 'f') value.number = cell.f;
    if (type == 'l') value.integer = cell.i;
    return value;
  }

  const ArrayEntry* entry = ProgramArrays.Find(ArrayIndexOf(number));
  if (entry == nullptr || !entry->IsDimensioned()) {
    why = "the array " + expectation.name + " is not dimensioned";
    return std::nullopt;
  }
  // Too many indices are refused before any extent is read.
  if (expectation.indices.size() > static_cast<std::size_t>(kMaxArrayDimensions)) {
    why = "an array has at most " + std::to_string(kMaxArrayDimensions) + " dimensions";
    return std::nullopt;
  }
  // The first subscript varies fastest: s1 + e1 * (s2 + e2 * (s3 + ...)).
  const std::vector<int32_t>& indices = expectation.indices;
  // Take extents 4 and 3 with indices (2, 1): the offset is 2 + 4 × 1 = 6. Indices (1, 2, 1) give
  // 1 + 4 × 2 + 12 × 1 = 21. Subscripts not written count as 0. 64-bit arithmetic keeps the
  // products from overflowing.
  int64_t offset = indices[0];
  int64_t scale = 1;
  for (std::size_t k = 1; k < indices.size(); ++k) {
    scale *= entry->header.extent[k - 1];
    offset += scale * indices[k];
  }
  if (offset < 0 || offset >= entry->header.elementCount) {
    why = "the element is outside the array " + expectation.name;
    return std::nullopt;
  }
  if (type == 's') {
    const char* text = entry->Texts()[offset];
    value.text = text != nullptr ? text : "";
  }
  if (type == 'f') value.number = entry->Floats()[offset];
  if (type == 'l') value.integer = entry->Integers()[offset];
  return value;
}

namespace {

// The name is formatted as written in messages, for example "a(1, 2)".
std::string TargetName(const VariableExpectation& variable) {
  std::string target = variable.name;
  if (variable.indices.empty()) return target;
  target += "(";
  for (std::size_t i = 0; i < variable.indices.size(); ++i) {
    target += (i > 0 ? ", " : "") + std::to_string(variable.indices[i]);
  }
  return target + ")";
}

// What differs between the program's variables and the expected values.
std::vector<std::string> CheckValues(const ProgramRun& run,
                                     const std::vector<VariableExpectation>& variables) {
  // Each expectation gives at most one failure: the lookup's reason, or the value read against the
  // value wanted.
  std::vector<std::string> failures;
  for (const VariableExpectation& variable : variables) {
    std::string why;
    const std::optional<ExpectedValue> actual = run.ReadVariable(variable, why);
    if (!actual) {
      failures.push_back(why);
    } else if (!ValuesMatch(*actual, variable.value)) {
      failures.push_back(TargetName(variable) + " is " + Describe(*actual) + ", expected " +
                         Describe(variable.value));
    }
  }
  return failures;
}

}  // namespace

// The result is "PASS", or every failure joined by "; ". `onLimit` receives the limit before
// anything runs. Unreadable REM lines start the failure list, but the program still runs.
std::string CheckProgram(const std::string& path, const std::function<void(double)>& onLimit) {
  // Through the byte reader, as the compiler reads it: a file that cannot be read (a device, an
  // I/O error) fails with its reason instead of ending the process.
  const platform::FileBytes file = platform::ReadWholeFile(path, kMaxSourceFileBytes);
  if (!file.Ok())
    return "cannot read the file (" + platform::DescribeReadFailure(file, kMaxSourceFileBytes) + ")";
  const Expectations expected = ReadExpectations(file.bytes);
  if (onLimit) onLimit(expected.limitSeconds);
  std::vector<std::string> failures = expected.problems;

  // A SCRATCH program runs in a copy of its folder; its files are checked where it ran.
  std::optional<ScratchCopy> scratch;
  if (expected.files.scratch) {
    // The copy lives until this function returns, so the file checks below see it before it is
    // removed.
    scratch.emplace(path);
    if (scratch->ProgramPath().empty()) return "cannot make a scratch copy of the program's folder";
  }
  const std::string runPath = scratch ? scratch->ProgramPath() : path;

  ProgramRun run;
  // The display, the screen watch and the audio watch are all set up before Run. AudioWatch
  // chooses the devices and the clock before the engine starts. Locals are destroyed in reverse
  // order, so `hearing` restores its choices before `run` goes.
  run.UseDisplay(expected.screen);
  ScreenWatch watch(expected.screen);
  // The folder is made absolute here, so the audio references and the file checks do not depend on
  // the current folder that Run changes.
  const std::string folder = std::filesystem::absolute(runPath).parent_path().string();
  AudioWatch hearing(expected.audio, folder);
  // Each presented frame advances the stepped clock when the program has one.
  watch.EachFrame([&hearing] { hearing.Frame(); });
  std::vector<std::string> valueFailures;
  // Values, screen and audio are checked inside the run, while its state is still there. Their
  // failures are held in `valueFailures` and reported only when the program compiled and no
  // compile error was expected.
  RunOutcome outcome = run.Run(runPath, expected.limitSeconds, [&] {
    valueFailures = CheckValues(run, expected.variables);
    const std::vector<std::string> screen = watch.Check();
    valueFailures.insert(valueFailures.end(), screen.begin(), screen.end());
    const std::vector<std::string> audio = hearing.Check(folder);
    valueFailures.insert(valueFailures.end(), audio.begin(), audio.end());
  });
  // A run stopped by REM FRAMES ended as the program expected.
  if (outcome.stop == StopKind::TimeLimit && watch.EndedByFrameCount()) outcome.stop = StopKind::Ended;
  // When a compile error is expected, only that is checked. Stop, value and file results are
  // dropped.
  if (expected.compileError) {
    const std::vector<std::string> compile = CheckCompileError(*expected.compileError, outcome);
    failures.insert(failures.end(), compile.begin(), compile.end());
  } else if (outcome.stop == StopKind::CompileError) {
    failures.push_back(DescribeStop(outcome, 0));
  } else {
    // Failures are reported in order: stop, then values, screen and audio, then files.
    const std::vector<std::string> stop = CheckStop(expected, outcome);
    failures.insert(failures.end(), stop.begin(), stop.end());
    failures.insert(failures.end(), valueFailures.begin(), valueFailures.end());
    const std::vector<std::string> files = CheckFiles(expected.files, folder);
    failures.insert(failures.end(), files.begin(), files.end());
  }
  if (failures.empty()) return "PASS";
  std::string text;
  for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
  return text;
}

}  // namespace qm::qmtest

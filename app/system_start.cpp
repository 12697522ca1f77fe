// Start-up and shut-down of the whole system.
#include "app/system_start.h"

#include <cstdio>
#include <string>

#include "app/system_subsystems.h"
#include "platform/message_box.h"
#include "runtime/diagnostics.h"
#include "runtime/language_words.h"
#include "runtime/runtime_errors.h"
#include "runtime/settings.h"
#include "runtime/subsystem.h"

namespace qm {
namespace {

// Loads the interface words; a missing or outdated file is a system error that ends start-up.
int32_t LoadWords() {
  // Set by LoadLanguageWords; a value below kNewestErrorsKey makes the word file count as too old.
  int highestErrorsKey = 0;
  std::string error;
  if (!LoadLanguageWords(highestErrorsKey, &error)) {
    // An empty reason prints nothing, yet the missing-file code is still returned.
    if (!error.empty()) std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
    return kErrorLanguageMissing;
  }
  if (highestErrorsKey < kNewestErrorsKey) return kErrorLanguageTooOld;
  return 0;
}

}  // namespace

int32_t PrepareSystem(StartSettings& settings, const PathOptions& paths) {
  SetUpPaths(paths);
  int32_t fullScreen = 1;
  int32_t windowMode = 0;
  std::string settingsError;
  if (!ReadSetupSettings(fullScreen, windowMode, &settingsError)) {
    std::fprintf(stderr, "quillmoor: %s\n", settingsError.c_str());
    // Cleared so ReportSystemError, which acts only from kFirstSystemError, shows no stale code
    // for a failure whose reason is already printed.
    PendingErrorCode = 0;
    return kSettingsUnreadable;
  }
  settings.fullScreen = fullScreen != 0;
  settings.windowMode = windowMode != 0;
  return 0;
}

int32_t LoadWordsOfSystem() { return LoadWords(); }

bool InitSubsystems() {
  try {
    InstallSubsystems(SystemSubsystems());
  } catch (const SubsystemConflict& conflict) {
    std::fprintf(stderr, "quillmoor: %s\n", conflict.what());
    return false;
  }
  return true;
}

int32_t StartSystem(StartSettings& settings) {
  // Order: paths and settings, then subsystems, then words; either early failure returns
  // kSettingsUnreadable, and PrepareSystem here uses default paths.
  if (PrepareSystem(settings) != 0) return kSettingsUnreadable;
  if (!InitSubsystems()) return kSettingsUnreadable;
  // Kept in PendingErrorCode so ReportSystemError can later show and log a words failure.
  PendingErrorCode = LoadWordsOfSystem();
  return PendingErrorCode;
}

void ReportSystemError() {
  if (PendingErrorCode < kFirstSystemError) return;
  const std::string text = FormatRuntimeErrorText();
  LogRuntimeError(text);
  platform::ShowMessageBox("Error In Program", text);
}

void StopSystem() {
  // Each subsystem's systemEnd step runs before the log is flushed and the words and work files
  // go.
  RunSubsystemSteps(&Subsystem::systemEnd);
  FlushDiagnosticsLog();
  FreeLanguageWords();
  DeleteWorkFiles();
}

}  // namespace qm

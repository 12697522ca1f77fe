// Settings, paths and work files: SetUpPaths, SETUP.INI section SETTINGS, the stand-alone
// program's STARTUP section, and the work-file clean-up at exit.
#include "runtime/settings.h"

#include <climits>
#include <cstdlib>

#include "platform/constant_init.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "runtime/diagnostics.h"

namespace qm {

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT Settings gSettings;

namespace {

constexpr const char* kSetupFileName = "SETUP.INI";
constexpr const char* kSettingsSection = "SETTINGS";
constexpr const char* kStartupSection = "STARTUP";

// Only '/' counts as a separator: "data" becomes "data/", "data/" stays as it is, and "" becomes
// "/".
std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// "/opt/qm/run" gives "/opt/qm/"; a path without a slash gives "./", so the result is never empty.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The work-file names in `folder`; all empty for no folder.
void UseWorkFolder(const std::string& folder) {
  // Clearing all four names together keeps them consistent: an empty temp folder always means no
  // work files.
  if (folder.empty()) {
    gSettings.tempFolder = gSettings.workFilePath = gSettings.workFile2Path = gSettings.workWavPath = "";
    return;
  }
  gSettings.tempFolder = WithTrailingSeparator(folder);
  gSettings.workFilePath = gSettings.tempFolder + "workfile.tmp";
  gSettings.workFile2Path = gSettings.tempFolder + "workfil2.tmp";
  gSettings.workWavPath = gSettings.tempFolder + "workfile.wav";
}

// SETUP.INI of the program folder, parsed once: every setting is read from this one document.
struct SetupFile {
  platform::IniDocument document;
  // Set once a load has been tried, even if it failed, so a missing SETUP.INI is not looked for
  // again on every read.
  bool loaded = false;
};

SetupFile& Setup() {
  // A function-local static: built on first use, and reset by SetUpPaths through assignment.
  static SetupFile setup;
  return setup;
}

std::string ReadSetting(const char* key, const char* defaultValue) {
  // Every read goes through SetupDocument, so the first read loads the file if no one loaded it
  // before.
  return SetupDocument().Read(kSettingsSection, key, defaultValue);
}

// Only the exact text "1" turns a flag on; "yes" or " 1" leave it off.
bool FlagIsOn(const char* key) { return ReadSetting(key, "0") == "1"; }

int32_t NumberSetting(const char* key) { return SettingNumber(ReadSetting(key, "0")); }

// A diagnostics switch that is on starts a fresh log: each start of the system has its own.
bool DiagnosticsSwitch(const char* key) {
  // A switch that is off leaves the existing log untouched.
  if (!FlagIsOn(key)) return false;
  DeleteDiagnosticsLog();
  return true;
}

std::string ExternalEditorFrom(const std::string& value) {
  if (value.empty()) return "";
  // The name is taken relative to the program folder. A name whose file is not there gives "", the
  // same as no setting.
  std::string path = ProgramFolderFile(value);
  return platform::FileExists(path) ? path : std::string();
}

struct StartupSection {
  int32_t window, x, y, width, height;
};

StartupSection ReadStartupSection(const std::string& iniPath) {
  platform::IniDocument file;
  // Every key is read with the default "0", so a missing file or key gives 0 through
  // SettingNumber.
  file.Load(iniPath);  // a file that cannot be read leaves every key at 0
  auto number = [&](const char* key) { return SettingNumber(file.Read(kStartupSection, key, "0")); };
  return StartupSection{number("WINDOW"), number("WINPOSX"), number("WINPOSY"), number("WINSIZEX"),
                        number("WINSIZEY")};
}

void TakeStartupWindow(const StartupSection& startup) {
  // Only position and size are copied; the WINDOW value itself is handled by each caller.
  gSettings.standaloneWindowX = startup.x;
  gSettings.standaloneWindowY = startup.y;
  gSettings.standaloneWindowWidth = startup.width;
  gSettings.standaloneWindowHeight = startup.height;
}

}  // namespace

std::string ProgramFolderFile(const std::string& name) {
  return platform::ResolvePath(gSettings.programFolder + name);
}

int32_t SettingNumber(const std::string& value) {
  // strtoll reads leading digits only: "12abc" gives 12 and "abc" gives 0. Values out of range are
  // clamped, so "5000000000" gives INT32_MAX.
  long long number = std::strtoll(value.c_str(), nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

bool SetUpPaths(const PathOptions& options) {
  std::string current = platform::CurrentFolder();
  gSettings.startFolder = current.empty() ? std::string("./") : WithTrailingSeparator(current);
  // The cached document is reset before the program folder changes, so the next read loads
  // SETUP.INI from the new folder.
  Setup() = SetupFile();  // the program folder may change: SETUP.INI is read anew
  std::string program = options.programFolder;
  if (program.empty()) program = FolderOf(platform::ExecutablePath());
  gSettings.programFolder = WithTrailingSeparator(program);

  // With no temp folder given, creating one is put off until TempFolder is first called.
  gSettings.tempFolderPending = options.tempFolder.empty();
  UseWorkFolder(options.tempFolder);
  // Returns false only when a given temp folder cannot be made; its work-file names are still set.
  return gSettings.tempFolderPending || platform::EnsurePrivateFolder(options.tempFolder);
}

const std::string& TempFolder() {
  if (gSettings.tempFolderPending) {
    // The pending mark is cleared before the attempt, so a failure is not retried and the
    // work-file names stay empty.
    gSettings.tempFolderPending = false;
    const std::string temp = platform::PrivateTempFolder();
    if (platform::EnsurePrivateFolder(temp)) UseWorkFolder(temp);
  }
  return gSettings.tempFolder;
}

const std::string& WorkFilePath() {
  // Called first so the deferred temp folder exists before its path is read; the two accessors
  // below do the same.
  TempFolder();
  return gSettings.workFilePath;
}

const std::string& WorkFile2Path() {
  TempFolder();
  return gSettings.workFile2Path;
}

const std::string& WorkWavPath() {
  TempFolder();
  return gSettings.workWavPath;
}

bool LoadSetupFile(std::string* error) {
  SetupFile& setup = Setup();
  // Marked before loading, so a SetupDocument call that follows does not load the file a second
  // time.
  setup.loaded = true;
  // The document resolves the name itself: resolving it here too would look for a missing file
  // twice.
  return setup.document.Load(gSettings.programFolder + kSetupFileName, error);
}

const platform::IniDocument& SetupDocument() {
  if (!Setup().loaded) LoadSetupFile();
  return Setup().document;
}

bool ReadSetupSettings(int32_t& fullScreen, int32_t& windowMode, std::string* error) {
  const bool loaded = LoadSetupFile(error);
  // The values are read even when the load failed, which gives each setting its default.
  gSettings.blitFlipMode = FlagIsOn("BLITFLIPMODE");
  gSettings.blitOverdrawCount = FlagIsOn("BLITOVERDRAW") ? 2 : 1;
  gSettings.vertexBufferCreateMode = NumberSetting("VBCREATE");
  gSettings.vertexBufferUsageMode = NumberSetting("VBUSAGE");
  gSettings.overlay3DMode = NumberSetting("3DOVERLAY");
  gSettings.popupOffMode = NumberSetting("POPUPOFF");
  // windowModeRequested must be set before ApplyWindowModeSetting, which reads it.
  gSettings.windowModeRequested = FlagIsOn("WINDOWMODE");
  ApplyWindowModeSetting(fullScreen, windowMode);
  gSettings.externalEditorPath = ExternalEditorFrom(ReadSetting("EXTERNALEDITOR", ""));
  // Each switch that is on deletes the diagnostics log when read, so a log starts fresh with each
  // call.
  gSettings.debugModeFlag = DiagnosticsSwitch("DEBUGMODE");
  gSettings.traceModeFlag = DiagnosticsSwitch("TRACEMODE");
  gSettings.runtimeTestFlag = DiagnosticsSwitch("RUNTIMETEST");
  return loaded;
}

void ApplyWindowModeSetting(int32_t& fullScreen, int32_t& windowMode) {
  // Without the request, the caller's display values are left as they were.
  if (!gSettings.windowModeRequested) return;
  fullScreen = 0;
  windowMode = 1;
}

void ReadStandaloneStartupSection(const std::string& iniPath) {
  StartupSection startup = ReadStartupSection(iniPath);
  // The state becomes 1 only when WINDOW is exactly 1; any other value leaves it unchanged.
  if (startup.window != 1) return;
  gSettings.standaloneWindowState = 1;
  TakeStartupWindow(startup);
}

void ReadStandaloneWindowSettings(int32_t& fullScreen, int32_t& windowMode,
                                  const PackedFileLookup& packedLookup) {
  // Acts only while the state is 2. The state is then replaced by WINDOW, so a later call does
  // nothing unless WINDOW is 2 again.
  if (gSettings.standaloneWindowState != 2) return;
  std::optional<std::string> packed;
  if (packedLookup) packed = packedLookup("setup.ini", "dat");
  // A copy found through packedLookup is preferred over SETUP.INI resolved by its plain name.
  std::string iniPath = packed ? *packed : platform::ResolvePath(kSetupFileName);

  StartupSection startup = ReadStartupSection(iniPath);
  gSettings.standaloneWindowState = startup.window;
  if (startup.window != 1) return;
  windowMode = 1;
  fullScreen = 0;
  TakeStartupWindow(startup);
}

void DeleteWorkFiles() {
  // When the start folder is gone the current folder stays; the work file has a full path.
  if (!gSettings.startFolder.empty()) {
    // Returning to the start folder first restores the process's folder; the wav path is full, so
    // the deletion does not depend on it.
    platform::ChangeFolder(gSettings.startFolder);
  }
  if (!gSettings.workWavPath.empty()) platform::DeleteFileIfExists(gSettings.workWavPath);
}

}  // namespace qm

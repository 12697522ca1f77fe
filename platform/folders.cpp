// The system's own folders: the "Windows folder" for WIN.INI and the registry store, the private
// temporary folder for work files (and its removal, even when a signal ends the process), the
// current folder, and the executable's path.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/constant_init.h"
#include "platform/files.h"

namespace qm::platform {
namespace {

struct FolderState {
  std::mutex mutex;
  std::string windowsOverride;
  std::string tempOverride;
  std::string createdTemp;  // the private folder this process made (removed at exit)
};

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT FolderState gFolders;

std::string EnvironmentFolder(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvironmentFolder("HOME");
  if (!home.empty()) return home;
  if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::string DataHome() {
  std::string data = EnvironmentFolder("XDG_DATA_HOME");
  return data.empty() ? HomeFolder() + "/.local/share" : data;
}

// Makes `folder` and any folder above it that is missing; failures are left to whoever uses it.
std::string EnsureFolder(const std::string& folder) {
  struct stat info;
  if (folder.empty() || (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return folder;
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1))
    mkdir(folder.substr(0, slash).c_str(), 0777);
  mkdir(folder.c_str(), 0777);
  return folder;
}

constexpr std::string_view kTempPrefix = "quillmoor-";
constexpr int kDeepestTempFolder = 16;  // levels below the work folder that removal descends
constexpr int kRemovalPasses = 64;      // rereads of a folder whose entries are being removed

// Removes `name` (a file, or a folder with everything in it) in the folder open as `parentFd`.
// Only system calls that are safe in a signal handler: the handler removes the work folder too.
// Symbolic links are removed, never followed.
void RemoveTreeAt(int parentFd, const char* name, int depth) {
  if (unlinkat(parentFd, name, 0) == 0 || errno == ENOENT) return;
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  // Removing entries while reading a folder may skip some: read it again until it is empty.
  for (int pass = 0; pass < kRemovalPasses && depth < kDeepestTempFolder; ++pass) {
    bool removedAny = false;
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        RemoveTreeAt(fd, entry->d_name, depth + 1);
        removedAny = true;
      }
    }
    if (!removedAny) break;
  }
  close(fd);
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// The created folder's path for the signal handler, which may not touch std::string.
char gCreatedTempPath[PATH_MAX];

void RemoveCreatedTempFolder() {
  if (gCreatedTempPath[0] != '\0') RemoveTreeAt(AT_FDCWD, gCreatedTempPath, 0);
}

// The temporary files being written (MarkTemporaryFile), kept where a signal handler may read
// them: a slot is claimed, filled, then published; the handler reads only published slots.
constexpr int kTemporaryFileSlots = 8;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotPublished };
struct TemporaryFileSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX]{};
};
// Constant-initialised: all zero, so no start-up code writes its 32 KiB.
constinit TemporaryFileSlot gTemporaryFiles[kTemporaryFileSlots];

void RemoveTemporaryFiles() {
  for (TemporaryFileSlot& slot : gTemporaryFiles) {
    if (slot.state.load() == kSlotPublished) unlink(slot.path);
  }
}

// SIGINT, SIGTERM and SIGHUP end the process as they would, after removing the work folder and
// the temporary files being written.
void RemoveTempFolderAndDie(int signalNumber) {
  int savedErrno = errno;
  RemoveTemporaryFiles();
  RemoveCreatedTempFolder();
  errno = savedErrno;
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Handlers only where nobody set one: a window library's own handler turns these signals into a
// quit request, and the exit then removes the folder. Installed once.
void RemoveTempFolderOnSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction removal {};
    removal.sa_handler = RemoveTempFolderAndDie;
    sigemptyset(&removal.sa_mask);
    sigaction(signalNumber, &removal, nullptr);
  }
}

// The process id in a work-folder name "quillmoor-<pid>-XXXXXX", or 0 for any other name.
pid_t ProcessOfTempFolder(std::string_view name) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return 0;
  name.remove_prefix(kTempPrefix.size());
  long long pid = 0;
  std::size_t digits = 0;
  while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-' || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessHasEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// mkdtemp makes the folder with mode 0700 under a fresh unpredictable name.
std::string MakePrivateFolder() {
  std::string base = EnvironmentFolder("TMPDIR");
  for (const std::string& parent : {base, std::string("/tmp")}) {
    if (parent.empty()) continue;
    RemoveStaleTempFolders(parent);
    std::string pattern = parent + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data())) return pattern;
  }
  return "";
}

}  // namespace

std::string WindowsFolderPath() {
  std::lock_guard<std::mutex> lock(gFolders.mutex);
  return gFolders.windowsOverride.empty() ? DataHome() + "/quillmoor/windows" : gFolders.windowsOverride;
}

std::string WindowsFolder() { return EnsureFolder(WindowsFolderPath()); }

std::string PrivateTempFolder() {
  std::lock_guard<std::mutex> lock(gFolders.mutex);
  if (!gFolders.tempOverride.empty()) return EnsureFolder(gFolders.tempOverride);
  if (gFolders.createdTemp.empty()) {
    gFolders.createdTemp = MakePrivateFolder();
    if (!gFolders.createdTemp.empty() && gFolders.createdTemp.size() < sizeof gCreatedTempPath) {
      std::memcpy(gCreatedTempPath, gFolders.createdTemp.c_str(), gFolders.createdTemp.size() + 1);
      std::atexit(RemoveCreatedTempFolder);
      RemoveTempFolderOnSignals();
    }
  }
  return gFolders.createdTemp;
}

int MarkTemporaryFile(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  RemoveTempFolderOnSignals();
  for (int mark = 0; mark < kTemporaryFileSlots; ++mark) {
    TemporaryFileSlot& slot = gTemporaryFiles[mark];
    int expected = kSlotFree;
    if (!slot.state.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kSlotPublished);
    return mark;
  }
  return -1;
}

int MakeMarkedTemporaryFile(std::string& pathTemplate, int& mark) {
  // The file must not appear before its mark: a signal between the two would leave it behind.
  // The three signals wait until it is marked (the handlers are installed by then).
  RemoveTempFolderOnSignals();
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signalNumber);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int fd = mkstemp(pathTemplate.data());
  const int savedErrno = errno;
  mark = fd < 0 ? -1 : MarkTemporaryFile(pathTemplate);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = savedErrno;
  return fd;
}

void UnmarkTemporaryFile(int mark) {
  if (mark >= 0 && mark < kTemporaryFileSlots) gTemporaryFiles[mark].state.store(kSlotFree);
}

void RemoveStaleTempFolders(const std::string& parent) {
  DIR* folder = opendir(parent.c_str());
  if (!folder) return;
  int parentFd = dirfd(folder);
  const uid_t user = getuid();
  while (dirent* entry = readdir(folder)) {
    pid_t owner = ProcessOfTempFolder(entry->d_name);
    if (owner == 0 || owner == getpid()) continue;
    struct stat info;
    if (fstatat(parentFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode) || info.st_uid != user || !ProcessHasEnded(owner)) continue;
    RemoveTreeAt(parentFd, entry->d_name, 0);
  }
  closedir(folder);
}

std::string CurrentFolder() {
  std::string folder(PATH_MAX, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return "";
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

bool ChangeFolder(const std::string& hostPath) { return !hostPath.empty() && chdir(hostPath.c_str()) == 0; }

bool EnsurePrivateFolder(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  if (mkdir(hostPath.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  if (lstat(hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
  return (info.st_mode & 0777) == 0700 || chmod(hostPath.c_str(), 0700) == 0;
}

// readlink alone: the link's size that a library asks for first is 0 under /proc anyway.
std::string ExecutablePath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  return path;
}

void OverrideWindowsFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFolders.mutex);
  gFolders.windowsOverride = folder;
}

void OverridePrivateTempFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFolders.mutex);
  gFolders.tempOverride = folder;
}

}  // namespace qm::platform

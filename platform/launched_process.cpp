// Launched programs (see launched_process.h). A child is started by posix_spawn and watched
// through a pidfd; children nobody keeps are reaped by a SIGCHLD-free sweep at every poll and
// launch, so none stays a zombie.
#include "platform/launched_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

// The children inherit the current environment through this.
extern char** environ;

namespace qm::platform {
namespace {

// gMutex guards gKeptPid, gKeptFd and gUnkept, which launching, polling and forgetting all change.
std::mutex gMutex;
pid_t gKeptPid = -1;
int gKeptFd = -1;
std::vector<pid_t> gUnkept;  // started, not kept, not yet reaped

bool Reaped(pid_t pid) {
  int status = 0;
  const pid_t got = waitpid(pid, &status, WNOHANG);
  // WNOHANG returns 0 while the child still runs. ECHILD means there is nothing left to wait for,
  // so the pid is counted as reaped and leaves the list.
  return got == pid || (got < 0 && errno == ECHILD);
}

void ReapUnkept() { std::erase_if(gUnkept, Reaped); }

void ForgetKeptLocked() {
  if (gKeptFd >= 0) close(gKeptFd);
  gKeptFd = -1;
  // The caller holds gMutex. A kept child that is still running moves to gUnkept, so a later sweep
  // reaps it.
  if (gKeptPid > 0 && !Reaped(gKeptPid)) gUnkept.push_back(gKeptPid);
  gKeptPid = -1;
}

bool IsRunnable(const std::string& path) {
  struct stat info;
  // A directory or a file without execute permission fails here; if it exists, LaunchProgram hands
  // it to xdg-open.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// argv points into the strings of `arguments`, which must outlive the spawn. The chdir action
// makes the child enter `folder` before exec. `searchPath` selects posix_spawnp, which looks the
// name up on PATH (used for xdg-open).
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& folder, bool searchPath) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int failed = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                                : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& parameters) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < parameters.size();) {
    const char c = parameters[i];
    // White space outside a group ends an argument. Runs of spaces add nothing, because inArgument
    // is false after the first. A lone "" sets inArgument and so yields an empty argument.
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    // x\\\"y has three backslashes before the quote: 3/2 gives one backslash, and the odd count
    // adds a literal quote, giving x\"y. With two backslashes the quote would toggle the group
    // instead.
    if (c == '\\') {
      size_t count = 0;
      while (i < parameters.size() && parameters[i] == '\\') ++count, ++i;
      if (i < parameters.size() && parameters[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

bool LaunchProgram(const std::string& file, const std::string& parameters, const std::string& folder,
                   bool keep) {
  std::lock_guard<std::mutex> lock(gMutex);
  ReapUnkept();
  // The earlier kept child is let go before anything else, even when this launch then fails.
  ForgetKeptLocked();
  if (file.empty()) return false;
  // A relative file is joined to the folder: "run.sh" in "/tmp/x" becomes "/tmp/x/run.sh". An
  // absolute path, or an empty folder, is used as it stands.
  const std::string inFolder = (file[0] == '/' || folder.empty()) ? file : folder + "/" + file;
  pid_t pid = -1;
  if (IsRunnable(inFolder)) {
    std::vector<std::string> arguments{inFolder};
    for (std::string& argument : SplitCommandLine(parameters)) arguments.push_back(std::move(argument));
    pid = Spawn(arguments, folder, false);
  } else if (access(inFolder.c_str(), F_OK) == 0) {
    pid = Spawn({"xdg-open", inFolder}, folder, true);
  }
  if (pid < 0) return false;
  if (keep) {
    gKeptPid = pid;
    // pidfd_open is reached through syscall. If it fails, gKeptFd stays -1 and PollKeptProcess
    // falls back to polling with waitpid.
    gKeptFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  } else {
    gUnkept.push_back(pid);
  }
  return true;
}

bool PollKeptProcess() {
  std::lock_guard<std::mutex> lock(gMutex);
  ReapUnkept();
  if (gKeptPid < 0) return false;
  bool ended = false;
  if (gKeptFd >= 0) {
    pollfd watch{gKeptFd, POLLIN, 0};
    // A zero timeout keeps the poll from blocking. A pidfd becomes readable once its process has
    // exited.
    ended = poll(&watch, 1, 0) > 0;
  }
  // Without a pidfd, waitpid with WNOHANG decides at every poll. With one, waitpid also collects
  // the exit status so no zombie remains.
  if (ended || gKeptFd < 0) ended = Reaped(gKeptPid);
  if (!ended) return true;
  close(gKeptFd);
  gKeptFd = -1;
  gKeptPid = -1;
  return false;
}

void ForgetKeptProcess() {
  std::lock_guard<std::mutex> lock(gMutex);
  ForgetKeptLocked();
  ReapUnkept();
}

}  // namespace qm::platform

// Window titles held by the running instances: each title is a lock file in the user's Windows
// folder, locked (flock) by the process that claimed it. The lock ends with the process, so a
// crashed instance never keeps its title.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "platform/window.h"

namespace qm::platform {
namespace {

std::mutex gTitlesMutex;
std::map<std::string, int> gClaimedTitles;  // title -> open, locked descriptor

// A file name for any title: letters and digits kept, every other byte written as %XX. (Spelt by
// hand: formatting is the only use of the C library's printf code in a start.)
std::string LockFileNameFor(const std::string& title) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string name;
  for (unsigned char c : title) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += kHexDigits[c >> 4];
      name += kHexDigits[c & 0xF];
    }
  }
  return name + ".lock";
}

}  // namespace

bool ClaimWindowTitle(const std::string& title) {
  std::lock_guard<std::mutex> lock(gTitlesMutex);
  if (gClaimedTitles.count(title)) return true;
  const std::string path = WindowsFolderPath() + "/window-titles/" + LockFileNameFor(title);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    // The folders are made at the first start only: later starts open the lock file at once.
    CreateFolder(WindowsFolder() + "/window-titles");
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) return true;  // no way to know: claiming never stops start-up
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  gClaimedTitles[title] = fd;
  return true;
}

}  // namespace qm::platform

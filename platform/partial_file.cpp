// The new file of a PartialFile is made with O_EXCL under a name no other file has, so nothing
// already there is written through (a link put at that name is refused, never followed).
#include "platform/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace qm::platform {
namespace {

std::atomic<unsigned> gNextNumber{0};

std::string WritingName(const std::string& target) {
  return target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(gNextNumber++);
}

}  // namespace

bool PartialFile::Begin(const std::string& target) {
  Abandon();
  if (target.empty()) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = WritingName(target);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      fd_ = fd;
      target_ = target;
      writingPath_ = std::move(path);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool PartialFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool PartialFile::Commit() {
  if (fd_ < 0) return false;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!closed || std::rename(writingPath_.c_str(), target_.c_str()) != 0) {
    unlink(writingPath_.c_str());
    writingPath_.clear();
    return false;
  }
  writingPath_.clear();
  return true;
}

void PartialFile::Abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(writingPath_.c_str());
  writingPath_.clear();
}

}  // namespace qm::platform

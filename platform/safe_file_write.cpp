// Whole-file writes through a temporary file and a rename.
#include "platform/safe_file_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace qm::platform {
namespace {

// Loops because write may take fewer bytes than asked; a call interrupted by a signal (EINTR) is
// retried, and a write of zero bytes counts as failure so the loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// The permissions the new file gets: the old file's, or what a plain create would give.
mode_t ModeForReplacement(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and put straight back; with umask
  // 022 a new target gets 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, std::string_view bytes, ReplaceSync sync) {
  if (path.empty()) return false;
  // The temporary lies beside `path`, in the same folder, so the rename below stays within one
  // file system.
  std::string temporary = path + ".tmp-XXXXXX";
  int mark = -1;
  int fd = MakeMarkedTemporaryFile(temporary, mark);
  if (fd < 0) return false;
  // Synced: on disk before the rename, so a crash just after it cannot leave an empty file there.
  bool written = WriteAll(fd, bytes) && fchmod(fd, ModeForReplacement(path)) == 0 &&
                 (sync == ReplaceSync::Unsynced || fsync(fd) == 0);
  // A failed close can mean bytes never reached the file, so it also cancels the rename.
  if (close(fd) != 0) written = false;
  const bool replaced = written && rename(temporary.c_str(), path.c_str()) == 0;
  // On any failure the temporary is removed, so none is left behind; the mark is dropped either
  // way.
  if (!replaced) unlink(temporary.c_str());
  UnmarkTemporaryFile(mark);
  return replaced;
}

bool OverwriteFileInPlace(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  // Without O_CREAT nothing is made, and O_NOFOLLOW makes the open fail on a symbolic link.
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool written =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) == 0 && WriteAll(fd, bytes);
  if (close(fd) != 0) written = false;
  return written;
}

bool WriteNewPrivateFile(const std::string& path, std::string_view bytes) {
  ::unlink(path.c_str());
  // O_EXCL with O_NOFOLLOW fails rather than follow a link made between the unlink and this open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool ReplacingFileWriter::Begin(const std::string& target, int& systemError) {
  // Drops any file left from an earlier Begin.
  Abandon();
  target_ = target;
  writingPath_ = target + ".XXXXXX";
  fd_ = MakeMarkedTemporaryFile(writingPath_, mark_);
  if (fd_ < 0) {
    systemError = errno;
    writingPath_.clear();
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  // On failure fd_ and writingPath_ stay set, so Abandon (or the destructor) removes the file.
  if (::fchmod(fd_, 0777 & ~mask) != 0 || ::fstat(fd_, &info) != 0) {
    systemError = errno;
    return false;
  }
  identity_ = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

bool ReplacingFileWriter::Write(std::string_view bytes, int& systemError) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write returning 0 sets no errno, so ENOSPC is given instead.
      systemError = written < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReplacingFileWriter::Close(int& systemError) {
  // On disk before the rename that Commit makes.
  const bool synced = fd_ >= 0 && ::fsync(fd_) == 0;
  const bool closed = fd_ >= 0 && ::close(fd_) == 0 && synced;
  if (!closed) systemError = errno;
  // fd_ is cleared even on failure, so Abandon never closes it a second time.
  fd_ = -1;
  return closed;
}

bool ReplacingFileWriter::Commit() {
  if (writingPath_.empty() || ::rename(writingPath_.c_str(), target_.c_str()) != 0) return false;
  // Clearing writingPath_ keeps Abandon and the destructor from unlinking the file that now has
  // the target's name.
  writingPath_.clear();
  UnmarkTemporaryFile(mark_);
  mark_ = -1;
  return true;
}

void ReplacingFileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!writingPath_.empty()) ::unlink(writingPath_.c_str());
  writingPath_.clear();
  UnmarkTemporaryFile(mark_);
  mark_ = -1;
  identity_ = {};
}

}  // namespace qm::platform

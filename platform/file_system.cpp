// The file-system layer of the file commands (see file_system.h).
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace qm::platform {
namespace {

// Maps the two enums to open(2) flags. O_CLOEXEC is always set, so the descriptor does not pass to
// programs started with exec. CreateNew relies on O_EXCL, which makes the check that the file
// exists and its creation a single step.
int OpenFlags(Disposition disposition, Direction direction) {
  int flags = O_CLOEXEC;
  flags |= direction == Direction::Read ? O_RDONLY : direction == Direction::Write ? O_WRONLY : O_RDWR;
  switch (disposition) {
    case Disposition::CreateNew:
      return flags | O_CREAT | O_EXCL;
    case Disposition::CreateAlways:
      return flags | O_CREAT | O_TRUNC;
    case Disposition::OpenExisting:
      return flags;
    case Disposition::OpenAlways:
      return flags | O_CREAT;
  }
  return flags;
}

// Loops because write may accept fewer bytes than asked: writing 100 bytes that returns 60 moves
// data on by 60 and tries again with 40. An interrupted call (EINTR) is retried. A return of 0
// counts as failure, so the loop cannot spin without making progress.
bool WriteAllTo(int fd, const char* data, uint64_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<uint64_t>(written);
  }
  return true;
}

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

// Only ASCII A–Z are lowered (adding 32), and every other byte compares by its value. Examples:
// "abc" comes before "ABD" (c < d). "a" comes before "AB" (equal prefix, shorter first). "Ab"
// comes before "ab" only at the final byte-order tie-break, since 'A' (65) is below 'a' (97).
bool FindOrderBefore(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // The cast to unsigned char makes bytes above 127 sort after ASCII instead of as negative
    // values.
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

namespace {

bool NameBefore(const std::string& a, const std::string& b) { return FindOrderBefore(a, b); }

uint32_t AttributesFromStatus(const struct stat& info) {
  uint32_t attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= kAttributeFolder;
  // Only the owner's write bit decides read-only, whichever user runs the process.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

FolderEntry EntryFromStatus(std::string name, const struct stat& info) {
  FolderEntry entry;
  entry.name = std::move(name);
  entry.attributes = AttributesFromStatus(info);
  entry.lastWrite = info.st_mtime;
  // Folders report size 0 instead of the file system's own size for a folder.
  entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  return entry;
}

// Copies a regular file to a new file (never replacing one); the copy is removed when it fails.
bool CopyToNewFile(const std::string& from, const std::string& to) {
  // O_NOFOLLOW refuses a link at `from`, and the fstat check below refuses anything that is not a
  // regular file, so only file content is copied.
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat info;
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(in);
    return false;
  }
  // O_EXCL makes creation fail when anything is at `to`. The copy takes the source's permission
  // bits, narrowed by the umask.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool copied = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error marks failure and the next line then breaks out; 0 (end of file) breaks out
    // with success.
    if (got < 0) copied = false;
    if (got <= 0) break;
    if (!WriteAllTo(out, buffer, static_cast<uint64_t>(got))) {
      copied = false;
      break;
    }
  }
  close(in);
  // A failing close of the written file counts as failure, because close can report errors from
  // earlier writes.
  if (close(out) != 0) copied = false;
  // The partial copy is unlinked so that no half-written file remains at `to`.
  if (!copied) unlink(to.c_str());
  return copied;
}

// Empties the folder open as `fd` and closes it. Each entry is looked at without following
// links: a link is unlinked like a file, so nothing outside the tree is ever entered.
void EmptyFolderAt(int fd) {
  // fdopendir takes over `fd`, and from here closedir closes it. That is why only this early
  // return has to close it itself.
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return;
  }
  // Names are collected before anything is removed, because removing entries while readdir walks
  // the folder may skip some.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    if (!IsDotName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  const int at = dirfd(folder);
  for (const std::string& name : names) {
    struct stat info;
    // An entry that has vanished or cannot be examined is skipped; the caller's final rmdir then
    // reports anything left behind.
    if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW here as well means a folder swapped for a link after the fstatat is not
      // entered.
      const int child = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call takes `child` and closes it. The emptied folder is removed next; a
      // failure there is ignored here and shows up in RemoveFolderTree's rmdir.
      if (child >= 0) EmptyFolderAt(child);
      unlinkat(at, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(at, name.c_str(), 0);
    }
  }
  closedir(folder);
}

}  // namespace

OpenFile::~OpenFile() { Close(); }

// The source is left holding -1, so its destructor and Close leave alone the descriptor now held
// here.
OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), direction_(other.direction_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  // Without this check, self-assignment would close the descriptor and then keep the closed
  // number.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    direction_ = other.direction_;
  }
  return *this;
}

OpenFile OpenFile::Open(const std::string& path, Disposition disposition, Direction direction) {
  OpenFile file;
  if (path.empty()) return file;
  // New files ask for mode 0666, which the umask narrows.
  const int fd = open(path.c_str(), OpenFlags(disposition, direction), 0666);
  if (fd < 0) return file;
  struct stat info;
  // Opening a folder read-only succeeds, so this fstat is what turns folders away.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return file;
  }
  file.fd_ = fd;
  file.direction_ = direction;
  return file;
}

int64_t OpenFile::Read(void* buffer, uint64_t size) {
  if (fd_ < 0 || direction_ == Direction::Write) return -1;
  for (;;) {
    const ssize_t got = read(fd_, buffer, size);
    // Only EINTR is retried; any other failure returns -1, and 0 means end of file.
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool OpenFile::Write(const void* data, uint64_t size) {
  if (fd_ < 0 || direction_ == Direction::Read) return false;
  return WriteAllTo(fd_, static_cast<const char*>(data), size);
}

int64_t OpenFile::Size() const {
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

bool OpenFile::Seek(uint64_t position) {
  // lseek accepts a position past the end; a later write there fills the gap with zero bytes.
  return fd_ >= 0 && lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

void OpenFile::Close() {
  if (fd_ >= 0) close(fd_);
  // Resetting to -1 makes Close repeatable, so the destructor after an explicit Close does
  // nothing.
  fd_ = -1;
}

uint32_t AttributesOf(const std::string& path) {
  struct stat info;
  // stat follows links, so a link whose target is missing answers kNoAttributes.
  if (path.empty() || stat(path.c_str(), &info) != 0) return kNoAttributes;
  return AttributesFromStatus(info);
}

int64_t FileSizeOf(const std::string& path) {
  struct stat info;
  // Folders, devices and missing paths all answer -1.
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

bool MakeNewFile(const std::string& path) {
  return OpenFile::Open(path, Disposition::CreateNew, Direction::Write).IsOpen();
}

bool DeleteFile(const std::string& path) {
  struct stat info;
  // lstat judges a link itself, so deleting a link removes the link and never its target.
  if (path.empty() || lstat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return false;
  // Links skip the read-only test, because a link's own permission bits say nothing about its
  // target.
  if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return false;
  return unlink(path.c_str()) == 0;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // RENAME_NOREPLACE makes the exists check and the move one step. EXDEV (different file systems)
  // is the only failure that falls back to copying.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EXDEV) return false;
  struct stat info;
  // lstat refuses links and folders here, so only a regular file is moved by copying.
  if (lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (!CopyToNewFile(from, to)) return false;
  // When the source cannot be removed, the copy is removed so that the file does not end up in
  // both places.
  if (unlink(from.c_str()) != 0) {
    unlink(to.c_str());
    return false;
  }
  return true;
}

bool MakeFolder(const std::string& path) { return !path.empty() && mkdir(path.c_str(), 0777) == 0; }

bool RemoveFolderTree(const std::string& path) {
  if (path.empty()) return false;
  // With O_NOFOLLOW, a path that is a link is not emptied through, and only rmdir's result is
  // returned.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) EmptyFolderAt(fd);
  return rmdir(path.c_str()) == 0;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  // There is no O_NOFOLLOW here, so the listed folder itself may be reached through links.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return false;
  }
  const int at = dirfd(listing);
  std::vector<FolderEntry> named;
  while (const dirent* entry = readdir(listing)) {
    if (IsDotName(entry->d_name)) continue;
    struct stat info;
    // The first stat follows links, so a link to a folder lists as a folder. A dangling link falls
    // back to its own lstat and is still listed.
    if (fstatat(at, entry->d_name, &info, 0) != 0 &&
        fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    named.push_back(EntryFromStatus(entry->d_name, info));
  }
  std::sort(named.begin(), named.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); });
  // The root of the drive has no parent to list.
  struct stat self, root;
  // The root is recognised by the device and inode of whatever "C:\" resolves to, so a drive root
  // changed by SetDriveRoot also counts.
  const bool atRoot = fstat(at, &self) == 0 && stat(ResolvePath("C:\\").c_str(), &root) == 0 &&
                      self.st_dev == root.st_dev && self.st_ino == root.st_ino;
  if (!atRoot) {
    struct stat parent;
    entries.push_back(EntryFromStatus(".", self));
    // When ".." cannot be examined, its entry repeats the folder's own data.
    if (fstatat(at, "..", &parent, 0) != 0) parent = self;
    entries.push_back(EntryFromStatus("..", parent));
  }
  closedir(listing);
  // The sorted names are appended after the dot entries, so "." and ".." stay first whatever the
  // sort puts first.
  entries.insert(entries.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
  return true;
}

std::string CtimeText(std::time_t when) {
  char text[32];
  struct tm local;
  // asctime_r needs at least 26 bytes. Its text ends in a newline at position 24, which
  // strnlen(text, 24) cuts off.
  if (localtime_r(&when, &local) == nullptr || asctime_r(&local, text) == nullptr) return {};
  return std::string(text, strnlen(text, 24));
}

}  // namespace qm::platform

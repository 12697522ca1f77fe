// Folders held open by descriptor (see folder_handle.h).
#include "platform/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qm::platform {
namespace {

// O_DIRECTORY makes opening anything other than a folder fail. O_CLOEXEC keeps these descriptors
// from passing to programs started with exec.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// A name that stays inside the folder: one component, neither "." nor "..".
bool IsPlainName(const std::string& name) {
  // The NUL check is needed because c_str would end the name early: "a\0/b" would reach the system
  // as "a".
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         !IsDotName(name.c_str());
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

// The source is left holding -1, so its destructor closes nothing.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderHandle FolderHandle::Open(const std::string& path) {
  if (path.empty()) return FolderHandle();
  // A failed open gives -1, so the handle is simply not open.
  return FolderHandle(open(path.c_str(), kFolderFlags));
}

FolderHandle FolderHandle::Child(const std::string& name) const {
  if (fd_ < 0 || !IsPlainName(name)) return FolderHandle();
  // O_NOFOLLOW makes a link at `name` fail, even a link to a folder.
  return FolderHandle(openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW));
}

FolderHandle FolderHandle::ChildMade(const std::string& name) const {
  if (fd_ < 0 || !IsPlainName(name)) return FolderHandle();
  // EEXIST is accepted here, and Child then refuses the name when what exists is a file or a link.
  if (mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) return FolderHandle();
  return Child(name);
}

bool FolderHandle::List(std::vector<Entry>& entries) const {
  entries.clear();
  if (fd_ < 0) return false;
  // The listing reads through its own descriptor, so this one keeps its place.
  const int listingFd = openat(fd_, ".", kFolderFlags);
  if (listingFd < 0) return false;
  // The stream takes over listingFd, so closedir below closes that descriptor and never fd_.
  DIR* listing = fdopendir(listingFd);
  if (listing == nullptr) {
    close(listingFd);
    return false;
  }
  while (const dirent* found = readdir(listing)) {
    if (IsDotName(found->d_name)) continue;
    struct stat info;
    // AT_SYMLINK_NOFOLLOW makes a link to a folder report link true and folder false. Entries that
    // vanish between readdir and fstatat are dropped.
    if (fstatat(fd_, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({found->d_name, S_ISDIR(info.st_mode), S_ISLNK(info.st_mode)});
  }
  closedir(listing);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return FindOrderBefore(a.name, b.name); });
  return true;
}

OpenFile FolderHandle::OpenToRead(const std::string& name) const {
  OpenFile file;
  if (fd_ < 0 || !IsPlainName(name)) return file;
  const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return file;
  struct stat info;
  // Besides folders, this also refuses devices, sockets and FIFOs.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return file;
  }
  // Regular files ignore O_NONBLOCK; it only kept a FIFO from blocking the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  file.direction_ = Direction::Read;
  return file;
}

OpenFile FolderHandle::CreateNew(const std::string& name) const {
  OpenFile file;
  if (fd_ < 0 || !IsPlainName(name)) return file;
  // O_CREAT with O_EXCL fails on any existing name, including a dangling link.
  const int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return file;
  file.fd_ = fd;
  file.direction_ = Direction::Write;
  return file;
}

bool FolderHandle::RemoveFile(const std::string& name) const {
  // Flags of 0 make unlinkat refuse folders.
  return fd_ >= 0 && IsPlainName(name) && unlinkat(fd_, name.c_str(), 0) == 0;
}

void MakeFolderLevels(const std::string& hostPath) {
  // The search starts at index 1 so the leading "/" of an absolute path gives no empty level. For
  // example, "/a/b" makes "/a" and then "/a/b". mkdir errors, such as EEXIST for levels already
  // present, are ignored.
  for (size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
    const std::string level = hostPath.substr(0, slash);
    if (!level.empty()) mkdir(level.c_str(), 0777);
    if (slash == std::string::npos) return;
  }
}

}  // namespace qm::platform

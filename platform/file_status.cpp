// File status through POSIX stat and the folder reader.
#include "platform/file_status.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

bool IdentifyFile(const std::string& path, FileIdentity& identity, bool* isFolder) {
  struct stat info {};
  // stat follows links, so the identity is the target's.
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  if (isFolder != nullptr) *isFolder = S_ISDIR(info.st_mode);
  return true;
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link to a folder gives false.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsLinkToFolder(const std::string& path) {
  struct stat link {
  }, target{};
  // The link itself is checked first; a link whose target is missing fails at the second stat.
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) == 0 &&
         S_ISDIR(target.st_mode);
}

bool IsRegularFileOfSize(const std::string& path, uint64_t size) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<uint64_t>(info.st_size) == size;
}

bool RegularFileSize(const std::string& path, uint64_t& size, int& systemError) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    systemError = errno;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    // A folder reports EISDIR; a device or socket reports ENOTSUP.
    systemError = S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP;
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ListFolderNames(const std::string& folder, std::vector<std::string>& names) {
  DIR* opened = ::opendir(folder.c_str());
  if (!opened) return false;
  // Names are appended after whatever `names` already holds.
  while (const dirent* entry = ::readdir(opened)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(opened);
  return true;
}

// unlink removes a link itself, not its target.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace qm::platform

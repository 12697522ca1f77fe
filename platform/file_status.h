// What the file system says about a path, without opening the file: which file it is, what kind,
// how large, and the names in a folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm::platform {

// Which file a path leads to (links followed): two paths to one file give equal identities.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at host path `path`, and whether it is a folder; false when nothing is
// there.
bool IdentifyFile(const std::string& path, FileIdentity& identity, bool* isFolder = nullptr);

// A real folder, never a symbolic link to one.
bool IsRealFolder(const std::string& path);
// A symbolic link that leads to a folder.
bool IsLinkToFolder(const std::string& path);
// A regular file (not a link to one) of exactly `size` bytes.
bool IsRegularFileOfSize(const std::string& path, uint64_t size);
// The size of the regular file at host path `path` (links followed); false, with the errno in
// `systemError` (EISDIR for a folder, ENOTSUP for anything else but a regular file), when there is
// none.
bool RegularFileSize(const std::string& path, uint64_t& size, int& systemError);

// The names in a folder, without "." and "..", in the order the file system gives them. False when
// the folder cannot be read.
bool ListFolderNames(const std::string& folder, std::vector<std::string>& names);

// Removes the file (or link) at host path `path`; false when none was removed.
bool RemoveFile(const std::string& path);

}  // namespace qm::platform

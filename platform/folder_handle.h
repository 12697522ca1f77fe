// A folder held open by its descriptor, for walks that must stay inside one tree: sub-folders are
// entered and made, files opened and created, all relative to the folder held, so the process's
// current folder never changes and a symbolic link is never followed.
#pragma once
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qm::platform {

// Makes every folder level of a host path that is missing (the program named the path, so it may
// start at the root and pass through links). Failures are left for the open that follows to find.
void MakeFolderLevels(const std::string& hostPath);

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The folder at a host path (the path itself may pass through links: the program named it).
  static FolderHandle Open(const std::string& path);

  bool IsOpen() const { return fd_ >= 0; }

  // A sub-folder of this one; not open when it is missing, not a folder, or a link.
  FolderHandle Child(const std::string& name) const;
  // The same, making the sub-folder first when nothing of that name is there.
  FolderHandle ChildMade(const std::string& name) const;

  struct Entry {
    std::string name;
    bool folder = false;  // a real folder (a link to one is not)
    bool link = false;
  };
  // The entries in the folder listing's order, without "." and ".."; false when it cannot be read.
  bool List(std::vector<Entry>& entries) const;

  // A file of this folder opened for reading; a link or a folder is refused.
  OpenFile OpenToRead(const std::string& name) const;
  // A new file of this folder opened for writing; refused when anything of that name exists.
  OpenFile CreateNew(const std::string& name) const;
  // Removes a file of this folder (never a folder).
  bool RemoveFile(const std::string& name) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace qm::platform

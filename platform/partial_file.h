// A file written piece by piece that takes its target's name only once it is whole: the bytes go
// to a new file beside the target, renamed onto it by Commit. Abandon (and the destructor)
// removes the new file and leaves the target as it was. The new file gets the permissions a new
// file gets under the umask.
#pragma once
#include <string>
#include <string_view>

namespace qm::platform {

class PartialFile {
 public:
  PartialFile() = default;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() { Abandon(); }

  // Creates the new file beside `target` (a host path); false when it cannot be made there.
  bool Begin(const std::string& target);
  // False unless every byte was written.
  bool Write(std::string_view bytes);
  // Closes the new file and renames it onto the target; false (the new file removed, the target
  // untouched) when that fails.
  bool Commit();
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  // The new file's path while it is open.
  const std::string& WritingPath() const { return writingPath_; }

 private:
  int fd_ = -1;
  std::string target_;
  std::string writingPath_;
};

}  // namespace qm::platform

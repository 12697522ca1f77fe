// Writing a whole file safely: the bytes go to a new temporary file beside the target, which then
// replaces the target in one rename. A write that fails leaves the old file as it was and no
// temporary file behind.
//
// ReplacingFileWriter does the same for a file written piece by piece (an executable with its
// packed entries): the pieces go to the new file beside the target, which takes the target's name
// only once it is whole.
#pragma once
#include <string>
#include <string_view>

#include "platform/file_status.h"

namespace qm::platform {

// Whether a replacing write waits for the new bytes to reach the disk before the rename. Either
// way a reader finds the old file or the new one whole, never part of one; the wait only keeps the
// old file, rather than possibly an empty one, should the machine stop just after the rename.
enum class ReplaceSync { Synced, Unsynced };

// `path` is a host path (already resolved). The new file keeps the old one's permissions; a new
// target gets the default ones. False when anything failed.
bool WriteFileReplacing(const std::string& path, std::string_view bytes,
                        ReplaceSync sync = ReplaceSync::Synced);

// Overwrites an existing regular file in place, for when the folder refuses the new file of
// WriteFileReplacing (a reader must not find the old text there). A symbolic link is refused,
// never written through, and nothing is created. False when anything failed.
bool OverwriteFileInPlace(const std::string& path, std::string_view bytes);

// Writes `bytes` as a new file at `path`, readable by this user only. Whatever is at `path` first
// is removed, and a symbolic link put there meanwhile is never followed. False, with no file
// left, when anything failed.
bool WriteNewPrivateFile(const std::string& path, std::string_view bytes);

class ReplacingFileWriter {
 public:
  ReplacingFileWriter() = default;
  ReplacingFileWriter(const ReplacingFileWriter&) = delete;
  ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;
  ~ReplacingFileWriter() { Abandon(); }

  // Creates the new file (`target` with ".XXXXXX" made unique) with the permissions a new
  // executable gets under the umask. False, with the errno in `systemError`, when it cannot; the
  // writer then holds nothing, or a file Abandon removes.
  bool Begin(const std::string& target, int& systemError);
  // Appends `bytes`; false with the errno (ENOSPC for a write that wrote nothing) when it failed.
  bool Write(std::string_view bytes, int& systemError);
  // Closes the new file; false with the errno when closing failed.
  bool Close(int& systemError);
  // Renames the closed new file onto the target; false when the rename failed (the new file stays
  // for Abandon).
  bool Commit();
  // Closes and removes the new file, if any; the target is untouched.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  // The new file being written (valid while it is open).
  const FileIdentity& Identity() const { return identity_; }

 private:
  int fd_ = -1;
  int mark_ = -1;  // of the new file, removed should a signal end the process (MarkTemporaryFile)
  std::string target_;
  std::string writingPath_;
  FileIdentity identity_;
};

}  // namespace qm::platform

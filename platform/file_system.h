// The file-system layer the file commands stand on: opening with a disposition and a direction,
// attributes, a move that never replaces, folder listings in a fixed order, the time text of a
// listing entry, and folder trees removed without following links. Paths here are host paths
// (platform::ResolvePath makes them from program names).
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qm::platform {

// What an open does when the file exists or not.
enum class Disposition {
  CreateNew,     // make it; fails when it exists
  CreateAlways,  // make it, or empty the existing one
  OpenExisting,  // open it; fails when it does not exist
  OpenAlways,    // open it, or make it when it does not exist
};
enum class Direction { Read, Write, ReadWrite };

class FolderHandle;

// An open file. Reads and writes are refused on a handle not opened for them.
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // False (and no handle) when the file cannot be opened that way, or is a folder.
  static OpenFile Open(const std::string& path, Disposition disposition, Direction direction);

  bool IsOpen() const { return fd_ >= 0; }
  // The bytes read (0 at the end); -1 when the read fails or the handle is not for reading.
  int64_t Read(void* buffer, uint64_t size);
  // False unless every byte was written.
  bool Write(const void* data, uint64_t size);
  // The file's size; -1 when it cannot be asked.
  int64_t Size() const;
  bool Seek(uint64_t position);
  void Close();

 private:
  friend class FolderHandle;  // opens files relative to a folder it holds open
  int fd_ = -1;
  Direction direction_ = Direction::Read;
};

// Attribute bits as programs know them.
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeFolder = 0x10;
// What AttributesOf answers when nothing is at the path.
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;

// The folder bit, and the read-only bit when the owner may not write. kNoAttributes when nothing
// is at the path (links followed).
uint32_t AttributesOf(const std::string& path);

// The size of a regular file, or -1.
int64_t FileSizeOf(const std::string& path);

// Makes a new empty file; false when something of that name exists or it cannot be made.
bool MakeNewFile(const std::string& path);

// Deletes a file, never a folder; a read-only file is refused. True when it is gone.
bool DeleteFile(const std::string& path);

// Moves a file or folder and never replaces what is at `to`. Across file systems a file is copied
// and then removed (the copy removed again when that fails); a folder is refused.
bool MoveNoReplace(const std::string& from, const std::string& to);

// Makes one folder level; false when it exists or cannot be made.
bool MakeFolder(const std::string& path);

// Removes a folder and everything inside it. Symbolic links are removed, never entered; the
// current folder never changes. True when the folder is gone.
bool RemoveFolderTree(const std::string& path);

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  uint32_t attributes = 0;
  std::time_t lastWrite = 0;
  uint64_t size = 0;
};

// The entries of a folder: "." and ".." first (except at the root of the file system, where there
// is no parent), then the other names sorted without regard to ASCII case (ties in byte order).
// False when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The order of a folder listing: names compared without regard to ASCII case, ties in byte order.
bool FindOrderBefore(const std::string& a, const std::string& b);

// The first 24 characters of the C library's ctime text of `when` in local time
// ("Mon Jan  1 12:00:00 2024"); "" when it cannot be made.
std::string CtimeText(std::time_t when);

}  // namespace qm::platform

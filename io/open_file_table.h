// The files a running program opens under the numbers 1 to 32. Each slot keeps its direction, so
// a read on a file opened for writing fails as it would on the system, and the sticky end flag
// that FILE END answers. Reads are served from a buffer per slot, so reading a file byte by byte
// costs one system call per buffer, not per byte; writes go straight to the file, so a failed
// write is reported by the command that made it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qm {

inline constexpr int32_t kFirstFileNumber = 1;
inline constexpr int32_t kLastFileNumber = 32;

class OpenFileSlot {
 public:
  // Opens an existing file for reading, or makes a new one for writing (an existing file is never
  // opened for writing). False, with the slot free and its end flag 0, when that fails.
  bool OpenToRead(const std::string& hostPath);
  bool OpenToWrite(const std::string& hostPath);
  // Frees the slot and clears the end flag.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  bool IsForReading() const { return IsOpen() && reading_; }

  // Up to `size` bytes; fewer only at the end of the file. -1 when the read fails or the file is
  // open for writing.
  int64_t Read(void* into, uint64_t size);
  // One byte, or -1 at the end of the file (`failed` set when the read failed instead).
  int32_t ReadByte(bool& failed);
  // False unless every byte was written (a file open for reading writes nothing).
  bool Write(const void* data, uint64_t size);
  // The bytes a read could still deliver; 0 for a file open for writing.
  uint64_t BytesLeft() const;
  // The size of the whole file, or -1.
  int64_t Size() const { return file_.Size(); }

  int32_t endFlag = 0;

 private:
  bool Refill();

  platform::OpenFile file_;
  bool reading_ = false;
  uint64_t position_ = 0;  // bytes delivered to the program
  std::vector<unsigned char> buffer_;
  size_t bufferBegin_ = 0, bufferEnd_ = 0;
};

// The slot of a file number, or nullptr outside 1..32.
OpenFileSlot* FileSlot(int32_t number);
// The warnings of the file-number checks every file command makes first.
inline constexpr int32_t kWarningOpenToReadFailed = 8201;
inline constexpr int32_t kWarningOpenToWriteFailed = 8202;
inline constexpr int32_t kWarningFileNumberInUse = 8203;
inline constexpr int32_t kWarningFileNotOpen = 8204;
inline constexpr int32_t kWarningFileReadFailed = 8211;
inline constexpr int32_t kWarningFileWriteFailed = 8212;
inline constexpr int32_t kWarningFileNumberRange = 8213;

// The open slot of a file number; nullptr after raising W8213 (outside 1..32) or W8204 (not open).
OpenFileSlot* CheckedFileSlot(int32_t number);
// Closes every open number and clears the end flags (the end of a run, and its set-up).
void CloseAllFiles();

}  // namespace qm

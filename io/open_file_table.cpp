// The open-file table (see open_file_table.h).
#include "io/open_file_table.h"

#include <algorithm>
#include <cstring>

#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// 64 KiB, allocated on the first Refill, not when the slot opens.
constexpr size_t kReadBufferBytes = 64 * 1024;

// Index 0 is never used, so file numbers 1 to 32 index the table directly.
std::array<OpenFileSlot, kLastFileNumber + 1> gOpenFiles;

}  // namespace

bool OpenFileSlot::OpenToRead(const std::string& hostPath) {
  // Closing first gives a reused slot an empty buffer, position 0 and end flag 0.
  Close();
  file_ = platform::OpenFile::Open(hostPath, platform::Disposition::OpenExisting, platform::Direction::Read);
  // Set even when the open fails; IsForReading also needs IsOpen, so a failed open reads nothing.
  reading_ = true;
  return file_.IsOpen();
}

bool OpenFileSlot::OpenToWrite(const std::string& hostPath) {
  Close();
  file_ = platform::OpenFile::Open(hostPath, platform::Disposition::CreateNew, platform::Direction::Write);
  reading_ = false;
  return file_.IsOpen();
}

void OpenFileSlot::Close() {
  file_.Close();
  endFlag = 0;
  position_ = 0;
  bufferBegin_ = bufferEnd_ = 0;
  std::vector<unsigned char>().swap(buffer_);
}

bool OpenFileSlot::Refill() {
  if (buffer_.empty()) buffer_.resize(kReadBufferBytes);
  const int64_t got = file_.Read(buffer_.data(), buffer_.size());
  bufferBegin_ = 0;
  // A failed read leaves the buffer empty and returns false; a read of 0 bytes, the end of the
  // file, leaves it empty and returns true.
  bufferEnd_ = got > 0 ? static_cast<size_t>(got) : 0;
  return got >= 0;
}

int64_t OpenFileSlot::Read(void* into, uint64_t size) {
  if (!IsForReading()) return -1;
  auto* out = static_cast<unsigned char*>(into);
  uint64_t done = 0;
  while (done < size) {
    if (bufferBegin_ == bufferEnd_) {
      // A large read goes straight into its target once the buffer is drained.
      if (size - done >= kReadBufferBytes) {
        const int64_t got = file_.Read(out + done, size - done);
        // Bytes already delivered are reported as a short count; -1 only when none were.
        if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
        position_ += static_cast<uint64_t>(got);
        continue;
      }
      if (!Refill()) return done > 0 ? static_cast<int64_t>(done) : -1;
      // An empty buffer after a successful refill is the end of the file.
      if (bufferEnd_ == 0) break;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(size - done, bufferEnd_ - bufferBegin_));
    std::memcpy(out + done, buffer_.data() + bufferBegin_, take);
    bufferBegin_ += take;
    done += take;
    position_ += take;
  }
  return static_cast<int64_t>(done);
}

int32_t OpenFileSlot::ReadByte(bool& failed) {
  failed = false;
  // Serves a buffered byte without a call into Read.
  if (IsForReading() && bufferBegin_ < bufferEnd_) {
    ++position_;
    return buffer_[bufferBegin_++];
  }
  unsigned char byte = 0;
  const int64_t got = Read(&byte, 1);
  failed = got < 0;
  // 0 bytes read is the end of the file: -1 with `failed` left false.
  return got == 1 ? byte : -1;
}

bool OpenFileSlot::Write(const void* data, uint64_t size) {
  if (!IsOpen() || reading_) return false;
  // Zero bytes count as written without calling the file.
  return size == 0 || file_.Write(data, size);
}

uint64_t OpenFileSlot::BytesLeft() const {
  if (!IsForReading()) return 0;
  const int64_t size = file_.Size();
  // position_ counts bytes delivered, not the file's own offset, so buffered but unread bytes
  // still count: a 100-byte file after 10 bytes read gives 90.
  if (size < 0 || static_cast<uint64_t>(size) <= position_) return 0;
  return static_cast<uint64_t>(size) - position_;
}

OpenFileSlot* FileSlot(int32_t number) {
  // 0 and 33 give nullptr.
  if (number < kFirstFileNumber || number > kLastFileNumber) return nullptr;
  return &gOpenFiles[static_cast<size_t>(number)];
}

OpenFileSlot* CheckedFileSlot(int32_t number) {
  OpenFileSlot* slot = FileSlot(number);
  if (slot == nullptr) {
    // The range is checked before the open state, so W8213 wins for a number outside 1..32.
    RaiseRuntimeWarning(kWarningFileNumberRange);
    return nullptr;
  }
  if (!slot->IsOpen()) {
    RaiseRuntimeWarning(kWarningFileNotOpen);
    return nullptr;
  }
  return slot;
}

void CloseAllFiles() {
  for (OpenFileSlot& slot : gOpenFiles) slot.Close();
}

}  // namespace qm

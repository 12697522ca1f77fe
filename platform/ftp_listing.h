// Folder listings as FTP servers send them for LIST: the Unix `ls -l` form ("drwxr-xr-x 2 user
// group 4096 Jan 01 12:00 name") and the DOS form ("01-05-21  09:15AM  <DIR>  name"). Everything
// here is outside bytes: a line that fits neither form is skipped, never trusted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

struct FtpListEntry {
  std::string name;
  bool folder = false;
  // The size as listed; a size past 64 bits is kept as the largest value.
  uint64_t size = 0;
};

// One listing line (without its line end) into `entry`; false when it fits no form ("total 12",
// a broken line, a line too long to be a listing line).
bool ParseFtpListLine(std::string_view line, FtpListEntry& entry);

// Takes a listing as it arrives, in pieces cut anywhere, and keeps the entries of the lines that
// parse. A line longer than kMaxLine is skipped whole; past kMaxEntries entries the listing is
// refused (Overflowed), so a hostile server cannot fill the memory.
class FtpListingReader {
 public:
  static constexpr std::size_t kMaxLine = 8192;
  static constexpr std::size_t kMaxEntries = 200000;

  // False once the listing holds too many entries (nothing more is taken).
  bool Feed(std::string_view bytes);
  // Takes a last line that had no line end.
  void Finish();
  bool Overflowed() const { return overflowed_; }
  std::vector<FtpListEntry>& Entries() { return entries_; }

 private:
  void TakeLine(std::string_view line);

  std::string line_;
  bool skippingLongLine_ = false;
  bool overflowed_ = false;
  std::vector<FtpListEntry> entries_;
};

}  // namespace qm::platform

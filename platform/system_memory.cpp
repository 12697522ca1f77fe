// What the machine has free, read from the kernel's memory report.
#include "platform/system_memory.h"

#include <charconv>
#include <string>

#include "platform/byte_reader.h"

namespace qm::platform {
namespace {

constexpr std::size_t kMeminfoLimit = 64 * 1024;
constexpr uint64_t kBytesPerKb = 1024;

// The kB count of a line "Name:   1234 kB" when it starts with `name`; 0 otherwise.
uint64_t KbOfLine(std::string_view line, std::string_view name) {
  if (line.substr(0, name.size()) != name) return 0;
  std::string_view rest = line.substr(name.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  uint64_t kb = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
  (void)end;
  return error == std::errc() ? kb : 0;
}

}  // namespace

uint64_t AvailablePagingBytesOf(std::string_view meminfo) {
  ByteReader reader(meminfo);
  std::string_view line;
  uint64_t kb = 0;
  while (reader.NextLine(line)) {
    const uint64_t available = KbOfLine(line, "MemAvailable:"), swap = KbOfLine(line, "SwapFree:");
    // Sums of kB counts a kernel could report never come near overflowing 64 bits, but a damaged
    // text is cut off rather than wrapped.
    const uint64_t add = available + swap;
    kb = add > UINT64_MAX / kBytesPerKb - kb ? UINT64_MAX / kBytesPerKb : kb + add;
  }
  return kb * kBytesPerKb;
}

uint64_t AvailablePagingBytes() {
  const FileBytes meminfo = ReadWholeFile("/proc/meminfo", kMeminfoLimit);
  return meminfo.Ok() ? AvailablePagingBytesOf(meminfo.bytes) : 0;
}

}  // namespace qm::platform

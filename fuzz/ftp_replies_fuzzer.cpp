// libFuzzer target for the FTP layer's readers of server bytes: the input is fed, cut at its line
// ends, to the reply reader (and a "257" reply's folder), and whole, in pieces, to the LIST
// reader. A kept reply never exceeds its limit, every entry has a name, and no input may crash or
// trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ftp_listing.h"
#include "platform/ftp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qm::platform::FtpReplyReader replies;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    const std::string_view line =
        bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
    if (replies.Feed(line)) {
      std::string folder;
      if (replies.Text().size() > qm::platform::FtpReplyReader::kMaxText) std::abort();
      qm::platform::FolderOfReply(replies.Text(), folder);
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  qm::platform::FtpListingReader listing;
  const std::size_t piece = size % 13 + 1;
  for (std::size_t start = 0; start < bytes.size(); start += piece) listing.Feed(bytes.substr(start, piece));
  listing.Finish();
  for (const auto& entry : listing.Entries())
    if (entry.name.empty()) std::abort();
  return 0;
}

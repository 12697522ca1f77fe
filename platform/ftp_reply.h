// The FTP server's replies, read line by line as they arrive: "230 Login successful." or a
// multi-line reply ("211-Features:" ... "211 End") taken whole. Only complete replies count; the
// text kept is the reply's first kMaxText characters, its lines joined by CR LF.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::platform {

class FtpReplyReader {
 public:
  static constexpr std::size_t kMaxText = 255;

  // One line as the server sent it (its line end may be there or not). Lines outside a reply
  // that do not start with a three-digit code are not replies and are ignored. True when this
  // line completed a reply.
  bool Feed(std::string_view line);

  // The last complete reply: its code (0 before any) and its text.
  int Code() const { return code_; }
  const std::string& Text() const { return text_; }
  // Forgets the last reply (and a reply being read).
  void Clear();

 private:
  void Append(std::string& text, std::string_view line);

  int code_ = 0;
  std::string text_;
  // A multi-line reply being read, and its code.
  bool open_ = false;
  int openCode_ = 0;
  std::string openText_;
};

// The folder a "257" reply names: the text between its first quote and the closing one, with a
// doubled quote standing for one. False when the reply holds no quoted folder.
bool FolderOfReply(std::string_view reply, std::string& folder);

}  // namespace qm::platform

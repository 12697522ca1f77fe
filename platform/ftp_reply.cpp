// The reply reader and the folder of a "257" reply.
#include "platform/ftp_reply.h"

namespace qm::platform {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code a line starts with, or -1 when it does not start with three digits followed by the
// end, a blank or a dash.
int LeadingCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

void FtpReplyReader::Append(std::string& text, std::string_view line) {
  if (!text.empty() && text.size() < kMaxText)
    text.append("\r\n", std::min<std::size_t>(2, kMaxText - text.size()));
  if (text.size() < kMaxText) text.append(line.substr(0, kMaxText - text.size()));
}

bool FtpReplyReader::Feed(std::string_view rawLine) {
  const std::string_view line = WithoutLineEnd(rawLine);
  const int code = LeadingCode(line);
  if (open_) {
    Append(openText_, line);
    // Only a line with the opening code and a blank (or nothing) after it ends the reply; any
    // other line, even one with another code, belongs to the reply's text.
    if (code != openCode_ || (line.size() > 3 && line[3] != ' ')) return false;
    open_ = false;
    code_ = openCode_;
    text_ = std::move(openText_);
    openText_.clear();
    return true;
  }
  if (code < 0) return false;
  if (line.size() > 3 && line[3] == '-') {
    open_ = true;
    openCode_ = code;
    openText_.clear();
    Append(openText_, line);
    return false;
  }
  code_ = code;
  text_.clear();
  Append(text_, line);
  return true;
}

void FtpReplyReader::Clear() {
  code_ = 0;
  text_.clear();
  open_ = false;
  openCode_ = 0;
  openText_.clear();
}

bool FolderOfReply(std::string_view reply, std::string& folder) {
  const std::size_t open = reply.find('"');
  if (open == std::string_view::npos) return false;
  std::string found;
  for (std::size_t at = open + 1; at < reply.size(); ++at) {
    if (reply[at] != '"') {
      found.push_back(reply[at]);
      continue;
    }
    if (at + 1 < reply.size() && reply[at + 1] == '"') {
      found.push_back('"');
      ++at;
      continue;
    }
    if (found.empty()) return false;
    folder = std::move(found);
    return true;
  }
  return false;
}

}  // namespace qm::platform

// One FTP session over one control connection, in passive mode and binary: log in, change and ask
// the session's folder, list it, fetch a file whole or step by step, store and delete files, and
// probe whether the server still answers. The server's last complete reply is kept for the
// caller. One transfer at a time: while a stepwise fetch runs, every other call is refused as
// "transfer in progress".
//
// Names on the server are taken as the program gives them: a name starting with "/" from the
// server's root, any other from the session's folder (which this layer keeps, as PWD answers it).
// Local paths are host paths. A fetched file replaces the local one only once it is whole; a
// fetch that fails or is abandoned leaves the local file as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ftp_listing.h"

namespace qm::platform {

struct FtpTimeouts {
  int32_t connectMs = 30000;  // to reach the server
  int32_t replyMs = 30000;    // for each reply, and with no data moving during a whole transfer
};

// What one step of a stepwise fetch found.
enum class FtpStep {
  Data,       // bytes came
  NoDataYet,  // none within the step's wait; the transfer goes on
  End,        // the file is complete (every byte was handed out)
  Failed,     // the transfer broke, or no transfer runs
};

class FtpConnection {
 public:
  FtpConnection();
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Logs in; the session's folder becomes the one the server reports. False (and no session)
  // when the server cannot be reached or refuses the login, or libcurl cannot be loaded.
  bool Connect(const std::string& host, uint16_t port, const std::string& user, const std::string& password,
               const FtpTimeouts& timeouts = {});
  bool IsOpen() const;
  // Ends the session (a running transfer is abandoned).
  void Close();

  // The session's folder as the server names it.
  const std::string& Folder() const;
  bool ChangeFolder(const std::string& folder);
  // Whether the server still answers, with the session's folder still there.
  bool Probe();
  // The entries of the session's folder.
  bool List(std::vector<FtpListEntry>& entries);
  // Fetches `remote` whole into `localPath`.
  bool Download(const std::string& remote, const std::string& localPath);
  // Stores the local file under the name `remote`.
  bool Upload(const std::string& localPath, const std::string& remote);
  bool Delete(const std::string& remote);

  // Starts a stepwise fetch; false when the server refuses the file.
  bool StartDownload(const std::string& remote);
  // Moves the fetch on: up to `buffer.size()` bytes into `buffer` (their count in `got`),
  // waiting at most `waitMs` for bytes to come.
  FtpStep Step(std::span<char> buffer, std::size_t& got, int32_t waitMs);
  // Ends the stepwise fetch, complete or not.
  void EndDownload();
  bool TransferRunning() const;

  // The server's last complete reply (its first 255 characters) and its code; for a failure
  // with no reply of the server's own (no server, a local file, a refused name), a text that
  // says what failed.
  const std::string& LastReply() const;
  int LastReplyCode() const;

  // The session's state (libcurl's handles, the replies, the transfer), opaque outside ftp.cpp.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qm::platform

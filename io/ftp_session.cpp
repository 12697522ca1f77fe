// The FTP session's operations over the platform's FTP layer. A server failure keeps the first
// response text until GET FTP FAILURE reads it; a failed listing, folder change or download step
// probes the session, and a session that no longer answers is closed at once.
#include "io/ftp_session.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/clock.h"
#include "platform/files.h"

namespace qm {

FtpSessionRecord FtpSession;

namespace {

constexpr std::size_t kMaxText = 255;
// How long one FTP PROCEED waits for bytes before it answers "no data yet".
constexpr int32_t kStepWaitMs = 20;

std::string Cut(const std::string& text) { return text.substr(0, kMaxText); }

platform::FtpConnection& Connection() { return FtpSession.connection; }

void CaptureText(const std::string& text) {
  if (FtpSession.failureFlag != 0) return;
  FtpSession.responseText = Cut(text);
  FtpSession.failureFlag = 1;
}

void CaptureResponse() { CaptureText(Connection().LastReply()); }

void ResetState() {
  FtpSession.listingOpen = false;
  FtpSession.listing.clear();
  FtpSession.listingNext = 0;
  FtpSession.bytesWritten = 0;
  FtpSession.entryName.clear();
  FtpSession.localFileName.clear();
  FtpSession.entryType = -1;
  FtpSession.entrySize = 0;
  FtpSession.progress = -1;
  FtpSession.timeOfLastChange = platform::TimeMs();
  FtpSession.status = 0;
  FtpSession.failureFlag = 0;
  FtpSession.responseText.clear();
}

// Closes the session when the server no longer answers. A request refused because a transfer
// runs says nothing about the server, so the session is not probed (and not closed) then.
void CheckSession() {
  if (Connection().TransferRunning()) return;
  if (!Connection().Probe()) FtpDisconnect(false);
}

void TakeEntry(const platform::FtpListEntry& entry) {
  FtpSession.entryType = entry.folder ? 1 : 0;
  FtpSession.entryName = Cut(entry.name);
  // Sizes that do not fit 31 bits would read as wrong or negative numbers: they answer 0.
  const bool fits = entry.size <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  FtpSession.entrySize = fits ? static_cast<int32_t>(entry.size) : 0;
}

// The percentage of the expected size read so far (not clamped: a file larger than expected goes
// past 100), or 1 when no positive size was expected.
int32_t Progress() {
  if (FtpSession.expectedSize <= 0) return 1;
  const double percent = 100.0 / FtpSession.expectedSize * static_cast<double>(FtpSession.bytesRead);
  return percent >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(percent);
}

void FinishDownload() {
  Connection().EndDownload();
  FtpSession.progress = -1;
  FtpSession.bytesWritten = 0;
  if (!FtpSession.localFile.Commit()) CaptureText("the downloaded file could not take its name");
  FtpSession.localFileName.clear();
}

// Abandons a download that made no progress for longer than kFtpStallMs.
void WatchForStall() {
  const uint32_t now = platform::TimeMs();
  if (FtpSession.bytesWritten != FtpSession.bytesAtLastChange) {
    FtpSession.bytesAtLastChange = FtpSession.bytesWritten;
    FtpSession.timeOfLastChange = now;
    return;
  }
  if (now - FtpSession.timeOfLastChange <= kFtpStallMs) return;
  CaptureText("the transfer made no progress for 10 seconds");
  FtpTerminate();
  CheckSession();
}

}  // namespace

bool FtpConnect(const std::string& server, const std::string& user, const std::string& password) {
  FtpSession.server = Cut(server);
  FtpSession.user = Cut(user);
  FtpSession.password = Cut(password);
  if (Connection().IsOpen()) return false;
  FtpSession.status = 0;
  FtpSession.dialledFlag = 0;
  // The connection is direct: no dial-up and no window to minimise or restore.
  if (!Connection().Connect(server, kFtpPort, user, password)) {
    CaptureResponse();
    return false;
  }
  FtpSession.status = 1;
  return true;
}

bool FtpSetDir(const std::string& folder) {
  if (Connection().ChangeFolder(folder)) return true;
  CaptureResponse();
  CheckSession();
  return false;
}

bool FtpFindFirst() {
  FtpSession.listingOpen = false;
  FtpSession.listing.clear();
  FtpSession.listingNext = 0;
  std::vector<platform::FtpListEntry> entries;
  if (!Connection().List(entries)) {
    CaptureResponse();
    CheckSession();
    return false;
  }
  // An empty folder has no entry to take: the type says so, so a walk over it ends.
  if (entries.empty()) {
    FtpSession.entryType = -1;
    return false;
  }
  FtpSession.listing = std::move(entries);
  FtpSession.listingOpen = true;
  TakeEntry(FtpSession.listing[0]);
  FtpSession.listingNext = 1;
  return true;
}

bool FtpFindNext() {
  if (!FtpSession.listingOpen) return false;
  if (FtpSession.listingNext < FtpSession.listing.size()) {
    TakeEntry(FtpSession.listing[FtpSession.listingNext++]);
    return true;
  }
  // The end: the name and size keep the last entry's.
  FtpSession.listingOpen = false;
  FtpSession.listing.clear();
  FtpSession.entryType = -1;
  CheckSession();
  return false;
}

bool FtpPutFile(const std::string& name) {
  if (Connection().Upload(platform::ResolvePath(name), name)) return true;
  CaptureResponse();
  return false;
}

bool FtpDeleteFile(const std::string& name) { return Connection().Delete(name); }

bool FtpGetFile(const std::string& remote, const std::string& local, int32_t expectedSize) {
  if (expectedSize == 0) {
    if (Connection().Download(remote, platform::ResolvePath(local))) return true;
    CaptureResponse();
    return false;
  }
  if (Connection().TransferRunning()) {
    CaptureText("transfer in progress");
    return false;
  }
  // The local file is made first: when it cannot be, no transfer is opened to drain into nothing.
  if (!FtpSession.localFile.Begin(platform::ResolvePath(local))) {
    FtpSession.progress = -1;
    return false;
  }
  if (!Connection().StartDownload(remote)) {
    FtpSession.localFile.Abandon();
    CaptureResponse();
    CheckSession();
    return false;
  }
  FtpSession.localFileName = Cut(local);
  FtpSession.bytesWritten = 0;
  FtpSession.bytesAtLastChange = 0;
  FtpSession.progress = 0;
  FtpSession.timeOfLastChange = platform::TimeMs();
  FtpSession.bytesRead = 0;
  FtpSession.expectedSize = expectedSize;
  return true;
}

void FtpProceed() {
  if (!Connection().TransferRunning()) {
    CheckSession();
    return;
  }
  std::array<char, kFtpProceedBudget> buffer;
  std::size_t got = 0;
  switch (Connection().Step(buffer, got, kStepWaitMs)) {
    case platform::FtpStep::Data:
      if (!FtpSession.localFile.Write(std::string_view(buffer.data(), got))) {
        CaptureText("the local file could not be written");
        FtpTerminate();
        return;
      }
      FtpSession.bytesWritten += static_cast<int64_t>(got);
      FtpSession.bytesRead += static_cast<int64_t>(got);
      FtpSession.progress = Progress();
      break;
    case platform::FtpStep::NoDataYet:
      break;
    case platform::FtpStep::End:
      FinishDownload();
      return;
    case platform::FtpStep::Failed:
      // A broken transfer is reported, and its partial file removed, never kept as if complete.
      CaptureResponse();
      FtpTerminate();
      CheckSession();
      return;
  }
  if (FtpSession.progress >= 0) WatchForStall();
}

void FtpTerminate() {
  if (FtpSession.localFile.IsOpen()) {
    FtpSession.localFile.Abandon();
    FtpSession.bytesWritten = 0;
    FtpSession.localFileName.clear();
  }
  if (Connection().TransferRunning()) {
    Connection().EndDownload();
    FtpSession.progress = -1;
  }
}

void FtpDisconnect(bool /*hangUp*/) {
  FtpTerminate();
  Connection().Close();
  // No dial-up connection is ever made here, so there is nothing to hang up.
  ResetState();
}

void FtpDisconnectAndHangUp() { FtpDisconnect(true); }

std::string FtpCurrentFolder() { return Connection().IsOpen() ? Connection().Folder() : std::string(); }

}  // namespace qm

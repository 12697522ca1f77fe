// The one FTP session a running program has: its record and the operations the FTP commands run.
// Each operation answers true for success. The session ends at every run end
// (FtpDisconnectAndHangUp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftp.h"
#include "platform/partial_file.h"

namespace qm {

struct FtpSessionRecord {
  platform::FtpConnection connection;  // the server session; not open while not connected
  // The listing of FTP FIND FIRST, walked by FTP FIND NEXT.
  bool listingOpen = false;
  std::vector<platform::FtpListEntry> listing;
  std::size_t listingNext = 0;
  // The stepwise download: its local file (written beside the target, renamed onto it when whole).
  platform::PartialFile localFile;
  std::string localFileName;
  int64_t bytesWritten = 0;
  int64_t bytesAtLastChange = 0;
  uint32_t timeOfLastChange = 0;
  int64_t bytesRead = 0;
  int32_t expectedSize = 0;
  int32_t status = 0;       // 1 while a session is open
  int32_t entryType = 0;    // of the current listing entry: -1 none, 0 file, 1 folder
  int32_t entrySize = 0;    // 0 when the size does not fit 31 bits
  std::string entryName;    // up to 255 characters
  int32_t progress = 0;     // -1 when no download runs (after a reset), else the last percentage
  uint8_t failureFlag = 0;  // a response was captured and GET FTP FAILURE has not read it yet
  // Dial-up never happens here (the machine is always taken as connected), so this stays 0.
  uint8_t dialledFlag = 0;
  std::string server, user, password;
  std::string responseText;  // the captured response, up to 255 characters
};

extern FtpSessionRecord FtpSession;

// A stepwise download with no new bytes for longer than this is abandoned.
inline constexpr uint32_t kFtpStallMs = 10000;
// The most bytes one FTP PROCEED moves.
inline constexpr std::size_t kFtpProceedBudget = 3 * 1024;

bool FtpConnect(const std::string& server, const std::string& user, const std::string& password);
bool FtpSetDir(const std::string& folder);
bool FtpFindFirst();
bool FtpFindNext();
bool FtpPutFile(const std::string& name);
bool FtpDeleteFile(const std::string& name);
// `expectedSize` 0 fetches the file whole; any other value starts a stepwise download.
bool FtpGetFile(const std::string& remote, const std::string& local, int32_t expectedSize);
void FtpProceed();
void FtpTerminate();
void FtpDisconnect(bool hangUp);
void FtpDisconnectAndHangUp();
// The session's folder while connected, else "".
std::string FtpCurrentFolder();

// The server port: 21, the FTP port, always.
inline constexpr uint16_t kFtpPort = 21;

}  // namespace qm

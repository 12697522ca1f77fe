// The FTP layer and the FTP session against real servers on loopback, started by
// tests/system/ftp_session.sh inside a private network namespace: pyftpdlib on port 21 with the
// folder QM_FTP_ROOT, and the broken servers of broken_server.py from port QM_FTP_BROKEN_PORTS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/ftp_session.h"
#include "platform/ftp.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::FtpConnection;
using platform::FtpStep;

// Empty when the script did not set QM_FTP_ROOT, which SetUp uses to skip.
std::string Root() {
  const char* root = std::getenv("QM_FTP_ROOT");
  return root != nullptr ? root : "";
}

// The whole file as bytes; a missing file reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Writes bytes, replacing the file's former contents.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class FtpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Root().empty()) GTEST_SKIP() << "run by tests/system/ftp_session.sh, which starts the server";
    // The random seed and test name give each run and test its own local folder.
    local_ = fs::temp_directory_path() /
             ("qm_ftp_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(local_);
  }
  void TearDown() override {
    // Also ends the global session's transfer and connection, since the session tests share them.
    FtpDisconnectAndHangUp();
    // local_ stays empty when SetUp skipped, so nothing is removed then.
    if (!local_.empty()) fs::remove_all(local_);
  }
  bool Login(FtpConnection& connection) { return connection.Connect("127.0.0.1", 21, "qm", "secret"); }
  fs::path local_;
};

TEST_F(FtpServerTest, LoginFolderAndRefusals) {
  FtpConnection connection;
  // A wrong password leaves the connection closed with the server's 530 reply.
  EXPECT_FALSE(connection.Connect("127.0.0.1", 21, "qm", "wrong"));
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(connection.LastReply().substr(0, 3), "530");
  ASSERT_TRUE(Login(connection));
  EXPECT_EQ(connection.Folder(), "/");
  // Folder follows each change; a refused change answers 550 and keeps the folder.
  EXPECT_TRUE(connection.ChangeFolder("walk"));
  EXPECT_EQ(connection.Folder(), "/walk");
  EXPECT_FALSE(connection.ChangeFolder("missing"));
  EXPECT_EQ(connection.LastReply().substr(0, 3), "550");
  EXPECT_EQ(connection.Folder(), "/walk");
  EXPECT_TRUE(connection.ChangeFolder(".."));
  EXPECT_EQ(connection.Folder(), "/");
  // A name that would carry a second command is refused before anything is sent.
  EXPECT_FALSE(connection.ChangeFolder("walk\r\nDELE x"));
  // The refused name left the connection usable.
  EXPECT_TRUE(connection.Probe());
}

TEST_F(FtpServerTest, ListingOfTheServersFolder) {
  FtpConnection connection;
  ASSERT_TRUE(Login(connection));
  ASSERT_TRUE(connection.ChangeFolder("/walk"));
  std::vector<platform::FtpListEntry> entries;
  ASSERT_TRUE(connection.List(entries));
  // /walk holds three entries; "big five.bin" is 5 x 1024^3 = 5368709120 bytes, past 32 bits, and
  // its name has a space.
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) {
    if (entry.name == "file2000.bin")
      EXPECT_EQ(entry.size, 2000u);
    else if (entry.name == "big five.bin")
      EXPECT_EQ(entry.size, 5368709120ull);
    else
      EXPECT_TRUE(entry.name == "folder" && entry.folder) << entry.name;
  }
}

TEST_F(FtpServerTest, StoreFetchDeleteByteForByte) {
  FtpConnection connection;
  ASSERT_TRUE(Login(connection));
  ASSERT_TRUE(connection.ChangeFolder("drop"));
  std::string bytes;
  // 7 is odd, so i * 7 cut to a byte runs through all 256 values before repeating.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteAll(local_ / "up.bin", bytes);
  ASSERT_TRUE(connection.Upload((local_ / "up.bin").string(), "round trip.bin"));
  // Compared with the server's own copy under QM_FTP_ROOT.
  EXPECT_EQ(ReadAll(fs::path(Root()) / "drop" / "round trip.bin"), bytes);
  ASSERT_TRUE(connection.Download("/drop/round trip.bin", (local_ / "down.bin").string()));
  EXPECT_EQ(ReadAll(local_ / "down.bin"), bytes);
  EXPECT_TRUE(connection.Delete("round trip.bin"));
  EXPECT_FALSE(fs::exists(fs::path(Root()) / "drop" / "round trip.bin"));
  // A second delete of the gone file fails.
  EXPECT_FALSE(connection.Delete("round trip.bin"));
  // A failed fetch leaves the local file of that name as it was.
  WriteAll(local_ / "kept.bin", "old");
  EXPECT_FALSE(connection.Download("missing.bin", (local_ / "kept.bin").string()));
  EXPECT_EQ(ReadAll(local_ / "kept.bin"), "old");
}

TEST_F(FtpServerTest, OneTransferAtATime) {
  FtpConnection connection;
  ASSERT_TRUE(Login(connection));
  // While a download is open every other command is refused with the reply "transfer in progress";
  // EndDownload frees the connection.
  ASSERT_TRUE(connection.StartDownload("slow-100k.bin"));
  std::vector<platform::FtpListEntry> entries;
  EXPECT_FALSE(connection.List(entries));
  EXPECT_EQ(connection.LastReply(), "transfer in progress");
  EXPECT_FALSE(connection.ChangeFolder("walk"));
  EXPECT_FALSE(connection.Probe());
  EXPECT_FALSE(connection.StartDownload("walk/file2000.bin"));
  connection.EndDownload();
  EXPECT_TRUE(connection.List(entries));
}

TEST_F(FtpServerTest, StepsAnswerNoDataYetAndEndOnlyAtTheEnd) {
  FtpConnection connection;
  ASSERT_TRUE(Login(connection));
  ASSERT_TRUE(connection.StartDownload("stall-100k.bin"));
  std::array<char, 3072> buffer;
  std::size_t got = 0, total = 0;
  int noData = 0;
  // Stops after five NoDataYet answers or 200 steps; the stalling file sends 1024 bytes and then
  // nothing, which must never read as End or Failed.
  for (int i = 0; i < 200 && noData < 5; ++i) {
    const FtpStep step = connection.Step(buffer, got, 20);
    ASSERT_NE(step, FtpStep::End);
    ASSERT_NE(step, FtpStep::Failed);
    if (step == FtpStep::NoDataYet) ++noData;
    total += got;
  }
  EXPECT_EQ(total, 1024u);
  EXPECT_EQ(noData, 5);
  connection.EndDownload();

  ASSERT_TRUE(connection.StartDownload("walk/file2000.bin"));
  std::string bytes;
  FtpStep step = FtpStep::NoDataYet;
  // Steps until End; each step delivers at most one buffer, and the pieces joined equal the
  // server's file.
  for (int i = 0; i < 2000 && step != FtpStep::End; ++i) {
    step = connection.Step(buffer, got, 20);
    ASSERT_NE(step, FtpStep::Failed);
    EXPECT_LE(got, buffer.size());
    bytes.append(buffer.data(), got);
  }
  EXPECT_EQ(step, FtpStep::End);
  EXPECT_EQ(bytes, ReadAll(fs::path(Root()) / "walk" / "file2000.bin"));
}

// ---- The session of the FTP commands ----

TEST_F(FtpServerTest, SessionConnectTwiceKeepsTheSession) {
  // A second connect while connected fails yet keeps the session, its status 1 and its folder.
  ASSERT_TRUE(FtpConnect("127.0.0.1", "qm", "secret"));
  ASSERT_TRUE(FtpSetDir("walk"));
  EXPECT_FALSE(FtpConnect("127.0.0.1", "qm", "secret"));
  EXPECT_EQ(FtpSession.status, 1);
  EXPECT_EQ(FtpCurrentFolder(), "/walk");
  EXPECT_TRUE(FtpFindFirst());
}

TEST_F(FtpServerTest, SessionKeepsOnlyTheFirstFailure) {
  // The flag is set with the 530 reply; while it stays set a later failure does not replace the
  // reply, and clearing it lets the next one record 550.
  EXPECT_FALSE(FtpConnect("127.0.0.1", "qm", "wrong"));
  EXPECT_EQ(FtpSession.failureFlag, 1);
  EXPECT_EQ(FtpSession.responseText.substr(0, 3), "530");
  EXPECT_EQ(FtpSession.status, 0);
  ASSERT_TRUE(FtpConnect("127.0.0.1", "qm", "secret"));
  EXPECT_FALSE(FtpGetFile("missing.bin", (local_ / "x").string(), 0));
  EXPECT_EQ(FtpSession.responseText.substr(0, 3), "530");  // the first failure is kept
  FtpSession.failureFlag = 0;                              // what GET FTP FAILURE() does
  EXPECT_FALSE(FtpGetFile("missing.bin", (local_ / "x").string(), 0));
  EXPECT_EQ(FtpSession.responseText.substr(0, 3), "550");
}

// 2147483647 is 2^31 - 1, the largest size kept; a larger one answers 0.
TEST_F(FtpServerTest, SessionSizesBeyond31BitsAnswerZero) {
  ASSERT_TRUE(FtpConnect("127.0.0.1", "qm", "secret"));
  ASSERT_TRUE(FtpSetDir("sizes"));
  ASSERT_TRUE(FtpFindFirst());
  int seen = 0;
  do {
    if (FtpSession.entryName == "largest.bin") {
      EXPECT_EQ(FtpSession.entrySize, 2147483647);
    }
    if (FtpSession.entryName == "three.bin") {
      EXPECT_EQ(FtpSession.entrySize, 0);
    }
    ++seen;
  } while (FtpFindNext());
  EXPECT_EQ(seen, 2);
  // When FtpFindNext runs out, the entry type becomes -1.
  EXPECT_EQ(FtpSession.entryType, -1);
}

TEST_F(FtpServerTest, SessionStepwiseEdges) {
  ASSERT_TRUE(FtpConnect("127.0.0.1", "qm", "secret"));
  // A local file that cannot be made: refused at once, no transfer left open.
  EXPECT_FALSE(FtpGetFile("walk/file2000.bin", (local_ / "no folder" / "x").string(), 2000));
  EXPECT_EQ(FtpSession.progress, -1);
  EXPECT_FALSE(FtpSession.connection.TransferRunning());
  // No download: FTP PROCEED only probes, and the session stays.
  FtpProceed();
  EXPECT_EQ(FtpSession.status, 1);
  // A negative expected size gives progress 1 once bytes came.
  ASSERT_TRUE(FtpGetFile("walk/file2000.bin", (local_ / "neg.bin").string(), -5));
  // Up to 500 proceed calls until progress leaves 0.
  for (int i = 0; i < 500 && FtpSession.progress == 0; ++i) FtpProceed();
  EXPECT_EQ(FtpSession.progress, 1);
  // A command refused during the transfer does not end the session.
  EXPECT_FALSE(FtpSetDir("walk"));
  EXPECT_EQ(FtpSession.status, 1);
  // Progress -1 marks the end of the download; the whole 2000 bytes must be on disk.
  for (int i = 0; i < 500 && FtpSession.progress != -1; ++i) FtpProceed();
  EXPECT_EQ(ReadAll(local_ / "neg.bin").size(), 2000u);
}

TEST_F(FtpServerTest, SessionRunEndResets) {
  ASSERT_TRUE(FtpConnect("127.0.0.1", "qm", "secret"));
  // One proceed starts the slow download, then the reset must clear every field and delete the
  // partial file, leaving local_ empty.
  ASSERT_TRUE(FtpGetFile("slow-100k.bin", (local_ / "partial.bin").string(), 100000));
  FtpProceed();
  FtpDisconnectAndHangUp();
  EXPECT_EQ(FtpSession.status, 0);
  EXPECT_EQ(FtpSession.progress, -1);
  EXPECT_EQ(FtpSession.entryType, -1);
  EXPECT_FALSE(FtpSession.connection.IsOpen());
  EXPECT_EQ(FtpCurrentFolder(), "");
  EXPECT_TRUE(fs::is_empty(local_));
}

// ---- Broken servers ----

int BrokenPort(int offset) {
  // The broken servers listen on consecutive ports from this base; 0 when unset.
  const char* base = std::getenv("QM_FTP_BROKEN_PORTS");
  return base != nullptr ? std::atoi(base) + offset : 0;
}

struct BrokenCase {
  int offset;  // the server's place in broken_server.py's MODES
  const char* mode;
  bool logsIn;
};

TEST_F(FtpServerTest, BrokenServersGiveClearFailures) {
  if (BrokenPort(0) == 0) GTEST_SKIP() << "no broken servers started";
  const BrokenCase cases[] = {
      {0, "truncated-greeting", false},  {1, "garbage", false},
      {2, "long-reply", false},          {3, "multiline", true},
      {4, "broken-continuation", false}, {5, "drop-on-passive", true},
      {6, "huge-listing", true},         {7, "short-retr", true},
      {8, "drop-during-retr", true},
  };
  // Short waits so servers that stop answering fail quickly.
  const platform::FtpTimeouts quick{2000, 2000};
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.mode);
    FtpConnection connection;
    const bool loggedIn =
        connection.Connect("127.0.0.1", static_cast<uint16_t>(BrokenPort(c.offset)), "qm", "pw", quick);
    // Even the long-reply server's text is kept to at most 255 characters.
    EXPECT_LE(connection.LastReply().size(), 255u);
    if (!c.logsIn) {
      EXPECT_FALSE(loggedIn);
      EXPECT_FALSE(connection.LastReply().empty());
      continue;
    }
    ASSERT_TRUE(loggedIn);
    if (std::string(c.mode) == "multiline") {
      EXPECT_EQ(connection.Folder(), "/");
    }
    std::vector<platform::FtpListEntry> entries;
    const bool listed = connection.List(entries);
    if (std::string(c.mode) == "drop-on-passive" || std::string(c.mode) == "huge-listing") {
      EXPECT_FALSE(listed);
      EXPECT_FALSE(connection.LastReply().empty());
    }
    // Rewritten each round so the retrieval modes can show a failed fetch leaves it as "old".
    WriteAll(local_ / "kept.bin", "old");
    const bool fetched = connection.Download("file.bin", (local_ / "kept.bin").string());
    if (std::string(c.mode) == "short-retr" || std::string(c.mode) == "drop-during-retr" ||
        std::string(c.mode) == "drop-on-passive") {
      EXPECT_FALSE(fetched);
      EXPECT_EQ(ReadAll(local_ / "kept.bin"), "old");
    }
    // kept.bin was just written, so the local folder is never empty here.
    EXPECT_EQ(fs::directory_iterator(local_) == fs::directory_iterator(), false);
  }
}

}  // namespace
}  // namespace qm

// The FTP layer's readers of outside bytes: LIST lines of both forms and the server's replies.
#include "platform/ftp_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ftp_reply.h"

namespace qm::platform {
namespace {

// One LIST line case: whether the line parses, and if so the name, folder flag and size expected.
struct ListCase {
  const char* line;
  bool parses;
  const char* name;
  bool folder;
  uint64_t size;
};

TEST(FtpListing, LinesOfBothForms) {
  // Unix-form lines take the name from after the time or year, keeping its spaces, and cut a
  // link's name at ' -> '. A '+' after the mode and a missing group column are accepted. A size
  // too big for 64 bits saturates to UINT64_MAX rather than failing. DOS-form lines mark folders
  // with <DIR> and size 0. Rejected lines: a total line, an empty line, a line with no name, a
  // non-numeric size, an unknown type letter, an unknown DOS tag, and stray bytes.
  const ListCase cases[] = {
      {"-rw-r--r--   1 owner    group        2000 Dec 11 21:23 file2000.bin", true, "file2000.bin", false,
       2000},
      {"drwxr-xr-x   2 owner    group        4096 Jan 01  2020 a folder", true, "a folder", true, 4096},
      {"-rw-r--r--   1 root     root     5368709120 Dec 11 21:23 big five.bin", true, "big five.bin", false,
       5368709120ull},
      {"lrwxrwxrwx   1 u g 7 Mar  3 09:00 link name -> target", true, "link name", false, 7},
      {"-rw-r--r--   1 ftp  1234 Feb 29 2024 owner only", true, "owner only", false, 1234},
      {"-rw-r--r--+  1 u g 5 Oct 10 10:10 acl.txt", true, "acl.txt", false, 5},
      {"-rw-r--r-- 1 u g 99999999999999999999999 Jan 1 12:00 huge", true, "huge", false, UINT64_MAX},
      {"01-05-21  09:15AM       <DIR>          Some Folder", true, "Some Folder", true, 0},
      {"12-31-2020  11:59PM               2000 report 2020.txt", true, "report 2020.txt", false, 2000},
      {"total 12", false, "", false, 0},
      {"", false, "", false, 0},
      {"-rw-r--r-- 1 u g 2000 Dec 11 21:23", false, "", false, 0},
      {"-rw-r--r-- 1 u g abc Dec 11 21:23 name", false, "", false, 0},
      {"xrw-r--r-- 1 u g 20 Dec 11 21:23 name", false, "", false, 0},
      {"01-05-21  09:15AM  <FILE> name", false, "", false, 0},
      {"garbage \x01\xff line", false, "", false, 0},
  };
  for (const ListCase& c : cases) {
    FtpListEntry entry;
    EXPECT_EQ(ParseFtpListLine(c.line, entry), c.parses) << c.line;
    // Nothing is promised about the entry's fields after a failed parse, so they are not compared.
    if (!c.parses) continue;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.folder, c.folder) << c.line;
    EXPECT_EQ(entry.size, c.size) << c.line;
  }
}

// A listing in the DOS form (as IIS servers send it, CR LF line ends), fed in pieces cut anywhere.
TEST(FtpListing, RecordedDosListingInPieces) {
  // QM_TEST_DATA_DIR names the test data folder. Binary mode lets the CR LF line ends reach the
  // reader unchanged.
  std::ifstream file(std::string(QM_TEST_DATA_DIR) + "/ftp/dos_listing.txt", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  ASSERT_FALSE(text.empty());
  FtpListingReader reader;
  // Seven-byte pieces split lines, CR LF pairs and numbers at varying points, so the reader must
  // carry partial lines across Feed calls.
  for (std::size_t at = 0; at < text.size(); at += 7)
    ASSERT_TRUE(reader.Feed(std::string_view(text).substr(at, 7)));
  // Finish ends the input before Entries is read.
  reader.Finish();
  const auto& entries = reader.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "aspnet_client");
  EXPECT_TRUE(entries[0].folder);
  EXPECT_EQ(entries[2].name, "Read Me First.txt");
  EXPECT_EQ(entries[2].size, 1523u);
  EXPECT_EQ(entries[3].name, "setup.exe");
  EXPECT_EQ(entries[3].size, 5368709120ull);
}

TEST(FtpListing, LongLinesSkippedAndTooManyEntriesRefused) {
  FtpListingReader reader;
  // A line longer than kMaxLine is skipped, not treated as an error. Feed still returns true, and
  // reading resumes after the next newline.
  ASSERT_TRUE(reader.Feed(std::string(FtpListingReader::kMaxLine + 10, 'x')));
  ASSERT_TRUE(reader.Feed("\n-rw-r--r-- 1 u g 1 Jan 01 12:00 kept\nno end"));
  reader.Finish();
  // Only the line named kept becomes an entry; the overlong line and the unterminated 'no end' do
  // not.
  ASSERT_EQ(reader.Entries().size(), 1u);
  EXPECT_EQ(reader.Entries()[0].name, "kept");

  FtpListingReader flood;
  const std::string line = "-rw-r--r-- 1 u g 1 Jan 01 12:00 n\n";
  bool taken = true;
  // Feeds up to one line more than kMaxEntries, stopping at the first refusal. Both Feed returning
  // false and Overflowed report the cap.
  for (std::size_t i = 0; i <= FtpListingReader::kMaxEntries && taken; ++i) taken = flood.Feed(line);
  EXPECT_FALSE(taken);
  EXPECT_TRUE(flood.Overflowed());
}

// Feed takes one line per call, with or without CR LF, and returns true only when a reply is
// complete. Code and Text keep the last complete reply until another one completes.
TEST(FtpReplies, SingleMultiLineAndBroken) {
  FtpReplyReader reader;
  EXPECT_FALSE(reader.Feed("Content-Length: 2000\r\n"));  // not a reply
  EXPECT_EQ(reader.Code(), 0);
  EXPECT_TRUE(reader.Feed("530 Login incorrect.\r\n"));
  EXPECT_EQ(reader.Code(), 530);
  EXPECT_EQ(reader.Text(), "530 Login incorrect.");

  // A multi-line reply opens with its code and '-' and ends only at a line with the same code and
  // a space. Lines with other codes, such as 226, become part of its text.
  EXPECT_FALSE(reader.Feed("211-Features:\r\n"));
  EXPECT_FALSE(reader.Feed(" EPSV\r\n"));
  EXPECT_FALSE(reader.Feed("211-still going\r\n"));
  EXPECT_FALSE(reader.Feed("226 another code inside\r\n"));
  EXPECT_EQ(reader.Code(), 530);  // the open reply is not complete yet
  EXPECT_TRUE(reader.Feed("211 End\r\n"));
  EXPECT_EQ(reader.Code(), 211);
  EXPECT_EQ(reader.Text(), "211-Features:\r\n EPSV\r\n211-still going\r\n226 another code inside\r\n211 End");

  // Text longer than kMaxText is cut to that length. Fragments that are not a full reply line
  // leave the last code alone.
  EXPECT_TRUE(reader.Feed("230 " + std::string(100000, 'x')));
  EXPECT_EQ(reader.Text().size(), FtpReplyReader::kMaxText);
  EXPECT_FALSE(reader.Feed("23"));
  EXPECT_FALSE(reader.Feed("abc def"));
  EXPECT_EQ(reader.Code(), 230);
}

// The folder is the quoted part of the reply, with a doubled quote standing for one quote. No
// quotes, no closing quote, or an empty name all fail.
TEST(FtpReplies, FolderOfA257Reply) {
  struct Case {
    const char* reply;
    bool found;
    const char* folder;
  };
  const Case cases[] = {
      {"257 \"/\" is the current directory.", true, "/"},
      {"257 \"/a \"\"quoted\"\" b\" created", true, "/a \"quoted\" b"},
      {"257 no quotes", false, ""},
      {"257 \"unterminated", false, ""},
      {"257 \"\"", false, ""},
  };
  for (const Case& c : cases) {
    std::string folder;
    EXPECT_EQ(FolderOfReply(c.reply, folder), c.found) << c.reply;
    if (c.found) {
      EXPECT_EQ(folder, c.folder);
    }
  }
}

}  // namespace
}  // namespace qm::platform

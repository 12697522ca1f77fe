// File tests and copies: names in any case, packed copies first, the missing-source warning.
#include "runtime/file_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window.h"
#include "runtime/packed_files.h"
#include "runtime/runtime_errors.h"
#include "runtime/settings.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each test gets its own mkdtemp folder holding the 7-byte file "Media.BMP" and the subfolder
// "Sub". The runtime error state is cleared at both ends, so a pending code from one test cannot
// satisfy the next test's checks.
class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qm-files-XXXXXX";
    // mkdtemp writes the created folder's name into the pattern in place, which is why folder_ is
    // taken from the pattern afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    Write("Media.BMP", "picture");
    fs::create_directory(folder_ / "Sub");
    ResetRuntimeErrorState();
  }
  void TearDown() override {
    ClosePackedFileTable();
    fs::remove_all(folder_);
    ResetRuntimeErrorState();
    platform::Message message;
    // Each call takes one message off the queue, so this loop empties whatever a test left queued.
    while (platform::PeekMessage(message, true)) {
    }
  }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  std::string At(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(FileHelpersTest, FileExistsFindsFilesInAnyCaseButNotFolders) {
  EXPECT_TRUE(FileExists(At("Media.BMP")));
  EXPECT_TRUE(FileExists(At("media.bmp")));
  EXPECT_FALSE(FileExists(At("missing.bmp")));
  EXPECT_FALSE(FileExists(At("Sub")));
  EXPECT_FALSE(FileExists(""));
  // A FIFO is no file, and testing it must not wait for a writer.
  ASSERT_EQ(mkfifo(At("pipe.wav").c_str(), 0600), 0);
  EXPECT_FALSE(FileExists(At("pipe.wav")));
}

// Builds a 4-byte little-endian value: 0x01020304 becomes the bytes 04 03 02 01.
std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// Builds one pack entry: the name length counting its closing NUL, the name and NUL, the data
// length, then the data. For example "prog" with "program" gives 5, "prog\0", 7, "program".
std::string Entry(const std::string& name, const std::string& data) {
  return U32(static_cast<uint32_t>(name.size() + 1)) + name + '\0' + U32(static_cast<uint32_t>(data.size())) +
         data;
}

// The helpers find a stand-alone program's packed files the one way every loader does.
TEST_F(FileHelpersTest, APackedNameResolvesToItsUnpackedCopy) {
  // Two entries followed by two zero words that close the pack. The packed name uses a backslash,
  // but the lookups below match it with slashes and in any case.
  const std::string pack = Entry("prog", "program") + Entry("sounds\\packed.wav", "boom") + U32(0) + U32(0);
  auto table = PackedFileTable::FromPack(pack, 0, nullptr);
  ASSERT_NE(table, nullptr);
  const Settings saved = gSettings;
  // The test folder stands in as the temporary folder, and the saved settings are put back at the
  // end.
  gSettings.tempFolder = folder_.string() + "/";
  InstallPackedFileTable(std::move(table));
  EXPECT_TRUE(FileExists("sounds\\packed.wav"));
  EXPECT_TRUE(FileExists("SOUNDS/Packed.WAV"));
  EXPECT_FALSE(FileExists("sounds\\other.wav"));
  ClosePackedFileTable();
  // Once the table is closed, the packed name no longer resolves.
  EXPECT_FALSE(FileExists("sounds\\packed.wav"));
  gSettings = saved;
}

// An existing target makes the copy fail without setting any error. A missing source still reports
// success, but leaves code 105 pending as a warning and creates nothing.
TEST_F(FileHelpersTest, CopyFileCheckedNeverOverwritesAndWarnsOfAMissingSource) {
  EXPECT_TRUE(CopyFileChecked(At("media.bmp"), At("copy.bmp")));
  EXPECT_TRUE(fs::exists(folder_ / "copy.bmp"));
  EXPECT_FALSE(CopyFileChecked(At("media.bmp"), At("copy.bmp"))) << "the target exists";
  EXPECT_EQ(PendingErrorCode, 0);

  EXPECT_TRUE(CopyFileChecked(At("missing.bmp"), At("other.bmp")));
  EXPECT_EQ(PendingErrorCode, 105);
  EXPECT_EQ(PendingErrorIsWarning, 1);
  EXPECT_FALSE(fs::exists(folder_ / "other.bmp"));
}

TEST_F(FileHelpersTest, DeleteFileIfExistsTellsWhetherThereWasOne) {
  // The name is matched in any case, so "MEDIA.bmp" deletes "Media.BMP". The second call returns
  // false because nothing is left to delete.
  EXPECT_TRUE(DeleteFileIfExists(At("MEDIA.bmp")));
  EXPECT_FALSE(fs::exists(folder_ / "Media.BMP"));
  EXPECT_FALSE(DeleteFileIfExists(At("Media.BMP")));
}

TEST_F(FileHelpersTest, PathExistsForFilesAndFolders) {
  EXPECT_TRUE(PathExists(At("Sub")));
  EXPECT_TRUE(PathExists(At("sub")));
  EXPECT_TRUE(PathExists(At("Media.BMP")));
  EXPECT_FALSE(PathExists(At("Temp")));
}

// A size that does not fit 31 bits answers 0, not its low bits.
TEST_F(FileHelpersTest, FileSizeOfAFileTooLargeForAnIntegerIsZero) {
  // truncate -s 5G makes a sparse 5 GiB file without writing its data. Its size lies above 2^31 -
  // 1, so the answer must be 0 rather than the low bits. A missing file also answers 0.
  const std::string command = "truncate -s 5G '" + At("big.bin") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(GetFileSizeCmd(At("big.bin")), 0);
  EXPECT_EQ(GetFileSizeCmd(At("Media.BMP")), 7);
  EXPECT_EQ(GetFileSizeCmd(At("missing")), 0);
}

}  // namespace
}  // namespace qm

#include "platform/safe_file_write.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/temp_folder.h"

namespace qm::platform {
namespace {

using testing::TempFolder;

std::size_t FilesIn(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.is_regular_file() ? 1 : 0;
  return count;
}

TEST(ReplacingFileWriter, PiecesReplaceTheTargetOnlyOnceCommitted) {
  TempFolder folder;
  folder.Write("target", "old");
  ReplacingFileWriter writer;
  int error = 0;
  ASSERT_TRUE(writer.Begin(folder / "target", error));
  EXPECT_TRUE(writer.Write("new ", error));
  EXPECT_TRUE(writer.Write("bytes", error));
  FileIdentity writing;
  ASSERT_TRUE(IdentifyFile(folder / "target", writing));
  EXPECT_NE(writing, writer.Identity());  // the new file is not the target yet
  EXPECT_EQ(folder.Read("target"), "old");
  EXPECT_TRUE(writer.Close(error));
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(folder.Read("target"), "new bytes");
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(ReplacingFileWriter, AnAbandonedOrDestroyedWriteLeavesTheTargetAndNoNewFile) {
  TempFolder folder;
  folder.Write("target", "old");
  {
    ReplacingFileWriter writer;
    int error = 0;
    ASSERT_TRUE(writer.Begin(folder / "target", error));
    EXPECT_TRUE(writer.Write("half", error));
    EXPECT_EQ(FilesIn(folder.Path()), 2u);
  }
  EXPECT_EQ(folder.Read("target"), "old");
  EXPECT_EQ(FilesIn(folder.Path()), 1u);

  ReplacingFileWriter writer;
  int error = 0;
  EXPECT_FALSE(writer.Begin(folder / "no-such-folder/target", error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(writer.IsOpen());
}

TEST(WriteNewPrivateFile, ReplacesWhatWasThereWithAFileOnlyItsUserReads) {
  TempFolder folder;
  folder.Write("copy", "earlier");
  ASSERT_TRUE(WriteNewPrivateFile(folder / "copy", "fresh"));
  EXPECT_EQ(folder.Read("copy"), "fresh");
  EXPECT_EQ(std::filesystem::status(folder / "copy").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(IsRegularFileOfSize(folder / "copy", 5));
  EXPECT_FALSE(IsRegularFileOfSize(folder / "copy", 4));
  EXPECT_FALSE(WriteNewPrivateFile(folder / "missing/copy", "x"));
}

}  // namespace
}  // namespace qm::platform

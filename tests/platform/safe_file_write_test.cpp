/*
 * Tests the replacing file writer and the whole-file save helpers. A writer is begun on a target
 * path, takes its bytes in Write pieces, and only Close followed by Commit puts the new file in
 * the target's place. Dropping the writer, a failed Begin, or a SIGTERM in a forked child each
 * leave the old target and no extra file. WriteFileReplacing is checked under a signal sent
 * mid-save and with both sync choices, and WriteNewPrivateFile for owner-only permissions. FilesIn
 * is how every test sees that no temporary file was left behind.
 */
#include "platform/safe_file_write.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/platform/temp_folder.h"

namespace qm::platform {
namespace {

using testing::TempFolder;

// Counts only regular files directly in the folder, so a leftover temporary file shows as a count
// above one while subfolders are not counted.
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
  // Before Commit the target path still identifies as the old file, so its identity must differ
  // from the file the writer is filling.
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
    // Inside the block there are two files, the old target and the writer's new file; leaving the
    // block runs the destructor, which must remove the new one.
    EXPECT_EQ(FilesIn(folder.Path()), 2u);
  }
  EXPECT_EQ(folder.Read("target"), "old");
  EXPECT_EQ(FilesIn(folder.Path()), 1u);

  ReplacingFileWriter writer;
  int error = 0;
  // A parent folder that does not exist makes Begin fail, report a nonzero error and leave the
  // writer closed.
  EXPECT_FALSE(writer.Begin(folder / "no-such-folder/target", error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(writer.IsOpen());
}

// Waits for the child; true when a SIGTERM ended it.
bool EndedBySignal(pid_t child) {
  // waitpid blocks until the child ends; only a signal, and only SIGTERM, counts, so a child that
  // reached _exit(3) gives false.
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

TEST(ReplacingFileWriter, ASignalDuringTheWriteLeavesTheTargetAndNoNewFile) {
  TempFolder folder;
  folder.Write("target", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacingFileWriter writer;
    int error = 0;
    // SIGTERM is raised only once Begin and a Write succeeded, so the new file exists when the
    // child dies; if either failed the child reaches _exit(3) and the test fails instead of
    // passing with nothing written.
    if (writer.Begin(folder / "target", error) && writer.Write("half", error)) raise(SIGTERM);
    // _exit ends the forked child without running destructors or the test framework's exit
    // handlers copied from the parent.
    _exit(3);
  }
  EXPECT_TRUE(EndedBySignal(child));
  EXPECT_EQ(folder.Read("target"), "old");
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

// A save killed while its temporary file is being written: the parent sends SIGTERM as soon as the
// file appears. The target is then whole (old, or new when the rename came first) and no
// temporary file is left. When the child finished first the run proves nothing and is made again.
TEST(WriteFileReplacing, ASignalDuringTheSaveLeavesAWholeTargetAndNoTemporaryFile) {
  TempFolder folder;
  // 64 MiB (64 << 20 bytes) makes the save take long enough for the polling loop below to see its
  // temporary file before the rename.
  const std::string bytes(std::size_t{64} << 20, 'x');
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    folder.Write("target", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteFileReplacing(folder / "target", bytes);
      _exit(3);
    }
    bool seen = false, exited = false;
    while (!seen && !exited) {
      // WNOHANG polls without blocking; if the child is already gone before the temporary file was
      // seen, the attempt proves nothing and the loop retries, up to 20 times.
      exited = waitpid(child, nullptr, WNOHANG) == child;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        seen = seen || entry.path().filename().string().starts_with("target.tmp-");
    }
    if (exited) continue;
    kill(child, SIGTERM);
    caught = EndedBySignal(child);
    if (caught) {
      const std::string target = folder.Read("target");
      // A whole target is either the old three bytes or all 64 MiB of new ones; any other length
      // is a partial write.
      EXPECT_TRUE(target == "old" || target == bytes) << target.size() << " bytes";
      EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
  }
  EXPECT_TRUE(caught) << "no save was caught while its temporary file was being written";
}

// Synced or not, the target is replaced whole, keeps its permissions, and no temporary file stays.
TEST(WriteFileReplacing, EitherSyncReplacesTheTargetWholeKeepingItsPermissions) {
  for (const ReplaceSync sync : {ReplaceSync::Synced, ReplaceSync::Unsynced}) {
    TempFolder folder;
    folder.Write("target", "an older and longer text");
    // Owner read/write plus group read are set so the replacement can be checked to carry exactly
    // these permissions over.
    std::filesystem::permissions(folder / "target", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::group_read);
    ASSERT_TRUE(WriteFileReplacing(folder / "target", "new", sync));
    EXPECT_EQ(folder.Read("target"), "new");
    EXPECT_EQ(std::filesystem::status(folder / "target").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(FilesIn(folder.Path()), 1u);
    // A missing parent folder makes the save fail under either sync choice.
    EXPECT_FALSE(WriteFileReplacing(folder / "missing/target", "new", sync));
  }
}

TEST(WriteNewPrivateFile, ReplacesWhatWasThereWithAFileOnlyItsUserReads) {
  TempFolder folder;
  folder.Write("copy", "earlier");
  ASSERT_TRUE(WriteNewPrivateFile(folder / "copy", "fresh"));
  EXPECT_EQ(folder.Read("copy"), "fresh");
  EXPECT_EQ(std::filesystem::status(folder / "copy").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // "fresh" is five bytes, so the size check holds only for exactly 5.
  EXPECT_TRUE(IsRegularFileOfSize(folder / "copy", 5));
  EXPECT_FALSE(IsRegularFileOfSize(folder / "copy", 4));
  EXPECT_FALSE(WriteNewPrivateFile(folder / "missing/copy", "x"));
}

}  // namespace
}  // namespace qm::platform

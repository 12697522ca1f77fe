#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/window.h"
#include "temp_folder.h"

namespace qm::platform {
namespace {

// Another running instance holds "Quillmoor Editor": its lock is taken here through a second open
// of the lock file, which conflicts like another process would.
TEST(WindowTitles, TitleHeldByAnotherInstanceCannotBeClaimed) {
  testing::TempFolder folder;
  OverrideWindowsFolder(folder.Path());
  std::filesystem::create_directories(folder / "window-titles");
  int other = open((folder / "window-titles/Quillmoor%20Editor.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  EXPECT_FALSE(ClaimWindowTitle("Quillmoor Editor"));
  EXPECT_TRUE(ClaimWindowTitle("Quillmoor Editor 2"));
  EXPECT_TRUE(ClaimWindowTitle("Quillmoor Editor 2"));  // already ours

  close(other);  // the other instance ended
  EXPECT_TRUE(ClaimWindowTitle("Quillmoor Editor"));
  OverrideWindowsFolder("");
}

// The first start on a machine finds no folders yet: the claim makes them and holds its lock there.
TEST(WindowTitles, TheFirstClaimMakesTheFoldersItsLockIsKeptIn) {
  testing::TempFolder folder;
  OverrideWindowsFolder(folder / "data/windows");
  EXPECT_TRUE(ClaimWindowTitle("First Start"));
  const std::string lockFile = folder / "data/windows/window-titles/First%20Start.lock";
  ASSERT_TRUE(std::filesystem::is_regular_file(lockFile));
  int other = open(lockFile.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // held by the claim
  close(other);
  OverrideWindowsFolder("");
}

// Letters and digits stay; every other byte of a title becomes %XX in capital hex digits.
TEST(WindowTitles, ALockFileIsNamedAfterItsTitle) {
  testing::TempFolder folder;
  OverrideWindowsFolder(folder.Path());
  struct Case {
    const char* title;
    const char* file;
  } cases[] = {{"Game 2", "Game%202.lock"}, {"a-b.c", "a%2Db%2Ec.lock"}, {"caf\xE9\x7F", "caf%E9%7F.lock"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(ClaimWindowTitle(c.title)) << c.title;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / ("window-titles/" + std::string(c.file))))
        << c.file;
  }
  OverrideWindowsFolder("");
}

}  // namespace
}  // namespace qm::platform

// The file layer of the file commands: dispositions and directions, a move that never replaces
// (also across file systems), the listing order, the ctime text, tree removal beside links, and
// launched programs (their parameters, the kept one, no zombies).
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/launched_process.h"
#include "tests/platform/temp_folder.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileLayer, DispositionsOpenOrRefuseAsTheyShould) {
  testing::TempFolder folder;
  // Each disposition is tried against a missing file and against one holding "old". CreateNew
  // refuses to replace, CreateAlways empties an existing file, OpenExisting creates nothing when
  // the file is missing, and OpenAlways keeps existing content.
  struct Case {
    Disposition disposition;
    bool exists;
    bool opens;
    const char* contentAfter;  // null: no file afterwards
  } cases[] = {
      {Disposition::CreateNew, false, true, ""},          {Disposition::CreateNew, true, false, "old"},
      {Disposition::CreateAlways, false, true, ""},       {Disposition::CreateAlways, true, true, ""},
      {Disposition::OpenExisting, false, false, nullptr}, {Disposition::OpenExisting, true, true, "old"},
      {Disposition::OpenAlways, false, true, ""},         {Disposition::OpenAlways, true, true, "old"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a fresh name, f0 to f7, so no case sees another's file.
    const std::string name = "f" + std::to_string(n++);
    if (c.exists) folder.Write(name, "old");
    OpenFile file = OpenFile::Open(folder / name, c.disposition, Direction::Write);
    EXPECT_EQ(file.IsOpen(), c.opens) << name;
    file.Close();
    if (c.contentAfter == nullptr) {
      EXPECT_FALSE(fs::exists(folder / name)) << name;
    } else {
      EXPECT_EQ(folder.Read(name), c.contentAfter) << name;
    }
  }
}

TEST(FileLayer, AHandleOnlyReadsOrWritesInItsDirection) {
  testing::TempFolder folder;
  folder.Write("f", "ab");
  char buffer[4];
  OpenFile writer = OpenFile::Open(folder / "f", Disposition::OpenExisting, Direction::Write);
  // A write-only handle refuses to read, returning -1.
  EXPECT_EQ(writer.Read(buffer, 1), -1);
  EXPECT_TRUE(writer.Write("x", 1));
  // OpenExisting does not truncate, so writing "x" at the start leaves "xb".
  writer.Close();
  OpenFile reader = OpenFile::Open(folder / "f", Disposition::OpenExisting, Direction::Read);
  EXPECT_FALSE(reader.Write("y", 1));
  EXPECT_EQ(reader.Read(buffer, 4), 2);
  // End of file is 0, kept apart from the -1 of a refused read.
  EXPECT_EQ(reader.Read(buffer, 4), 0) << "0 bytes at the end";
  EXPECT_EQ(std::string(buffer, 2), "xb");
  // A folder does not open as a file.
  EXPECT_FALSE(OpenFile::Open(folder.Path(), Disposition::OpenExisting, Direction::Read).IsOpen());
}

TEST(FileLayer, AMoveNeverReplaces) {
  testing::TempFolder folder;
  folder.Write("a", "A");
  folder.Write("b", "B");
  // The destination exists, so nothing moves and both files keep their content.
  EXPECT_FALSE(MoveNoReplace(folder / "a", folder / "b"));
  EXPECT_EQ(folder.Read("a"), "A");
  EXPECT_EQ(folder.Read("b"), "B");
  EXPECT_TRUE(MoveNoReplace(folder / "a", folder / "c"));
  EXPECT_EQ(folder.Read("c"), "A");
}

TEST(FileLayer, AcrossFileSystemsAFileIsCopiedAndAFolderRefused) {
  struct stat shm, disk;
  testing::TempFolder folder;
  // When /dev/shm has the same device number as the temporary folder, a move would not cross file
  // systems and the test has nothing to show.
  if (stat("/dev/shm", &shm) != 0 || stat(folder.Path().c_str(), &disk) != 0 || shm.st_dev == disk.st_dev)
    GTEST_SKIP() << "/dev/shm is not a file system of its own here";
  char pattern[] = "/dev/shm/qm-move-XXXXXX";
  // mkdtemp replaces the Xs in place, so pattern then holds the new folder's path.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string source = pattern;
  std::ofstream(source + "/file", std::ios::binary) << "bytes";
  ASSERT_TRUE(fs::create_directory(source + "/sub"));
  // Across devices the file is copied and its source removed, so it ends up only at the
  // destination.
  EXPECT_TRUE(MoveNoReplace(source + "/file", folder / "file"));
  EXPECT_EQ(folder.Read("file"), "bytes");
  EXPECT_FALSE(fs::exists(source + "/file"));
  // A folder is not copied across file systems: it stays where it was and nothing appears at the
  // destination.
  EXPECT_FALSE(MoveNoReplace(source + "/sub", folder / "sub"));
  EXPECT_TRUE(fs::exists(source + "/sub"));
  EXPECT_FALSE(fs::exists(folder / "sub"));
  fs::remove_all(source);
}

TEST(FileLayer, AListingPutsDotsFirstThenNamesWithoutRegardToCase) {
  testing::TempFolder folder;
  folder.Write("b.TXT", "bb");
  folder.Write("a.txt", "a");
  ASSERT_TRUE(fs::create_directory(folder / "C"));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(folder.Path(), entries));
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  // Dots come first, then names compared without case, so "C" sorts after "b.TXT", where plain
  // byte order would put it before both lowercase names.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "b.TXT", "C"}));
  EXPECT_EQ(entries[0].attributes & kAttributeFolder, kAttributeFolder);
  EXPECT_EQ(entries[3].attributes & kAttributeFolder, 0u);
  // entries[3] is b.TXT, whose size is its two bytes.
  EXPECT_EQ(entries[3].size, 2u);
  EXPECT_EQ(entries[4].attributes & kAttributeFolder, kAttributeFolder);
}

TEST(FileLayer, TheDateTextIsCtimeCutTo24Characters) {
  testing::TempFolder folder;
  folder.Write("f", "");
  // touch sets the modification time, which the listing reports as lastWrite.
  const std::string command = "touch -d '2024-01-01 12:00:00 UTC' '" + (folder / "f") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const char* saved = getenv("TZ");
  const std::string savedZone = saved != nullptr ? saved : "";
  // The zone is set to UTC so the text does not depend on the machine's local time. The previous
  // TZ is restored afterwards, or removed if it was unset.
  setenv("TZ", "UTC", 1);
  tzset();
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(folder.Path(), entries));
  ASSERT_EQ(entries.back().name, "f");
  // ctime's own text is 25 characters ending in a newline; the 24 kept drop that newline. The day
  // of the month is padded to two places.
  EXPECT_EQ(CtimeText(entries.back().lastWrite), "Mon Jan  1 12:00:00 2024");
  if (saved != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(FileLayer, ReadOnlyFilesAreMarkedAndNotDeleted) {
  testing::TempFolder folder;
  folder.Write("f", "x");
  ASSERT_EQ(chmod((folder / "f").c_str(), 0444), 0);
  // Mode 0444 has no write bit and shows as read-only.
  EXPECT_EQ(AttributesOf(folder / "f"), kAttributeReadOnly);
  // A read-only file is refused for deletion even though its folder is writable.
  EXPECT_FALSE(DeleteFile(folder / "f"));
  EXPECT_TRUE(fs::exists(folder / "f"));
  EXPECT_EQ(AttributesOf(folder / "missing"), kNoAttributes);
  // Write permission is given back once the checks are done.
  chmod((folder / "f").c_str(), 0644);
}

TEST(FileLayer, ATreeGoesButTheFolderALinkLeadsToStays) {
  testing::TempFolder folder;
  folder.Write("outside/keep.txt", "keep");
  folder.Write("tree/sub/a.txt", "a");
  // The link inside the tree leads out to "outside".
  fs::create_directory_symlink(folder / "outside", folder / "tree/sub/link");
  const std::string before = fs::current_path().string();
  // The link is removed as a link: the folder it leads to is not deleted.
  EXPECT_TRUE(RemoveFolderTree(folder / "tree"));
  EXPECT_FALSE(fs::exists(folder / "tree"));
  EXPECT_EQ(folder.Read("outside/keep.txt"), "keep");
  // Removing the tree leaves the process's working folder as it was.
  EXPECT_EQ(fs::current_path().string(), before);
}

TEST(LaunchedPrograms, ParametersSplitByTheWindowsRules) {
  // Whitespace outside quotes separates arguments, and backslashes matter only before a quote. Two
  // backslashes then give one, and the quote still opens or closes a quoted part, so a, two
  // backslashes, "b c" yields a\b c. One backslash before a quote gives a literal quote,
  // backslashes elsewhere stay as they are, and a bare pair of quotes is one empty argument.
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"a  b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\b", {"a\\b"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

// Waits (polling, never asserting a time) until `done` holds or about 10 s have passed.
template <typename Done>
bool Eventually(Done done) {
  // 1000 rounds of 10 ms make the roughly 10 s, and done is checked once more after the last
  // sleep.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(LaunchedPrograms, AChildGetsItsParametersInItsFolder) {
  testing::TempFolder folder;
  // The script writes each argument in brackets to out.txt in its working folder, so finding the
  // file in folder shows which working folder the child got.
  folder.Write("args.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > out.txt\n");
  ASSERT_EQ(chmod((folder / "args.sh").c_str(), 0755), 0);
  ASSERT_TRUE(LaunchProgram(folder / "args.sh", "one \"two three\" a\\\"b", folder.Path(), false));
  // The complete output is 6 + 12 + 6 = 24 characters, so waiting for 24 means all three lines are
  // there.
  ASSERT_TRUE(Eventually([&] { return folder.Read("out.txt").size() >= 24; }));
  EXPECT_EQ(folder.Read("out.txt"), "[one]\n[two three]\n[a\"b]\n");
  // A missing program is reported as a failed launch.
  EXPECT_FALSE(LaunchProgram(folder / "missing", "", folder.Path(), false));
}

bool IsZombie(pid_t pid) {
  // The state letter follows ") " after the command name, which may itself hold ')' or spaces, so
  // the last ')' is searched for. An unreadable file gives empty text and false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(LaunchedPrograms, TheKeptChildIsPolledThenForgottenAndNoneStaysAZombie) {
  testing::TempFolder folder;
  folder.Write("exit3.sh", "#!/bin/sh\necho $$ > pid.txt\nexit 3\n");
  ASSERT_EQ(chmod((folder / "exit3.sh").c_str(), 0755), 0);
  ASSERT_TRUE(LaunchProgram(folder / "exit3.sh", "", folder.Path(), true));
  // PollKeptProcess turns false once the kept child has ended and been forgotten.
  EXPECT_TRUE(Eventually([] { return !PollKeptProcess(); })) << "the kept child ends and is forgotten";
  // The "0" prefix makes an empty pid.txt parse as 0 instead of making stol throw, and ASSERT_GT
  // then catches it.
  const pid_t kept = static_cast<pid_t>(std::stol("0" + folder.Read("pid.txt")));
  ASSERT_GT(kept, 0);
  EXPECT_FALSE(IsZombie(kept));
  // No /proc entry left means the child was reaped, not merely ended.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(kept)));

  // A child not kept, and a kept one forgotten before it ends, are reaped as well.
  ASSERT_TRUE(LaunchProgram(folder / "exit3.sh", "", folder.Path(), false));
  ASSERT_TRUE(Eventually([&] { return !folder.Read("pid.txt").empty(); }));
  ASSERT_TRUE(LaunchProgram(folder / "exit3.sh", "", folder.Path(), true));
  // The kept child is forgotten while it may still be running, and it must still be reaped when it
  // ends.
  ForgetKeptProcess();
  EXPECT_TRUE(Eventually([] {
    PollKeptProcess();
    // waitpid returning -1 means the test process has no child left at all, so none remains as a
    // zombie.
    return waitpid(-1, nullptr, WNOHANG) == -1;  // no child left to reap: none is a zombie
  }));
}

}  // namespace
}  // namespace qm::platform

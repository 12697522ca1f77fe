/*
 * Checks how program-style paths (a drive letter, backslashes, any case) map onto host paths under
 * a temporary folder that stands in for the drive root, and how the file helpers, the size query,
 * the system-folder lookups and the whole-file writes behave on such names. ResolvePathTest fills
 * the folder in SetUp, points the drive root at it with SetDriveRoot, and clears the root in
 * TearDown, so each fixture test starts from the same layout. The parameterised cases give
 * ResolvePath a name and compare the result with the expected path joined onto the root. The
 * remaining tests use their own TempFolder and check return values, errno codes and what is left
 * on disk.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include "platform/file_status.h"
#include "platform/safe_file_write.h"
#include "temp_folder.h"

namespace qm::platform {
namespace {

using testing::TempFolder;

// Drive letters stand for a temporary folder laid out like a program folder.
class ResolvePathTest : public ::testing::Test {
 protected:
  // The three twins differ only in case, so lookups must choose among several matches. The twin
  // cases below expect the exact spelling to win, and otherwise README.TXT, which is first in byte
  // order because uppercase ASCII letters sort before lowercase.
  void SetUp() override {
    root_.Write("prog/lang/English/words.txt", "[GENERAL]\r\n");
    root_.Write("prog/media/Ball.BMP", "b");
    root_.Write("prog/twins/readme.txt", "lower");
    root_.Write("prog/twins/README.TXT", "upper");
    root_.Write("prog/twins/ReadMe.txt", "mixed");
    // The root is set only after the files exist, so every test sees the full layout. The drive
    // letter itself is not kept: anyDriveLetter maps D: to the same root.
    SetDriveRoot(root_.Path());
  }
  // An empty root undoes the setting, so later tests do not resolve against this fixture's folder.
  void TearDown() override { SetDriveRoot(""); }
  // Joins a relative path onto the temporary root with the folder's / operator, giving the host
  // path that a resolved name should equal.
  std::string Host(const std::string& relative) const { return root_ / relative; }

  TempFolder root_;
};

// One ResolvePath case: a label used as the test name, the program-style input, and the expected
// host path.
struct PathCase {
  const char* name;
  const char* given;
  const char* expected;  // relative to the drive root
};

// Test names and messages show the case's name rather than its bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

// Each parameter runs through the fixture's SetUp and TearDown, so every case resolves against a
// fresh copy of the layout.
class ResolvePathCases : public ResolvePathTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ResolvePathCases, ResolvesExistingComponentsIgnoringCase) {
  EXPECT_EQ(ResolvePath(GetParam().given), Host(GetParam().expected));
}

// Once a component is missing, it and every component below it keep their given spelling
// (NewFile.TXT, New/Lang/x.txt), while components above it still take the on-disk case. A '..'
// after a missing component still removes that component. Both '.' and the empty components left
// by doubled or trailing separators vanish. Among case twins, an exact match wins before byte
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePathCases,
    ::testing::Values(
        PathCase{"wordsFile", "C:\\Prog\\LANG\\ENGLISH\\WORDS.TXT", "prog/lang/English/words.txt"},
        PathCase{"forwardSlashes", "c:/PROG/Lang/english/Words.txt", "prog/lang/English/words.txt"},
        PathCase{"anyDriveLetter", "D:\\prog\\MEDIA\\ball.bmp", "prog/media/Ball.BMP"},
        PathCase{"mixedSeparators", "C:\\prog/media\\\\BALL.bmp", "prog/media/Ball.BMP"},
        PathCase{"createdFileKeepsCase", "C:\\Prog\\Media\\NewFile.TXT", "prog/media/NewFile.TXT"},
        PathCase{"missingFolderKeepsCaseBelow", "C:\\PROG\\New\\Lang\\x.txt", "prog/New/Lang/x.txt"},
        PathCase{"dotDot", "C:\\Prog\\MEDIA\\..\\LANG\\English\\..\\ENGLISH\\WORDS.TXT",
                 "prog/lang/English/words.txt"},
        PathCase{"dotDotAfterMissing", "C:\\Prog\\Gone\\..\\LANG", "prog/lang"},
        PathCase{"dot", "C:\\.\\Prog\\.\\LANG", "prog/lang"},
        PathCase{"trailingBackslash", "C:\\PROG\\LANG\\", "prog/lang"},
        PathCase{"trailingSlashes", "C:/PROG/LANG//", "prog/lang"},
        PathCase{"exactNameIsItself", "C:\\prog\\media\\Ball.BMP", "prog/media/Ball.BMP"},
        PathCase{"exactCaseWinsAmongTwins", "C:\\prog\\twins\\ReadMe.txt", "prog/twins/ReadMe.txt"},
        PathCase{"firstInByteOrderAmongTwins", "C:\\prog\\twins\\readme.TXT", "prog/twins/README.TXT"}),
    [](const ::testing::TestParamInfo<PathCase>& testInfo) { return std::string(testInfo.param.name); });

// A '..' at the root is clamped rather than climbing out, so C:\..\..\prog lands on the root's
// prog folder.
TEST_F(ResolvePathTest, DriveAloneAndDotDotAboveRootStayAtTheRoot) {
  EXPECT_EQ(ResolvePath("C:\\"), root_.Path());
  EXPECT_EQ(ResolvePath("C:\\..\\..\\prog"), Host("prog"));
}

// A host-form path that exists exactly as written comes back unchanged.
TEST_F(ResolvePathTest, HostPathsResolveToThemselves) {
  std::string host = Host("prog/lang/English/words.txt");
  EXPECT_EQ(ResolvePath(host), host);
}

// Below a folder that exists as written, each lower component is still matched ignoring case.
TEST_F(ResolvePathTest, HostPathsMatchTheirLowerComponentsIgnoringCase) {
  EXPECT_EQ(ResolvePath(Host("prog") + "/LANG/ENGLISH/WORDS.TXT"), Host("prog/lang/English/words.txt"));
  EXPECT_EQ(ResolvePath(Host("PROG") + "/Media/ball.bmp"), Host("prog/media/Ball.BMP"));
  // The missing New and Gone keep their given case, and so does everything below them, even
  // ENGLISH, which matches a real folder elsewhere.
  EXPECT_EQ(ResolvePath(Host("prog") + "/LANG/New/Saves/x.txt"), Host("prog/lang/New/Saves/x.txt"));
  EXPECT_EQ(ResolvePath(Host("prog") + "/Gone/ENGLISH/words.txt"), Host("prog/Gone/ENGLISH/words.txt"));
}

// Host names and program names answer alike, a link by what it leads to.
TEST_F(ResolvePathTest, FileAndFolderChecksFollowLinks) {
  // Three links are made: one to a file, one to a folder, and one whose target prog/none never
  // exists.
  std::filesystem::create_symlink(Host("prog/media/Ball.BMP"), Host("prog/ball-link"));
  std::filesystem::create_symlink(Host("prog/media"), Host("prog/media-link"));
  std::filesystem::create_symlink(Host("prog/none"), Host("prog/dangling"));
  struct Case {
    std::string name;
    bool file, folder;
  };
  // Each name goes through both helpers. A dangling link counts as neither file nor folder, and
  // the program-style C:\PROG\BALL-LINK reaches the link through case-insensitive lookup.
  for (const Case& c :
       {Case{Host("prog/media/Ball.BMP"), true, false}, Case{Host("prog/media"), false, true},
        Case{Host("prog/ball-link"), true, false}, Case{"C:\\PROG\\BALL-LINK", true, false},
        Case{Host("prog/media-link"), false, true}, Case{Host("prog/dangling"), false, false},
        Case{Host("prog/MEDIA/ball.bmp"), true, false}, Case{Host("prog/none"), false, false}}) {
    EXPECT_EQ(FileExists(c.name), c.file) << c.name;
    EXPECT_EQ(FolderExists(c.name), c.folder) << c.name;
  }
}

// The current folder is process-wide, so the earlier one is saved here and restored at the end.
TEST_F(ResolvePathTest, RelativeNamesResolveInTheCurrentFolder) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Host("prog"));
  // Relative names stay relative: matched components take their on-disk case, and no root is
  // added.
  EXPECT_EQ(ResolvePath("LANG\\ENGLISH\\words.TXT"), "lang/English/words.txt");
  // Leading '..' components of a relative name are kept as written, unlike '..' above the drive
  // root, though backslashes still become slashes.
  EXPECT_EQ(ResolvePath("..\\..\\x"), "../../x");
  EXPECT_EQ(ResolvePath("."), ".");
  std::filesystem::current_path(previous);
}

TEST_F(ResolvePathTest, FileHelpersWorkOnProgramNames) {
  EXPECT_TRUE(FileExists("C:\\PROG\\LANG\\ENGLISH\\WORDS.TXT"));
  EXPECT_FALSE(FileExists("C:\\PROG\\LANG"));
  EXPECT_TRUE(FolderExists("C:\\PROG\\LANG"));
  EXPECT_FALSE(FolderExists("C:\\PROG\\NONE"));

  EXPECT_TRUE(CopyFileNoOverwrite("C:\\PROG\\MEDIA\\BALL.BMP", "C:\\prog\\media\\Copy.bmp"));
  EXPECT_EQ(root_.Read("prog/media/Copy.bmp"), "b");
  // The destination COPY.BMP matches the existing Copy.bmp when case is ignored, so the copy is
  // refused and the first copy's content stays.
  EXPECT_FALSE(CopyFileNoOverwrite("C:\\PROG\\LANG\\ENGLISH\\WORDS.TXT", "C:\\prog\\media\\COPY.BMP"));
  EXPECT_EQ(root_.Read("prog/media/Copy.bmp"), "b");
  // A missing source fails without creating the destination.
  EXPECT_FALSE(CopyFileNoOverwrite("C:\\PROG\\MISSING", "C:\\prog\\media\\other.bmp"));
  EXPECT_FALSE(std::filesystem::exists(Host("prog/media/other.bmp")));

  EXPECT_TRUE(DeleteFileIfExists("C:\\PROG\\MEDIA\\COPY.BMP"));
  EXPECT_FALSE(std::filesystem::exists(Host("prog/media/Copy.bmp")));
  // Deleting a name that is already gone still reports success. A folder is not deleted, and that
  // call reports failure.
  EXPECT_TRUE(DeleteFileIfExists("C:\\PROG\\MEDIA\\COPY.BMP"));
  EXPECT_FALSE(DeleteFileIfExists("C:\\PROG\\MEDIA"));

  EXPECT_TRUE(CreateFolder("C:\\PROG\\Saves"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("prog/Saves")));
  // Creating a folder that already exists, matched ignoring case, succeeds; a name that is an
  // existing file fails.
  EXPECT_TRUE(CreateFolder("C:\\PROG\\SAVES"));
  EXPECT_FALSE(CreateFolder("C:\\PROG\\LANG\\ENGLISH\\WORDS.TXT"));
}

// On success the size out-parameter holds the byte count, and a link is followed to its file; on
// failure the error out-parameter holds an errno value. Size starts at 99, so the empty file
// proves it is written.
TEST(RegularFileSize, GivesTheSizeOrWhyThereIsNone) {
  TempFolder folder;
  folder.Write("five", "12345");
  folder.Write("empty", "");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_symlink(folder / "five", folder / "link");
  struct Case {
    std::string name;
    bool found;
    uint64_t size;
    int error;
  } cases[] = {{"five", true, 5, 0},
               {"empty", true, 0, 0},
               {"link", true, 5, 0},
               {"sub", false, 0, EISDIR},
               {"missing", false, 0, ENOENT}};
  for (const Case& c : cases) {
    uint64_t size = 99;
    int error = 0;
    EXPECT_EQ(RegularFileSize(folder / c.name, size, error), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(size, c.size) << c.name;
    } else {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
  uint64_t size = 0;
  int error = 0;
  // A device node exists but is not a regular file. It reports ENOTSUP, which differs from EISDIR
  // for a folder.
  EXPECT_FALSE(RegularFileSize("/dev/null", size, error));
  EXPECT_EQ(error, ENOTSUP);
}

TEST(SystemFolders, WindowsFolderIsUnderXdgDataHome) {
  TempFolder data;
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The value is copied before setenv, since the pointer from getenv need not stay valid once the
  // variable changes.
  std::string previous = saved ? saved : "";
  setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  EXPECT_EQ(WindowsFolder(), data / "quillmoor/windows");
  // WindowsFolder creates the folder as well as naming it.
  EXPECT_TRUE(std::filesystem::is_directory(data / "quillmoor/windows"));
  if (saved)
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(SystemFolders, OverridesReplaceBothFolders) {
  TempFolder folder;
  // Overrides are process-wide; the empty strings at the end restore the default lookup for later
  // tests.
  OverrideWindowsFolder(folder / "win");
  OverridePrivateTempFolder(folder / "tmp");
  EXPECT_EQ(WindowsFolder(), folder / "win");
  EXPECT_EQ(PrivateTempFolder(), folder / "tmp");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "tmp"));
  OverrideWindowsFolder("");
  OverridePrivateTempFolder("");
}

TEST(SystemFolders, PrivateTempFolderIsOwnedAndClosedToOthers) {
  std::string folder = PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(PrivateTempFolder(), folder);  // one per process
  // The last component must differ from the plain shared name, so the per-process folder is a
  // folder of its own.
  EXPECT_NE(std::filesystem::path(folder).filename(), "quillmoor");
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Only the owner may read, write or enter the folder (mode 0700), and the owner is the current
  // user.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());
}

TEST(SystemFolders, ExecutablePathNamesThisProgram) {
  // Passes when the returned path of the running test binary names an existing regular file.
  EXPECT_TRUE(std::filesystem::is_regular_file(ExecutablePath()));
}

// Both whole-file writes leave what a symbolic link points at alone: the rename replaces the link
// itself, the in-place overwrite refuses it; the overwrite creates nothing either.
TEST(WholeFileWrites, ALinkIsReplacedOrRefusedNeverWrittenThrough) {
  TempFolder folder;
  folder.Write("target.txt", "keep");
  std::filesystem::create_symlink(folder / "target.txt", folder / "link.log");
  // The in-place overwrite fails on a link before writing anything; WriteFileReplacing then
  // succeeds by putting a new file in the link's place.
  EXPECT_FALSE(OverwriteFileInPlace(folder / "link.log", "new"));
  EXPECT_TRUE(WriteFileReplacing(folder / "link.log", "new"));
  EXPECT_EQ(folder.Read("target.txt"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.log"));
  EXPECT_EQ(folder.Read("link.log"), "new");

  folder.Write("plain.log", "Compilation Successful. ");
  // The file afterwards holds exactly the new text.
  EXPECT_TRUE(OverwriteFileInPlace(folder / "plain.log", "Label not found at line 2"));
  EXPECT_EQ(folder.Read("plain.log"), "Label not found at line 2");
  // Unlike WriteFileReplacing, the in-place overwrite needs an existing regular file: a missing
  // name is not created and a folder is refused.
  EXPECT_FALSE(OverwriteFileInPlace(folder / "missing.log", "x"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.log"));
  std::filesystem::create_directory(folder / "folder.log");
  EXPECT_FALSE(OverwriteFileInPlace(folder / "folder.log", "x"));
}

}  // namespace
}  // namespace qm::platform

// qmtest's file lines: reading EXPECT FILE and SCRATCH, checking files after a run, and the scratch
// copy of a program's folder.
#include "tools/qmtest/file_expectations.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/qmtest/expectations.h"

namespace qm::qmtest {
namespace {

namespace fs = std::filesystem;

TEST(FileExpectations, ReadsEveryFormAndRefusesBrokenOnes) {
  const Expectations e = ReadExpectations(
      "REM SCRATCH\n"
      "REM EXPECT FILE \"a.bin\" = 01 fF\n"
      "REM EXPECT FILE \"empty\" =\n"
      "REM EXPECT FILE \"sub/b.txt\" SIZE = 12\n"
      "REM EXPECT FILE \"gone\" ABSENT\n");
  EXPECT_TRUE(e.problems.empty());
  EXPECT_TRUE(e.files.scratch);
  ASSERT_EQ(e.files.files.size(), 4u);
  EXPECT_EQ(e.files.files[0].bytes, std::string("\x01\xff", 2));
  EXPECT_EQ(e.files.files[0].line, 2);
  EXPECT_EQ(e.files.files[1].bytes, "");
  EXPECT_EQ(e.files.files[2].kind, FileExpectation::Kind::Size);
  EXPECT_EQ(e.files.files[2].size, 12u);
  EXPECT_EQ(e.files.files[3].kind, FileExpectation::Kind::Absent);

  // Each gives one problem: an unquoted name, a lone hex digit, digits that are not hex, a
  // negative size, a word after ABSENT, a word after SCRATCH, and an empty name.
  for (const char* broken :
       {"REM EXPECT FILE a.bin = 01\n", "REM EXPECT FILE \"a\" = 1\n", "REM EXPECT FILE \"a\" = zz\n",
        "REM EXPECT FILE \"a\" SIZE = -1\n", "REM EXPECT FILE \"a\" ABSENT now\n", "REM SCRATCH please\n",
        "REM EXPECT FILE \"\" ABSENT\n"}) {
    EXPECT_EQ(ReadExpectations(broken).problems.size(), 1u) << broken;
  }
}

TEST(FileExpectations, ChecksBytesSizesAndAbsence) {
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a string
  // literal.
  char pattern[] = "/tmp/qm-file-expect-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::ofstream(folder + "/a.bin", std::ios::binary) << "\x01\x02";
  const Expectations good = ReadExpectations(
      "REM EXPECT FILE \"a.bin\" = 01 02\nREM EXPECT FILE \"a.bin\" SIZE = 2\nREM EXPECT FILE \"b\" "
      "ABSENT\n");
  EXPECT_TRUE(CheckFiles(good.files, folder).empty());
  // Each of the four lines fails once: 01 against the two bytes 01 02, SIZE 3 against 2, ABSENT
  // for a file that exists, and SIZE 0 for b, which a missing file does not meet.
  const Expectations bad = ReadExpectations(
      "REM EXPECT FILE \"a.bin\" = 01\nREM EXPECT FILE \"a.bin\" SIZE = 3\nREM EXPECT FILE \"a.bin\" ABSENT\n"
      "REM EXPECT FILE \"b\" SIZE = 0\n");
  EXPECT_EQ(CheckFiles(bad.files, folder).size(), 4u);
  fs::remove_all(folder);
}

TEST(FileExpectations, AScratchCopyHoldsTheFolderAndGoesAway) {
  char pattern[] = "/tmp/qm-scratch-source-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string source = pattern;
  std::ofstream(source + "/p.qma") << "print 1\n";
  fs::create_directory(source + "/media");
  std::ofstream(source + "/media/x.bin") << "x";
  std::string copied;
  {
    // The copy holds the whole folder, subfolder included, somewhere other than the source; its
    // destructor at the end of this block removes it.
    ScratchCopy scratch(source + "/p.qma");
    copied = scratch.ProgramPath();
    ASSERT_FALSE(copied.empty());
    EXPECT_NE(fs::path(copied).parent_path(), fs::path(source));
    EXPECT_TRUE(fs::exists(fs::path(copied).parent_path() / "media/x.bin"));
  }
  EXPECT_FALSE(fs::exists(copied));
  // Removing the copy leaves the original program where it was.
  EXPECT_TRUE(fs::exists(source + "/p.qma"));
  fs::remove_all(source);
}

}  // namespace
}  // namespace qm::qmtest

// The executable builder: the layout of what it writes, the media walk (which files, under which
// names, in which order), and builds that fail leaving nothing behind.
#include "app/executable_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/system_subsystems.h"
#include "runtime/packed_files.h"
#include "tests/platform/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Runtime bytes handed to the builder; the built file must begin with exactly these bytes. The
// literal is split after the escape because the letters that follow include hex digits, which
// would otherwise be read into the escape.
constexpr std::string_view kRuntime =
    "\x7f"
    "ELF stand-in runtime bytes";

// One pack entry as stored in the built file. The defaulted equality lets whole vectors of entries
// be compared in a single EXPECT_EQ.
struct RawEntry {
  std::string name, data;
  bool operator==(const RawEntry&) const = default;
};

// The entries of a built file as written (names as stored, not lower-cased), checked through
// the runtime's own pack reader first.
std::vector<RawEntry> EntriesOf(const std::string& file) {
  // ReadPackTrailer reads the last 8 bytes and sets runtimeSize, the offset at which the pack
  // starts. It uses EXPECT rather than ASSERT, so the manual walk below still runs after a
  // failure.
  uint32_t runtimeSize = 0;
  std::string error;
  EXPECT_TRUE(
      ReadPackTrailer(std::string_view(file).substr(file.size() - 8), file.size(), runtimeSize, &error))
      << error;
  // The runtime's own reader must accept the pack bytes from that offset before the entries are
  // read here by hand.
  EXPECT_NE(PackedFileTable::FromPack(file.substr(runtimeSize), runtimeSize, &error), nullptr) << error;
  std::vector<RawEntry> entries;
  size_t at = runtimeSize;
  // Reads four bytes at `at` in the machine's byte order and advances past them.
  const auto u32 = [&] {
    uint32_t value = 0;
    std::memcpy(&value, file.data() + at, 4);
    at += 4;
    return value;
  };
  // The layout is a name length, the name, a data size, then the data. The first zero length ends
  // the list.
  for (uint32_t length = u32(); length != 0; length = u32()) {
    RawEntry entry;
    // The stored length counts one byte after the name, so "_exefile.dat" (12 characters) has
    // length 13, and the whole 13 bytes are skipped.
    entry.name = file.substr(at, length - 1);
    at += length;
    const uint32_t size = u32();
    entry.data = file.substr(at, size);
    at += size;
    entries.push_back(entry);
  }
  return entries;
}

// Each test gets a compilable source, a builder whose progress lines are recorded, and an Escape
// key that is never pressed. TearDown installs an empty set of subsystems again.
class ExeBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSubsystems(SystemSubsystems());
    work_.Write("src/game.qma", "print 1\nend\n");
    // The builder writes the compiled program here; tests read it back to compare it with the
    // packed entry.
    builder_.programFile = work_ / "_exefile.dat";
    builder_.showProgress = [this](const std::string& line) { progress_.push_back(line); };
    builder_.escapePressed = [] { return false; };
  }
  void TearDown() override { InstallSubsystems({}); }

  // The target is always work_/game. An empty media argument passes an empty path, meaning no
  // media folder, rather than the work folder itself.
  bool Build(const std::string& media) {
    return builder_.BuildExecutable(work_ / "game", work_ / "src/game.qma",
                                    media.empty() ? "" : work_ / media);
  }
  bool TargetExists() const { return fs::exists(work_ / "game"); }
  // No file is left over beside the target either.
  size_t FilesBesideTarget() const {
    // Counts every directory entry whose name begins with "game", so the target and anything named
    // from it both count.
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(work_.Path()))
      count += entry.path().filename().string().starts_with("game");
    return count;
  }

  platform::testing::TempFolder work_;
  ExeBuilder builder_{kRuntime};
  std::vector<std::string> progress_;
};

TEST_F(ExeBuilderTest, WithoutMediaTheFileIsRuntimeProgramAndTrailer) {
  ASSERT_TRUE(Build("")) << builder_.ErrorText();
  const std::string file = work_.Read("game");
  const std::string program = work_.Read("_exefile.dat");
  // The program's entry has a fixed name: the build machine's folders appear nowhere in the file.
  EXPECT_EQ(file.size(), kRuntime.size() + 4 + sizeof("_exefile.dat") + 4 + program.size() + 8);
  EXPECT_EQ(file.substr(0, kRuntime.size()), kRuntime);
  EXPECT_EQ(EntriesOf(file), (std::vector<RawEntry>{{"_exefile.dat", program}}));
  EXPECT_EQ(file.find(work_.Path()), std::string::npos);
  // stat must succeed, and the owner-execute bit must be set on the written target.
  struct stat info {};
  ASSERT_EQ(::stat((work_ / "game").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_TRUE(progress_.empty());  // the program entry has a full path: no "Adding" line
}

TEST_F(ExeBuilderTest, TheMediaWalkPacksMediaEndingsUnderRelativeNames) {
  for (const char* file : {"sounds/boom.WAV", "notes.docx", "box", "edit", "song.xm", "readme.md",
                           "Gfx/Ship.BMP", "gfx2/tile.png"}) {
    work_.Write(std::string("media/") + file, std::string("data of ") + file);
  }
  // A folder whose path is longer than 255 characters is passed over.
  const std::string deep = "media/" + std::string(250, 'd');
  work_.Write(deep + "/hidden.bmp", "x");
  ASSERT_GT((work_ / deep).size(), 255u);
  ASSERT_TRUE(Build("media")) << builder_.ErrorText();

  const std::vector<RawEntry> entries = EntriesOf(work_.Read("game"));
  std::vector<std::string> names;
  // Entry 0 is the program itself; only the media entries are compared.
  for (size_t i = 1; i < entries.size(); ++i) names.push_back(entries[i].name);
  // The expected order compares names without regard to case, folder by folder. In byte order
  // "Gfx" would come before "box". Separators are stored as backslashes, and readme.md and
  // hidden.bmp are absent.
  EXPECT_EQ(names, (std::vector<std::string>{"box", "edit", "Gfx\\Ship.BMP", "gfx2\\tile.png", "notes.docx",
                                             "song.xm", "sounds\\boom.WAV"}));
  EXPECT_EQ(entries.back().data, "data of sounds/boom.WAV");
  // Progress lines carry only the last part of the name, not its folder.
  EXPECT_EQ(progress_, (std::vector<std::string>{"Adding box...", "Adding edit...", "Adding Ship.BMP...",
                                                 "Adding tile.png...", "Adding notes.docx...",
                                                 "Adding song.xm...", "Adding boom.WAV..."}));
}

TEST_F(ExeBuilderTest, MediaEndingsAreTheLastCharactersOfTheName) {
  struct Case {
    const char* name;
    bool packed;
  } cases[] = {{"a.bmp", true},      {"A.JPG", true}, {"setup.ini", true}, {"song.xm", true},
               {"mod.it", true},     {"box", true},   {"x", true},         {"mp3", true},
               {"readme.md", false}, {"it", true},    {"m", false},        {"a.jpeg", false},
               {"", false},          {"mp", false}};
  // A name that is wholly an ending counts ("mp3", "it"), while "m", "mp" and the empty name do
  // not.
  for (const Case& c : cases) EXPECT_EQ(IsMediaFileName(c.name), c.packed) << c.name;
}

TEST_F(ExeBuilderTest, FailedBuildsLeaveNoTargetAndSayWhy) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* says;  // a part of the error text
    bool compileError = false;
  };
  const Case cases[] = {
      {"a compile error",
       [this] {
         work_.Write("src/game.qma", "print 1\nthis is no statement\n");
         // The media folder exists, so only the compile fails.
         fs::create_directories(work_ / "media");
       },
       "", true},
      {"Escape pressed during the media walk",
       [this] {
         work_.Write("media/a.bmp", "a");
         work_.Write("media/b.bmp", "b");
         int asked = 0;
         // asked is captured by value, so the count lives in the lambda object stored in the
         // builder; it answers true on its third call.
         builder_.escapePressed = [asked]() mutable { return ++asked == 3; };  // the first is dropped
       },
       "Escape"},
      {"a media file that cannot be read (a dangling link)",
       [this] {
         work_.Write("media/a.bmp", "a");
         // The link is listed by the walk but points at no file, so reading it fails and the error
         // names x.bmp.
         fs::create_symlink(work_ / "nowhere.bmp", work_ / "media/x.bmp");
       },
       "x.bmp"},
  };
  for (const Case& c : cases) {
    // Each case starts without the previous case's media and with Escape released.
    fs::remove_all(work_ / "media");
    builder_.escapePressed = [] { return false; };
    c.arrange();
    EXPECT_FALSE(Build("media")) << c.what;
    EXPECT_FALSE(builder_.ErrorText().empty()) << c.what;
    // A compile error's case expects "", which is found in any text.
    EXPECT_NE(builder_.ErrorText().find(c.says), std::string::npos) << c.what << ": " << builder_.ErrorText();
    EXPECT_EQ(builder_.CompileError(), c.compileError) << c.what;
    EXPECT_EQ(builder_.ErrorLine() > 0, c.compileError) << c.what;
    EXPECT_EQ(FilesBesideTarget(), 0u) << c.what;
    // Restores a compilable source for the next case.
    work_.Write("src/game.qma", "print 1\nend\n");
  }
}

TEST_F(ExeBuilderTest, AMissingRuntimeOrAnUncreatableTargetFails) {
  ExeBuilder noRuntime{std::string_view()};
  noRuntime.programFile = builder_.programFile;
  EXPECT_FALSE(noRuntime.BuildExecutable(work_ / "game", work_ / "src/game.qma", ""));
  EXPECT_FALSE(noRuntime.ErrorText().empty());
  EXPECT_EQ(FilesBesideTarget(), 0u);

  EXPECT_FALSE(builder_.BuildExecutable(work_ / "no folder/game", work_ / "src/game.qma", ""));
  EXPECT_FALSE(builder_.ErrorText().empty());
  // A folder occupying the target's name makes the build fail, and the folder must survive.
  fs::create_directories(work_ / "game");
  EXPECT_FALSE(Build(""));
  EXPECT_TRUE(fs::is_directory(work_ / "game"));
}

TEST_F(ExeBuilderTest, AnEarlierExecutableStaysWhenABuildFails) {
  work_.Write("game", "the earlier executable");
  work_.Write("media/a.bmp", "a");
  fs::create_symlink(work_ / "nowhere.bmp", work_ / "media/x.bmp");
  EXPECT_FALSE(Build("media"));
  EXPECT_EQ(work_.Read("game"), "the earlier executable");
  // The one file counted is the earlier executable itself.
  EXPECT_EQ(FilesBesideTarget(), 1u);
}

TEST_F(ExeBuilderTest, TheTargetIsNeverPackedIntoItself) {
  work_.Write("src/a.bmp", "a");
  // On the second build the first build's src/game.x lies inside the media folder; only the
  // program and a.bmp may be packed.
  for (int build = 0; build < 2; ++build) {  // the second build replaces the first one's file
    ASSERT_TRUE(builder_.BuildExecutable(work_ / "src/game.x", work_ / "src/game.qma", work_ / "src"))
        << builder_.ErrorText();
    const std::vector<RawEntry> entries = EntriesOf(work_.Read("src/game.x"));
    ASSERT_EQ(entries.size(), 2u) << build;
    EXPECT_EQ(entries[1].name, "a.bmp");
  }
}

// The long name is 200 + 1 + 64 = 265 characters and is skipped and listed. The short one, at 210,
// is packed.
TEST_F(ExeBuilderTest, NamesTooLongForAPackArePassedOverWithAMessage) {
  const std::string folder = std::string(200, 'f');
  const std::string name = std::string(60, 'n') + ".bmp";
  work_.Write("media/" + folder + "/" + name, "long");
  work_.Write("media/" + folder + "/short.bmp", "short");
  ASSERT_TRUE(Build("media")) << builder_.ErrorText();
  const std::vector<RawEntry> entries = EntriesOf(work_.Read("game"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, folder + "\\short.bmp");
  EXPECT_EQ(builder_.skippedNames, (std::vector<std::string>{folder + "\\" + name}));
}

}  // namespace
}  // namespace qm

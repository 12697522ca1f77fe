// The packed-file table: reading packs behind an executable's bytes, the two name lookups, and the
// copies the loaders open.
#include "runtime/packed_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/temp_folder.h"
#include "runtime/settings.h"
#include "tests/runtime/pack_builder.h"

namespace qm {
namespace {

using qm::testing::PackedExecutable;
using qm::testing::PackEntry;
using qm::testing::PackU32;

// Each test gets its own temporary work folder and points the global settings' temp folder at it.
// The copies that lookups write therefore land in that folder and can be checked by path prefix.
// The settings are saved first and put back after each test.
class PackedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole settings object is saved before tempFolder is changed, so TearDown restores every
    // field and not just this one.
    saved_ = gSettings;
    // The trailing slash matters: the lookup test checks that each copy's path starts with
    // work_.Path() + "/".
    gSettings.tempFolder = work_.Path() + "/";
  }
  void TearDown() override {
    // The table is closed before the settings are restored. This removes the copies, as the copy
    // test shows, and leaves no loaded table for the next test.
    ClosePackedFileTable();
    gSettings = saved_;
  }
  // Writes the pack as a file named "game" in the work folder and loads the table from that path.
  // The error string is optional, so success-only callers can leave it out.
  bool Load(const std::string& file, std::string* error = nullptr) {
    work_.Write("game", file);
    return LoadPackedFileTable(work_ / "game", error);
  }
  // Reads the whole file in binary mode, so the entry data compares byte for byte with what was
  // packed.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  platform::testing::TempFolder work_;
  Settings saved_;
};

// The pack holds names with backslashes, a forward slash, mixed case, a drive-letter path, a
// leading backslash and two entries sharing the bare name "tex.png". The lookups are then checked
// against all of these.
TEST_F(PackedFilesTest, NamesResolveToCopiesOfTheirEntries) {
  ASSERT_TRUE(Load(
      PackedExecutable("\x7f"
                       "ELF runtime",
                       PackEntry("C:\\tmp\\_exefile.dat", "program") +
                           PackEntry("gfx\\Ship.bmp", "ship pixels") + PackEntry("sounds\\boom.WAV", "boom") +
                           PackEntry("a\\tex.png", "first tex") + PackEntry("b\\tex.png", "second tex") +
                           PackEntry("\\lead", "lead") + PackEntry("dir/Mixed.TXT", "mixed"))));
  // A case's bareName picks the lookup. A full-path request matches the entry name ignoring case
  // and slash direction: "GFX\\SHIP.bmp" finds "gfx\\Ship.bmp", but ".\\", absolute and drive
  // prefixes miss. A bare request finds "first tex" for "tex.png", the earlier of the two, and
  // misses when it carries a directory.
  struct Case {
    const char* request;
    bool bareName;
    const char* data;  // null: no hit
  } cases[] = {
      {"gfx/ship.BMP", false, "ship pixels"},
      {"GFX\\SHIP.bmp", false, "ship pixels"},
      {"sounds/Boom.wav", false, "boom"},
      {".\\gfx\\ship.bmp", false, nullptr},
      {"/abs/gfx/ship.bmp", false, nullptr},
      {"C:\\gfx\\ship.bmp", false, nullptr},
      {"ship.bmp", false, nullptr},
      {"Ship.BMP", true, "ship pixels"},
      {"tex.png", true, "first tex"},
      {"gfx\\ship.bmp", true, nullptr},
      {"\\lead", true, "lead"},
      {"lead", true, nullptr},
      {"gfx/ship.bmp", true, nullptr},
      {"DIR\\mixed.txt", false, "mixed"},
      {"mixed.txt", true, "mixed"},
  };
  for (const Case& c : cases) {
    std::string name = c.request;
    const bool hit =
        c.bareName ? ResolvePackedFileNameByBareName(name, "bmp") : ResolvePackedFileName(name, "bmp");
    // On a miss the request must come back unchanged, so the caller can fall back to the real
    // file.
    if (!c.data) {
      EXPECT_FALSE(hit) << c.request;
      EXPECT_EQ(name, c.request);
      continue;
    }
    ASSERT_TRUE(hit) << c.request;
    // rfind with position 0 is a starts-with test: the resolved copy must live under the temp
    // folder.
    EXPECT_EQ(name.rfind(work_.Path() + "/", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".bmp");
    EXPECT_EQ(Contents(name), c.data) << c.request;
  }
}

// With no table loaded, both lookups miss and leave the name alone. ResolveMediaPath then gives
// the same path as platform::ResolvePath.
TEST_F(PackedFilesTest, WithoutATableNamesStayAndMediaPathsAreTheRealFiles) {
  std::string name = "gfx/ship.bmp";
  EXPECT_FALSE(ResolvePackedFileName(name, "bmp"));
  EXPECT_FALSE(ResolvePackedFileNameByBareName(name, "bmp"));
  EXPECT_EQ(name, "gfx/ship.bmp");
  EXPECT_EQ(ResolveMediaPath(name, "bmp"), platform::ResolvePath(name));
}

TEST_F(PackedFilesTest, EveryHitKeepsItsOwnCopyUntilTheTableCloses) {
  ASSERT_TRUE(Load(PackedExecutable(
      "rt", PackEntry("prog", "p") + PackEntry("a.mp3", "song a") + PackEntry("b.mp3", "song b"))));
  // again differs from a only in case, and asAvi names the same entry but will be asked with
  // another extension.
  std::string a = "a.mp3", b = "b.mp3", again = "A.MP3", asAvi = "a.mp3";
  ASSERT_TRUE(ResolvePackedFileName(a, "mp3"));
  ASSERT_TRUE(ResolvePackedFileName(b, "mp3"));
  EXPECT_NE(a, b);
  EXPECT_EQ(Contents(a), "song a");  // the second hit did not overwrite the first copy
  EXPECT_EQ(Contents(b), "song b");
  // The same entry asked as "avi" must get a copy of its own, distinct from the "mp3" copy.
  ASSERT_TRUE(ResolvePackedFileName(asAvi, "avi"));
  EXPECT_NE(asAvi, a);
  std::filesystem::remove(a);  // a copy removed meanwhile is written again
  // The case-changed request maps back to the first copy's path. That copy was deleted, so it must
  // be written again with the same data.
  ASSERT_TRUE(ResolvePackedFileName(again, "mp3"));
  EXPECT_EQ(again, a);
  EXPECT_EQ(Contents(again), "song a");

  ClosePackedFileTable();
  // Closing the table deletes every copy it wrote, whichever extension or request produced it.
  for (const std::string& copy : {a, b, asAvi}) EXPECT_FALSE(std::filesystem::exists(copy)) << copy;
}

// A path with no file behind it says why, as the system words it.
TEST_F(PackedFilesTest, APathWithoutAFileIsRefusedWithTheReason) {
  // Writing a file inside "folder" creates the folder itself, so the second case points at an
  // existing directory.
  work_.Write("folder/inside", "x");
  struct Case {
    std::string path, reason;
  } cases[] = {{work_ / "missing", "No such file or directory"}, {work_ / "folder", "Is a directory"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(LoadPackedFileTable(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.path + ": " + c.reason);
    // A failed load must leave no table instance behind.
    EXPECT_EQ(PackedFileTableInstance(), nullptr);
  }
}

TEST_F(PackedFilesTest, MalformedPacksAreRefused) {
  const std::string runtime = "runtime bytes";
  const std::string good = PackEntry("prog", "program") + PackEntry("gfx\\a.bmp", "pixels");
  // r is the runtime size, 13, which is the value a valid trailer carries.
  const uint32_t r = static_cast<uint32_t>(runtime.size());
  // Each broken pack: "R pointing into an entry" has the trailer claim the entries start 3 bytes
  // into the first length word. "size reaching into the trailer" has data length 5 but only "x"
  // before the 8 trailer bytes. "name without its zero" counts 4 bytes for "prog" with no
  // terminator.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty file", ""},
      {"shorter than a trailer", "abc"},
      {"no trailer zero", runtime + good + PackU32(1) + PackU32(r)},
      {"R past the end", runtime + good + PackU32(0) + PackU32(1000)},
      {"R pointing into an entry", runtime + good + PackU32(0) + PackU32(r + 3)},
      {"no entries", PackedExecutable(runtime, "")},
      {"huge name length", PackedExecutable(runtime, PackU32(0x7fffffff) + "prog")},
      {"name of 300 characters", PackedExecutable(runtime, PackEntry(std::string(300, 'n'), "x"))},
      {"name without its zero", PackedExecutable(runtime, PackU32(4) + "prog" + PackU32(1) + "x")},
      {"zero inside the name",
       PackedExecutable(runtime, PackU32(5) + std::string("pr\0g\0", 5) + PackU32(1) + "x")},
      {"size past the end",
       PackedExecutable(runtime, PackU32(5) + std::string("prog\0", 5) + PackU32(100) + "x")},
      {"size reaching into the trailer",
       PackedExecutable(runtime, PackU32(5) + std::string("prog\0", 5) + PackU32(5) + "x")},
      {"bytes after the last entry", PackedExecutable(runtime, good + "xyz")},
      {"a trailer before the end",
       PackedExecutable(runtime, good + PackU32(0) + PackU32(r) + PackEntry("late", "x"))},
  };
  // Every case must fail with a non-empty error and leave no table, even though the previous
  // iteration's load also failed.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Load(c.file, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(PackedFileTableInstance(), nullptr) << c.what;
  }
  // The same runtime and entries, closed with a correct trailer, load. Entries keep file order, so
  // entry 0 is "prog" with data "program".
  ASSERT_TRUE(Load(PackedExecutable(runtime, good)));
  ASSERT_EQ(PackedFileTableInstance()->Entries().size(), 2u);
  EXPECT_EQ(PackedFileTableInstance()->Data(PackedFileTableInstance()->Entries()[0]), "program");
  // The longest name the field holds is taken.
  EXPECT_TRUE(Load(PackedExecutable(runtime, PackEntry(std::string(kMaxPackedNameLength, 'n'), "x"))));
}

}  // namespace
}  // namespace qm

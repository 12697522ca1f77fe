// Sound sources: memory reads and seeks bounded by the block, and the registered callbacks that
// take over every disk open.
#include "audio/sound_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sample.h"
#include "audio/song_interface.h"
#include "audio/sound_engine.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

// After a seek to 8 in a 10-byte block only 2 bytes are left. A read of 4 returns 2 (values 8 and
// 9) and ends at 10, and the next read returns 0.
TEST(SoundSourceTest, MemoryReadsStopAtTheBlockEnd) {
  const char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  SoundSourceHandle source(OpenSoundSource(block, SoundSourceKind::kMemory, 10));
  ASSERT_TRUE(source);
  EXPECT_EQ(SeekSoundSource(source.get(), 8, 0), 8);
  char buffer[4] = {};
  EXPECT_EQ(ReadSoundSource(buffer, 4, source.get()), 2);
  EXPECT_EQ(buffer[0], 8);
  EXPECT_EQ(buffer[1], 9);
  EXPECT_EQ(TellSoundSource(source.get()), 10);
  EXPECT_EQ(ReadSoundSource(buffer, 4, source.get()), 0);
}

// The cases share one source and run in order, so a relative seek starts where the previous case
// left off. {4, 1} starts at 3 and lands at 7, and offsets past either end are clamped to 0 or 10.
TEST(SoundSourceTest, MemorySeeksAreClampedToTheBlock) {
  const char block[10] = {};
  SoundSourceHandle source(OpenSoundSource(block, SoundSourceKind::kMemory, 10));
  ASSERT_TRUE(source);
  struct Case {
    int32_t offset;
    int origin;
    int32_t position;
  };
  for (const Case& c :
       {Case{-5, 0, 0}, Case{100, 0, 10}, Case{-4, 2, 10}, Case{3, 0, 3}, Case{4, 1, 7}, Case{-100, 1, 0}}) {
    EXPECT_EQ(SeekSoundSource(source.get(), c.offset, c.origin), c.position)
        << c.offset << " from " << c.origin;
    EXPECT_EQ(TellSoundSource(source.get()), c.position);
  }
  // Origin 3 is refused with -1, and the position stays at 0, where the last case put it.
  EXPECT_EQ(SeekSoundSource(source.get(), 5, 3), -1);
  EXPECT_EQ(TellSoundSource(source.get()), 0);
}

// Each entry point takes a null source without crashing: reads give 0, a seek gives -1, and
// closing null just returns. A disk path that does not exist gives no source.
TEST(SoundSourceTest, NullArgumentsGiveNothing) {
  EXPECT_EQ(OpenSoundSource(nullptr, SoundSourceKind::kMemory, 4), nullptr);
  EXPECT_EQ(OpenSoundSource(nullptr, SoundSourceKind::kDisk, 0), nullptr);
  EXPECT_EQ(OpenSoundSource("/no/such/sound.wav", SoundSourceKind::kDisk, 0), nullptr);
  char buffer[1];
  EXPECT_EQ(ReadSoundSource(buffer, 1, nullptr), 0);
  EXPECT_EQ(ReadSoundSourceByte(nullptr), 0);
  EXPECT_EQ(SeekSoundSource(nullptr, 0, 0), -1);
  EXPECT_EQ(TellSoundSource(nullptr), 0);
  CloseSoundSource(nullptr);
}

// The application's file: a name it knows, read from a string.
int handleMarker = 0;
// handleOnOpen is what AppOpen hands back. It defaults to a non-null address so opens succeed, and
// a test sets it to nullptr to make an open be refused.
struct Application {
  std::string opened;
  std::string bytes = "abcdef";
  int position = 0;
  bool closed = false;
  void* handleOnOpen = &handleMarker;
};
// The open callback receives only a name, so the file state lives in a global that SetUp resets
// before each test.
Application app;

void* AppOpen(const char* name) {
  app.opened = name;
  return app.handleOnOpen;
}
void AppClose(void*) { app.closed = true; }
// Copies at most the bytes left and advances by that count: 3 bytes from position 0 give "abc" and
// leave the position at 3.
int AppRead(void* buffer, int count, void*) {
  const int left = static_cast<int>(app.bytes.size()) - app.position;
  const int n = count < left ? count : left;
  app.bytes.copy(static_cast<char*>(buffer), static_cast<std::size_t>(n),
                 static_cast<std::size_t>(app.position));
  app.position += n;
  return n;
}
// Origin 0 is absolute and 1 is relative. Any other origin jumps to the end and ignores the
// offset, and the result is always 0.
int AppSeek(void*, int offset, int origin) {
  app.position =
      origin == 0 ? offset : (origin == 1 ? app.position + offset : static_cast<int>(app.bytes.size()));
  return 0;
}
int AppTell(void*) { return app.position; }

class SoundSourceCallbackTest : public testing::SoundEngineTest {
 protected:
  void SetUp() override {
    SoundEngineTest::SetUp();
    app = Application{};
  }
  void TearDown() override {
    // Registering an empty set hands disk opens back to the disk for the tests that follow.
    SetSourceCallbacks(SourceCallbacks{});
    SoundEngineTest::TearDown();
  }
};

TEST_F(SoundSourceCallbackTest, AllFiveTakeEveryDiskOpen) {
  SetSourceCallbacks({AppOpen, AppClose, AppRead, AppSeek, AppTell});
  // No file of this name exists, so getting a source at all shows that the open went through
  // AppOpen.
  SoundSource* source = OpenSoundSource("no such file on disk.wav", SoundSourceKind::kDisk, 0);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->kind, SoundSourceKind::kCallbacks);
  EXPECT_EQ(app.opened, "no such file on disk.wav");
  char buffer[4] = {};
  EXPECT_EQ(ReadSoundSource(buffer, 3, source), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(ReadSoundSourceByte(source), 'd');
  EXPECT_EQ(TellSoundSource(source), 4);
  CloseSoundSource(source);
  EXPECT_TRUE(app.closed);
  // LoadSample reads through them as well: "abcdef" is no sound file.
  EXPECT_EQ(LoadSample(kFirstFreeSlot, "other.wav", 0x2031, 0), nullptr);
  EXPECT_EQ(app.opened, "other.wav");
  EXPECT_EQ(SoundLastError(), kSoundFormatUnknown);
}

TEST_F(SoundSourceCallbackTest, OneMissingClearsAllFive) {
  // With the tell callback missing, the open fails without reaching AppOpen, as the empty
  // app.opened shows.
  SetSourceCallbacks({AppOpen, AppClose, AppRead, AppSeek, nullptr});
  EXPECT_EQ(OpenSoundSource("missing.wav", SoundSourceKind::kDisk, 0), nullptr);
  EXPECT_EQ(app.opened, "");
}

TEST_F(SoundSourceCallbackTest, AnOpenAnsweringZeroFails) {
  SetSourceCallbacks({AppOpen, AppClose, AppRead, AppSeek, AppTell});
  // AppOpen now returns null, so both the plain open and LoadSample fail, and the load reports
  // kSoundFileOpen.
  app.handleOnOpen = nullptr;
  EXPECT_EQ(OpenSoundSource("refused.wav", SoundSourceKind::kDisk, 0), nullptr);
  EXPECT_EQ(LoadSample(kFirstFreeSlot, "refused.wav", 0x2031, 0), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundFileOpen);
}

}  // namespace
}  // namespace qm::audio

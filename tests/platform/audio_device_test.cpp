// The sound output device: the ring locked in two parts, the clocked WAV file sink playing what
// the mixer published (silence and an underrun where it had not), and the choice by name.
#include "platform/audio/audio_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace qm::platform::audio {
namespace {

class WavSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("qm_sink_" + std::to_string(std::random_device{}()) + ".wav");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::vector<uint8_t> FileBytes() const {
    std::ifstream file(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static uint32_t Little32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  }

  std::filesystem::path path_;
};

TEST_F(WavSinkTest, RingLocksInTwoPartsWhereItWraps) {
  std::string error;
  auto device = OpenAudioDevice("file:" + path_.string(), AudioFormat{44100, 100}, error);
  ASSERT_NE(device, nullptr) << error;
  void *first = nullptr, *second = nullptr;
  int firstLength = 0, secondLength = 0;
  ASSERT_TRUE(device->Lock(360, 100, &first, &firstLength, &second, &secondLength));
  EXPECT_EQ(firstLength, 40);
  EXPECT_EQ(secondLength, 60);
  EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(second), 360);
  EXPECT_FALSE(device->Lock(400, 4, &first, &firstLength, &second, &secondLength));
  EXPECT_FALSE(device->Lock(-4, 4, &first, &firstLength, &second, &secondLength));
}

// A file another sink writes is busy under any name of it: through a link to its folder, or once
// the file exists, through a link to the file itself.
TEST_F(WavSinkTest, AFileIsBusyUnderEveryNameOfIt) {
  const std::filesystem::path folderLink = path_.string() + "-folder";
  std::filesystem::create_directory_symlink(path_.parent_path(), folderLink);
  const std::filesystem::path fileLink = path_.string() + "-file";
  std::string error;
  auto first = OpenAudioDevice("file:" + path_.string(), AudioFormat{22050, 16, true}, error);
  ASSERT_NE(first, nullptr) << error;
  std::filesystem::create_symlink(path_, fileLink);
  for (const std::filesystem::path& other : {folderLink / path_.filename(), fileLink}) {
    EXPECT_EQ(OpenAudioDevice("file:" + other.string(), AudioFormat{22050, 16, true}, error), nullptr)
        << other;
    EXPECT_NE(error.find("another output is writing it"), std::string::npos) << error;
  }
  first.reset();
  auto again = OpenAudioDevice("file:" + fileLink.string(), AudioFormat{22050, 16, true}, error);
  EXPECT_NE(again, nullptr) << error;  // free again once the first sink closed
  again.reset();
  std::filesystem::remove(folderLink);
  std::filesystem::remove(fileLink);
}

// The sink plays exactly the frames the mixer published, then silence with one underrun, and
// writes the sizes into the header when it closes.
TEST_F(WavSinkTest, PlaysPublishedFramesThenSilenceAndWritesTheSizes) {
  std::string error;
  auto opened = OpenAudioDevice("file:" + path_.string(), AudioFormat{22050, 8, true}, error);
  ASSERT_NE(opened, nullptr) << error;
  auto& sink = static_cast<WavFileSink&>(*opened);
  void *first = nullptr, *second = nullptr;
  int firstLength = 0, secondLength = 0;
  ASSERT_TRUE(sink.Lock(0, 32, &first, &firstLength, &second, &secondLength));
  for (int i = 0; i < 32; ++i) static_cast<uint8_t*>(first)[i] = static_cast<uint8_t>(i + 1);
  sink.PublishMixed(6);
  EXPECT_TRUE(sink.Advance(4)) << "nothing plays before the start";
  EXPECT_EQ(sink.FramesConsumed(), 0u);
  sink.Start();
  ASSERT_TRUE(sink.Advance(4));
  EXPECT_EQ(sink.Underruns(), 0u);
  ASSERT_TRUE(sink.Advance(4));
  EXPECT_EQ(sink.Underruns(), 1u);
  EXPECT_EQ(sink.FramesConsumed(), 8u);
  ASSERT_TRUE(sink.Close());

  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 44u + 32u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(Little32(bytes, 4), 36u + 32u);
  EXPECT_EQ(Little32(bytes, 24), 22050u);
  EXPECT_EQ(Little32(bytes, 40), 32u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bytes[44 + static_cast<std::size_t>(i)], i + 1) << i;
  for (int i = 24; i < 32; ++i) EXPECT_EQ(bytes[44 + static_cast<std::size_t>(i)], 0) << i;
}

TEST(AudioChoiceTest, UnknownOrFailingBackendsGiveTheirReasons) {
  const struct {
    const char* choice;
    const char* reason;
  } cases[] = {{"none", "no sound device"},
               {"file:", "file: needs a path"},
               {"file:/no/such/folder/out.wav", "/no/such/folder/out.wav: No such file or directory"},
               {"speakers", "no sound output named \"speakers\""}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(OpenAudioDevice(c.choice, AudioFormat{}, error), nullptr) << c.choice;
    EXPECT_EQ(error, c.reason) << c.choice;
  }
}

}  // namespace
}  // namespace qm::platform::audio

// MPEG audio files: tags and junk before the first frame, MPEG data inside a RIFF file, the
// bytes per frame and the length, the seek table, and refused files.
#include "audio/mpeg/mpeg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/audio/mpeg/mpeg_fixtures.h"

namespace qm::audio::testing {
namespace {

// One 128 kbit/s 44.1 kHz joint-stereo MP3 of two seconds, made once per test program.
const std::string& Mp3() {
  static const std::string bytes = [] {
    const std::string wav = Fixture("file.wav"), mp3 = Fixture("file.mp3");
    WriteWav(wav, 44100, 2, 2.0, Music);
    EXPECT_TRUE(RunTool("lame -t -b 128 --quiet " + wav + " " + mp3));
    return ReadFile(mp3);
  }();
  return bytes;
}

std::string Id3Tag(std::uint32_t size) {
  std::string tag = "ID3";
  tag += '\x03';
  tag += '\x00';
  tag += '\x00';
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + std::string(size, 'x');
}

struct Opened {
  bool ok = false;
  int error = 0;
  MpegSource source;
};

Opened Open(const std::string& file, bool accurate = false, MpegSeekTable* table = nullptr) {
  Opened o;
  o.ok = OpenMpegSource(file, accurate, o.source, table, o.error);
  return o;
}

TEST(MpegFile, AStereoMp3OpensWithItsFrameSizeAndLength) {
  const Opened o = Open(Mp3());
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.source.dataStart, 0u);
  EXPECT_EQ(o.source.rate, 44100);
  EXPECT_EQ(o.source.channels, 2);
  EXPECT_EQ(o.source.bytesPerFrame, 4608u);
  EXPECT_EQ(o.source.frameSize, 418);
  // mpg123's decoding of the same file gives the length to within 1%.
  ASSERT_TRUE(RunTool("mpg123 -q --no-gapless -w " + Fixture("file.ref.wav") + " " + Fixture("file.mp3")));
  const double reference = static_cast<double>(WavSamples(Fixture("file.ref.wav")).size()) * 2;
  EXPECT_NEAR(static_cast<double>(o.source.decodedLength), reference, reference * 0.01);
  EXPECT_NEAR(static_cast<double>(o.source.lengthMilliseconds), 2000.0, 40.0);
}

TEST(MpegFile, TheExactScanFillsTheSeekTable) {
  MpegSeekTable table;
  const Opened o = Open(Mp3(), true, &table);
  ASSERT_TRUE(o.ok);
  ASSERT_FALSE(table.offsets.empty());
  EXPECT_EQ(table.offsets[0], 0u);
  EXPECT_EQ(o.source.decodedLength, static_cast<std::int64_t>(table.offsets.size() * 4608));
  EXPECT_EQ(o.source.state->exactDecodedLength, o.source.decodedLength);
  // Each offset is the previous one plus that frame's size (417 or 418 bytes with padding).
  for (std::size_t i = 1; i < table.offsets.size(); ++i) {
    const std::uint32_t step = table.offsets[i] - table.offsets[i - 1];
    EXPECT_TRUE(step == 417 || step == 418) << i << ": " << step;
    const auto byte2 = static_cast<std::uint8_t>(Mp3()[table.offsets[i - 1] + 2]);
    EXPECT_EQ(step, 417u + ((byte2 >> 1) & 1));
  }
}

TEST(MpegFile, DataStartsBehindTagsAndJunk) {
  struct Case {
    const char* name;
    std::string prefix;
    bool opens;
    std::size_t dataStart;
  };
  const Case cases[] = {
      {"an ID3v2 tag of 990 bytes", Id3Tag(990), true, 1000},
      {"chained ID3v2 tags", Id3Tag(100) + Id3Tag(50), true, 170},
      {"a 128-byte TAG block", "TAG" + std::string(125, ' '), true, 128},
      {"255 junk bytes", std::string(255, 'j'), true, 255},
      {"256 junk bytes", std::string(256, 'j'), false, 0},
      {"a tag, then 255 junk bytes", Id3Tag(20) + std::string(255, '\0'), true, 285},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = Open(c.prefix + Mp3());
    EXPECT_EQ(o.ok, c.opens);
    if (!c.opens) {
      EXPECT_EQ(o.error, kMpegNotAudioError);
      continue;
    }
    EXPECT_EQ(o.source.dataStart, c.dataStart);
    EXPECT_EQ(o.source.bytesPerFrame, 4608u);
  }
}

TEST(MpegFile, AnMp3InsideARiffWaveIsReadOnlyWithinItsDataChunk) {
  const std::string& mp3 = Mp3();  // made first: ffmpeg reads its file
  const std::string wrapped = Fixture("wrapped.wav");
  ASSERT_TRUE(
      RunTool("ffmpeg -loglevel error -y -i " + Fixture("file.mp3") + " -c:a copy -f wav " + wrapped));
  std::string riff = ReadFile(wrapped);
  // Frames after the data chunk, in a chunk of their own, must not be counted.
  const std::string extra = mp3.substr(0, 4180);
  riff += "junk";
  for (int shift = 0; shift < 32; shift += 8) riff += static_cast<char>((extra.size() >> shift) & 0xFF);
  riff += extra;
  MpegSeekTable alone, inside;
  const Opened bare = Open(mp3, true, &alone);
  const Opened o = Open(riff, true, &inside);
  ASSERT_TRUE(o.ok);
  EXPECT_GT(o.source.dataStart, 12u);
  EXPECT_EQ(inside.offsets.size(), alone.offsets.size());
  EXPECT_EQ(o.source.decodedLength, bare.source.decodedLength);
}

TEST(MpegFile, FilesThatAreNotMpegAudioAreRefused) {
  // Layer I headers in a row (the layer is refused whatever the frame length), zeros, cut tags.
  std::string layer1;
  for (int i = 0; i < 20; ++i) layer1 += std::string("\xFF\xFF\x18\x00", 4) + std::string(44, '\x11');
  const std::string refused[] = {layer1, std::string(5000, '\0'), "ID3", Id3Tag(4000000), "RIFF", ""};
  for (const std::string& file : refused) {
    const Opened o = Open(file);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, kMpegNotAudioError);
    EXPECT_EQ(o.source.state, nullptr);
  }
}

TEST(MpegFile, TheDataDecodesAsMpg123DecodesIt) {
  Opened o = Open(Mp3(), true);  // made first: mpg123 reads its file
  ASSERT_TRUE(o.ok);
  std::vector<std::int16_t> out(static_cast<std::size_t>(o.source.decodedLength / 2));
  const std::size_t written = DecodeMpegData(o.source, Mp3(), out);
  ASSERT_TRUE(RunTool("mpg123 -q --no-gapless -w " + Fixture("data.ref.wav") + " " + Fixture("file.mp3")));
  const std::vector<std::int16_t> reference = WavSamples(Fixture("data.ref.wav"));
  ASSERT_EQ(written, reference.size());
  int worst = 0;
  for (std::size_t i = 0; i < written; ++i) worst = std::max(worst, std::abs(out[i] - reference[i]));
  EXPECT_LE(worst, 2);
}

TEST(MpegFile, DecodingStopsBeforeAFrameThatDoesNotFit) {
  // A buffer a little short of the whole, and data cut in the middle of a frame.
  Opened o = Open(Mp3(), true);
  ASSERT_TRUE(o.ok);
  std::vector<std::int16_t> out(static_cast<std::size_t>(o.source.decodedLength / 2) - 100);
  EXPECT_EQ(DecodeMpegData(o.source, Mp3(), out), out.size() + 100 - 2304);

  const std::string cut = Mp3().substr(0, 418 * 10 + 200);
  Opened c = Open(cut, true);
  ASSERT_TRUE(c.ok);
  std::vector<std::int16_t> all(100000);
  const std::size_t written = DecodeMpegData(c.source, cut, all);
  EXPECT_EQ(static_cast<std::int64_t>(written) * 2, c.source.decodedLength);
  EXPECT_LE(written, 10u * 2304);
}

}  // namespace
}  // namespace qm::audio::testing

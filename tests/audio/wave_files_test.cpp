// WAV loading: the chunk walk with its bounds, the sample a file gives, hostile files, and the
// codecs against sox's own decoding.
#include "audio/wave_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/sample.h"
#include "audio/sound_engine.h"
#include "tests/audio/sound_engine_fixture.h"
#include "tests/audio/wave_fixtures.h"

namespace qm::audio {
namespace {

using testing::Chunk;
using testing::ChunkClaiming;
using testing::FormatChunk;
using testing::Riff;
using testing::SamplerChunk;
using testing::U16;
using testing::U32;
using testing::Values16;

// Extra format bytes holding a single 16-bit value, used below as the frames-per-block field of
// the IMA ADPCM format chunk.
std::string U16Extra(uint32_t value) { return U16(value); }

// Microsoft ADPCM's extra bytes: frames per block and the seven standard coefficient pairs.
std::string MsExtra(uint32_t framesPerBlock) {
  // The coefficient count 7 comes before the pairs, and each value goes through a uint16_t cast,
  // so negative coefficients are written as their two's-complement 16-bit form.
  std::string extra = U16(framesPerBlock) + U16(7);
  for (int value : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
    extra += U16(static_cast<uint16_t>(value));
  return extra;
}

constexpr uint32_t kLoadSoundMode = 0x2031;  // software, 16-bit, mono, loop off

class WaveFilesTest : public testing::SoundEngineTest {
 protected:
  // Loads the whole file image from memory into kFirstFreeSlot, because kSampleFromMemory is added
  // to the mode. Returns null on failure, and the tests then read the reason from
  // SoundLastError().
  static SampleRecord* Load(const std::string& file) {
    return LoadSample(kFirstFreeSlot, file.data(), kLoadSoundMode | kSampleFromMemory,
                      static_cast<int>(file.size()));
  }
  // Copies ByteSize() bytes of the loaded sample so a test can compare them directly with the
  // bytes it built.
  static std::string Data(const SampleRecord& sample) {
    return std::string(reinterpret_cast<const char*>(sample.data),
                       static_cast<std::size_t>(sample.ByteSize()));
  }
  // Runs only the chunk walk over a memory source that lives for this call. It fills chunks and
  // also fills cues when cues is non-null, and returns whether the walk succeeded.
  static bool Chunks(const std::string& file, WaveChunks& chunks, CuePointList* cues) {
    SoundSourceHandle source(
        OpenSoundSource(file.data(), SoundSourceKind::kMemory, static_cast<int32_t>(file.size())));
    return ReadWaveChunks(source.get(), chunks, cues);
  }
};

TEST_F(WaveFilesTest, PcmLoadsInItsOwnFormat) {
  // Forty bytes of 0x80 make forty one-byte mono frames, and the loaded data reads back as forty
  // zero bytes.
  const std::string mono8 = Riff(FormatChunk(1, 1, 11025, 8) + Chunk("data", std::string(40, '\x80')));
  SampleRecord* sample = Load(mono8);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->bits, 8);
  EXPECT_EQ(sample->channels, kSampleMono);
  EXPECT_EQ(sample->length, 40);
  EXPECT_EQ(sample->defaultFrequency, 11025);
  // A mono sample gets the centre pan 128, while the stereo one below gets -1.
  EXPECT_EQ(sample->defaultPan, 128);
  EXPECT_EQ(Data(*sample), std::string(40, '\0'));  // 0x80 is silence

  const std::vector<int16_t> values = {1, -2, 300, -32768, 32767, 0};
  SampleRecord* stereo = Load(Riff(FormatChunk(1, 2, 22050, 16) + Chunk("data", Values16(values))));
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(stereo->bits, 16);
  EXPECT_EQ(stereo->channels, kSampleStereo);
  // length counts frames, not values: six 16-bit values over two channels make 3 frames.
  EXPECT_EQ(stereo->length, 3);
  EXPECT_EQ(stereo->defaultPan, -1);
  EXPECT_EQ(stereo->defaultVolume, 255);
  EXPECT_EQ(stereo->loopMode, kSampleLoopOff);
  // 16-bit PCM is kept byte for byte, including the extremes -32768 and 32767.
  EXPECT_EQ(Data(*stereo), Values16(values));
}

TEST_F(WaveFilesTest, TheWalkSkipsPadsAndTakesAnyForm) {
  const std::string data = Chunk("data", Values16({5, 6, 7}));
  // The first layout puts a LIST chunk between fmt and data, and the second uses a RIFF form other
  // than WAVE. The third has an odd-sized chunk ("x" plus its pad byte) before fmt and a fact
  // chunk after it. Every layout must give the same three values.
  for (const std::string& file :
       {Riff(FormatChunk(1, 1, 8000, 16) + Chunk("LIST", "INFOabc") + data),
        Riff(FormatChunk(1, 1, 8000, 16) + data, "AVI "),
        Riff(Chunk("junk", "x") + FormatChunk(1, 1, 8000, 16) + Chunk("fact", U32(3)) + data)}) {
    SampleRecord* sample = Load(file);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Data(*sample), Values16({5, 6, 7}));
    // Frees each sample before the next layout is loaded.
    FreeSample(sample);
  }
}

TEST_F(WaveFilesTest, TheSamplerLoopBecomesANormalLoop) {
  const std::string data = Chunk("data", Values16(std::vector<int16_t>(300, 1)));
  // The sampler end is inclusive, so the loop from 100 to 199 gives a loop length of 199 - 100 + 1
  // = 100 frames.
  SampleRecord* looped = Load(Riff(FormatChunk(1, 1, 8000, 16) + SamplerChunk(100, 199) + data));
  ASSERT_NE(looped, nullptr);
  EXPECT_EQ(looped->loopStart, 100);
  EXPECT_EQ(looped->loopLength, 100);
  EXPECT_EQ(looped->loopMode, kSampleLoopNormal);
  // No loop in the chunk, or a chunk too short to hold one: the whole sample, the caller's mode.
  for (const std::string& sampler : {SamplerChunk(0, 0), Chunk("smpl", std::string(20, '\x01'))}) {
    // The 20-byte chunk is shorter than the 36-byte header and loop record that SamplerChunk
    // writes.
    SampleRecord* whole = Load(Riff(FormatChunk(1, 1, 8000, 16) + sampler + data));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->loopStart, 0);
    EXPECT_EQ(whole->loopLength, 300);
    // The loop mode stays as kLoadSoundMode asked, which is loop off.
    EXPECT_EQ(whole->loopMode, kSampleLoopOff);
    FreeSample(whole);
  }
}

// One 24-byte cue record: the identifier, the position, the "data" chunk id, two zero fields, and
// the position again as the sample offset.
std::string CueRecord(uint32_t id, uint32_t position) {
  return U32(id) + U32(position) + "data" + U32(0) + U32(0) + U32(position);
}

TEST_F(WaveFilesTest, CuePointsTakeTheirLabelsWithinBounds) {
  const std::string cue = Chunk("cue ", U32(2) + CueRecord(1, 10) + CueRecord(2, 20));
  // Label ids: 2 carries a trailing NUL, 0 and 3 match no cue, and 1 carries 5,000 characters.
  const std::string labels =
      Chunk("LIST", "adtl" + Chunk("labl", U32(2) + "second" + std::string(1, '\0')) +
                        Chunk("labl", U32(0) + "none") + Chunk("labl", U32(3) + "beyond") +
                        Chunk("labl", U32(1) + std::string(5000, 'x')));
  const std::string file = Riff(FormatChunk(1, 1, 8000, 16) + cue + labels + Chunk("data", Values16({1})));
  WaveChunks chunks;
  CuePointList cues;
  ASSERT_TRUE(Chunks(file, chunks, &cues));
  ASSERT_EQ(cues.count, 2);
  EXPECT_EQ(cues.items[0].samplePosition, 10);
  EXPECT_EQ(cues.items[1].samplePosition, 20);
  // The label's NUL terminator is not kept in the text.
  EXPECT_EQ(cues.items[1].label, "second");
  // Cue 1's label is cut to kMaxCueLabelCharacters.
  EXPECT_EQ(cues.items[0].label, std::string(kMaxCueLabelCharacters, 'x'));

  // A count far beyond the chunk is cut to the records the chunk holds.
  const std::string hostile = Chunk("cue ", U32(0x7fffffff) + CueRecord(1, 5));
  // Reuses chunks and cues from the first walk.
  ASSERT_TRUE(Chunks(Riff(FormatChunk(1, 1, 8000, 16) + hostile + Chunk("data", "")), chunks, &cues));
  EXPECT_EQ(cues.count, 1);
  // items holds exactly the one record, with nothing left over from the earlier walk.
  EXPECT_EQ(cues.items.size(), 1u);
}

TEST_F(WaveFilesTest, TheRiffSizeBoundsTheWalk) {
  const std::string head = FormatChunk(1, 1, 8000, 16);
  // The RIFF size covers only the fmt chunk, because the data chunk is appended after the size was
  // computed.
  std::string file = Riff(head) + Chunk("data", Values16({1, 2}));  // data beyond the RIFF size
  WaveChunks chunks;
  EXPECT_FALSE(Chunks(file, chunks, nullptr));
  // A failed walk leaves dataStart at 0.
  EXPECT_EQ(chunks.dataStart, 0);
  EXPECT_EQ(Load(file), nullptr);
  // The loader rejects the same file and reports it as an unknown format.
  EXPECT_EQ(SoundLastError(), kSoundFormatUnknown);
}

TEST_F(WaveFilesTest, DamagedFilesFailCleanly) {
  struct Case {
    const char* what;
    std::string file;
    int error;
  };
  const std::string fmt16 = FormatChunk(1, 1, 8000, 16);
  // Every case must fail to load. Only the empty data chunk gives kSoundInvalidArgument; the rest
  // give kSoundFormatUnknown. The "no channels" case passes block align 2 so FormatChunk does not
  // compute it as 0. The "negative size" value 0x80000000 has its top bit set.
  const Case cases[] = {
      {"not RIFF", "RIFX" + U32(4) + "WAVE", kSoundFormatUnknown},
      {"no fmt", Riff(Chunk("data", Values16({1}))), kSoundFormatUnknown},
      {"fmt too short", Riff(Chunk("fmt ", "\x01") + Chunk("data", Values16({1}))), kSoundFormatUnknown},
      {"unknown tag", Riff(FormatChunk(0x1234, 1, 8000, 16) + Chunk("data", Values16({1}))),
       kSoundFormatUnknown},
      {"MPEG inside", Riff(FormatChunk(0x55, 1, 8000, 0, std::string(12, '\0'), 1) + Chunk("data", "abc")),
       kSoundFormatUnknown},
      {"no channels", Riff(FormatChunk(1, 0, 8000, 16, "", 2) + Chunk("data", Values16({1}))),
       kSoundFormatUnknown},
      {"no rate", Riff(FormatChunk(1, 1, 0, 16) + Chunk("data", Values16({1}))), kSoundFormatUnknown},
      {"empty data", Riff(fmt16 + Chunk("data", "")), kSoundInvalidArgument},
      {"negative size", Riff(fmt16 + ChunkClaiming("data", 0x80000000u, "")), kSoundFormatUnknown},
      {"corrupt IMA block",
       Riff(FormatChunk(0x11, 1, 8000, 4, U16Extra(9), 8) + Chunk("data", std::string("\0\0\xC8\0abcd", 8))),
       kSoundFormatUnknown},
      {"corrupt MS block",
       Riff(FormatChunk(2, 1, 8000, 4, MsExtra(4), 9) +
            Chunk("data", std::string("\x09\x10\0\0\0\0\0ab", 9))),
       kSoundFormatUnknown},
  };
  for (const Case& c : cases) {
    // Streaming c.what names the failing case in the test output.
    EXPECT_EQ(Load(c.file), nullptr) << c.what;
    EXPECT_EQ(SoundLastError(), c.error) << c.what;
  }
}

TEST_F(WaveFilesTest, DataLongerThanTheFileGivesWhatIsThere) {
  SampleRecord* sample =
      Load(Riff(FormatChunk(1, 1, 8000, 16) + ChunkClaiming("data", 0x7ffffff0u, Values16({4, 5}))));
  ASSERT_NE(sample, nullptr);
  // The load keeps only the two frames that are actually present.
  EXPECT_EQ(sample->length, 2);
  EXPECT_EQ(Data(*sample), Values16({4, 5}));
}

TEST_F(WaveFilesTest, WideAndManyChannelPcmBecomes16BitStereo) {
  // 24-bit: 0x123456 rounds to 0x1234 (the byte below is under a half), 0x7FFFFF stays at the top.
  const std::string bits24 =
      std::string("\x56\x34\x12", 3) + std::string("\xFF\xFF\x7F", 3) + std::string("\x00\x00\x80", 3);
  SampleRecord* wide = Load(Riff(FormatChunk(1, 1, 8000, 24) + Chunk("data", bits24)));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->bits, 16);
  // The third value, 0x800000, is the 24-bit minimum and maps to -32768.
  EXPECT_EQ(Data(*wide), Values16({0x1234, 32767, -32768}));
  // Six channels: the even ones averaged to the left, the odd ones to the right.
  SampleRecord* six =
      Load(Riff(FormatChunk(1, 6, 8000, 16) + Chunk("data", Values16({300, 10, 600, 20, 900, 30}))));
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->channels, kSampleStereo);
  // Worked example: the left channel averages 300, 600 and 900 to 600, and the right averages 10,
  // 20 and 30 to 20.
  EXPECT_EQ(Data(*six), Values16({600, 20}));
}

// ---- sox's files and its own decoding as the reference.

struct SoxCase {
  const char* encoding;  // sox's -e value
  // Passed to sox as -c and checked against kSampleMono or kSampleStereo.
  int channels;
  // Passed to sox as -r and expected back as defaultFrequency.
  int rate;
  int maxDifference;  // 0: byte-identical
  // Base of the temporary file names and the suffix of the test's name.
  const char* name;
};

class SoxFilesTest : public WaveFilesTest, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(SoxFilesTest, DecodesAsSoxDoes) {
  const SoxCase& c = GetParam();
  // tone is the 16-bit source, coded is that source in the case's encoding, and reference is sox's
  // own decode of coded back to 16-bit signed PCM.
  const std::string tone = testing::WavePath(std::string(c.name) + "_tone.wav");
  const std::string coded = testing::WavePath(std::string(c.name) + ".wav");
  const std::string reference = testing::WavePath(std::string(c.name) + "_ref.wav");
  const std::string channels = std::to_string(c.channels), rate = std::to_string(c.rate);
  // -D turns off sox's automatic dither, so sox's decode can be compared exactly with the
  // loader's.
  ASSERT_TRUE(testing::RunSox("-D -n -r " + rate + " -c " + channels + " -b 16 " + tone +
                              " synth 0.37 sine 440 sine 1234 gain -3"));
  ASSERT_TRUE(testing::RunSox("-D " + tone + " " + std::string(c.encoding) + " " + coded));
  ASSERT_TRUE(testing::RunSox("-D " + coded + " -e signed -b 16 " + reference));
  const std::string file = testing::FileText(coded);
  // The reference is compared through its data chunk only, found by DataOf.
  const std::string expected = testing::DataOf(testing::FileText(reference));
  // Stops the test if the reference has no data chunk, so the comparison below cannot pass on
  // empty input.
  ASSERT_FALSE(expected.empty());
  SampleRecord* sample = Load(file);
  ASSERT_NE(sample, nullptr) << SoundLastError();
  EXPECT_EQ(sample->defaultFrequency, c.rate);
  EXPECT_EQ(sample->channels, c.channels == 1 ? kSampleMono : kSampleStereo);
  const std::string got = Data(*sample);
  // The sizes must match before the comparison value by value.
  ASSERT_EQ(got.size(), expected.size());
  int worst = 0;
  // Reads both buffers as little-endian int16 values and keeps the largest absolute difference;
  // for example, bytes 0x34 then 0x12 read as 0x1234.
  for (std::size_t i = 0; i + 1 < got.size(); i += 2) {
    const int a = static_cast<int16_t>(static_cast<uint8_t>(got[i]) | static_cast<uint8_t>(got[i + 1]) << 8);
    const int b =
        static_cast<int16_t>(static_cast<uint8_t>(expected[i]) | static_cast<uint8_t>(expected[i + 1]) << 8);
    worst = std::max(worst, std::abs(a - b));
  }
  EXPECT_LE(worst, c.maxDifference);
  // Cases with a maximum difference of 0 must also match byte for byte.
  if (c.maxDifference == 0) {
    EXPECT_EQ(got, expected);
  }
}

// The chunks a stream converts (the block align doubled until it reaches 2,048 bytes) give the
// same bytes as one whole conversion.
TEST_P(SoxFilesTest, ConvertsChunkByChunkAlike) {
  const SoxCase& c = GetParam();
  const std::string coded = testing::WavePath(std::string(c.name) + "_chunks.wav");
  ASSERT_TRUE(testing::RunSox("-D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                              " " + c.encoding + " " + coded + " synth 0.21 sine 300"));
  const std::string file = testing::FileText(coded);
  SoundSourceHandle source(
      OpenSoundSource(file.data(), SoundSourceKind::kMemory, static_cast<int32_t>(file.size())));
  WaveSource wave;
  // Opening fills in the codec, the data chunk's offset and length, and pcmLength, the size of the
  // decoded output.
  ASSERT_TRUE(OpenWaveSource(source.get(), kLoadSoundMode, wave, nullptr));
  // A null codec means the data needs no conversion, so there is nothing to compare chunk by
  // chunk.
  if (!wave.codec) GTEST_SKIP() << "plain PCM";
  const auto* data = reinterpret_cast<const uint8_t*>(file.data()) + wave.dataStart;
  const auto length = static_cast<std::size_t>(wave.dataLength);
  std::vector<uint8_t> whole(wave.pcmLength), pieces(wave.pcmLength);
  // made and used are in/out values: made goes in as the room available and comes back as the
  // bytes written, and used comes back as the bytes consumed.
  std::size_t made = whole.size(), used = 0;
  // One conversion of all the data, flagged as final.
  ASSERT_TRUE(ConvertCodecChunk(*wave.codec, data, length, true, whole.data(), made, used));
  std::size_t chunk = CodecBlockBytes(*wave.codec);
  while (chunk < 2048) chunk *= 2;
  std::size_t in = 0, out = 0;
  while (in < length) {
    const std::size_t take = std::min(chunk, length - in);
    std::size_t room = pieces.size() - out, taken = 0;
    // The final flag is set only on the slice that reaches the end of the data.
    ASSERT_TRUE(ConvertCodecChunk(*wave.codec, data + in, take, in + take == length, pieces.data() + out,
                                  room, taken));
    // Each call must consume something, or the loop would never end.
    ASSERT_GT(taken, 0u);
    in += taken;
    // room now holds the bytes this call wrote.
    out += room;
  }
  EXPECT_EQ(out, made);
  // The chunked output must equal the whole conversion in length and in every byte.
  EXPECT_EQ(pieces, whole);
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoxFilesTest,
                         ::testing::Values(SoxCase{"-e ima-adpcm", 1, 8000, 0, "ima_mono_8000"},
                                           SoxCase{"-e ima-adpcm", 2, 22050, 0, "ima_stereo_22050"},
                                           SoxCase{"-e ima-adpcm", 1, 22050, 0, "ima_mono_22050"},
                                           SoxCase{"-e ms-adpcm", 1, 8000, 0, "ms_mono_8000"},
                                           SoxCase{"-e ms-adpcm", 2, 22050, 0, "ms_stereo_22050"},
                                           SoxCase{"-e ms-adpcm", 2, 8000, 0, "ms_stereo_8000"},
                                           SoxCase{"-e a-law", 1, 8000, 0, "alaw_mono_8000"},
                                           SoxCase{"-e a-law", 2, 22050, 0, "alaw_stereo_22050"},
                                           SoxCase{"-e u-law", 1, 22050, 0, "ulaw_mono_22050"},
                                           SoxCase{"-e u-law", 2, 8000, 0, "ulaw_stereo_8000"},
                                           SoxCase{"-b 24", 2, 22050, 1, "pcm24_stereo"},
                                           SoxCase{"-b 32", 1, 8000, 1, "pcm32_mono"},
                                           SoxCase{"-e float -b 32", 2, 8000, 1, "float32_stereo"},
                                           SoxCase{"-e float -b 64", 1, 22050, 1, "float64_mono"}),
                         [](const ::testing::TestParamInfo<SoxCase>& param) {
                           // Each case's name becomes its test-name suffix, so names must be
                           // unique and made only of letters, digits and underscores.
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace qm::audio

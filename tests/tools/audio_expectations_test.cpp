// The audio lines of conformance programs: reading them, and checking a capture against them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qmtest/expectations.h"

namespace qm::qmtest {
namespace {

// Each of the eight REM EXPECT AUDIO lines becomes one entry, in text order. REM AUDIO NONE adds
// no entry but sets none, and with none set Hears() is false even though lines were read.
TEST(AudioExpectations, ReadsEveryForm) {
  const Expectations e = ReadExpectations(
      "REM EXPECT AUDIO SILENT\n"
      "REM EXPECT AUDIO SOUNDING\n"
      "REM EXPECT AUDIO 3 = 1,-2\n"
      "REM EXPECT AUDIO 10..20 = 8128,8192 WITHIN 2\n"
      "REM EXPECT AUDIO LENGTH = 4410 WITHIN 1\n"
      "REM EXPECT AUDIO PEAK = 16320,0\n"
      "REM EXPECT AUDIO ONSET = 100\n"
      "REM EXPECT AUDIO MATCHES \"ref.wav\" WITHIN 3\n"
      "REM AUDIO NONE\n");
  // The message after << is built only when the check fails, that is when problems is not empty,
  // so front() is then valid.
  EXPECT_TRUE(e.problems.empty()) << e.problems.front();
  ASSERT_EQ(e.audio.lines.size(), 8u);
  using Kind = AudioExpectation::Kind;
  EXPECT_EQ(e.audio.lines[2].kind, Kind::Frames);
  EXPECT_EQ(e.audio.lines[2].right, -2);
  // The range 10..20 fills first and last, and WITHIN 2 fills within.
  EXPECT_EQ(e.audio.lines[3].first, 10);
  EXPECT_EQ(e.audio.lines[3].last, 20);
  EXPECT_EQ(e.audio.lines[3].within, 2);
  EXPECT_EQ(e.audio.lines[4].value, 4410);
  // Lines count from 1: MATCHES is the eighth line of the text, so line is 8, and the quotes are
  // not kept in reference.
  EXPECT_EQ(e.audio.lines[7].reference, "ref.wav");
  EXPECT_EQ(e.audio.lines[7].line, 8);
  EXPECT_TRUE(e.audio.none);
  EXPECT_FALSE(e.audio.Hears());
}

// A capture file steps the clock even without audio lines; with AUDIO NONE there is no capture.
TEST(AudioExpectations, ACaptureFileStepsTheRun) {
  // A capture file alone leaves Hears() false but Stepped() true; adding REM AUDIO NONE turns
  // Stepped() off too.
  const Expectations e = ReadExpectations("REM AUDIO CAPTURE \"in.wav\"\n");
  EXPECT_TRUE(e.problems.empty());
  EXPECT_EQ(e.audio.capture, "in.wav");
  EXPECT_FALSE(e.audio.Hears());
  EXPECT_TRUE(e.audio.Stepped());
  EXPECT_FALSE(ReadExpectations("REM AUDIO CAPTURE \"in.wav\"\nREM AUDIO NONE\n").audio.Stepped());
}

TEST(AudioExpectations, RefusesWhatItCannotRead) {
  // Each line alone gives exactly one problem and no audio entry: an unknown word, a range that
  // runs backwards, a 40000 sample that no 16-bit sample holds, a PEAK with one channel, an
  // unquoted name, a negative WITHIN, trailing words, and a CD TRACKS list that is empty or not
  // numeric.
  for (const char* line :
       {"REM EXPECT AUDIO LOUD", "REM EXPECT AUDIO 5..2 = 1,1", "REM EXPECT AUDIO 1 = 40000,0",
        "REM EXPECT AUDIO PEAK = 1", "REM EXPECT AUDIO MATCHES ref.wav", "REM EXPECT AUDIO SILENT WITHIN -1",
        "REM AUDIO LOUD", "REM EXPECT AUDIO ONSET = 5 x", "REM AUDIO CAPTURE in.wav",
        "REM AUDIO CAPTURE \"in.wav\" now", "REM CD TRACKS", "REM CD TRACKS 2, x"}) {
    const Expectations e = ReadExpectations(line);
    EXPECT_EQ(e.problems.size(), 1u) << line;
    EXPECT_TRUE(e.audio.lines.empty()) << line;
  }
}

TEST(AudioExpectations, CdTracksNameTheFakeDrive) {
  EXPECT_EQ(ReadExpectations("REM CD TRACKS 2, 1.5").audio.cdTracks, "2, 1.5");
  EXPECT_TRUE(ReadExpectations("REM EXPECT AUDIO SOUNDING").audio.cdTracks.empty()) << "no line, no drive";
}

AudioCapture Capture(const std::vector<int16_t>& values) {
  AudioCapture capture;
  capture.values = values;
  return capture;
}

std::vector<std::string> Check(const std::string& lines, const AudioCapture& capture) {
  return CheckAudio(ReadExpectations(lines).audio, capture, ".");
}

TEST(AudioExpectations, FramesCountFromTheOnset) {
  // The values alternate left and right, so these 14 values are 7 frames. The first sounding frame
  // is frame 2 (5,6), so frame 0 from the onset is (5,6) and frame 1 is (7,8), and LENGTH counts
  // frames 2 to 5, the last sounding one: 4.
  const AudioCapture capture = Capture({0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 9, 9, 0, 0});
  EXPECT_TRUE(Check("REM EXPECT AUDIO 0 = 5,6\nREM EXPECT AUDIO 1..1 = 7,8\n"
                    "REM EXPECT AUDIO LENGTH = 4\nREM EXPECT AUDIO PEAK = 9,9\nREM EXPECT AUDIO SOUNDING\n",
                    capture)
                  .empty());
  // (7,8) against 7,9 is one off in the right channel, so it fails alone and passes WITHIN 1.
  EXPECT_EQ(Check("REM EXPECT AUDIO 1 = 7,9\n", capture).size(), 1u);
  EXPECT_TRUE(Check("REM EXPECT AUDIO 1 = 7,9 WITHIN 1\n", capture).empty());
  // Frame 9 from the onset would be frame 11, past the 7 frames captured.
  EXPECT_EQ(Check("REM EXPECT AUDIO 9 = 0,0\n", capture).size(), 1u);  // beyond the capture
  EXPECT_EQ(Check("REM EXPECT AUDIO SILENT\n", capture).size(), 1u);
  EXPECT_TRUE(Check("REM EXPECT AUDIO SILENT\n", Capture({0, 0, 0, 0})).empty());
  EXPECT_EQ(Check("REM EXPECT AUDIO SOUNDING\n", Capture({})).size(), 1u);
  EXPECT_TRUE(Check("REM EXPECT AUDIO ONSET = 0\n", capture).empty());
}

}  // namespace
}  // namespace qm::qmtest

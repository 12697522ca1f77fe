// Reading and checking the audio lines of conformance programs.
#include "tools/qmtest/audio_expectations.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/byte_reader.h"
#include "platform/cd_device.h"
#include "tools/qmtest/directive_words.h"

namespace qm::qmtest {
namespace {

// The read limit for captures and references, both read whole through ReadWholeFile; a failure is
// described against the same limit.
constexpr std::size_t kMaxCaptureBytes = std::size_t{1} << 30;

// Reads a whole number (a minus allowed) and the blanks after it.
bool TakeNumber(std::string_view& text, int64_t& value) {
  // std::from_chars takes an optional minus but no plus, and fails on no digits or a value beyond
  // int64_t, so "+5" or "" leave the text untouched and return false.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr == text.data()) return false;
  text = Trim(text.substr(static_cast<std::size_t>(result.ptr - text.data())));
  return true;
}

bool TakeSymbol(std::string_view& text, std::string_view symbol) {
  // substr clamps to the text's length, so a text shorter than the symbol simply fails to match.
  if (text.substr(0, symbol.size()) != symbol) return false;
  text = Trim(text.substr(symbol.size()));
  return true;
}

bool TakePair(std::string_view& text, int32_t& left, int32_t& right) {
  int64_t a = 0, b = 0;
  if (!TakeNumber(text, a) || !TakeSymbol(text, ",") || !TakeNumber(text, b)) return false;
  // Both values must fit a 16-bit sample, since they are compared with captured int16_t values.
  if (a < -32768 || a > 32767 || b < -32768 || b > 32767) return false;
  left = static_cast<int32_t>(a);
  right = static_cast<int32_t>(b);
  return true;
}

// There is no escape: the first quote after the opening one ends the text. An empty name such as
// "" consumes the text but still fails.
bool TakeQuoted(std::string_view& text, std::string& value) {
  if (text.empty() || text.front() != '"') return false;
  const std::size_t end = text.find('"', 1);
  if (end == std::string_view::npos) return false;
  value = std::string(text.substr(1, end - 1));
  text = Trim(text.substr(end + 1));
  return !value.empty();
}

// The body of a line after AUDIO, without its WITHIN.
bool ReadBody(std::string_view& text, AudioExpectation& expectation) {
  using Kind = AudioExpectation::Kind;
  // Only the keyword is taken here; anything left behind it is refused by the caller's check that
  // the text is empty.
  if (TakeWord(text, "SILENT")) return expectation.kind = Kind::Silent, true;
  if (TakeWord(text, "SOUNDING")) return expectation.kind = Kind::Sounding, true;
  if (TakeWord(text, "LENGTH")) {
    expectation.kind = Kind::Length;
    return TakeSymbol(text, "=") && TakeNumber(text, expectation.value) && expectation.value >= 0;
  }
  if (TakeWord(text, "PEAK")) {
    expectation.kind = Kind::Peak;
    return TakeSymbol(text, "=") && TakePair(text, expectation.left, expectation.right);
  }
  if (TakeWord(text, "ONSET")) {
    expectation.kind = Kind::Onset;
    return TakeSymbol(text, "=") && TakeNumber(text, expectation.value) && expectation.value >= 0;
  }
  if (TakeWord(text, "MATCHES")) {
    expectation.kind = Kind::Matches;
    return TakeQuoted(text, expectation.reference);
  }
  // With no keyword the line gives frames from the onset: "10..12 = 100,-100" gives first 10, last
  // 12, left 100, right -100, and "5 = 0,0" gives first and last 5.
  expectation.kind = Kind::Frames;
  if (!TakeNumber(text, expectation.first) || expectation.first < 0) return false;
  expectation.last = expectation.first;
  // A missing ".." keeps last equal to first; a present one must be followed by a number not below
  // first.
  if (TakeSymbol(text, "..") && (!TakeNumber(text, expectation.last) || expectation.last < expectation.first))
    return false;
  return TakeSymbol(text, "=") && TakePair(text, expectation.left, expectation.right);
}

// Values hold left and right interleaved, so frame 3's right sample is at index 7; mono captures
// are stored as two equal channels, so channel 1 always exists.
int16_t At(const AudioCapture& capture, std::size_t frame, int channel) {
  return capture.values[2 * frame + static_cast<std::size_t>(channel)];
}

// The first frame that is not 0, nullopt when every frame is.
std::optional<std::size_t> Onset(const AudioCapture& capture) {
  for (std::size_t frame = 0; frame < capture.Frames(); ++frame)
    if (At(capture, frame, 0) != 0 || At(capture, frame, 1) != 0) return frame;
  return std::nullopt;
}

// Returns 0 for an all-silent capture; CheckLine uses it only after an onset was found, so the
// result is at least the onset.
std::size_t LastSounding(const AudioCapture& capture) {
  for (std::size_t frame = capture.Frames(); frame > 0; --frame)
    if (At(capture, frame - 1, 0) != 0 || At(capture, frame - 1, 1) != 0) return frame - 1;
  return 0;
}

// Inclusive: with within 2, 98 and 102 are near 100, 97 is not.
bool Near(int64_t actual, int64_t expected, int32_t within) {
  return std::llabs(actual - expected) <= within;
}

std::string Pair(int left, int right) { return std::to_string(left) + "," + std::to_string(right); }

// Frame numbers count from the onset: with the onset at 100, a line for frame 2 checks capture
// frame 102.
std::string CheckFrames(const AudioExpectation& e, const AudioCapture& capture, std::size_t onset) {
  for (int64_t k = e.first; k <= e.last; ++k) {
    const std::size_t frame = onset + static_cast<std::size_t>(k);
    if (frame >= capture.Frames()) return "frame " + std::to_string(k) + " is beyond the capture";
    const int left = At(capture, frame, 0), right = At(capture, frame, 1);
    if (!Near(left, e.left, e.within) || !Near(right, e.right, e.within))
      return "frame " + std::to_string(k) + " is " + Pair(left, right) + ", expected " +
             Pair(e.left, e.right);
  }
  return {};
}

std::string CheckPeak(const AudioExpectation& e, const AudioCapture& capture) {
  // Each channel's peak is the largest absolute sample, taken as int so -32768 gives 32768 without
  // overflow.
  int peak[2] = {0, 0};
  for (std::size_t frame = 0; frame < capture.Frames(); ++frame)
    for (int c = 0; c < 2; ++c)
      peak[c] = std::max(peak[c], std::abs(static_cast<int>(At(capture, frame, c))));
  if (Near(peak[0], e.left, e.within) && Near(peak[1], e.right, e.within)) return {};
  return "the peak is " + Pair(peak[0], peak[1]) + ", expected " + Pair(e.left, e.right);
}

// Both sounds are aligned at their own onsets, and every reference frame from there to its end
// must be near the capture's; capture frames past the reference's end are not checked.
std::string CheckMatch(const AudioExpectation& e, const AudioCapture& capture, std::size_t onset,
                       const std::string& folder) {
  AudioCapture reference;
  std::string why;
  // The reference's name is taken relative to the program's folder.
  if (!ReadCapture(folder + "/" + e.reference, reference, why))
    return "the reference " + e.reference + ": " + why;
  const std::optional<std::size_t> start = Onset(reference);
  if (!start) return "the reference " + e.reference + " is silent";
  for (std::size_t k = 0; *start + k < reference.Frames(); ++k) {
    if (onset + k >= capture.Frames())
      return "the capture ends at frame " + std::to_string(k) + " of the reference";
    for (int c = 0; c < 2; ++c)
      if (!Near(At(capture, onset + k, c), At(reference, *start + k, c), e.within))
        return "frame " + std::to_string(k) + " is " +
               Pair(At(capture, onset + k, 0), At(capture, onset + k, 1)) + ", the reference has " +
               Pair(At(reference, *start + k, 0), At(reference, *start + k, 1));
  }
  return {};
}

// What differs for one line; empty when it holds.
std::string CheckLine(const AudioExpectation& e, const AudioCapture& capture, const std::string& folder) {
  using Kind = AudioExpectation::Kind;
  // SILENT is the one kind that holds on a silent capture; each other kind fails on one before its
  // own check.
  const std::optional<std::size_t> onset = Onset(capture);
  if (e.kind == Kind::Silent)
    return onset ? "sound at frame " + std::to_string(*onset) + ", expected silence" : "";
  if (!onset) return "the capture is silent";
  switch (e.kind) {
    case Kind::Frames:
      return CheckFrames(e, capture, *onset);
    case Kind::Length: {
      // Counts both ends: onset 10 and last sounding frame 19 give 10 frames.
      const auto length = static_cast<int64_t>(LastSounding(capture) - *onset + 1);
      return Near(length, e.value, e.within) ? "" : "the length is " + std::to_string(length) + " frames";
    }
    case Kind::Peak:
      return CheckPeak(e, capture);
    case Kind::Onset: {
      // Truncated to whole milliseconds: onset 441 at 44100 Hz gives 10 ms. ReadCapture only
      // succeeds with a positive rate.
      const auto ms = static_cast<int64_t>(*onset * 1000 / static_cast<std::size_t>(capture.rate));
      return Near(ms, e.value, e.within) ? "" : "the onset is at " + std::to_string(ms) + " ms";
    }
    case Kind::Matches:
      return CheckMatch(e, capture, *onset, folder);
    default:
      return {};
  }
}

}  // namespace

// The result says whether the line is a CD or AUDIO directive at all; `understood` says whether
// its form was right. The parsed track lengths are only a check, the text itself is kept.
bool ReadAudioDirective(std::string_view text, AudioExpectations& audio, bool& understood) {
  if (TakeWord(text, "CD")) {
    std::vector<int> lengths;
    understood = TakeWord(text, "TRACKS") && platform::ParseCdTrackList(std::string(text), lengths);
    if (understood) audio.cdTracks = std::string(text);
    return true;
  }
  if (!TakeWord(text, "AUDIO")) return false;
  if (TakeWord(text, "CAPTURE")) {
    std::string file;
    understood = TakeQuoted(text, file) && text.empty();
    if (understood) audio.capture = file;
    return true;
  }
  understood = TakeWord(text, "NONE") && text.empty();
  if (understood) audio.none = true;
  return true;
}

// Returns false only when the line does not start with AUDIO, so the caller can try its other
// readers.
bool ReadAudioExpectation(std::string_view text, int32_t line, AudioExpectations& audio, bool& understood) {
  if (!TakeWord(text, "AUDIO")) return false;
  AudioExpectation expectation;
  expectation.line = line;
  understood = ReadBody(text, expectation);
  if (understood && TakeWord(text, "WITHIN")) {
    int64_t within = 0;
    // WITHIN is optional; when given it must be 0 to 65535.
    understood = TakeNumber(text, within) && within >= 0 && within <= 65535;
    expectation.within = static_cast<int32_t>(within);
  }
  // Any text left after the body and WITHIN makes the line not understood, and it is not added.
  understood = understood && text.empty();
  if (understood) audio.lines.push_back(std::move(expectation));
  return true;
}

// Walks the RIFF chunks in order; the format chunk must come before the data chunk, whose samples
// end the walk.
bool ReadCapture(const std::string& path, AudioCapture& capture, std::string& why) {
  const platform::FileBytes file = platform::ReadWholeFile(path, kMaxCaptureBytes);
  if (!file.Ok()) return why = platform::DescribeReadFailure(file, kMaxCaptureBytes), false;
  platform::ByteReader reader(file.bytes);
  const bool riff = reader.Bytes(4) == "RIFF";
  reader.Skip(4);  // the RIFF size: the chunks are bounded by the bytes there are
  if (!riff || reader.Bytes(4) != "WAVE") return why = "not a WAV file", false;
  int channels = 0, bits = 0;
  while (reader.BytesLeft() >= 8) {
    const std::string_view id = reader.Bytes(4);
    const uint32_t size = reader.U32();
    if (id == "fmt " && size >= 16) {
      const std::string_view format = reader.Bytes(16);
      platform::ByteReader fields(format);
      const uint16_t tag = fields.U16();
      channels = fields.U16();
      capture.rate = static_cast<int>(fields.U32());
      fields.Skip(6);
      bits = fields.U16();
      if (tag != 1 || bits != 16 || (channels != 1 && channels != 2) || capture.rate <= 0)
        return why = "not 16-bit PCM of one or two channels", false;
      // Skips any format bytes past the first 16, plus the pad byte that keeps chunks at even
      // offsets.
      reader.Skip(size - 16 + (size & 1));
    } else if (id == "data") {
      if (channels == 0) return why = "no format before the data", false;
      // Clamped to the bytes present and rounded down to whole samples: a size of 10 with 7 bytes
      // left reads 6 bytes, 3 values.
      const std::size_t bytes = std::min<std::size_t>(size, reader.BytesLeft()) / 2 * 2;
      platform::ByteReader samples(reader.Bytes(bytes));
      capture.values.clear();
      while (samples.BytesLeft() >= 2) {
        const auto value = static_cast<int16_t>(samples.U16());
        capture.values.push_back(value);
        if (channels == 1) capture.values.push_back(value);
      }
      // A stereo capture with an odd value count loses its half frame, so Frames() counts whole
      // pairs.
      if (capture.values.size() % 2) capture.values.pop_back();
      return true;
    } else {
      reader.Skip(size + (size & 1));
    }
  }
  // Reached when the chunks run out, or fewer than 8 bytes remain, before a data chunk.
  return why = "no sound data", false;
}

// Every line is checked against the same capture; each failure names its line in the program.
std::vector<std::string> CheckAudio(const AudioExpectations& audio, const AudioCapture& capture,
                                    const std::string& folder) {
  std::vector<std::string> failures;
  for (const AudioExpectation& line : audio.lines) {
    const std::string failure = CheckLine(line, capture, folder);
    if (!failure.empty()) failures.push_back("audio (line " + std::to_string(line.line) + "): " + failure);
  }
  return failures;
}

}  // namespace qm::qmtest

// What a conformance program expects to hear, in REM lines beside the other expectations. A
// program with any of these lines runs on a stepped clock with its sound captured (audio_run.h);
// the capture is 16-bit stereo at 44,100 Hz, and its onset is the first frame that is not 0.
// Frame k counts from the onset.
//   REM AUDIO NONE                                the run has no sound device (no line is checked)
//   REM AUDIO CAPTURE "<file.wav>"                the run records from a capture that plays this
//                                                 file (beside the program) on the stepped clock;
//                                                 without it the run has no capture device
//   REM CD TRACKS <seconds>, ...                  the run has a fake CD drive with these (silent)
//                                                 tracks; without the line it has no drive
//   REM EXPECT AUDIO SILENT                       every captured frame is 0
//   REM EXPECT AUDIO SOUNDING                     some frame is not 0
//   REM EXPECT AUDIO <k>[..<k2>] = <left>,<right> frame k (to k2) holds these values
//   REM EXPECT AUDIO LENGTH = <frames>            the onset to the last frame not 0, inclusive
//   REM EXPECT AUDIO PEAK = <left>,<right>        the largest magnitude in each channel
//   REM EXPECT AUDIO ONSET = <ms>                 the onset's time from the capture's start
//   REM EXPECT AUDIO MATCHES "<ref.wav>"          the capture from its onset holds the reference's
//                                                 16-bit frames from the reference's onset
// Each may end in WITHIN <n>: values (or the length, the onset) may differ by n.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::qmtest {

struct AudioExpectation {
  enum class Kind { Silent, Sounding, Frames, Length, Peak, Onset, Matches };
  Kind kind = Kind::Silent;
  int64_t first = 0, last = 0;  // Frames: the range from the onset
  int32_t left = 0, right = 0;  // Frames and Peak
  int64_t value = 0;            // Length (frames) and Onset (ms)
  std::string reference;        // Matches: the file, relative to the program's folder
  int32_t within = 0;
  int32_t line = 0;
};

struct AudioExpectations {
  bool none = false;     // REM AUDIO NONE
  std::string capture;   // REM AUDIO CAPTURE: the file, relative to the program's folder
  std::string cdTracks;  // REM CD TRACKS: the list as written, empty for no drive
  std::vector<AudioExpectation> lines;
  // Whether the run captures its sound on the stepped clock.
  bool Hears() const { return !none && !lines.empty(); }
  // Whether the run's time is the stepped clock's: it hears, or it records.
  bool Stepped() const { return Hears() || (!none && !capture.empty()); }
};

// Reads "AUDIO NONE", "AUDIO CAPTURE "<file>"" or "CD TRACKS ..." after "REM"; false when the
// line is none of these directives.
bool ReadAudioDirective(std::string_view text, AudioExpectations& audio, bool& understood);
// Reads the words after "REM EXPECT" when they start with AUDIO; false when they do not.
bool ReadAudioExpectation(std::string_view text, int32_t line, AudioExpectations& audio, bool& understood);

// A capture: 16-bit stereo frames, left and right interleaved.
struct AudioCapture {
  std::vector<int16_t> values;
  int rate = 44100;
  std::size_t Frames() const { return values.size() / 2; }
};

// Reads a WAV file of 16-bit PCM (mono is taken as both channels); false with the reason.
bool ReadCapture(const std::string& path, AudioCapture& capture, std::string& why);

// What differs between the capture and the lines; `folder` is where references are found.
std::vector<std::string> CheckAudio(const AudioExpectations& audio, const AudioCapture& capture,
                                    const std::string& folder);

}  // namespace qm::qmtest

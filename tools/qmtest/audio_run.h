// Hearing a conformance program: its sound goes to a clocked WAV file sink in a temporary file,
// and a program with audio lines runs on a stepped clock, where time passes only in frame waits
// (by the frame time) and in SLEEP, so the capture is the same on every machine. The run limit
// stays real time.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/qmtest/audio_expectations.h"

namespace qm::qmtest {

class AudioWatch {
 public:
  // Chooses the run's output (none for REM AUDIO NONE, else a clocked file sink) and capture (the
  // REM AUDIO CAPTURE file in `folder`, clocked, else none) and, for a program with audio lines
  // or a capture, installs the stepped clock.
  AudioWatch(const AudioExpectations& expected, const std::string& folder);
  // Restores the clock and the output and capture choices of the environment.
  ~AudioWatch();
  AudioWatch(const AudioWatch&) = delete;
  AudioWatch& operator=(const AudioWatch&) = delete;

  // Each presented frame: the stepped clock moves on by the frame time.
  void Frame();
  // Inside the run's afterRun: plays 100 ms more, closes the output and checks the capture. A
  // failed check keeps the capture and names it.
  std::vector<std::string> Check(const std::string& folder);

 private:
  const AudioExpectations& expected_;
  std::string capturePath_;
  platform::ManualClock clock_;
  platform::Clock* previousClock_ = nullptr;
  bool checked_ = false;
  std::optional<std::string> outerCdTracks_;  // QUILLMOOR_CD_TRACKS as the runner found it
};

}  // namespace qm::qmtest

// The stepped clock and the capture of a conformance program's sound.
#include "tools/qmtest/audio_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "audio/capture_driver.h"
#include "audio/device_output.h"
#include "audio/sound_subsystem.h"
#include "runtime/frame_services.h"
#include "runtime/run_loop.h"

namespace qm::qmtest {
namespace {

constexpr uint32_t kTailMs = 100;  // the capture runs this long after the program stops
constexpr const char* kCdTracksVariable = "QUILLMOOR_CD_TRACKS";

std::string TemporaryCapturePath() {
  const auto name = "quillmoor-audio-" + std::to_string(std::random_device{}()) + ".wav";
  return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

AudioWatch::AudioWatch(const AudioExpectations& expected, const std::string& folder) : expected_(expected) {
  // Every program starts the engine afresh, on its own output and capture, with the CD drive it
  // names.
  CloseSound();
  const bool recording = !expected_.none && !expected_.capture.empty();
  audio::SetCaptureDeviceChoice(
      recording ? "file:" + (std::filesystem::path(folder) / expected_.capture).string() : "none", recording);
  if (const char* outer = std::getenv(kCdTracksVariable)) outerCdTracks_ = outer;
  if (expected_.cdTracks.empty())
    unsetenv(kCdTracksVariable);
  else
    setenv(kCdTracksVariable, expected_.cdTracks.c_str(), 1);
  if (expected_.none) {
    audio::SetOutputDeviceChoice("none", false);
    return;
  }
  capturePath_ = TemporaryCapturePath();
  audio::SetOutputDeviceChoice("file:" + capturePath_, true);
  if (expected_.Stepped()) previousClock_ = platform::InstallClock(&clock_);
}

AudioWatch::~AudioWatch() {
  CloseSound();
  if (outerCdTracks_)
    setenv(kCdTracksVariable, outerCdTracks_->c_str(), 1);
  else
    unsetenv(kCdTracksVariable);
  if (previousClock_ != nullptr || expected_.Stepped()) platform::InstallClock(previousClock_);
  audio::SetOutputDeviceChoice("", false);
  audio::SetCaptureDeviceChoice("", false);
  if (!capturePath_.empty() && !checked_) std::filesystem::remove(capturePath_);
}

void AudioWatch::Frame() {
  if (expected_.Stepped()) clock_.Advance(SyncRateMs > 0 ? SyncRateMs : 1);
}

std::vector<std::string> AudioWatch::Check(const std::string& folder) {
  if (!expected_.Hears()) return {};
  clock_.Advance(kTailMs);
  Services().sound->UpdateSound();
  CloseSound();
  AudioCapture capture;
  std::string why;
  std::vector<std::string> failures;
  if (!ReadCapture(capturePath_, capture, why)) {
    // A program that never used sound opened no output: it was silent.
    if (std::filesystem::exists(capturePath_))
      failures.push_back("audio: the capture cannot be read (" + why + ")");
  }
  const std::vector<std::string> lines = CheckAudio(expected_, capture, folder);
  failures.insert(failures.end(), lines.begin(), lines.end());
  if (failures.empty()) return failures;
  checked_ = true;  // kept for whoever reads the failure
  failures.push_back("audio: the capture is kept in " + capturePath_);
  return failures;
}

}  // namespace qm::qmtest

// The capture operations of the device drivers and the file capture.
#include "audio/capture_driver.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/engine_clock.h"
#include "audio/sound_engine.h"
#include "platform/audio/audio_device.h"

namespace qm::audio {
namespace {

using platform::audio::CaptureDevice;
using platform::audio::CaptureFormat;

// A WAV file played into the capture ring: in real time, the frames the engine clock says have
// passed since the start; clocked, the frames its owner passes. Past the file's end it records
// silence, as an input with nothing plugged in does.
class FileCapture : public CaptureDevice {
 public:
  // The frames must already be in the capture's format, as ConvertToCaptureFormat makes them. When
  // clocked is true, CatchUp does nothing and only Advance moves the recording on.
  FileCapture(const CaptureFormat& format, std::vector<uint8_t> frames, bool clocked)
      : CaptureDevice(format), frames_(std::move(frames)), clocked_(clocked) {}

  // Each Start rewinds to the file's first frame and takes the engine clock as time zero, so
  // CatchUp counts due frames from this call.
  bool Start() override {
    startUs_ = CurrentEngineClock().Microseconds();
    produced_ = 0;
    started_ = true;
    return true;
  }
  void Stop() override { started_ = false; }
  bool Clocked() const { return clocked_; }

  // Nothing happens before Start, after Stop, or for a zero or negative count.
  void Advance(int frames) {
    if (started_ && frames > 0) ProduceNext(static_cast<uint64_t>(frames));
  }

 protected:
  void CatchUp() override {
    if (clocked_ || !started_) return;
    // Frames due are the elapsed time at the capture's rate: 500000 us at 44100 Hz gives 22050.
    // Only the part beyond produced_ is written, so a repeated call with no time passed adds
    // nothing.
    const uint64_t elapsedUs = CurrentEngineClock().Microseconds() - startUs_;
    const uint64_t due = elapsedUs * static_cast<uint64_t>(Format().rate) / 1000000;
    if (due > produced_) ProduceNext(due - produced_);
  }

 private:
  // produced_ is both the count of frames given to the ring and the read position in the file, so
  // frames skipped by the ring cap also move the file ahead.
  void ProduceNext(uint64_t frames) {
    const auto frameBytes = static_cast<uint64_t>(Format().FrameBytes());
    const uint64_t fileFrames = frames_.size() / frameBytes;
    // Never more than a ring at once: older frames would be overwritten before anyone read them.
    const auto ring = static_cast<uint64_t>(Format().ringFrames);
    // Example: with a 4096-frame ring and 10000 frames due, produced_ jumps 5904 frames and only
    // the last 4096 are written.
    if (frames > ring) {
      produced_ += frames - ring;
      frames = ring;
    }
    // Zero-filled, so anything the file cannot supply is recorded as silence.
    std::vector<uint8_t> chunk(static_cast<std::size_t>(frames * frameBytes), 0);
    if (produced_ < fileFrames) {
      // The smaller of the frames left in the file and the frames asked for. A chunk that
      // straddles the file's end gets its tail and then zeros.
      const uint64_t fromFile = fileFrames - produced_ < frames ? fileFrames - produced_ : frames;
      std::copy_n(frames_.begin() + static_cast<std::ptrdiff_t>(produced_ * frameBytes),
                  static_cast<std::ptrdiff_t>(fromFile * frameBytes), chunk.begin());
    }
    Produce(chunk.data(), static_cast<int>(frames));
    produced_ += frames;
  }

  std::vector<uint8_t> frames_;  // the file's frames in the capture's format
  bool clocked_;
  // Stop only clears this flag, so the file's frames stay for a later Start.
  std::atomic<bool> started_{false};
  uint64_t startUs_ = 0;
  uint64_t produced_ = 0;
};

// One value of a sample frame's channel as 16 bits.
int ReadValue16(const SampleRecord& sample, int frame, int channel) {
  // Any channel value other than stereo counts as mono. A channel beyond the sample's own reads
  // channel 0, which copies a mono sample to both sides.
  const int channels = sample.channels == kSampleStereo ? 2 : 1;
  const int index = frame * channels + (channel < channels ? channel : 0);
  // 16-bit data is read low byte first as a signed value; 8-bit values are signed and scaled by
  // 256 to the same range.
  if (sample.bits == 16)
    return static_cast<int16_t>(sample.data[2 * index] | sample.data[2 * index + 1] << 8);
  return static_cast<int8_t>(sample.data[index]) * 256;
}

// The sample's sound in the capture's format: its rate by taking the nearest earlier frame, its
// channels mixed down or copied, its width by shifting.
std::vector<uint8_t> ConvertToCaptureFormat(const SampleRecord& sample, const CaptureFormat& format) {
  const int sourceChannels = sample.channels == kSampleStereo ? 2 : 1;
  // A sample with no default frequency is taken at the capture's rate, which also keeps the
  // divisions below from dividing by zero.
  const int rate = sample.defaultFrequency > 0 ? sample.defaultFrequency : format.rate;
  // Example: 1000 frames at 22050 Hz into a 44100 Hz capture give 2000 frames, and output frame i
  // reads source frame i*22050/44100, so each source frame is used twice.
  const auto frames = static_cast<int64_t>(sample.length) * format.rate / rate;
  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(frames * format.FrameBytes()));
  for (int64_t i = 0; i < frames; ++i) {
    const auto from = static_cast<int>(i * rate / format.rate);
    for (int c = 0; c < format.channels; ++c) {
      int value = ReadValue16(sample, from, c);
      if (format.channels == 1 && sourceChannels == 2) value = (value + ReadValue16(sample, from, 1)) / 2;
      // 16-bit output is written low byte first; 8-bit output keeps the high byte of the 16-bit
      // value.
      if (format.bits == 16) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
      } else {
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(value >> 8)));
      }
    }
  }
  return out;
}

// The file's frames through the engine's WAV and MPEG readers; false when it does not load.
bool ReadCaptureFile(const std::string& path, const CaptureFormat& format, std::vector<uint8_t>& frames) {
  constexpr uint32_t kAsItIs = kSampleSoftware | kSample16Bits | kSampleMono | kSampleLoopOff;
  SampleRecord* sample = LoadSample(kFirstFreeSlot, path.c_str(), kAsItIs, 0);
  // A sample that loads without data is freed too before failing.
  if (sample == nullptr || sample->data == nullptr) {
    if (sample) FreeSample(sample);
    return false;
  }
  frames = ConvertToCaptureFormat(*sample, format);
  FreeSample(sample);
  return true;
}

struct CaptureState {
  std::string choice;
  bool choiceSet = false;
  bool clocked = false;
  int selected = -1;
  std::unique_ptr<CaptureDevice> device;
};

CaptureState& State() {
  static CaptureState state;
  return state;
}

// A choice set through SetCaptureDeviceChoice wins over QUILLMOOR_AUDIO_IN. It is read on each
// call, so a change shows at the next enumerate, select or start.
std::string Choice() {
  if (State().choiceSet) return State().choice;
  const char* value = std::getenv("QUILLMOOR_AUDIO_IN");
  return value ? value : "";
}

// rfind from position 0 can only match at the start, so this is a prefix test; the path is
// whatever follows the five characters.
bool IsFileChoice(const std::string& choice) { return choice.rfind("file:", 0) == 0; }

// A file choice lists one name, "sdl" or no choice lists the SDL inputs, and any other choice
// leaves the list empty.
void EnumerateCaptures() {
  const std::string choice = Choice();
  std::vector<std::string>& names = RecordDriverNames();
  names.clear();
  if (IsFileChoice(choice))
    names.push_back("WAV file " + choice.substr(5));
  else if (choice.empty() || choice == "sdl")
    names = platform::audio::SdlCaptureDeviceNames();
}

bool SelectCapture(int index) {
  const std::string choice = Choice();
  if (!IsFileChoice(choice) && !choice.empty() && choice != "sdl") return SoundFail(kSoundRecordDriver);
  State().selected = index;
  return true;
}

std::unique_ptr<CaptureDevice> OpenCapture(const CaptureFormat& format) {
  const std::string choice = Choice();
  if (IsFileChoice(choice)) {
    std::vector<uint8_t> frames;
    if (!ReadCaptureFile(choice.substr(5), format, frames)) return nullptr;
    return std::make_unique<FileCapture>(format, std::move(frames), State().clocked);
  }
  if (!choice.empty() && choice != "sdl") return nullptr;
  std::string error;
  return platform::audio::OpenSdlCaptureDevice(format, error);
}

// The previous device is dropped first, so a failed start leaves nothing recording.
bool StartCapture(int lengthFrames, int bits, int channels, int rate) {
  CaptureState& state = State();
  state.device.reset();
  if (lengthFrames <= 0 || (bits != 8 && bits != 16) || rate <= 0) return SoundFail(kSoundRecordDriver);
  // lengthFrames becomes the ring size; channels equal to the stereo flag record two channels, any
  // other value one.
  const CaptureFormat format{rate, bits, channels == kSampleStereo ? 2 : 1, lengthFrames};
  state.device = OpenCapture(format);
  if (!state.device || !state.device->Start()) {
    state.device.reset();
    return SoundFail(kSoundRecordDriver);
  }
  return true;
}

bool StopCapture() {
  if (State().device) State().device->Stop();
  State().device.reset();
  return true;
}

int CapturePosition() {
  // The comma expression reports the error and then answers -1.
  if (!State().device) return SoundFail(kSoundRecordDriver), -1;
  return State().device->Position();
}

// With no device the call succeeds with null regions and zero lengths. Each out-pointer may be
// null.
bool LockCapture(int offset, int length, void** first, void** second, int* firstLength, int* secondLength) {
  void* a = nullptr;
  void* b = nullptr;
  int aLength = 0, bLength = 0;
  bool ok = true;
  if (State().device) ok = State().device->Lock(offset, length, &a, &aLength, &b, &bLength);
  if (first) *first = a;
  if (second) *second = b;
  if (firstLength) *firstLength = aLength;
  if (secondLength) *secondLength = bLength;
  return ok || SoundFail(kSoundRecordDriver);
}

// Only a lock that gave a first region is unlocked; the other arguments are not used.
bool UnlockCapture(void* first, void*, int, int) {
  if (State().device && first != nullptr) State().device->Unlock();
  return true;
}

}  // namespace

void FillDeviceRecordEntries(OutputDriverTable& table) {
  table.enumerateRecordDrivers = EnumerateCaptures;
  table.selectRecordDriver = SelectCapture;
  table.startRecordDriver = StartCapture;
  table.stopRecordDriver = StopCapture;
  table.getRecordDriverPosition = CapturePosition;
  table.lockRecordBuffer = LockCapture;
  table.unlockRecordBuffer = UnlockCapture;
}

// An empty choice clears choiceSet, so the environment variable decides again. clocked only
// reaches a file capture opened after this call.
void SetCaptureDeviceChoice(const std::string& choice, bool clocked) {
  State().choice = choice;
  State().choiceSet = !choice.empty();
  State().clocked = clocked;
}

bool AdvanceClockedCapture(int frames) {
  // False for no device, an SDL device, or a file capture running in real time.
  auto* capture = dynamic_cast<FileCapture*>(State().device.get());
  if (capture == nullptr || !capture->Clocked()) return false;
  capture->Advance(frames);
  return true;
}

}  // namespace qm::audio

// The sound output device: a ring of 16-bit stereo frames that the engine's mixer fills and a
// backend plays. The mixer writes through Lock (up to two parts where the region wraps) and then
// publishes how far it has mixed; the backend consumes frames up to that point and plays silence,
// counting an underrun, where the mixer has not got to yet. Backends are chosen by name from a
// small table: `sdl` (SDL2 audio), `file:PATH` (a WAV file sink, in real time or clocked by its
// owner), `none` (no device).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::platform::audio {

struct AudioFormat {
  int rate = 44100;
  int ringFrames = 4416;  // frames of the ring the mixer fills
  // A file sink that advances only when its owner says so (Advance), instead of in real time.
  bool clocked = false;
};

class AudioDevice {
 public:
  explicit AudioDevice(const AudioFormat& format);
  virtual ~AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  const AudioFormat& Format() const { return format_; }
  virtual std::vector<std::string> DeviceNames() const = 0;
  virtual bool Start() = 0;
  virtual void Stop() = 0;

  // The ring, in bytes (4 per frame): a region from `offset` of `length` bytes, in two parts when it
  // wraps. False for an offset outside the ring or a negative length.
  bool Lock(int offset, int length, void** first, int* firstLength, void** second, int* secondLength);
  // The mixer has filled every frame before `totalFrames` (counted from the start, never wrapping).
  void PublishMixed(uint64_t totalFrames) { mixed_.store(totalFrames, std::memory_order_release); }
  uint64_t FramesConsumed() const { return consumed_.load(std::memory_order_acquire); }
  uint64_t Underruns() const { return underruns_.load(std::memory_order_acquire); }

 protected:
  // Copies the next `frames` frames into `destination` (4 bytes a frame), silence where the mixer
  // has not published them, and moves the consumed count on.
  void Consume(uint8_t* destination, int frames);

 private:
  AudioFormat format_;
  std::vector<uint8_t> ring_;
  std::atomic<uint64_t> mixed_{0};
  std::atomic<uint64_t> consumed_{0};
  std::atomic<uint64_t> underruns_{0};
};

// The WAV file sink, clocked: no thread; its owner passes frames with Advance, and the sink writes
// them to the file as a device would play them. The sizes in the header are written at Close.
class WavFileSink : public AudioDevice {
 public:
  WavFileSink(const AudioFormat& format, std::FILE* file, std::string path);
  ~WavFileSink() override;
  std::vector<std::string> DeviceNames() const override { return {"WAV file " + path_}; }
  bool Start() override { return started_ = true; }
  void Stop() override { started_ = false; }
  // Plays `frames` frames into the file (nothing while stopped); false when the write fails.
  bool Advance(int frames);
  bool Close();

 private:
  std::FILE* file_;
  std::string path_;
  std::atomic<bool> started_{false};
  uint64_t dataBytes_ = 0;
};

// Why a device did not open: there is none, another user holds it, or something else failed.
enum class AudioOpenFailure { kNoDevice, kBusy, kFailed };

// One backend of the table.
struct AudioBackend {
  const char* name;
  // Opens the backend with the text after "name:" (empty when none); null with the reason in
  // `error` and its kind in `failure`.
  std::unique_ptr<AudioDevice> (*open)(const std::string& argument, const AudioFormat& format,
                                       std::string& error, AudioOpenFailure& failure);
};
const std::vector<AudioBackend>& AudioBackends();

// Opens the device a choice names (the value of QUILLMOOR_AUDIO: "file:PATH", "none", "sdl" or
// empty); null with the reason in `error` when it names no backend here or the backend fails. A
// file sink whose file another open sink of this process is writing is busy.
std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& choice, const AudioFormat& format,
                                             std::string& error);
std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& choice, const AudioFormat& format,
                                             std::string& error, AudioOpenFailure& failure);

// ---- Capture ----

// What a capture records: 8-bit (signed) or 16-bit frames of one or two channels at `rate`, into
// a ring of `ringFrames` frames that the capture fills round and round.
struct CaptureFormat {
  int rate = 44100;
  int bits = 16;
  int channels = 1;
  int ringFrames = 22050;
  int FrameBytes() const { return (bits == 16 ? 2 : 1) * (channels == 2 ? 2 : 1); }
};

// A capture device: its producer (a device thread, or a capture that makes its frames when asked)
// writes frames into the ring; its reader asks how far the capture has got and copies the new
// frames out between Lock and Unlock, which hold the ring against the producer.
class CaptureDevice {
 public:
  explicit CaptureDevice(const CaptureFormat& format);
  virtual ~CaptureDevice() = default;
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;

  const CaptureFormat& Format() const { return format_; }
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // The frame of the ring the next captured frame goes to (0 .. ringFrames - 1): everything before
  // it, back to the reader's last look, is captured.
  int Position();
  // Frames captured since the start, never wrapping.
  uint64_t FramesCaptured() const { return captured_.load(std::memory_order_acquire); }
  // The ring from byte `offset` (taken modulo the ring) for `length` bytes (at most the ring), in
  // two parts where it wraps. The ring stays held until Unlock.
  bool Lock(int offset, int length, void** first, int* firstLength, void** second, int* secondLength);
  void Unlock();

 protected:
  // A capture that makes its frames when asked brings the ring up to date here.
  virtual void CatchUp() {}
  // Writes `frames` frames after the last ones, round the ring.
  void Produce(const uint8_t* bytes, int frames);

 private:
  CaptureFormat format_;
  std::vector<uint8_t> ring_;
  std::mutex ringLock_;
  std::atomic<uint64_t> captured_{0};
};

// SDL2 capture (SDL's default input, converted by SDL to the format asked for), or null with the
// reason; and the names of SDL's capture devices (empty when SDL does not load).
std::unique_ptr<CaptureDevice> OpenSdlCaptureDevice(const CaptureFormat& format, std::string& error);
std::vector<std::string> SdlCaptureDeviceNames();

}  // namespace qm::platform::audio

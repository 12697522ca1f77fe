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

// One backend of the table.
struct AudioBackend {
  const char* name;
  // Opens the backend with the text after "name:" (empty when none); null with the reason in `error`.
  std::unique_ptr<AudioDevice> (*open)(const std::string& argument, const AudioFormat& format,
                                       std::string& error);
};
const std::vector<AudioBackend>& AudioBackends();

// Opens the device a choice names (the value of QUILLMOOR_AUDIO: "file:PATH", "none", "sdl" or
// empty); null with the reason in `error` when it names no backend here or the backend fails.
std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& choice, const AudioFormat& format,
                                             std::string& error);

}  // namespace qm::platform::audio

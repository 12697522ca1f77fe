// The SDL2 audio backend: the device ring played by SDL's audio callback, 16-bit stereo at the
// mix rate with a period of at most 512 frames. SDL is loaded when the device opens.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/sdl2/sdl_library.h"

namespace qm::platform::audio {
namespace {

constexpr int kPeriodFrames = 512;

// The systems below SDL report a device another program holds as busy ("Device or resource
// busy"); SDL passes their text on.
bool SaysBusy(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("busy") != std::string::npos;
}

// One hold on SDL's audio: started when made, and given back when it ends, so SDL stops its audio
// (and the device-watching thread it runs) once no device and no listing needs it. Without the
// give-back, a failed open left that thread running for the rest of the process.
class SdlAudioHold {
 public:
  SdlAudioHold() = default;
  SdlAudioHold(const SdlAudioHold&) = delete;
  SdlAudioHold& operator=(const SdlAudioHold&) = delete;
  ~SdlAudioHold() {
    if (held_) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Loads SDL and starts its audio; false with the reason.
  bool Take(std::string& error) {
    if (!LoadSdl(error)) return false;
    if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("SDL audio: ") + Sdl().GetError();
      return false;
    }
    held_ = true;
    return true;
  }

 private:
  bool held_ = false;
};

// SDL's default capture device: SDL's thread hands over what it recorded, converted to the
// format asked for, and the capture writes it round its ring.
class SdlCaptureDevice : public CaptureDevice {
 public:
  explicit SdlCaptureDevice(const CaptureFormat& format) : CaptureDevice(format) {}
  ~SdlCaptureDevice() override {
    if (id_ != 0) Sdl().CloseAudioDevice(id_);
  }

  bool Open(std::string& error) {
    if (!audio_.Take(error)) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = Format().rate;
    wanted.format = Format().bits == 16 ? AUDIO_S16LSB : AUDIO_S8;
    wanted.channels = static_cast<Uint8>(Format().channels == 2 ? 2 : 1);
    wanted.samples = kPeriodFrames;
    wanted.callback = Record;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    id_ = Sdl().OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    if (id_ == 0) error = std::string("SDL capture: ") + Sdl().GetError();
    return id_ != 0;
  }

  bool Start() override {
    Sdl().PauseAudioDevice(id_, 0);
    return true;
  }
  void Stop() override { Sdl().PauseAudioDevice(id_, 1); }

 private:
  static void Record(void* self, Uint8* stream, int bytes) {
    auto* capture = static_cast<SdlCaptureDevice*>(self);
    capture->Produce(stream, bytes / capture->Format().FrameBytes());
  }

  SdlAudioHold audio_;  // given back after the destructor has closed the device
  SDL_AudioDeviceID id_ = 0;
};

class SdlAudioDevice : public AudioDevice {
 public:
  explicit SdlAudioDevice(const AudioFormat& format) : AudioDevice(format) {}
  ~SdlAudioDevice() override {
    if (id_ != 0) Sdl().CloseAudioDevice(id_);
  }

  // Opens the default output; false with SDL's reason.
  bool Open(std::string& error, AudioOpenFailure& failure) {
    if (!audio_.Take(error)) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = Format().rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = kPeriodFrames;
    wanted.callback = Play;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    id_ = Sdl().OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id_ == 0) {
      error = std::string("SDL audio: ") + Sdl().GetError();
      failure = SaysBusy(error) ? AudioOpenFailure::kBusy : AudioOpenFailure::kFailed;
    }
    return id_ != 0;
  }

  std::vector<std::string> DeviceNames() const override {
    std::vector<std::string> names;
    const int count = Sdl().GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
      if (const char* name = Sdl().GetAudioDeviceName(i, 0)) names.emplace_back(name);
    if (names.empty()) names.emplace_back("Default output");
    return names;
  }

  bool Start() override {
    Sdl().PauseAudioDevice(id_, 0);
    return true;
  }
  void Stop() override { Sdl().PauseAudioDevice(id_, 1); }

 private:
  // SDL's audio thread: the next frames of the ring, silence where the mixer has not been.
  static void Play(void* self, Uint8* stream, int bytes) {
    static_cast<SdlAudioDevice*>(self)->Consume(stream, bytes / 4);
  }

  SdlAudioHold audio_;  // given back after the destructor has closed the device
  SDL_AudioDeviceID id_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const std::string&, const AudioFormat& format,
                                                std::string& error, AudioOpenFailure& failure) {
  failure = AudioOpenFailure::kNoDevice;
  auto device = std::make_unique<SdlAudioDevice>(format);
  if (!device->Open(error, failure)) return nullptr;
  return device;
}

std::unique_ptr<CaptureDevice> OpenSdlCaptureDevice(const CaptureFormat& format, std::string& error) {
  auto device = std::make_unique<SdlCaptureDevice>(format);
  if (!device->Open(error)) return nullptr;
  return device;
}

std::vector<std::string> SdlCaptureDeviceNames() {
  std::string error;
  SdlAudioHold audio;
  if (!audio.Take(error)) return {};
  std::vector<std::string> names;
  const int count = Sdl().GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i)
    if (const char* name = Sdl().GetAudioDeviceName(i, 1)) names.emplace_back(name);
  if (names.empty()) names.emplace_back("Default input");
  return names;
}

}  // namespace qm::platform::audio

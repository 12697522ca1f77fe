// The SDL2 audio backend: the device ring played by SDL's audio callback, 16-bit stereo at the
// mix rate with a period of at most 512 frames. SDL is loaded when the device opens.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/sdl2/sdl_library.h"

namespace qm::platform::audio {
namespace {

constexpr int kPeriodFrames = 512;

class SdlAudioDevice : public AudioDevice {
 public:
  explicit SdlAudioDevice(const AudioFormat& format) : AudioDevice(format) {}
  ~SdlAudioDevice() override {
    if (id_ != 0) Sdl().CloseAudioDevice(id_);
  }

  // Opens the default output; false with SDL's reason.
  bool Open(std::string& error) {
    SDL_AudioSpec wanted{};
    wanted.freq = Format().rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = kPeriodFrames;
    wanted.callback = Play;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    id_ = Sdl().OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id_ == 0) error = std::string("SDL audio: ") + Sdl().GetError();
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

  SDL_AudioDeviceID id_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const std::string&, const AudioFormat& format,
                                                std::string& error) {
  if (!LoadSdl(error)) return nullptr;
  if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("SDL audio: ") + Sdl().GetError();
    return nullptr;
  }
  auto device = std::make_unique<SdlAudioDevice>(format);
  if (!device->Open(error)) return nullptr;
  return device;
}

}  // namespace qm::platform::audio

// The table of sound output backends and the choice by name. It lives apart from the device core
// (qm_platform, beside the window backend choice) because it ties in the sdl2 backend.
#include <cstdio>

#include "platform/audio/audio_device.h"

namespace qm::platform::audio {

std::unique_ptr<AudioDevice> OpenWavFileSink(const std::string& path, const AudioFormat& format,
                                             std::string& error, AudioOpenFailure& failure);
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const std::string& argument, const AudioFormat& format,
                                                std::string& error, AudioOpenFailure& failure);

namespace {

// No device: opening always fails, so the engine runs without sound.
std::unique_ptr<AudioDevice> OpenNoDevice(const std::string&, const AudioFormat&, std::string& error,
                                          AudioOpenFailure& failure) {
  error = "no sound device";
  failure = AudioOpenFailure::kNoDevice;
  return nullptr;
}

}  // namespace

const std::vector<AudioBackend>& AudioBackends() {
  static const std::vector<AudioBackend> backends{
      {"sdl", OpenSdlAudioDevice}, {"file", OpenWavFileSink}, {"none", OpenNoDevice}};
  return backends;
}

std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& choice, const AudioFormat& format,
                                             std::string& error) {
  AudioOpenFailure failure = AudioOpenFailure::kFailed;
  return OpenAudioDevice(choice, format, error, failure);
}

std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& choice, const AudioFormat& format,
                                             std::string& error, AudioOpenFailure& failure) {
  failure = AudioOpenFailure::kFailed;
  const std::size_t colon = choice.find(':');
  const std::string name = choice.empty() ? "sdl" : choice.substr(0, colon);
  const std::string argument = colon == std::string::npos ? "" : choice.substr(colon + 1);
  for (const AudioBackend& backend : AudioBackends())
    if (name == backend.name) return backend.open(argument, format, error, failure);
  error = "no sound output named \"" + name + "\"";
  failure = AudioOpenFailure::kNoDevice;
  return nullptr;
}

}  // namespace qm::platform::audio

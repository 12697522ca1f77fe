// libFuzzer target for the music files FFmpeg plays: the first byte picks the container (WAV, MP3,
// Ogg, FLAC), the rest is opened from memory and its sound decoded to the end and mixed down as the
// music streams do. Bad input must be refused or end the decode, without a crash or a sanitizer
// report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "audio/stereo_downmix.h"
#include "platform/media_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static constexpr const char* kContainers[] = {"wav", "mp3", "ogg", "flac"};
  if (size < 1) return 0;
  const char* container = kContainers[data[0] % 4];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto media = qm::platform::MediaFile::OpenMemory(bytes, container);
  if (!media) return 0;
  const int index = media->BestStream(qm::platform::MediaKind::Audio);
  if (index < 0 || !media->OpenAudioDecoder(index)) return 0;
  std::vector<int16_t> stereo;
  for (int blocks = 0; blocks < 4096 && media->Next() != qm::platform::MediaFile::Item::End; ++blocks) {
    const qm::platform::MediaAudioBlock block = media->Audio();
    if (block.samples == nullptr) continue;
    stereo.resize(block.frames * 2);
    qm::audio::DownmixFrames(block.samples, block.channels, block.frames, stereo.data());
  }
  return 0;
}

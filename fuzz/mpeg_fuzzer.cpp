// libFuzzer target: opens arbitrary bytes as an MPEG audio file (estimated and exactly counted
// length, with a seek table) and decodes what opens into a buffer of the length found; loads them
// as a sample from memory, into the engine's sample table; then decodes the bytes frame by frame
// from the start as a stream would. Bad input must be refused or decode to something bounded,
// without a crash or a sanitizer report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "audio/mpeg/mpeg_file.h"
#include "audio/mpeg_samples.h"
#include "audio/output_driver.h"
#include "audio/sound_engine.h"

namespace {

// The most samples a decode of one input may produce (a few seconds): inputs are small.
constexpr std::int64_t kMaxSamples = 1 << 20;

void OpenAndDecode(std::string_view file, bool accurate) {
  qm::audio::MpegSource source;
  qm::audio::MpegSeekTable table;
  int error = 0;
  if (!qm::audio::OpenMpegSource(file, accurate, source, &table, error)) return;
  std::vector<std::int16_t> samples(
      static_cast<std::size_t>(std::clamp<std::int64_t>(source.decodedLength / 2, 0, kMaxSamples)));
  qm::audio::DecodeMpegData(source, file, samples);
}

// A sample load as LoadSample makes it from a memory block, on an engine with the no-sound driver.
void LoadAsSample(const std::uint8_t* data, std::size_t size) {
  static const bool engineOpen = [] {
    qm::audio::Engine().driver = &qm::audio::NoSoundDriverTable();
    return qm::audio::OpenEngineTables(44100, 8, 0);
  }();
  if (!engineOpen) return;
  const std::uint32_t accurate = size > 0 && (data[0] & 1) ? qm::audio::kSampleAccurateMpegLength : 0;
  if (qm::audio::SampleRecord* sample =
          qm::audio::LoadMpegSample(data, size, qm::audio::kSampleFromMemory | accurate, "Memory file"))
    qm::audio::FreeSample(sample);
}

void DecodeFrames(std::string_view bytes) {
  auto state = std::make_unique<qm::audio::MpegDecoderState>();
  std::vector<std::int16_t> pcm(qm::audio::kMpegMaxFrameSamples);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  int body = 0;
  while (at + 4 <= bytes.size() && qm::audio::ParseMpegHeader(*state, data + at, nullptr, nullptr, &body)) {
    const std::size_t size = std::min(bytes.size() - at, static_cast<std::size_t>(body) + 4);
    std::size_t produced = 0;
    qm::audio::DecodeMpegFrame(*state, {data + at, size}, pcm, produced);
    at += static_cast<std::size_t>(body) + 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  OpenAndDecode(bytes, false);
  OpenAndDecode(bytes, true);
  LoadAsSample(data, size);
  DecodeFrames(bytes);
  return 0;
}

// libFuzzer target: arbitrary bytes through the MIDI file check, and what passes it loaded by
// FluidSynth from memory and rendered for one second (when the library and the soundfont are
// present). Bad input must be refused by the check or play something bounded, without a crash,
// a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "audio/midi_file.h"
#include "platform/midi_synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view smf;
  if (!qm::audio::CheckMidiFile(bytes, smf)) return 0;
  auto synth = qm::platform::MidiSynth::Open(smf, qm::platform::MidiSoundfontPath(), 22050, nullptr);
  if (!synth) return 0;
  std::vector<int16_t> block(2 * 2205);
  for (int i = 0; i < 10; ++i) synth->Render(block.data(), 2205);
  return 0;
}

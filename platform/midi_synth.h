// A General MIDI synthesiser through FluidSynth, opened with platform/shared_library.h the first
// time a MIDI file is played: one synthesiser per file, with the soundfont loaded, playing the
// standard MIDI file from memory. Rendering is driven by the caller's sample count only (the
// player keeps time in samples), so the same file renders the same samples on every run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm::platform {

// The soundfont: QUILLMOOR_SOUNDFONT when set, else Debian's default General MIDI soundfont.
std::string MidiSoundfontPath();

class MidiSynth {
 public:
  ~MidiSynth();
  MidiSynth(const MidiSynth&) = delete;
  MidiSynth& operator=(const MidiSynth&) = delete;

  // A synthesiser at `rate` Hz playing `midi` (a standard MIDI file the caller has checked; the
  // player copies it). Null with the reason in `why` when FluidSynth cannot be opened, the
  // soundfont cannot be loaded, or the file is refused.
  static std::unique_ptr<MidiSynth> Open(std::string_view midi, const std::string& soundfont, int rate,
                                         std::string* why);

  // Writes `frames` frames of interleaved 16-bit stereo. False once the file has played to its
  // end and the voices have died away (the frames are then silence).
  bool Render(int16_t* stereo, int frames);
  // Starts the file again from its beginning, all notes off.
  bool Restart();

 private:
  struct State;
  MidiSynth();
  std::unique_ptr<State> state_;
};

}  // namespace qm::platform

// The MIDI file check: standard files and RIFF wrappers pass, damage of every kind is refused.
#include "audio/midi_file.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::audio {
namespace {

// Most significant byte first, the order of MIDI chunk lengths: 6 gives 00 00 00 06.
std::string Big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// Least significant byte first, the order of RIFF chunk sizes.
std::string Little32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
// Only the low byte of `format` is written; the high byte is always 0.
std::string Header(uint16_t format = 0, uint16_t tracks = 1, uint16_t division = 480) {
  return std::string("MThd") + Big32(6) + std::string{0, static_cast<char>(format)} +
         std::string{static_cast<char>(tracks >> 8), static_cast<char>(tracks)} +
         std::string{static_cast<char>(division >> 8), static_cast<char>(division)};
}
std::string Track(const std::string& events) {
  return "MTrk" + Big32(static_cast<uint32_t>(events.size())) + events;
}

// The explicit length 12 is needed because the text starts with a zero byte. The second event has
// no status byte and reuses 0x90, after a two-byte delta of 3 * 128 + 0x60 = 480 ticks.
const std::string kNotes =
    std::string("\x00\x90\x3c\x64\x83\x60\x3c\x00\x00\xff\x2f\x00", 12);  // running status

TEST(MidiFileTest, WellFormedFilesPass) {
  std::string_view smf;
  const std::string plain = Header() + Track(kNotes);
  EXPECT_TRUE(CheckMidiFile(plain, smf));
  EXPECT_EQ(smf, plain);
  // The RIFF size counts "RMID" and the data chunk's 8-byte header before the MIDI bytes: 4 + 8 =
  // 12.
  const std::string wrapped = "RIFF" + Little32(static_cast<uint32_t>(12 + plain.size())) + "RMID" + "data" +
                              Little32(static_cast<uint32_t>(plain.size())) + plain;
  EXPECT_TRUE(CheckMidiFile(wrapped, smf));
  // `smf` must point at the inner MIDI bytes, not at the wrapper.
  EXPECT_EQ(smf, plain);
}

TEST(MidiFileTest, DamagedFilesAreRefused) {
  const std::string plain = Header() + Track(kNotes);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case breaks one rule: for example, a variable-length delta with four continuation bytes,
  // or a meta length of 0x7F with one byte left.
  const Case cases[] = {
      {"empty", ""},
      {"not MIDI", std::string(40, 'x')},
      {"format 3", Header(3) + Track(kNotes)},
      {"no tracks", Header(0, 0)},
      {"division 0", Header(0, 1, 0) + Track(kNotes)},
      {"track cut short", plain.substr(0, plain.size() - 3)},
      {"fewer tracks than named", Header(1, 2) + Track(kNotes)},
      {"data byte without status", Header() + Track(std::string("\x00\x3c\x64", 3))},
      {"meta length past the track", Header() + Track(std::string("\x00\xff\x01\x7f\x41", 5))},
      {"delta of five bytes", Header() + Track(std::string("\xff\xff\xff\xff\x7f\x90\x3c\x64", 8))},
      {"RIFF data past the file", "RIFF" + Little32(100) + "RMID" + "data" + Little32(1000) + plain},
      {"RIFF without data", "RIFF" + Little32(4) + "RMID"},
  };
  for (const Case& c : cases) {
    std::string_view smf;
    std::string why;
    EXPECT_FALSE(CheckMidiFile(c.bytes, smf, &why)) << c.what;
    // Each refusal must also fill in a reason.
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

}  // namespace
}  // namespace qm::audio

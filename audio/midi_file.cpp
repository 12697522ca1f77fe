// The MIDI file check: the RIFF wrapper, the header chunk and a walk over every track's events.
#include "audio/midi_file.h"

#include <cstdint>

namespace qm::audio {
namespace {

uint32_t Big32(std::string_view b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}
uint32_t Little32(std::string_view b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Big16(std::string_view b, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// The "data" chunk of a RIFF RMID file; false when the chunks run past the file or none is found.
bool Unwrap(std::string_view bytes, std::string_view& inner) {
  if (bytes.size() < 12 || bytes.substr(8, 4) != "RMID") return false;
  std::size_t end = bytes.size();
  const uint64_t riffEnd = 8 + static_cast<uint64_t>(Little32(bytes, 4));
  if (riffEnd < end) end = static_cast<std::size_t>(riffEnd);
  std::size_t at = 12;
  while (at + 8 <= end) {
    const uint32_t size = Little32(bytes, at + 4);
    if (size > end - at - 8) return false;
    if (bytes.substr(at, 4) == "data") {
      inner = bytes.substr(at + 8, size);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// A variable-length quantity of at most four bytes within [at, end).
bool ReadVarLen(std::string_view b, std::size_t& at, std::size_t end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const auto byte = static_cast<uint8_t>(b[at++]);
    value = value << 7 | (byte & 0x7Fu);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Every event of one track lies within the chunk; running status needs an earlier status.
bool WalkTrack(std::string_view b, std::size_t at, std::size_t end) {
  uint8_t status = 0;
  while (at < end) {
    uint32_t delta = 0, length = 0;
    if (!ReadVarLen(b, at, end, delta) || at >= end) return false;
    auto byte = static_cast<uint8_t>(b[at]);
    if (byte == 0xFF) {  // meta event: type, length, data
      if (end - at < 2) return false;
      at += 2;
      if (!ReadVarLen(b, at, end, length) || length > end - at) return false;
      at += length;
      continue;
    }
    if (byte == 0xF0 || byte == 0xF7) {  // system exclusive: length, data
      ++at;
      if (!ReadVarLen(b, at, end, length) || length > end - at) return false;
      at += length;
      status = 0;
      continue;
    }
    if (byte & 0x80) {
      if (byte > 0xEF) return false;  // other system messages do not belong in a file
      status = byte;
      ++at;
    } else if (status == 0) {
      return false;
    }
    const std::size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    if (data > end - at) return false;
    for (std::size_t i = 0; i < data; ++i)
      if (static_cast<uint8_t>(b[at + i]) & 0x80) return false;
    at += data;
  }
  return true;
}

}  // namespace

bool CheckMidiFile(std::string_view bytes, std::string_view& smf, std::string* why) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF" && !Unwrap(bytes, bytes))
    return Refuse(why, "damaged RIFF MIDI file");
  if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd") return Refuse(why, "not a MIDI file");
  const uint32_t headerLength = Big32(bytes, 4);
  if (headerLength < 6 || headerLength > bytes.size() - 8) return Refuse(why, "damaged MIDI header");
  const uint16_t format = Big16(bytes, 8), tracks = Big16(bytes, 10), division = Big16(bytes, 12);
  if (format > 2 || tracks == 0 || division == 0) return Refuse(why, "damaged MIDI header");
  std::size_t at = 8 + headerLength;
  for (unsigned found = 0; found < tracks;) {
    if (bytes.size() - at < 8) return Refuse(why, "MIDI file cut short");
    const uint32_t length = Big32(bytes, at + 4);
    if (length > bytes.size() - at - 8) return Refuse(why, "MIDI file cut short");
    if (bytes.substr(at, 4) == "MTrk") {
      if (!WalkTrack(bytes, at + 8, at + 8 + length)) return Refuse(why, "damaged MIDI track");
      ++found;
    }
    at += 8 + length;
  }
  smf = bytes.substr(0, at);
  return true;
}

}  // namespace qm::audio

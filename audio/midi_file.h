// The check every MIDI file passes before the synthesiser sees it: a standard MIDI file, or one
// wrapped in a RIFF "RMID" file (unwrapped within its chunk sizes), whose header and every track's
// events lie within their chunks.
#pragma once
#include <string>
#include <string_view>

namespace qm::audio {

// The standard MIDI file inside `bytes` (all of them, or a RIFF wrapper's "data" chunk). False,
// with the reason in `why`, when the bytes are not a well-formed MIDI file.
bool CheckMidiFile(std::string_view bytes, std::string_view& smf, std::string* why = nullptr);

}  // namespace qm::audio

// MPEG audio files as samples: a whole file (or memory block) decoded into a new sample by our own
// decoder (audio/mpeg/), the reader that LoadSample tries after the WAV reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/sample.h"

namespace qm::audio {

// SampleModeFlags: count every frame of an MPEG file instead of estimating its length.
inline constexpr uint32_t kSampleAccurateMpegLength = 0x20000;

// The mode of a decoded MPEG file: the caller's mode with its width, sign and channel bits replaced
// by signed 16-bit, mono for a single-channel stream and stereo otherwise.
uint32_t MpegSampleMode(uint32_t mode, int channels);

// Decodes the MPEG audio in `bytes` into a new sample in the first free slot. Null, with the
// engine's error set, when the bytes are not MPEG audio or decode to nothing (10) or the sample
// cannot be made (12, or AllocSample's error).
SampleRecord* LoadMpegSample(const uint8_t* bytes, std::size_t size, uint32_t mode, const std::string& name);

}  // namespace qm::audio

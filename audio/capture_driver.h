// The record side of the device drivers (slots 28-34 of output types 1 and 2): a capture of the
// platform layer chosen like the output, by QUILLMOOR_AUDIO_IN:
//   unset or "sdl"  SDL2 capture of the default input; none when it cannot open
//   "file:PATH"     a capture that plays that WAV file (read by the engine's WAV reader), in step
//                   with the engine clock, or clocked by its owner
//   "none"          no capture device: selecting or starting a record driver fails with error 18
#pragma once
#include <string>

#include "audio/output_driver.h"

namespace qm::audio {

// Writes the capture operations into a device driver's table.
void FillDeviceRecordEntries(OutputDriverTable& table);

// The capture the next recording opens ("" reads QUILLMOOR_AUDIO_IN), and whether a file capture
// advances only when its owner says so (AdvanceClockedCapture) instead of with the engine clock.
void SetCaptureDeviceChoice(const std::string& choice, bool clocked);
// A clocked file capture records `frames` more frames; false when none is recording.
bool AdvanceClockedCapture(int frames);

}  // namespace qm::audio

// The program's recording and saving of sounds: RECORD SOUND records from the capture into a sound
// number, STOP RECORDING SOUND makes the recording, less its leading silence, that number's sound,
// and SAVE SOUND writes any sound as a WAV file in its own format.
//
// The recording's sample belongs to the recording state until STOP RECORDING SOUND: the target
// slot only refers to it (not loaded, not owning), so the run's end, a second RECORD SOUND or a
// load into the number never leave the record thread writing a freed sample.
#pragma once
#include <cstdint>
#include <string>

#include "audio/sample.h"

namespace qm {

// RECORD SOUND's format: 16-bit mono at 44,100 Hz; 5 seconds when none or a length of 0 or less
// is asked for; at most an hour.
inline constexpr int kRecordRate = 44100;
inline constexpr int64_t kDefaultRecordSeconds = 5;
inline constexpr int64_t kMaxRecordSeconds = 3600;
// Leading values within -2048..2048 are the silence STOP RECORDING SOUND drops.
inline constexpr int kRecordSilence = 2048;

// Starts recording into `number`; false when the length is beyond an hour, the sample cannot be
// made or the capture does not start (no capture device).
bool RecordSound(int number, int64_t seconds);
// Ends the recording: the number it recorded into, which now holds the sound, or 0 (no recording,
// or nothing but silence recorded).
int StopRecordingSound();
// Stops a recording in progress and frees its sample (the run's end, a new recording).
void AbandonRecording();
// The number being recorded into, 0 when none.
int RecordTarget();

// The bytes of a WAV file of the sample: the 44-byte PCM header of its own bits, channels and
// rate, then all its data.
std::string WaveFileBytes(const audio::SampleRecord& sample);
// Writes the slot's sound to `path` (a host path) through a new file that replaces the old one;
// false when the slot has no sample or the write failed, which leaves any old file as it was.
bool SaveSound(const std::string& path, int number);

}  // namespace qm

// The sound engine's recording: the current record driver fills a circular record buffer of half
// a second in the target sample's format, and the record thread polls the driver's position every
// 5 ms and copies each newly recorded stretch into the target, from its start, once or in a loop.
#pragma once
#include <mutex>

#include "audio/sample.h"

namespace qm::audio {

// The record drivers, listed again on every call.
int GetNumRecordDrivers();
const char* GetRecordDriverName(int index);
// An index outside the list becomes 0; the driver's selection decides the result.
bool SetRecordDriver(int index);
int GetRecordDriver();

// Starts recording into `target` (error 14 for null). Any recording in progress stops first. The
// driver starts before the record thread, and when the thread cannot be made the driver stops
// again (error 12), so a failed start leaves nothing touching the target.
bool StartRecording(SampleRecord* target, bool loop);
// Stops the record thread and waits for it, copies what the driver recorded since its last look,
// then stops the driver. Harmless without a recording.
bool StopRecording();
// Frames recorded into the target so far; kept after the recording ends until the next start.
int GetRecordPosition();
bool IsRecording();

// One look of the record thread: copies the frames the driver recorded since the last look. Held
// apart so that tests can step it.
void RecordPass();
// Holds the recording's target against the record thread (a reader of a target being recorded).
std::unique_lock<std::mutex> HoldRecording();

}  // namespace qm::audio

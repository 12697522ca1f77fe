// Streams: a long sound played without decoding it whole. A looping 200 ms "Streamer Sample"
// plays on a reserved channel and the half its play cursor has just left is refilled, 100 ms at a
// time, from a WAV file (PCM or a codec), an MPEG audio file, raw PCM, or a fill function of the
// caller's (the music layer renders MIDI and FFmpeg files this way). Refills run on the stream
// thread, or, on an output clocked by its owner, right after each block the owner's step mixes,
// so the clocked sink hears the same samples on every run.
//
// Locking: one stream lock (recursive) covers every stream's state and the refills; the list of
// playing streams changes only under both the stream lock and the engine lock, so the sync unit
// (on the mixer, under the engine lock) may walk it. The stream lock is always taken first.
#pragma once
#include <cstdint>

#include "audio/channel.h"
#include "audio/sample.h"

namespace qm::audio {

struct DspUnit;
struct StreamRecord;

// Writes `bytes` bytes of PCM in the stream's format; false once a stream that does not loop has
// no more data (the rest is zeroed by the fill).
using StreamFill = bool (*)(StreamRecord* stream, void* destination, int bytes, void* userValue);
// End: (stream, null, 0, user value), when a playing stream stops. Sync: (stream, cue label, cue
// sample position, user value), when the stream's time reaches a cue point; it runs on the mixer
// under the engine lock, so it must not call the stream functions.
using StreamCallback = void (*)(StreamRecord* stream, const char* label, int position, void* userValue);

// The priority of the sync unit in the global chain.
inline constexpr int kStreamSyncUnitPriority = 299;

// Opens a file (or, with mode kSampleFromMemory, a block of `blockLength` bytes) as an MPEG or
// WAV stream. Null with the engine's error: 14 for a null name, 9 when the file cannot be read,
// 10 when it is neither MPEG nor WAV (or names an HTTP address, or has a block align of 0), 12
// when memory runs out.
StreamRecord* OpenStream(const void* nameOrBlock, uint32_t mode, int blockLength);
// The same for raw PCM in the mode's format, without a header.
StreamRecord* OpenRawStream(const void* nameOrBlock, uint32_t mode, int blockLength);
// A stream filled by `fill`: halves of `halfBytes` bytes at `rate` Hz in the mode's format.
StreamRecord* CreateStream(StreamFill fill, int halfBytes, uint32_t mode, int rate, void* userValue);

// Starts the stream on `channel` (kAnyChannel for any) from its start or a pending seek; a playing
// stream whose channel stopped is restarted there. The channel handle, or -1 with error 2 (no
// engine) or 5 (no channel).
int PlayStream(int channel, StreamRecord* stream);
int PlayStreamEx(int channel, StreamRecord* stream, int frequency, int volume, int pan,
                 const Vector3* position, const Vector3* velocity);
// Stops the channel and takes the stream out of the playing list; the end callback runs when it
// was playing.
bool StopStream(StreamRecord* stream);
// Stops and frees the stream with its source, decoder and buffers.
bool FreeStream(StreamRecord* stream);

bool SetStreamEndCallback(StreamRecord* stream, StreamCallback callback, void* userValue);
bool SetStreamSyncCallback(StreamRecord* stream, StreamCallback callback, void* userValue);
bool SetStreamPaused(StreamRecord* stream, bool paused);
bool GetStreamPaused(StreamRecord* stream);
// True from play until the stream stops (by StopStream or at its end).
bool IsStreamPlaying(StreamRecord* stream);
// Seeks by bytes of the data (error 14 outside 0..length-1) and by milliseconds (error 14 above
// the length); both are done before the next decode.
bool SetStreamBytePosition(StreamRecord* stream, int offset);
int GetStreamBytePosition(StreamRecord* stream);
bool SetStreamTimeMs(StreamRecord* stream, int ms);
int GetStreamTimeMs(StreamRecord* stream);
int GetStreamLengthBytes(StreamRecord* stream);
int GetStreamLengthMs(StreamRecord* stream);
SampleRecord* GetStreamSample(StreamRecord* stream);
// A new inactive unit in the stream's own chain, run over each refilled half in place.
DspUnit* AddStreamDspUnit(StreamRecord* stream, void* (*callback)(void*, void*, int, void*), int priority,
                          void* userValue);

// Decodes the next `bytes` bytes of a stream that is not playing, as a refill would (for checks
// of the decoders without an output); false once the data has ended.
bool DecodeStreamAhead(StreamRecord* stream, void* destination, int bytes);

// With the engine: the sync unit, and the stream thread unless the output is clocked. Stopping
// stops every playing stream and joins the thread.
bool StartStreamThread();
void StopStreamThread();
// One round of the stream thread: refills the halves left, runs end countdowns by `elapsedMs`.
void PollPlayingStreams(int elapsedMs);

}  // namespace qm::audio

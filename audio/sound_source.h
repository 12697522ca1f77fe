// Sound sources: the one way the engine's loaders read the bytes of a sound file. A source reads
// a disk file (read whole through the platform's file reader when it opens), a block of memory
// the caller holds, or the five reading functions an application registers. The layer keeps no
// list of sources and takes no lock; a source belongs to whoever opened it. A user handle of null
// from the application's open function means failure.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "audio/song_interface.h"

namespace qm::audio {

enum class SoundSourceKind : uint8_t {
  kDisk = 0,       // a file, named; its bytes are read when the source opens
  kMemory = 1,     // the caller's block: not copied, not owned, reads and seeks bounded by its length
  kCallbacks = 3,  // the registered reading functions, given the file name
};

struct SoundSource {
  SoundSourceKind kind = SoundSourceKind::kDisk;
  std::string fileBytes;            // kDisk: the file's bytes, read at open
  const uint8_t* memory = nullptr;  // kDisk and kMemory: the first byte
  int32_t position = 0;             // kDisk and kMemory: the next byte, always within 0..length
  void* userHandle = nullptr;       // kCallbacks: what `open` answered
  SourceCallbacks callbacks{};      // kCallbacks: the functions registered when it opened
  int32_t length = 0;               // kMemory: the block's length; kDisk: the file's
};

// The largest disk file a source reads.
inline constexpr std::size_t kMaxSoundFileBytes = std::size_t{1} << 30;

// Opens a source: a file name for kDisk (read through the application's functions instead when
// all five are registered with SetSourceCallbacks, song_interface.h), a block of `length` bytes for kMemory.
// Null for a null name or block, a negative length, a file that cannot be read whole, or an open callback
// that answers 0.
SoundSource* OpenSoundSource(const void* nameOrBlock, SoundSourceKind kind, int32_t length);
// Calls the close callback of a callbacks source; frees the record. Null is ignored.
void CloseSoundSource(SoundSource* source);

// Bytes read (fewer at the end, 0 there); 0 for a null source or a negative count.
int32_t ReadSoundSource(void* buffer, int32_t count, SoundSource* source);
// The next byte, 0 for a null source or at the end (callers do not rely on it).
uint8_t ReadSoundSourceByte(SoundSource* source);
// Origin 0 from the start, 1 from the current position, 2 the end (the offset is not used there).
// File and memory sources clamp the position to 0..length; a memory source answers the new
// position, a file source 0 (success, as a file seek answers), a callbacks source its seek
// callback's result. -1 for a null source or another origin, which changes nothing.
int32_t SeekSoundSource(SoundSource* source, int32_t offset, int origin);
// The current position; 0 for a null source.
int32_t TellSoundSource(SoundSource* source);

// Closes a source when it leaves scope.
struct SoundSourceCloser {
  void operator()(SoundSource* source) const { CloseSoundSource(source); }
};
using SoundSourceHandle = std::unique_ptr<SoundSource, SoundSourceCloser>;

}  // namespace qm::audio

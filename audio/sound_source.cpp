// Sound sources over a file's bytes, the caller's memory block or the registered callbacks.
#include "audio/sound_source.h"

#include <cstring>
#include <new>

#include "platform/byte_reader.h"

namespace qm::audio {
namespace {

// All five functions must be set. With only some registered, a disk source reads the file itself
// and an explicit callbacks source fails to open rather than calling a null function.
bool AllRegistered(const SourceCallbacks& callbacks) {
  return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

// A file is read whole when it opens; from then on it reads like a memory block.
bool OpenDiskFile(SoundSource& source, const char* name) {
  // Files beyond kMaxSoundFileBytes (2^30) do not read, which keeps the size cast to int32_t below
  // in range.
  platform::FileBytes file = platform::ReadWholeFile(name, kMaxSoundFileBytes);
  if (!file.Ok()) return false;
  source.fileBytes = std::move(file.bytes);
  // The pointer leads into the source's own fileBytes, so it stays valid only while that string is
  // left unchanged. The caller's length is replaced by the file's size on the next line.
  source.memory = reinterpret_cast<const uint8_t*>(source.fileBytes.data());
  source.length = static_cast<int32_t>(source.fileBytes.size());
  return true;
}

bool OpenCallbacks(SoundSource& source, const char* name) {
  // The callbacks are copied into the source here, so every later read, seek, tell and close uses
  // the functions registered at open, even if others are registered afterwards.
  source.callbacks = InstalledSourceCallbacks();
  source.userHandle = source.callbacks.open(name);
  return source.userHandle != nullptr;
}

// The target is 64-bit, so position plus offset cannot overflow before clamping. For example,
// length 100, position 90 and offset 30 give 120, which clamps to 100.
int32_t ClampedSeek(SoundSource& source, int64_t target) {
  if (target < 0) target = 0;
  if (target > source.length) target = source.length;
  source.position = static_cast<int32_t>(target);
  return source.position;
}

}  // namespace

SoundSource* OpenSoundSource(const void* nameOrBlock, SoundSourceKind kind, int32_t length) {
  if (nameOrBlock == nullptr || length < 0) return nullptr;
  auto* source = new (std::nothrow) SoundSource;
  if (source == nullptr) return nullptr;
  // Every disk file of the engine goes through the application's functions once they are set.
  if (kind == SoundSourceKind::kDisk && AllRegistered(InstalledSourceCallbacks()))
    kind = SoundSourceKind::kCallbacks;
  source->kind = kind;
  source->length = length;
  // It starts true because a memory source needs no open step.
  bool opened = true;
  switch (kind) {
    case SoundSourceKind::kDisk:
      opened = OpenDiskFile(*source, static_cast<const char*>(nameOrBlock));
      break;
    case SoundSourceKind::kMemory:
      source->memory = static_cast<const uint8_t*>(nameOrBlock);
      break;
    case SoundSourceKind::kCallbacks:
      opened = AllRegistered(InstalledSourceCallbacks()) &&
               OpenCallbacks(*source, static_cast<const char*>(nameOrBlock));
      break;
  }
  if (!opened) {
    // A callbacks source got here only because open answered null, so there is no handle to close.
    delete source;
    return nullptr;
  }
  return source;
}

void CloseSoundSource(SoundSource* source) {
  if (source == nullptr) return;
  if (source->kind == SoundSourceKind::kCallbacks && source->callbacks.close)
    source->callbacks.close(source->userHandle);
  delete source;
}

int32_t ReadSoundSource(void* buffer, int32_t count, SoundSource* source) {
  if (source == nullptr || buffer == nullptr || count <= 0) return 0;
  if (source->kind == SoundSourceKind::kCallbacks) {
    const int got = source->callbacks.read ? source->callbacks.read(buffer, count, source->userHandle) : 0;
    // Callback results clamp to 0..count: -1 gives 0 and count+5 gives count. Callbacks sources
    // never track position.
    return got < 0 ? 0 : (got > count ? count : got);
  }
  // Position stays within 0..length, so `left` is never negative; at the end count becomes 0 and
  // memcpy is skipped.
  const int32_t left = source->length - source->position;
  if (count > left) count = left;
  if (count > 0) std::memcpy(buffer, source->memory + source->position, static_cast<std::size_t>(count));
  source->position += count;
  return count;
}

uint8_t ReadSoundSourceByte(SoundSource* source) {
  // The byte starts at 0, so a failed or empty read answers 0.
  uint8_t byte = 0;
  ReadSoundSource(&byte, 1, source);
  return byte;
}

int32_t SeekSoundSource(SoundSource* source, int32_t offset, int origin) {
  // The origin is checked before the callbacks branch, so the seek callback never sees an origin
  // outside 0..2.
  if (source == nullptr || origin < 0 || origin > 2) return -1;
  if (source->kind == SoundSourceKind::kCallbacks)
    return source->callbacks.seek ? source->callbacks.seek(source->userHandle, offset, origin) : 0;
  // This default serves origin 2, which ignores the offset.
  int64_t target = source->length;
  if (origin == 0) target = offset;
  if (origin == 1) target = static_cast<int64_t>(source->position) + offset;
  const int32_t position = ClampedSeek(*source, target);
  // A disk source still moves its position but answers 0.
  return source->kind == SoundSourceKind::kMemory ? position : 0;
}

int32_t TellSoundSource(SoundSource* source) {
  if (source == nullptr) return 0;
  if (source->kind == SoundSourceKind::kCallbacks)
    return source->callbacks.tell ? source->callbacks.tell(source->userHandle) : 0;
  return source->position;
}

}  // namespace qm::audio

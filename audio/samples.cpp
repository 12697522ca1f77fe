// The engine's sample functions and the sample table.
#include <new>

#include "audio/sample.h"
#include "audio/sound_engine.h"
#include "audio/sound_source.h"

namespace qm::audio {
namespace {

// The table grows by 256 slots at a time. A slot number past the end adds steps until it fits:
// slot 600 on an empty table grows it to 768.
constexpr std::size_t kTableGrowth = 256;
constexpr std::size_t kMaxNameCharacters = 255;
// The highest slot number the table grows to hold: a slot beyond it is refused, not allocated for.
constexpr int kMaxSampleSlots = 1 << 20;

// Keeps at most the first 255 characters; a shorter name passes unchanged.
std::string NameField(const std::string& name) { return name.substr(0, kMaxNameCharacters); }

// The slot a new record goes into: the first free one for -1; the table grows to hold it.
std::size_t TableSlotFor(SoundEngine& engine, int slot) {
  std::size_t index = 0;
  // For -1 this finds the first null entry. When every slot is full, index ends equal to the size,
  // so the loop below adds 256 slots and the new record takes the first of them.
  if (slot == kFirstFreeSlot) {
    while (index < engine.sampleTable.size() && engine.sampleTable[index] != nullptr) ++index;
  } else {
    // Any other slot number is used as given. CreateSampleRecord has already refused numbers below
    // -2 and from kMaxSampleSlots up, and -2 never reaches here.
    index = static_cast<std::size_t>(slot);
  }
  while (index >= engine.sampleTable.size())
    engine.sampleTable.resize(engine.sampleTable.size() + kTableGrowth);
  return index;
}

// Takes a record out of its table slot and frees it (without touching channels).
void DiscardRecord(SampleRecord* sample) {
  SoundEngine& engine = Engine();
  // Clears the entry only while it still points at this record. An unlisted record (slot -2), or
  // one whose slot now holds another record, leaves the table as it is.
  if (sample->slotIndex >= 0 && static_cast<std::size_t>(sample->slotIndex) < engine.sampleTable.size() &&
      engine.sampleTable[static_cast<std::size_t>(sample->slotIndex)] == sample)
    engine.sampleTable[static_cast<std::size_t>(sample->slotIndex)] = nullptr;
  // Only the record is deleted, not its data. FreeSample calls ops.free before this, and
  // AllocSample comes here only after alloc has failed.
  delete sample;
}

void ClearSongReferences(SampleRecord* sample) {
  SongRecord& head = Engine().playingSongs.head;
  // Walks the circular list of playing songs from the head's next back to the head. It nulls every
  // entry in a song's sample list and in each instrument's sample list that points at this record,
  // so no song is left pointing at a deleted record.
  for (SongRecord* song = head.next; song != &head; song = song->next) {
    for (SampleRecord*& entry : song->samples)
      if (entry == sample) entry = nullptr;
    for (SongInstrument& instrument : song->instruments)
      for (SampleRecord*& entry : instrument.samples)
        if (entry == sample) entry = nullptr;
  }
}

uint32_t DropHardwareWithoutDriver(uint32_t mode) {
  const OutputDriverTable* driver = Engine().driver;
  // Clears only the hardware bit, when there is no output driver or the driver reports hardware as
  // unusable; every other bit passes through.
  if (driver == nullptr || driver->hardwareUsable == 0) mode &= ~kSampleHardware;
  return mode;
}

bool ValidLoopMode(int mode) {
  // Exactly one loop flag is accepted; a combination such as 0x6 is refused.
  return mode == kSampleLoopOff || mode == kSampleLoopNormal || mode == kSampleLoopBidi;
}

// Raw PCM: the whole file or block is the data, in the format the mode names.
SampleRecord* LoadRawSample(int slot, const uint8_t* bytes, std::size_t size, uint32_t mode,
                            const std::string& name) {
  if (size == 0) {
    SoundFail(kSoundBadData);
    return nullptr;
  }
  // Frames are the bytes divided by the frame size: 1000 bytes of 16-bit stereo gives 1000 / 2 / 2
  // = 250 frames. Bytes that do not fill a whole frame are dropped.
  std::size_t frames = size;
  if (mode & kSampleStereo) frames /= 2;
  if (mode & kSample16Bits) frames /= 2;
  // Three bytes of 16-bit stereo come to 0 frames and fail. More than the int range fails too,
  // because the record's length is an int.
  if (frames == 0 || frames > 0x7fffffff) {
    SoundFail(kSoundBadData);
    return nullptr;
  }
  SampleRecord* sample = AllocSample(slot, static_cast<int>(frames), mode, 44100, 255, 128, 255);
  if (sample == nullptr) return nullptr;
  // The loop covers the whole sample, as AllocSample already set it.
  sample->loopStart = 0;
  sample->loopLength = static_cast<int>(frames);
  sample->name = NameField(name);
  sample->module.cNoteRate = 8363;
  sample->module.relativeNote = 0;
  // On a failed conversion the record is freed, so a failed raw load leaves nothing in the table.
  if (!sample->ops.upload(*sample, bytes, size, mode)) {
    FreeSample(sample);
    return nullptr;
  }
  return sample;
}

// The bytes a load reads: a memory block, or the whole file through a sound source (so that the
// application's registered reading functions, when set, see every file the engine opens).
bool SourceBytes(const char* nameOrBlock, uint32_t mode, int blockLength, std::string& fileBytes,
                 const uint8_t*& bytes, std::size_t& size) {
  if (mode & kSampleFromMemory) {
    // The bytes point straight into the caller's block; LoadSample has already checked that
    // blockLength is at least 1.
    bytes = reinterpret_cast<const uint8_t*>(nameOrBlock);
    size = static_cast<std::size_t>(blockLength);
    return true;
  }
  SoundSourceHandle source(OpenSoundSource(nameOrBlock, SoundSourceKind::kDisk, 0));
  if (!source) return SoundFail(kSoundFileOpen);
  if (source->kind == SoundSourceKind::kDisk) {
    // A disk source has already read the whole file, so its bytes are moved over rather than read
    // again.
    fileBytes = std::move(source->fileBytes);
  } else {
    // Measures the length by seeking to the end (whence 2) and telling, then goes back to the
    // start. The buffer then shrinks to what the read actually returned.
    SeekSoundSource(source.get(), 0, 2);
    const int32_t length = TellSoundSource(source.get());
    SeekSoundSource(source.get(), 0, 0);
    if (length <= 0) return SoundFail(kSoundFileOpen);
    fileBytes.resize(static_cast<std::size_t>(length));
    fileBytes.resize(static_cast<std::size_t>(ReadSoundSource(fileBytes.data(), length, source.get())));
  }
  // These bytes point into the caller's fileBytes string, so they stay valid only while that
  // string lives.
  bytes = reinterpret_cast<const uint8_t*>(fileBytes.data());
  size = fileBytes.size();
  return true;
}

}  // namespace

// Each pair is resolved on its own: 0x3018 (software, hardware, 16 and 8 bits) becomes 0x2010.
uint32_t ApplySampleModeRules(uint32_t mode) {
  if (mode & kSampleSoftware) mode &= ~kSampleHardware;
  if (mode & kSample16Bits) mode &= ~kSample8Bits;
  if (mode & kSampleStereo) mode &= ~kSampleMono;
  return mode;
}

SampleRecord* CreateSampleRecord(int slot, uint32_t mode) {
  BeginEngineCall();
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  // An unlisted record can be made before the sample table exists; any listed slot needs the
  // table.
  if (slot != kUnlistedSlot && !engine.sampleTableMade) {
    SoundFail(kSoundNotInitialised);
    return nullptr;
  }
  // Accepted slots are -2, -1, and 0 up to 2^20 - 1.
  if (slot < kUnlistedSlot || slot >= kMaxSampleSlots) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  mode = ApplySampleModeRules(mode);
  auto* sample = new (std::nothrow) SampleRecord;
  if (sample == nullptr) {
    SoundFail(kSoundOutOfMemory);
    return nullptr;
  }
  if (slot != kUnlistedSlot) {
    const std::size_t index = TableSlotFor(engine, slot);
    // A record already in the slot is freed first, which stops its channels and clears its song
    // references, and is then replaced. For -1 the slot found is always empty.
    if (engine.sampleTable[index] != nullptr) FreeSample(engine.sampleTable[index]);
    engine.sampleTable[index] = sample;
    sample->slotIndex = static_cast<int>(index);
  }
  sample->software = (mode & kSampleSoftware) != 0;
  sample->stream = (mode & kSampleStream) != 0;
  // The driver's operations are used only when hardware is asked for, software is not, and a
  // driver exists; every other case gets the software set. Unlike AllocSample and LoadSample, this
  // does not check whether the driver's hardware is usable.
  if ((mode & kSampleHardware) && !sample->software && engine.driver != nullptr)
    engine.driver->setSampleOperations(*sample);
  else
    sample->ops = SoftwareSampleOperations();
  return sample;
}

SampleRecord* AllocSample(int slot, int length, uint32_t mode, int frequency, int volume, int pan,
                          int priority) {
  BeginEngineCall();
  // The length is checked before the engine lock is taken; zero or a negative length is refused.
  if (length <= 0) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  EngineLock lock(Engine().lock);
  mode = DropHardwareWithoutDriver(mode);
  SampleRecord* sample = CreateSampleRecord(slot, mode);
  if (sample == nullptr) return nullptr;
  // Off is tested before normal, but bidirectional is tested afterwards and so overrides both.
  // With none of the three, the record keeps its start value of 1 (off).
  if (mode & kSampleLoopOff)
    sample->loopMode = kSampleLoopOff;
  else if (mode & kSampleLoopNormal)
    sample->loopMode = kSampleLoopNormal;
  if (mode & kSampleLoopBidi) sample->loopMode = kSampleLoopBidi;
  // This is the caller's mode with only the hardware bit possibly dropped; CreateSampleRecord
  // applied the bit rules to its own copy. With 0x8 and 0x10 both set, 0x8 is tested first. With
  // neither, the record keeps 8 bits.
  if (mode & kSample8Bits)
    sample->bits = 8;
  else if (mode & kSample16Bits)
    sample->bits = 16;
  // The flag value itself (32 or 64) is stored, which is what FrameBytes tests against 64.
  if (mode & kSampleMono)
    sample->channels = kSampleMono;
  else if (mode & kSampleStereo)
    sample->channels = kSampleStereo;
  sample->hardware = (mode & kSampleHardware) != 0;
  // These fields must be set before alloc, which sizes the data from the length, bits and
  // channels.
  sample->length = sample->loopLength = length;
  sample->loopStart = 0;
  sample->defaultFrequency = frequency;
  sample->defaultVolume = volume;
  sample->defaultPan = pan;
  sample->defaultPriority = priority;
  // On failure the record is discarded without calling ops.free.
  if (!sample->ops.alloc(*sample)) {
    // A sample without data never stays in the table.
    DiscardRecord(sample);
    return nullptr;
  }
  return sample;
}

void FreeSample(SampleRecord* sample) {
  BeginEngineCall();
  if (sample == nullptr) return;
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  // Every mixing channel that plays this record is stopped before its data goes.
  for (int i = 0; i < engine.channelCount; ++i)
    if (engine.channels[static_cast<std::size_t>(i)].sample == sample) StopChannel(i);
  // The output channel is stopped through its own operations and let go of the record.
  if (engine.outputChannel.sample == sample) {
    engine.outputChannel.ops.stop(engine.outputChannel);
    engine.outputChannel.sample = nullptr;
  }
  if (sample->referencedBySong) ClearSongReferences(sample);
  if (sample->ops.free) sample->ops.free(*sample);
  DiscardRecord(sample);
}

SampleRecord* LoadSample(int slot, const char* nameOrBlock, uint32_t mode, int blockLength) {
  BeginEngineCall();
  if (nameOrBlock == nullptr || ((mode & kSampleFromMemory) && blockLength < 1)) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  // fileBytes holds a file's contents for the whole load; bytes points into it or into the
  // caller's block.
  std::string fileBytes;
  const uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!SourceBytes(nameOrBlock, mode, blockLength, fileBytes, bytes, size)) return nullptr;
  mode = DropHardwareWithoutDriver(mode);
  // Memory blocks get the name "Memory file"; files are named by the path given.
  const std::string name = (mode & kSampleFromMemory) ? "Memory file" : nameOrBlock;
  // Raw PCM skips the format readers altogether.
  if (mode & kSampleRawPcm) return LoadRawSample(slot, bytes, size, mode, name);
  for (const SampleReaderEntry& reader : SampleReaders()) {
    BeginEngineCall();
    if (SampleRecord* sample = reader.read(bytes, size, mode, name)) return sample;
  }
  // A reader that refused without a code of its own (a RIFF file without sound data) leaves it here.
  if (Engine().lastError == kSoundOk) SoundFail(kSoundFormatUnknown);
  return nullptr;
}

SampleRecord* LoadSampleAsRaw(int slot, const char* name, uint32_t mode) {
  // Forces raw PCM and clears the memory flag, so the name is always read as a path and the block
  // length of 0 is never used.
  return LoadSample(slot, name, (mode | kSampleRawPcm) & ~kSampleFromMemory, 0);
}

bool UploadSampleData(SampleRecord* sample, const void* source, std::size_t sourceBytes, uint32_t mode) {
  BeginEngineCall();
  // The bit rules are applied before the null check; a null sample fails with invalid argument.
  mode = ApplySampleModeRules(mode);
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument);
  return sample->ops.upload(*sample, source, sourceBytes, mode);
}

bool LockSample(SampleRecord* sample, int offset, int length, void** first, void** second, int* firstLength,
                int* secondLength) {
  BeginEngineCall();
  // Only the offset is checked, from 0 to the byte size inclusive; the length is left to the
  // operation set.
  if (sample != nullptr && offset >= 0 && offset <= sample->ByteSize())
    return sample->ops.lock(*sample, offset, length, first, second, firstLength, secondLength);
  // On refusal every out-pointer given is cleared, so the caller sees empty regions and zero
  // lengths.
  if (first) *first = nullptr;
  if (second) *second = nullptr;
  if (firstLength) *firstLength = 0;
  if (secondLength) *secondLength = 0;
  return SoundFail(kSoundInvalidArgument);
}

bool UnlockSample(SampleRecord* sample, void* first, void* second, int firstLength, int secondLength) {
  BeginEngineCall();
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument);
  return sample->ops.unlock(*sample, first, second, firstLength, secondLength);
}

bool SetSampleLoopMode(SampleRecord* sample, int loopMode) {
  BeginEngineCall();
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument);
  // An unknown loop mode returns false without setting an error, unlike a null sample.
  if (!ValidLoopMode(loopMode)) return false;
  EngineLock lock(Engine().lock);
  sample->loopMode = static_cast<uint8_t>(loopMode);
  // The guard frame is rewritten under the lock for the new mode.
  RewriteLoopGuard(*sample);
  return true;
}

bool SetSampleLoopPoints(SampleRecord* sample, int first, int last) {
  BeginEngineCall();
  // first and last are inclusive frame indices. Both must lie in 0 .. length - 1, with first below
  // last.
  if (sample == nullptr || first < 0 || last < 0 || first >= sample->length || last >= sample->length ||
      first >= last)
    return SoundFail(kSoundInvalidArgument);
  EngineLock lock(Engine().lock);
  sample->loopStart = first;
  // first 10 and last 19 give a loop of 10 frames.
  sample->loopLength = last - first + 1;
  RewriteLoopGuard(*sample);
  return true;
}

bool GetSampleLoopPoints(SampleRecord* sample, int* first, int* last) {
  BeginEngineCall();
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument);
  if (first) *first = sample->loopStart;
  // This is the inverse of the setter. A fresh AllocSample record answers 0 and length - 1.
  if (last) *last = sample->loopStart + sample->loopLength - 1;
  return true;
}

bool SetSampleDefaults(SampleRecord* sample, int frequency, int volume, int pan, int priority) {
  BeginEngineCall();
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument);
  // Only positive values replace a field; 0 and negative values leave it as it was, pan and
  // priority included.
  if (frequency > 0) sample->defaultFrequency = frequency;
  if (volume > 0) sample->defaultVolume = volume;
  if (pan > 0) sample->defaultPan = pan;
  if (priority > 0) sample->defaultPriority = priority;
  return true;
}

bool GetSampleDefaults(SampleRecord* sample, int* frequency, int* volume, int* pan, int* priority) {
  BeginEngineCall();
  if (sample == nullptr) return SoundFail(kSoundInvalidArgument);
  if (frequency) *frequency = sample->defaultFrequency;
  if (volume) *volume = sample->defaultVolume;
  if (pan) *pan = sample->defaultPan;
  if (priority) *priority = sample->defaultPriority;
  return true;
}

uint32_t GetSampleMode(SampleRecord* sample) {
  BeginEngineCall();
  if (sample == nullptr) return 0;
  // The mode is rebuilt from the fields. It has loop bits only when loopMode is one of the three,
  // and always exactly one width and one channel bit; the hardware, software and stream bits never
  // come back. A 16-bit stereo normal loop gives 0x52.
  uint32_t mode = ValidLoopMode(sample->loopMode) ? sample->loopMode : 0u;
  mode |= sample->bits == 16 ? kSample16Bits : kSample8Bits;
  mode |= sample->channels == kSampleStereo ? kSampleStereo : kSampleMono;
  return mode;
}

int GetSampleLength(SampleRecord* sample) {
  BeginEngineCall();
  return sample ? sample->length : 0;
}

const char* GetSampleName(SampleRecord* sample) {
  BeginEngineCall();
  // The pointer lasts only while the record and its name stay unchanged.
  return sample ? sample->name.c_str() : nullptr;
}

int GetMaxSamples() {
  BeginEngineCall();
  EngineLock lock(Engine().lock);
  // The comma expression records the error and then returns 0.
  if (!Engine().sampleTableMade) return SoundFail(kSoundNotInitialised), 0;
  // The count is the table's size, a multiple of 256 that includes the empty slots, not the number
  // of records.
  return static_cast<int>(Engine().sampleTable.size());
}

SampleRecord* GetSample(int slot) {
  BeginEngineCall();
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  if (!engine.sampleTableMade) {
    SoundFail(kSoundNotInitialised);
    return nullptr;
  }
  if (slot < 0 || static_cast<std::size_t>(slot) >= engine.sampleTable.size()) {
    SoundFail(kSoundInvalidArgument);
    return nullptr;
  }
  // An empty slot in range answers null without an error.
  return engine.sampleTable[static_cast<std::size_t>(slot)];
}

}  // namespace qm::audio

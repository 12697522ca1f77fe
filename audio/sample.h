// Samples of the sound engine: the mode flags, the sample record with its five operations, the
// sample table, and the engine's sample functions (create, alloc, free, load, upload, lock,
// loops, defaults, queries). One record serves the engine and the module players.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qm::audio {

// SampleModeFlags.
inline constexpr uint32_t kSampleLoopOff = 0x1;
inline constexpr uint32_t kSampleLoopNormal = 0x2;
inline constexpr uint32_t kSampleLoopBidi = 0x4;
inline constexpr uint32_t kSample8Bits = 0x8;
inline constexpr uint32_t kSample16Bits = 0x10;
inline constexpr uint32_t kSampleMono = 0x20;
inline constexpr uint32_t kSampleStereo = 0x40;
inline constexpr uint32_t kSampleUnsigned = 0x80;        // upload converts from unsigned
inline constexpr uint32_t kSampleSigned = 0x100;         // upload takes signed data as it is
inline constexpr uint32_t kSampleDelta = 0x200;          // upload integrates delta-coded data
inline constexpr uint32_t kSampleItCompressed = 0x400;   // upload decompresses module sample data
inline constexpr uint32_t kSampleItSecondOrder = 0x800;  // ... of the second (twice integrated) form
inline constexpr uint32_t kSampleHardware = 0x1000;
inline constexpr uint32_t kSampleSoftware = 0x2000;
inline constexpr uint32_t kSampleStream = 0x4000;
inline constexpr uint32_t kSampleFromMemory = 0x8000;  // LoadSample: the name is a memory block
inline constexpr uint32_t kSampleRawPcm = 0x10000;     // LoadSample: raw PCM without a header

// Slot arguments of CreateSampleRecord and AllocSample.
inline constexpr int kFirstFreeSlot = -1;
inline constexpr int kUnlistedSlot = -2;

inline constexpr int32_t kNoLoopGuardBackup = static_cast<int32_t>(0x80000000u);
// Zeroed bytes after a software sample's data: room for the guard frame and the interpolating
// mixers' read of the next frame.
inline constexpr std::size_t kSampleSlackBytes = 16;

struct SampleRecord;

// Where a sample's data lives: the software set (engine memory) or the driver's set.
struct SampleOperations {
  bool (*alloc)(SampleRecord& sample);
  void (*free)(SampleRecord& sample);
  // Copies `length` frames from `source` (sourceBytes long), converting by the mode bits.
  bool (*upload)(SampleRecord& sample, const void* source, std::size_t sourceBytes, uint32_t mode);
  bool (*lock)(SampleRecord& sample, int offset, int length, void** first, void** second, int* firstLength,
               int* secondLength);
  bool (*unlock)(SampleRecord& sample, void* first, void* second, int firstLength, int secondLength);
};

// The fields that belong to the module players.
struct ModuleSampleParameters {
  uint8_t globalVolume = 0;
  int8_t relativeNote = 0;
  int8_t finetune = 0;
  int32_t cNoteRate = 8363;
  int32_t sustainLoopStart = 0;
  int32_t sustainLoopEnd = 0;
  uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoType = 0, vibratoRate = 0;
};

struct SampleRecord {
  std::string name;  // at most 255 characters
  int slotIndex = kUnlistedSlot;
  uint8_t* data = nullptr;  // software data; null when the driver holds it
  int length = 0;           // frames
  int loopStart = 0;
  int loopLength = 0;
  // The data value the loop guard frame replaced, and where: restored before the guard moves.
  int32_t loopGuardBackup = kNoLoopGuardBackup;
  bool hasLoopGuardBackup = false;
  int loopGuardFrame = 0;
  int defaultFrequency = 44100;
  int defaultVolume = 255;
  int defaultPan = 128;  // -1 full on both sides
  int defaultPriority = 255;
  uint8_t bits = 8;
  uint8_t loopMode = 1;   // 1 off, 2 normal, 4 bidirectional
  uint8_t channels = 32;  // 32 mono, 64 stereo
  bool ownedBySong = false;
  ModuleSampleParameters module;
  bool referencedBySong = false;
  float minDistance3D = 1.0f;
  float maxDistance3D = 1000000000.0f;
  void* decoderState = nullptr;
  bool software = false;
  bool hardware = false;
  uint32_t driverData = 0;
  bool stream = false;
  SampleOperations ops{};

  // The software set's data block (data bytes plus the slack).
  std::unique_ptr<uint8_t[]> softwareBlock;
  std::size_t softwareBlockBytes = 0;

  int FrameBytes() const { return (bits == 16 ? 2 : 1) * (channels == 64 ? 2 : 1); }
  int ByteSize() const { return length * FrameBytes(); }
};

// The software sample set (engine memory).
const SampleOperations& SoftwareSampleOperations();
// Rewrites the frame after the loop end for the interpolating mixers.
void RewriteLoopGuard(SampleRecord& sample);
// Applies the bit rules: 0x2000 clears 0x1000, 0x10 clears 0x8, 0x40 clears 0x20.
uint32_t ApplySampleModeRules(uint32_t mode);

SampleRecord* CreateSampleRecord(int slot, uint32_t mode);
SampleRecord* AllocSample(int slot, int length, uint32_t mode, int frequency, int volume, int pan,
                          int priority);
void FreeSample(SampleRecord* sample);
SampleRecord* LoadSample(int slot, const char* nameOrBlock, uint32_t mode, int blockLength);
SampleRecord* LoadSampleAsRaw(int slot, const char* name, uint32_t mode);
bool UploadSampleData(SampleRecord* sample, const void* source, std::size_t sourceBytes, uint32_t mode);
bool LockSample(SampleRecord* sample, int offset, int length, void** first, void** second, int* firstLength,
                int* secondLength);
bool UnlockSample(SampleRecord* sample, void* first, void* second, int firstLength, int secondLength);
bool SetSampleLoopMode(SampleRecord* sample, int loopMode);
bool SetSampleLoopPoints(SampleRecord* sample, int first, int last);
bool GetSampleLoopPoints(SampleRecord* sample, int* first, int* last);
bool SetSampleDefaults(SampleRecord* sample, int frequency, int volume, int pan, int priority);
bool GetSampleDefaults(SampleRecord* sample, int* frequency, int* volume, int* pan, int* priority);
uint32_t GetSampleMode(SampleRecord* sample);
int GetSampleLength(SampleRecord* sample);
const char* GetSampleName(SampleRecord* sample);
int GetMaxSamples();
SampleRecord* GetSample(int slot);

// A reader of one file format for LoadSample: it takes the whole file or block and the mode, and
// answers a new sample in the first free slot, or null (with the engine's error) when the bytes
// are not its format or do not load.
using SampleReader = SampleRecord* (*)(const uint8_t* bytes, std::size_t size, uint32_t mode,
                                       const std::string& name);
struct SampleReaderEntry {
  const char* format;
  SampleReader read;
};
// The readers LoadSample tries, in order (sample_readers.cpp); the first sample answered wins, and
// the last reader's error stands when none answers.
std::span<const SampleReaderEntry> SampleReaders();

}  // namespace qm::audio

// The DSP chain, its built-in units, the mixer thread and its synchronous step.
#include "audio/software_mixer.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "audio/engine_threads.h"
#include "audio/mixer_routines.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// Extra zeroed bytes allocated past the last frame of the mix buffer. The 16 alignment bytes come
// on top of these.
constexpr std::size_t kMixBufferSlackBytes = 256;
// AllocateMixBuffer moves the usable start up to 15 bytes into the block, so the block carries
// this much room for it.
constexpr std::size_t kMixBufferAlignment = 16;

// The one process-wide mixer, reached through Mixer(). SetupSoftwareMixer fills it and
// StopSoftwareMixer empties it. The engine lock guards every field except the two atomics.
struct MixerState {
  int blockFrames = 0;
  int bufferFrames = 0;
  // Bytes per mix-buffer frame are 4 << frameShift: 4 at 0 and 8 at 1.
  int frameShift = 0;
  std::unique_ptr<uint8_t[]> bufferBlock;
  uint8_t* buffer = nullptr;  // 16-byte aligned inside bufferBlock
  // RunDspChain starts at chain.next and stops on reaching the head again, so the head's own
  // callback is never called.
  DspUnit chain;              // the head: its links close the circle
  DspUnit *clear = nullptr, *effects = nullptr, *music = nullptr, *clipCopy = nullptr;
  const MixRoutines* routines = nullptr;
  // The output offset counts 4 bytes per frame whatever frameShift is, because clip-and-copy
  // writes one uint32_t per frame.
  int blockByteOffset = 0;  // the output offset of the block the chain is running
  int blockCounter = 0;     // the next block to refill; only the mixing side touches it
  std::unique_ptr<EngineThread> thread;
  // Written by MixerStep and read by GetMixerCpuUsage without the engine lock, hence atomic.
  std::atomic<float> cpuUsage{0.0f};
  CpuUsageRecord cpuRecord;
  std::atomic<BlockMixedHook> blockMixed{nullptr};
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
MixerState& Mixer() {
  static MixerState state;
  return state;
}

std::size_t FrameBytes() { return std::size_t{4} << Mixer().frameShift; }

// Returns the buffer it was given, so the next unit works on the same, now silent, memory.
void* ClearUnitCallback(void*, void* buffer, int frames, void*) {
  Mixer().routines->clear(buffer, frames);
  return buffer;
}

// Skips the mix routine entirely when no effect channel is playing.
void* EffectsUnitCallback(void*, void* buffer, int frames, void*) {
  SoundEngine& engine = Engine();
  if (engine.effectsChannels.count > 0)
    Mixer().routines->mix(buffer, engine.effectsChannels, frames, RampFrames(engine.mixRate));
  return buffer;
}

// The events of one ring whose timestamps have come.
void FireDueEvents(SongRecord& song, SongEventRing& ring) {
  // Fires while the slot at readIndex carries exactly the current song time. An emptied slot holds
  // kEmpty, and song time only grows from 0 in steps of 25, so the loop stops at the first slot
  // that is not due. Example: readIndex 255 fires, then wraps to 0.
  while (ring.timestamps[static_cast<std::size_t>(ring.readIndex)] == song.songTimeMs) {
    const auto at = static_cast<std::size_t>(ring.readIndex);
    if (ring.callback) ring.callback(song, ring.values[at]);
    ring.timestamps[at] = SongEventRing::kEmpty;
    ring.readIndex = (ring.readIndex + 1) % SongEventRing::kSize;
  }
}

// Ticks fall on exact frames: a tick that ends inside a block continues in the next one.
void MixSongBlock(SongRecord& song, uint8_t* buffer, int frames) {
  MixerState& mixer = Mixer();
  // Samples of the current tick left over from the previous block.
  int left = song.samplesLeftInTick;
  int done = 0;
  while (done < frames) {
    if (left <= 0) {
      song.tick(song);
      // A tick length of 0 or less makes the tick cover the rest of the block, so the loop ends.
      // Example: frames 1102, 300 left and ticks of 882 mix 300 frames, then 802, and carry 80
      // into the next block.
      left = song.tickLengthSamples > 0 ? song.tickLengthSamples : frames - done;
    }
    const int n = left < frames - done ? left : frames - done;
    // Each slice lands after the frames already mixed, in mix-buffer frame bytes.
    mixer.routines->mix(buffer + static_cast<std::size_t>(done) * FrameBytes(), song.voices, n,
                        RampFrames(Engine().mixRate));
    done += n;
    left -= n;
  }
  song.samplesLeftInTick = left;
}

void RecordSongBlock(SongRecord& song) {
  const MixerState& mixer = Mixer();
  // One history entry per block the mix buffer holds.
  const auto entries = static_cast<std::size_t>(mixer.bufferFrames / mixer.blockFrames);
  // The history only ever grows here.
  if (song.blockHistory.size() < entries) song.blockHistory.resize(entries);
  if (song.blockHistoryIndex < 0 || static_cast<std::size_t>(song.blockHistoryIndex) >= entries)
    song.blockHistoryIndex = 0;
  song.blockHistory[static_cast<std::size_t>(song.blockHistoryIndex)] = {
      static_cast<uint8_t>(song.currentOrder), static_cast<uint8_t>(song.currentRow), song.songTimeMs};
  // Song time advances a fixed 25 per block. This is the clock FireDueEvents compares against.
  song.songTimeMs += 25;
  song.blockHistoryIndex = (song.blockHistoryIndex + 1) % static_cast<int>(entries);
}

// For each playing, unpaused song with a tick function, the unit runs four steps in this order. It
// fires the events due at the current song time, mixes the song's voices into the block, records
// the position reached, and then advances the song time.
void* MusicUnitCallback(void*, void* buffer, int frames, void*) {
  SongList& songs = Engine().playingSongs;
  for (SongRecord* song = songs.head.next; song != &songs.head; song = song->next) {
    if (!song->playing || song->paused || song->tick == nullptr) continue;
    for (SongEventRing* ring : {&song->rowEvents, &song->orderEvents, &song->kind2Events, &song->kind3Events})
      FireDueEvents(*song, *ring);
    MixSongBlock(*song, static_cast<uint8_t*>(buffer), frames);
    RecordSongBlock(*song);
  }
  return buffer;
}

// Locks the output for the block's frames at 4 bytes each. When the lock hands back a second part,
// that part's source continues in the mix buffer after the frames the first part took. Example:
// 100 frames in the first part put the second part's source at blockStart + 100 * FrameBytes().
void* ClipCopyUnitCallback(void* blockStart, void* buffer, int frames, void*) {
  MixerState& mixer = Mixer();
  SampleRecord* output = Engine().outputChannel.sample;
  void *first = nullptr, *second = nullptr;
  int firstLength = 0, secondLength = 0;
  // If the lock fails the block is not copied, yet MixerStep still counts it as mixed.
  if (!LockSample(output, mixer.blockByteOffset, frames * 4, &first, &second, &firstLength, &secondLength))
    return buffer;
  if (first) mixer.routines->clipAndCopy(static_cast<uint32_t*>(first), buffer, firstLength / 4);
  if (second) {
    const auto* rest =
        static_cast<uint8_t*>(blockStart) + static_cast<std::size_t>(firstLength / 4) * FrameBytes();
    mixer.routines->clipAndCopy(static_cast<uint32_t*>(second), rest, secondLength / 4);
  }
  UnlockSample(output, first, second, firstLength, secondLength);
  return buffer;
}

// Inserts unit just before `at`; with `at` being the head this appends at the end. The unit is
// expected to be unlinked already.
void LinkUnitBefore(DspUnit& unit, DspUnit& at) {
  unit.next = &at;
  unit.previous = at.previous;
  at.previous->next = &unit;
  at.previous = &unit;
}

void UnlinkUnit(DspUnit& unit) {
  unit.previous->next = unit.next;
  unit.next->previous = unit.previous;
  // Leaves the unit self-linked. Unlinking a self-linked unit again changes nothing, which
  // SetDspUnitPriority relies on for a fresh unit.
  unit.next = unit.previous = &unit;
}

// CreateDspUnit leaves units inactive, so the built-in units are switched on here. Returns null on
// out-of-memory.
DspUnit* MakeBuiltInUnit(DspCallback callback, int priority) {
  DspUnit* unit = CreateDspUnit(callback, priority, nullptr);
  if (unit) unit->active = true;
  return unit;
}

bool AllocateMixBuffer(MixerState& mixer) {
  const std::size_t bytes = static_cast<std::size_t>(mixer.bufferFrames) * FrameBytes();
  // The trailing () zero-fills the whole block.
  mixer.bufferBlock.reset(new (std::nothrow) uint8_t[bytes + kMixBufferSlackBytes + kMixBufferAlignment]());
  if (!mixer.bufferBlock) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(mixer.bufferBlock.get());
  mixer.buffer =
      mixer.bufferBlock.get() + (kMixBufferAlignment - address % kMixBufferAlignment) % kMixBufferAlignment;
  return true;
}

void FreeAllUnits() {
  DspUnit& head = Mixer().chain;
  while (head.next != &head) FreeDspUnit(head.next);
}

// The mixer thread: waits for the output sample, then refills finished blocks every 10 ms.
bool OutputSampleAttached() {
  EngineLock lock(Engine().lock);
  return Engine().outputChannel.sample != nullptr;
}

void MixerThreadBody(EngineThread& self) {
  while (!self.StopRequested() && !OutputSampleAttached()) SleepMs(1);
  // Refilling starts again from the first block of the output.
  Mixer().blockCounter = 0;
  while (!self.StopRequested()) {
    MixerStep();
    SleepMs(10);
  }
}

}  // namespace

// Order matters here. frameShift must be set before AllocateMixBuffer sizes the buffer through
// FrameBytes(). Each built-in unit joins the chain at its priority, giving clear, effects, music,
// then clip-and-copy, with user units slotting in between.
bool SetupSoftwareMixer(int mixRate) {
  SoundEngine& engine = Engine();
  MixerState& mixer = Mixer();
  const int usable = ChooseMixerType(engine.mixerType, HostCpuInfo());
  if (usable < 0) return SoundFail(kSoundDriverInit);
  EngineLock lock(engine.lock);
  mixer.routines = &MixRoutinesForType(usable);
  mixer.frameShift = mixer.routines->frameShift;
  mixer.blockFrames = MixBlockFrames(mixRate);
  mixer.bufferFrames = MixBufferFrames(mixRate, engine.bufferMs);
  mixer.blockCounter = 0;
  if (!AllocateMixBuffer(mixer)) return SoundFail(kSoundOutOfMemory);
  mixer.clear = MakeBuiltInUnit(ClearUnitCallback, kClearUnitPriority);
  mixer.effects = MakeBuiltInUnit(EffectsUnitCallback, kEffectsUnitPriority);
  mixer.music = MakeBuiltInUnit(MusicUnitCallback, kMusicUnitPriority);
  mixer.clipCopy = MakeBuiltInUnit(ClipCopyUnitCallback, kClipCopyUnitPriority);
  if (!mixer.clear || !mixer.effects || !mixer.music || !mixer.clipCopy) return SoundFail(kSoundOutOfMemory);
  mixer.effects->userData = mixer.effects;
  engine.effectsChannels = ChannelList{};
  return true;
}

// The thread itself waits for the output sample, so it may start before one is attached.
bool StartMixerThread() {
  MixerState& mixer = Mixer();
  mixer.thread = CreateEngineThread(MixerThreadBody, kPriorityTimeCritical);
  return true;
}

void StopSoftwareMixer() {
  MixerState& mixer = Mixer();
  // A flag and a join: the thread finishes the block it is in and leaves.
  if (mixer.thread) mixer.thread->Stop();
  mixer.thread.reset();
  SoundEngine& engine = Engine();
  EngineLock lock(engine.lock);
  engine.effectsChannels = ChannelList{};
  FreeAllUnits();
  mixer.clear = mixer.effects = mixer.music = mixer.clipCopy = nullptr;
  mixer.routines = nullptr;
  mixer.bufferBlock.reset();
  mixer.buffer = nullptr;
  mixer.bufferFrames = mixer.blockFrames = 0;
}

void RunDspChain(int firstFrame, int frames) {
  SoundEngine& engine = Engine();
  MixerState& mixer = Mixer();
  EngineLock lock(engine.lock);
  if (engine.outputChannel.sample == nullptr || mixer.buffer == nullptr || mixer.routines == nullptr) return;
  // Rejects any block that does not lie wholly inside the mix buffer.
  if (firstFrame < 0 || frames <= 0 || firstFrame + frames > mixer.bufferFrames) return;
  engine.mixingInProgress.store(true, std::memory_order_release);
  // Example: firstFrame 882 with frameShift 1 is byte 3528 of the output but byte 7056 of the mix
  // buffer.
  mixer.blockByteOffset = firstFrame * 4;
  void* blockStart = mixer.buffer + static_cast<std::size_t>(firstFrame) * FrameBytes();
  void* buffer = blockStart;
  // Each unit's returned buffer becomes the next unit's input. Inactive units and units without a
  // callback pass the buffer on untouched.
  for (DspUnit* unit = mixer.chain.next; unit != &mixer.chain; unit = unit->next)
    if (unit->active && unit->callback) buffer = unit->callback(blockStart, buffer, frames, unit->userData);
  engine.mixingInProgress.store(false, std::memory_order_release);
}

int MixerStep() {
  SoundEngine& engine = Engine();
  MixerState& mixer = Mixer();
  EngineLock lock(engine.lock);
  ChannelRecord& output = engine.outputChannel;
  // Guards the divisions below against a zero block size and skips outputs shorter than one block.
  if (output.sample == nullptr || mixer.blockFrames <= 0 || output.sample->length < mixer.blockFrames)
    return 0;
  const int length = output.sample->length;
  const int blocks = length / mixer.blockFrames;
  // Without a position query the output counts as playing block 0.
  const int64_t position = output.ops.getPosition ? output.ops.getPosition(output) : 0;
  // Folds any position, negative ones included, into 0..length-1. Example: -5 with length 4400
  // gives 4395.
  const int playing = static_cast<int>((position % length + length) % length) / mixer.blockFrames;
  const int before = playing - 1 < 0 ? blocks - 1 : playing - 1;
  int mixed = 0;
  // Refills blocks from blockCounter up to the one the output is playing. Example with 4 blocks:
  // output in block 2 and counter at 0 mixes 0 and 1. Output in block 1 and counter at 2 mixes 2,
  // 3 and 0.
  while (mixer.blockCounter != playing &&
         (mixer.blockCounter <= before || (before == 0 && mixer.blockCounter != 1))) {
    ReadPerformanceCounter(mixer.cpuRecord);
    RunDspChain(mixer.blockCounter * mixer.blockFrames, mixer.blockFrames);
    // The hook runs still under the engine lock, once per block, with that block's frame count.
    if (BlockMixedHook hook = mixer.blockMixed.load(std::memory_order_acquire)) hook(mixer.blockFrames);
    mixer.blockCounter = (mixer.blockCounter + 1) % blocks;
    mixer.cpuUsage.store(UpdateCpuUsage(mixer.cpuRecord, 0.9f), std::memory_order_release);
    ++mixed;
  }
  return mixed;
}

// Atomic, so the hook can be changed without the engine lock; null turns it off.
void SetBlockMixedHook(BlockMixedHook hook) { Mixer().blockMixed.store(hook, std::memory_order_release); }

DspUnit* CreateDspUnit(DspCallback callback, int priority, void* userData) {
  BeginEngineCall();
  auto* unit = new (std::nothrow) DspUnit;
  if (unit == nullptr) {
    SoundFail(kSoundOutOfMemory);
    return nullptr;
  }
  unit->callback = callback;
  unit->userData = userData;
  // Linking happens here, so a new unit is already in the chain, though inactive until
  // SetDspUnitActive.
  SetDspUnitPriority(unit, priority);
  return unit;
}

void FreeDspUnit(DspUnit* unit) {
  BeginEngineCall();
  if (unit == nullptr) return;
  EngineLock lock(Engine().lock);
  // Under the lock, so RunDspChain is never mid-walk over the unit being removed.
  UnlinkUnit(*unit);
  MixerState& mixer = Mixer();
  for (DspUnit** builtIn : {&mixer.clear, &mixer.effects, &mixer.music, &mixer.clipCopy})
    if (*builtIn == unit) *builtIn = nullptr;
  delete unit;
}

void SetDspUnitPriority(DspUnit* unit, int priority) {
  BeginEngineCall();
  if (unit == nullptr) return;
  EngineLock lock(Engine().lock);
  UnlinkUnit(*unit);
  // Negative priorities clamp to 0.
  unit->priority = priority < 0 ? 0 : priority;
  DspUnit& head = Mixer().chain;
  DspUnit* at = head.next;
  while (at != &head && at->priority <= unit->priority) at = at->next;
  LinkUnitBefore(*unit, *at);
}

int GetDspUnitPriority(const DspUnit* unit) {
  BeginEngineCall();
  // -1 for a null unit.
  return unit ? unit->priority : -1;
}

void SetDspUnitActive(DspUnit* unit, bool active) {
  if (unit == nullptr) return;
  EngineLock lock(Engine().lock);
  // Under the lock, so the change takes effect between blocks.
  unit->active = active;
}

bool GetDspUnitActive(const DspUnit* unit) { return unit != nullptr && unit->active; }
DspUnit* GetClearUnit() { return Mixer().clear; }
DspUnit* GetEffectsUnit() { return Mixer().effects; }
DspUnit* GetMusicUnit() { return Mixer().music; }
DspUnit* GetClipCopyUnit() { return Mixer().clipCopy; }
int GetMixBlockFrames() { return Mixer().blockFrames; }
int GetMixBufferFrames() { return Mixer().bufferFrames; }
int GetMixFrameShift() { return Mixer().frameShift; }
float GetMixerCpuUsage() { return Mixer().cpuUsage.load(std::memory_order_acquire); }

void ClearMixOutput() {
  SoundEngine& engine = Engine();
  MixerState& mixer = Mixer();
  EngineLock lock(engine.lock);
  if (mixer.buffer == nullptr || mixer.routines == nullptr) return;
  mixer.routines->clear(mixer.buffer, mixer.bufferFrames);
  SampleRecord* output = engine.outputChannel.sample;
  void *first = nullptr, *second = nullptr;
  int firstLength = 0, secondLength = 0;
  // The output is silenced only when it exists and the lock succeeds.
  if (output == nullptr ||
      !LockSample(output, 0, mixer.bufferFrames * 4, &first, &second, &firstLength, &secondLength))
    return;
  if (first) std::memset(first, 0, static_cast<std::size_t>(firstLength));
  UnlockSample(output, first, second, firstLength, secondLength);
}

bool MixIntoBuffer(void* destination, const void* source, int frames, int frequency, int volume, int pan,
                   uint32_t format) {
  BeginEngineCall();
  SoundEngine& engine = Engine();
  if (!engine.initialised.load(std::memory_order_acquire) || Mixer().routines == nullptr)
    return SoundFail(kSoundNotInitialised);
  if (destination == nullptr || source == nullptr || frames <= 0) return SoundFail(kSoundInvalidArgument);
  // 16-bit wins when both width flags are set.
  const int bits = (format & kSample16Bits) ? 16 : ((format & kSample8Bits) ? 8 : 0);
  const int channels = (format & kSampleStereo) ? kSampleStereo : ((format & kSampleMono) ? kSampleMono : 0);
  // An unknown width or channel layout fails without setting an error.
  if (bits == 0 || channels == 0) return false;
  SampleRecord sample;
  sample.bits = static_cast<uint8_t>(bits);
  sample.channels = static_cast<uint8_t>(channels);
  sample.length = frames;
  sample.loopMode = kSampleLoopOff;
  // The mixers read one frame past the end for interpolation: a copy with zeroed slack.
  const std::size_t bytes = static_cast<std::size_t>(frames) * static_cast<std::size_t>(sample.FrameBytes());
  // Zero-filled slack follows the copied data for the interpolating read.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes + kSampleSlackBytes]());
  if (!copy) return SoundFail(kSoundOutOfMemory);
  std::memcpy(copy.get(), source, bytes);
  sample.data = copy.get();
  sample.softwareBlockBytes = bytes + kSampleSlackBytes;
  ChannelRecord channel;
  channel.ops = SoftwareChannelOperations();
  channel.sample = &sample;
  channel.loopMode = kSampleLoopOff;
  channel.mixPan = pan;
  channel.ops.setFrequency(channel, frequency);
  channel.ops.setVolume(channel, volume < 0 ? 0 : (volume > 255 ? 255 : volume));
  channel.ops.setPan(channel, pan);
  channel.rampLeft = channel.leftGain * 256;  // no ramp: the gains apply from the first frame
  channel.rampRight = channel.rightGain * 256;
  ChannelList list;
  // A one-channel circular list: the channel links to itself.
  list.first = channel.next = channel.previous = &channel;
  list.count = 1;
  // The lock keeps this mix from overlapping a chain run.
  EngineLock lock(engine.lock);
  Mixer().routines->mix(destination, list, frames, RampFrames(engine.mixRate));
  return true;
}

}  // namespace qm::audio

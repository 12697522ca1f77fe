// The engine's recording state, the record thread and its copy.
#include "audio/recording.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "audio/engine_threads.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

// The record thread sleeps this long between passes.
constexpr uint32_t kRecordPollMs = 5;

// The record thread and the caller's thread share the state under `lock`; the flags and the
// position are atomic so that queries need not wait for a copy.
struct RecordingState {
  // Guards target, bufferFrames, lastDriverPosition and loop. The thread pointer is reset outside
  // it, because the thread body takes this lock on every pass.
  std::mutex lock;
  std::atomic<bool> recording{false};
  std::unique_ptr<EngineThread> thread;
  // Not deleted here; set to null whenever recording stops or fails to start.
  SampleRecord* target = nullptr;
  // Frame count of the driver's ring buffer: half a second at the target's frequency.
  int bufferFrames = 0;
  // Where in that ring the previous pass stopped.
  int lastDriverPosition = 0;
  bool loop = false;
  // The next target frame to write.
  std::atomic<int> position{0};
  // -1 until a record driver is chosen; StartRecording chooses one then.
  int driverIndex = -1;
};

RecordingState& State() {
  static RecordingState state;
  return state;
}

OutputDriverTable* Driver() { return Engine().driver; }

void ListRecordDrivers() {
  // Cleared first so enumeration refills the list rather than appending; with no driver it stays
  // empty.
  RecordDriverNames().clear();
  if (Driver()) Driver()->enumerateRecordDrivers();
}

// Copies the record buffer's parts, in order, into the sample's parts, in order: the bytes land
// contiguously across both splits.
void CopyParts(uint8_t* const from[2], const int fromLength[2], uint8_t* const to[2], const int toLength[2]) {
  // Example: source parts of 300 and 100 bytes into target parts of 250 and 150 copy 250, then 50,
  // then 100. The loop ends when either side runs out.
  int fromPart = 0, fromAt = 0, toPart = 0, toAt = 0;
  while (fromPart < 2 && toPart < 2) {
    if (from[fromPart] == nullptr || fromAt >= fromLength[fromPart]) {
      ++fromPart, fromAt = 0;
      continue;
    }
    if (to[toPart] == nullptr || toAt >= toLength[toPart]) {
      ++toPart, toAt = 0;
      continue;
    }
    const int count = std::min(fromLength[fromPart] - fromAt, toLength[toPart] - toAt);
    std::memcpy(to[toPart] + toAt, from[fromPart] + fromAt, static_cast<std::size_t>(count));
    fromAt += count, toAt += count;
  }
}

// Copies `frames` new frames that start at `first` of the record buffer into the target at the
// recorded position. A one-shot recording copies no further than the target's end and then
// stops; a looping one goes on at the target's start, past both parts of the copy.
void CopyRecorded(RecordingState& state, int first, int frames) {
  SampleRecord& target = *state.target;
  const int frameBytes = target.FrameBytes();
  const int position = state.position.load(std::memory_order_relaxed);
  // Example: a one-shot target of 1000 frames at position 900 with 250 new frames copies only 100.
  if (!state.loop) frames = std::min(frames, target.length - position);
  // A one-shot target that is already full stops recording here, with nothing copied.
  if (frames <= 0) {
    state.recording.store(false, std::memory_order_release);
    return;
  }
  uint8_t* from[2] = {nullptr, nullptr};
  uint8_t* to[2] = {nullptr, nullptr};
  int fromLength[2] = {0, 0}, toLength[2] = {0, 0};
  void* parts[4] = {nullptr, nullptr, nullptr, nullptr};
  // Both locks are attempted; each one that succeeds is unlocked below, whether or not a copy
  // happened.
  const bool recordLocked = Driver()->lockRecordBuffer(first * frameBytes, frames * frameBytes, &parts[0],
                                                       &parts[1], &fromLength[0], &fromLength[1]);
  const bool sampleLocked = LockSample(&target, position * frameBytes, frames * frameBytes, &parts[2],
                                       &parts[3], &toLength[0], &toLength[1]);
  from[0] = static_cast<uint8_t*>(parts[0]), from[1] = static_cast<uint8_t*>(parts[1]);
  to[0] = static_cast<uint8_t*>(parts[2]), to[1] = static_cast<uint8_t*>(parts[3]);
  if (recordLocked && sampleLocked && from[0] != nullptr && to[0] != nullptr)
    CopyParts(from, fromLength, to, toLength);
  if (recordLocked) Driver()->unlockRecordBuffer(parts[0], parts[1], fromLength[0], fromLength[1]);
  if (sampleLocked) UnlockSample(&target, parts[2], parts[3], toLength[0], toLength[1]);
  if (!sampleLocked) return;
  // Advances by the length the sample lock granted. Example: looping length 1000, position 900,
  // 250 frames gives 1150, which wraps to 150.
  int advanced = position + (toLength[0] + toLength[1]) / frameBytes;
  if (advanced >= target.length) {
    if (state.loop)
      advanced -= target.length;
    else
      state.recording.store(false, std::memory_order_release);
  }
  state.position.store(advanced, std::memory_order_release);
}

// One look at the driver, under the state's lock. A position of -1 (the driver has none) means
// no new frames.
void Pass(RecordingState& state) {
  if (!state.recording.load(std::memory_order_acquire) || state.target == nullptr || Driver() == nullptr)
    return;
  const int position = Driver()->getRecordDriverPosition();
  // Positions outside the ring are ignored and leave lastDriverPosition unchanged.
  if (position < 0 || position >= state.bufferFrames) return;
  int fresh = position - state.lastDriverPosition;
  // Ring wrap. Example: ring 22050, last 22000, now 100 gives -21900 + 22050 = 150 new frames.
  if (fresh < 0) fresh += state.bufferFrames;
  if (fresh > 0) CopyRecorded(state, state.lastDriverPosition, fresh);
  state.lastDriverPosition = position;
}

void RecordThreadBody(EngineThread& thread) {
  RecordingState& state = State();
  // Ends on a stop request or once a copy clears the recording flag, as when a one-shot target
  // fills.
  while (!thread.StopRequested() && state.recording.load(std::memory_order_acquire)) {
    {
      // The lock is held only for the pass and released during the sleep, so StopRecording and
      // RecordPass can get in.
      std::scoped_lock lock(state.lock);
      Pass(state);
    }
    SleepMs(kRecordPollMs);
  }
}

}  // namespace

int GetNumRecordDrivers() {
  BeginEngineCall();
  // Re-enumerates on every call.
  ListRecordDrivers();
  return static_cast<int>(RecordDriverNames().size());
}

const char* GetRecordDriverName(int index) {
  BeginEngineCall();
  ListRecordDrivers();
  const auto& names = RecordDriverNames();
  // The returned pointer points into the name list, which the next enumeration clears.
  if (index < 0 || index >= static_cast<int>(names.size())) return nullptr;
  return names[static_cast<std::size_t>(index)].c_str();
}

bool SetRecordDriver(int index) {
  BeginEngineCall();
  if (Driver() == nullptr) return SoundFail(kSoundNotInitialised);
  ListRecordDrivers();
  // An out-of-range index, including the -1 that StartRecording passes, falls back to driver 0.
  if (index < 0 || index >= static_cast<int>(RecordDriverNames().size())) index = 0;
  // Stored before the selection, so it stays set even when the selection fails.
  State().driverIndex = index;
  return Driver()->selectRecordDriver(index);
}

int GetRecordDriver() { return State().driverIndex; }

bool StartRecording(SampleRecord* target, bool loop) {
  BeginEngineCall();
  if (target == nullptr || target->length <= 0) return SoundFail(kSoundInvalidArgument);
  if (Driver() == nullptr || !Engine().initialised.load(std::memory_order_acquire))
    return SoundFail(kSoundNotInitialised);
  RecordingState& state = State();
  // Chooses driver 0 if none was chosen yet; the result is not checked.
  if (state.driverIndex < 0) SetRecordDriver(-1);
  // Ends any recording in progress before its state is overwritten below.
  StopRecording();
  // Example: 44100 Hz gives 22050 frames; a frequency below 2 gives 0, and the start below then
  // fails.
  const int bufferFrames = target->defaultFrequency * 500 / 1000;
  {
    std::scoped_lock lock(state.lock);
    state.position.store(0, std::memory_order_release);
    state.bufferFrames = bufferFrames;
    state.lastDriverPosition = 0;
    state.loop = loop;
    state.target = target;
  }
  // Any channel count other than stereo is recorded as mono.
  const int channels = target->channels == kSampleStereo ? kSampleStereo : kSampleMono;
  if (bufferFrames <= 0 ||
      !Driver()->startRecordDriver(bufferFrames, target->bits, channels, target->defaultFrequency)) {
    std::scoped_lock lock(state.lock);
    state.target = nullptr;
    return false;
  }
  // Set before the thread starts, because its loop exits at once when it reads false.
  state.recording.store(true, std::memory_order_release);
  state.thread = CreateEngineThread(RecordThreadBody, kPriorityHighest);
  // On failure the driver is stopped and the target cleared, so a later StopRecording finds
  // nothing to do.
  if (!state.thread) {
    state.recording.store(false, std::memory_order_release);
    Driver()->stopRecordDriver();
    std::scoped_lock lock(state.lock);
    state.target = nullptr;
    return SoundFail(kSoundOutOfMemory);
  }
  return true;
}

bool StopRecording() {
  BeginEngineCall();
  RecordingState& state = State();
  // The thread is stopped and dropped before this function takes the lock that the thread body
  // also takes.
  if (state.thread) state.thread->Stop();
  state.thread.reset();
  std::scoped_lock lock(state.lock);
  if (state.target == nullptr) return true;
  // A last pass copies frames captured since the thread's previous pass, before the driver stops.
  Pass(state);
  state.recording.store(false, std::memory_order_release);
  if (Driver()) Driver()->stopRecordDriver();
  state.target = nullptr;
  return true;
}

// Read without the lock, from the atomic.
int GetRecordPosition() { return State().position.load(std::memory_order_acquire); }
bool IsRecording() { return State().recording.load(std::memory_order_acquire); }

// One pass on the caller's thread, the same work as one iteration of the record thread.
void RecordPass() {
  std::scoped_lock lock(State().lock);
  Pass(State());
}

// The lock comes back held; while the caller keeps it, no pass copies into the target.
std::unique_lock<std::mutex> HoldRecording() { return std::unique_lock(State().lock); }

}  // namespace qm::audio

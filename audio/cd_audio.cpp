// CD audio: the device opened on first use, the table of contents, the track-end deadline and the
// shuffle.
#include "audio/cd_audio.h"

#include <array>
#include <vector>

#include "platform/cd_device.h"
#include "platform/clock.h"

namespace qm::audio {
namespace {

// The shuffle holds tracks 1 to 256, and PlayCdTrack refuses any track above that.
constexpr int kShuffleSize = 256;
constexpr int kEndLeadMs = 100;  // the end is acted on this long before the track's last sample

struct CdState {
  std::function<std::unique_ptr<platform::CdDevice>()> factory;
  std::function<uint32_t()> clock;
  std::unique_ptr<platform::CdDevice> device;
  int currentTrack = 0;
  std::vector<int> trackLengths;  // ms, tracks 1..n
  int playMode = kCdPlayStop;
  bool paused = false;
  bool timerArmed = false;
  uint32_t deadline = 0;
  int awaitedTrack = 0;  // mode 0: the track the drive is about to play on into
  std::array<int, kShuffleSize> shuffle{};
  int shufflePosition = 0;
  // The shuffle position where the last directly played track was found; AdvanceShuffle rebuilds
  // when it comes back round to it.
  int shuffleCycleMark = 0;
  uint32_t shuffleSeed = 0;
  // True only while PlayRandomTrack is inside PlayCdTrack.
  bool playingFromShuffle = false;
  int volume = -1;  // not set
};

CdState& Cd() {
  static CdState state;
  return state;
}

// A clock set through SetCdClock replaces the platform's millisecond time.
uint32_t Now() {
  CdState& cd = Cd();
  return cd.clock ? cd.clock() : platform::TimeMs();
}

// The shuffle's own generator (a linear congruential one seeded 0 at each rebuild), so the order
// is the same in every process and the program's RND sequence is never touched.
int NextShuffleRandom(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<int>((seed >> 16) & 0x7FFF);
}

// The seed goes back to 0, so every rebuild yields the same order; each slot is swapped with a
// slot the generator picks.
void BuildShuffle() {
  CdState& cd = Cd();
  cd.shuffleSeed = 0;
  for (int i = 0; i < kShuffleSize; ++i) cd.shuffle[static_cast<std::size_t>(i)] = i + 1;
  for (int i = 0; i < kShuffleSize; ++i)
    std::swap(cd.shuffle[static_cast<std::size_t>(i)],
              cd.shuffle[static_cast<std::size_t>(NextShuffleRandom(cd.shuffleSeed) % kShuffleSize)]);
  cd.shufflePosition = 0;
}

void ReadTableOfContents() {
  CdState& cd = Cd();
  cd.trackLengths = cd.device->TrackLengthsMs();
  cd.currentTrack = cd.trackLengths.empty() ? 0 : cd.device->Position().track;
}

bool EnsureOpen() {
  CdState& cd = Cd();
  if (cd.device) return true;
  // A failed open leaves device null, so the next operation tries again.
  auto device = cd.factory ? cd.factory() : platform::OpenSystemCdDevice([] { return Now(); });
  if (!device || !device->Open()) return false;
  cd.device = std::move(device);
  ReadTableOfContents();
  BuildShuffle();
  // -1 makes GetCdVolume answer 255 until a volume is set.
  cd.volume = -1;
  return true;
}

int TrackCount() { return static_cast<int>(Cd().trackLengths.size()); }

// Milliseconds into the current track, frames counted at 75 a second.
int PositionInTrack() {
  const platform::CdTrackPosition at = Cd().device->Position();
  // Example: 1 min, 2 s and 30 frames give 60000 + 2000 + 400 = 62400 ms.
  const int ms = at.minutes * 60000 + at.seconds * 1000 + at.frames * 1000 / 75;
  return ms < 0 ? 0 : ms;
}

void EndTimer() { Cd().timerArmed = false; }

// Arms the deadline shortly before the current track's end; none when no time is left.
void StartTimer() {
  CdState& cd = Cd();
  EndTimer();
  const int track = cd.device->Position().track;
  if (track < 1 || track > TrackCount()) return;
  // Example: a 180000 ms track at 62400 ms leaves 180000 - 62400 - 100 = 117500 ms until the
  // deadline.
  const int left = cd.trackLengths[static_cast<std::size_t>(track - 1)] - PositionInTrack() - kEndLeadMs;
  if (left <= 0) return;
  cd.deadline = Now() + static_cast<uint32_t>(left);
  cd.timerArmed = true;
}

void AdvanceShuffle() {
  CdState& cd = Cd();
  cd.shufflePosition = (cd.shufflePosition + 1) % kShuffleSize;
  if (cd.shufflePosition == cd.shuffleCycleMark) BuildShuffle();
}

void PlayRandomTrack() {
  CdState& cd = Cd();
  if (TrackCount() == 0) return;
  int track = 0;
  // Entries above the disc's track count are skipped, with two full rounds as the bound. On a
  // 12-track disc, 244 of the 256 entries are passed over.
  for (int tries = 0; tries < 2 * kShuffleSize && (track < 1 || track > TrackCount()); ++tries) {
    AdvanceShuffle();
    track = cd.shuffle[static_cast<std::size_t>(cd.shufflePosition)];
  }
  if (track < 1 || track > TrackCount()) return;
  // The flag keeps PlayCdTrack from moving the shuffle position and cycle mark this loop has just
  // set.
  cd.playingFromShuffle = true;
  PlayCdTrack(track);
  cd.playingFromShuffle = false;
}

// Mode 0: the drive plays on into the next track by itself; its timer starts once it has.
void PlayOnIntoNextTrack() {
  CdState& cd = Cd();
  const int next = cd.currentTrack + 1;
  if (next > TrackCount()) {
    StopCd();
    return;
  }
  // The drive's own track. Once it has reached the next one, the timer is armed for that track's
  // end.
  cd.currentTrack = cd.device->Position().track;
  if (cd.currentTrack >= next) {
    StartTimer();
    return;
  }
  cd.deadline = Now() + kEndLeadMs;  // looks again once the drive has moved on
  cd.timerArmed = true;
}

}  // namespace

void SetCdDeviceFactory(std::function<std::unique_ptr<platform::CdDevice>()> factory) {
  // Closing first makes the next open use the new factory; an empty function falls back to the
  // system device.
  CloseCdDevice();
  Cd().factory = std::move(factory);
}

void SetCdClock(std::function<uint32_t()> clockMs) { Cd().clock = std::move(clockMs); }

bool OpenCdDevice() { return EnsureOpen(); }

bool CloseCdDevice() {
  CdState& cd = Cd();
  if (!cd.device) return false;
  StopCd();
  EndTimer();
  cd.device.reset();
  cd.currentTrack = 0;
  cd.trackLengths.clear();
  cd.paused = false;
  return true;
}

bool PlayCdTrack(int track) {
  CdState& cd = Cd();
  if (track < 1 || track > kShuffleSize) return false;  // never searched for in the shuffle
  if (!EnsureOpen()) return false;
  if (!cd.device->Play(track)) return false;
  cd.currentTrack = track;
  if (!cd.paused && !cd.playingFromShuffle) {
    // A track played directly moves the shuffle position to that track's entry, within one round,
    // and marks it. Random play then goes on after it, and the shuffle is rebuilt on coming back
    // round.
    for (int i = 0; i < kShuffleSize && cd.shuffle[static_cast<std::size_t>(cd.shufflePosition)] != track;
         ++i)
      cd.shufflePosition = (cd.shufflePosition + 1) % kShuffleSize;
    cd.shuffleCycleMark = cd.shufflePosition;
  }
  // Resuming arms the end timer for the new track.
  SetCdPaused(false);
  return true;
}

bool StopCd() {
  CdState& cd = Cd();
  if (!EnsureOpen()) return false;
  EndTimer();
  cd.paused = false;
  // paused is cleared even when the drive refuses to stop.
  if (!cd.device->Stop()) return false;
  cd.trackLengths = cd.device->TrackLengthsMs();
  return true;
}

void SetCdPlayMode(int mode) { Cd().playMode = mode; }

bool SetCdPaused(bool paused) {
  CdState& cd = Cd();
  if (!EnsureOpen()) return false;
  if (paused) {
    // The state changes only when the drive accepts; true is answered either way.
    if (cd.device->Pause()) {
      EndTimer();
      cd.paused = true;
    }
  } else if (cd.device->Resume()) {
    StartTimer();
    cd.paused = false;
  }
  cd.trackLengths = cd.device->TrackLengthsMs();
  return true;
}

bool IsCdPaused() { return Cd().paused; }

int SetCdVolume(int volume) {
  CdState& cd = Cd();
  // The volume is clamped even when no drive opens. 300 gives 255 and a gain of 1.0; 128 gives a
  // gain of about 0.502.
  volume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
  if (!EnsureOpen()) return volume;
  cd.device->SetGain(volume / 255.0);
  cd.volume = volume;
  return volume;
}

int GetCdVolume() {
  if (!EnsureOpen()) return -1;
  return Cd().volume >= 0 ? Cd().volume : 255;
}

int GetCdCurrentTrack() { return Cd().currentTrack; }

int GetCdNumTracks() { return EnsureOpen() ? TrackCount() : 0; }

int GetCdTrackLength(int track) {
  // Valid tracks run from 1 up to the track count and stay below 256.
  if (track < 1 || track > TrackCount() || track >= kShuffleSize) return 0;
  return Cd().trackLengths[static_cast<std::size_t>(track - 1)];
}

int GetCdTrackPosition() {
  CdState& cd = Cd();
  // Unlike most queries, this one does not open the drive.
  if (!cd.device) return 0;
  const int length = GetCdTrackLength(cd.device->Position().track);
  const int at = PositionInTrack();
  // The position is clamped to the track's length, and a track outside the table gives 0.
  return at > length ? length : at;
}

bool ToggleCdDoor() {
  CdState& cd = Cd();
  if (!EnsureOpen()) return false;
  // With a disc in, it stops and opens the door; when empty, it closes the door and reads the
  // table of contents again.
  if (cd.device->HasDisc()) {
    StopCd();
    cd.device->OpenDoor();
  } else {
    cd.device->CloseDoor();
    ReadTableOfContents();
  }
  cd.trackLengths = cd.device->TrackLengthsMs();
  return true;
}

bool IsCdPlaying() {
  CdState& cd = Cd();
  return cd.device && !cd.paused && cd.device->Playing();
}

void PollCdTrackEnd() {
  CdState& cd = Cd();
  // The signed difference keeps the comparison right across uint32 wraparound. With deadline
  // 0xFFFFFF00 and Now 0x10 the difference is 0x110, which is positive, so the deadline fires.
  if (!cd.device || !cd.timerArmed || static_cast<int32_t>(Now() - cd.deadline) < 0) return;
  // The timer is disarmed before acting, so the actions below can arm a fresh deadline that stays.
  cd.timerArmed = false;
  switch (cd.playMode) {
    case kCdPlayStop:
      StopCd();
      break;
    case kCdPlayRepeat:
      PlayCdTrack(cd.currentTrack);
      break;
    case kCdPlayRandom:
      PlayRandomTrack();
      break;
    // This branch covers kCdPlayNext and any unknown mode.
    default:
      PlayOnIntoNextTrack();
      break;
  }
}

}  // namespace qm::audio

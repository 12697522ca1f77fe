// CD audio over the platform's CD device: tracks played, paused and stopped, and what follows a
// track's end by the play mode (0 on to the next track, 1 stop, 2 repeat the track, 3 a random
// track from a shuffle of its own generator, which leaves the program's RND alone). The end of a
// track is a deadline on the device's clock that the program's frame step looks at
// (PollCdTrackEnd), so nothing sleeps and no thread is ever stopped from outside.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace qm::platform {
class CdDevice;
}

namespace qm::audio {

inline constexpr int kCdPlayNext = 0;
inline constexpr int kCdPlayStop = 1;
inline constexpr int kCdPlayRepeat = 2;
inline constexpr int kCdPlayRandom = 3;

// The device the first CD operation opens: by default the system's (none here, or the fake drive
// QUILLMOOR_CD_TRACKS names) on the platform clock. Tests give their own; null goes back to the
// default. Closes an open device.
void SetCdDeviceFactory(std::function<std::unique_ptr<platform::CdDevice>()> factory);
// The clock the device runs on (the track-end deadlines are on it).
void SetCdClock(std::function<uint32_t()> clockMs);

bool OpenCdDevice();
bool CloseCdDevice();
bool PlayCdTrack(int track);
bool StopCd();
void SetCdPlayMode(int mode);
bool SetCdPaused(bool paused);
bool IsCdPaused();
// Clamps to 0..255 and sets the device's gain; answers the value kept.
int SetCdVolume(int volume);
int GetCdVolume();
int GetCdCurrentTrack();
int GetCdNumTracks();
int GetCdTrackLength(int track);
int GetCdTrackPosition();
bool ToggleCdDoor();
// Whether the CD is playing a track now.
bool IsCdPlaying();
// The frame step: acts on a track's end whose deadline has passed.
void PollCdTrackEnd();

}  // namespace qm::audio

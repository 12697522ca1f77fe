// CD-audio drives. No drive exists here by default: opening fails. A fake drive plays a scripted
// table of contents, silently, on a clock it is given (the program's clock in a run), for the tests
// and for QUILLMOOR_CD_TRACKS ("<seconds>,<seconds>,...": one track per length).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::platform {

// A position as drives report it: track, minutes, seconds and frames (75 a second) into the track.
struct CdTrackPosition {
  int track = 0;
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
};

class CdDevice {
 public:
  virtual ~CdDevice() = default;
  virtual bool Open() = 0;
  virtual bool HasDisc() = 0;
  // Lengths of tracks 1..n in milliseconds.
  virtual std::vector<int> TrackLengthsMs() = 0;
  // Plays from the start of `track` on into the following tracks; false for a track not on the disc.
  virtual bool Play(int track) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Stop() = 0;
  virtual CdTrackPosition Position() = 0;
  virtual bool Playing() = 0;
  virtual bool OpenDoor() = 0;
  virtual bool CloseDoor() = 0;
  // The CD's playback gain, 0..1.
  virtual void SetGain(double gain) = 0;
};

// The drive of this machine: none (every call fails), or the fake drive QUILLMOOR_CD_TRACKS names.
std::unique_ptr<CdDevice> OpenSystemCdDevice(const std::function<uint32_t()>& clockMs);
// A fake drive with these track lengths, on `clockMs`.
std::unique_ptr<CdDevice> MakeFakeCdDevice(std::vector<int> trackLengthsMs,
                                           std::function<uint32_t()> clockMs);
// Reads "<seconds>,<seconds>,..." (decimals allowed); false for anything else or no track.
bool ParseCdTrackList(const std::string& text, std::vector<int>& trackLengthsMs);

}  // namespace qm::platform

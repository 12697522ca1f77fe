// The missing drive and the fake drive.
#include "platform/cd_device.h"

#include <cstdlib>
#include <numeric>

namespace qm::platform {
namespace {

// Every call fails or reports nothing: Position gives an all-zero position (track 0), and
// TrackLengthsMs is empty.
class NoCdDevice : public CdDevice {
 public:
  bool Open() override { return false; }
  bool HasDisc() override { return false; }
  std::vector<int> TrackLengthsMs() override { return {}; }
  bool Play(int) override { return false; }
  bool Pause() override { return false; }
  bool Resume() override { return false; }
  bool Stop() override { return false; }
  CdTrackPosition Position() override { return {}; }
  bool Playing() override { return false; }
  bool OpenDoor() override { return false; }
  bool CloseDoor() override { return false; }
  void SetGain(double) override {}
};

// Disc time runs with the clock while playing; the track and the offset into it follow from it.
class FakeCdDevice : public CdDevice {
 public:
  // discMs_ holds the disc time fixed at the last Play, Pause, Stop or OpenDoor. While playing_ is
  // set, DiscNow adds the clock's milliseconds since startedAt_, so the position moves without any
  // call ticking it.
  FakeCdDevice(std::vector<int> lengths, std::function<uint32_t()> clock)
      : lengths_(std::move(lengths)), clock_(std::move(clock)) {}
  bool Open() override { return true; }
  bool HasDisc() override { return !doorOpen_ && !lengths_.empty(); }
  std::vector<int> TrackLengthsMs() override { return HasDisc() ? lengths_ : std::vector<int>{}; }
  bool Play(int track) override {
    if (!HasDisc() || track < 1 || track > static_cast<int>(lengths_.size())) return false;
    // Disc time starts at the sum of the earlier tracks: with lengths {180000, 240000}, Play(2)
    // sets discMs_ to 180000.
    discMs_ = std::accumulate(lengths_.begin(), lengths_.begin() + (track - 1), int64_t{0});
    startedAt_ = clock_();
    playing_ = true;
    return true;
  }
  bool Pause() override {
    // Pausing a drive that is not playing changes nothing, and succeeds only when a disc is in.
    if (!playing_) return HasDisc();
    discMs_ = DiscNow();
    playing_ = false;
    return true;
  }
  bool Resume() override {
    if (!HasDisc()) return false;
    // At the end of the disc a resume does not restart play, yet it still reports success.
    if (!playing_ && discMs_ < DiscLength()) {
      startedAt_ = clock_();
      playing_ = true;
    }
    return true;
  }
  bool Stop() override {
    if (!HasDisc()) return false;
    // Stop keeps the disc time where play reached instead of rewinding, so a later Resume
    // continues from there.
    discMs_ = DiscNow();
    playing_ = false;
    return true;
  }
  CdTrackPosition Position() override {
    int64_t at = DiscNow();
    CdTrackPosition position{1, 0, 0, 0};
    // The last track takes any remainder. With {180000, 240000} and a disc time of 200000, the
    // walk stops at track 2 with 20000 left, which is 0 minutes and 20 seconds. With no tracks the
    // loop does not run and the track stays 1.
    for (std::size_t i = 0; i < lengths_.size(); ++i) {
      position.track = static_cast<int>(i) + 1;
      if (at < lengths_[i] || i + 1 == lengths_.size()) break;
      at -= lengths_[i];
    }
    position.minutes = static_cast<int>(at / 60000);
    position.seconds = static_cast<int>(at / 1000 % 60);
    // The milliseconds within the second become 75ths: 500 ms gives 37 frames.
    position.frames = static_cast<int>(at % 1000 * 75 / 1000);
    return position;
  }
  // This turns false once the disc time reaches the disc's length, even though playing_ stays set.
  bool Playing() override { return playing_ && DiscNow() < DiscLength(); }
  bool OpenDoor() override {
    playing_ = false;
    doorOpen_ = true;
    // The lengths are kept, so CloseDoor makes the same disc present again, from time 0.
    discMs_ = 0;
    return true;
  }
  bool CloseDoor() override {
    doorOpen_ = false;
    return true;
  }
  void SetGain(double) override {}  // the fake drive's tracks are silent

 private:
  int64_t DiscLength() const { return std::accumulate(lengths_.begin(), lengths_.end(), int64_t{0}); }
  int64_t DiscNow() const {
    if (!playing_) return discMs_;
    // The unsigned difference survives the clock wrapping: a start at 0xFFFFFF00 and a clock at
    // 0x100 give 512 ms. The result is clamped to the disc's length.
    const int64_t now = discMs_ + static_cast<uint32_t>(clock_() - startedAt_);
    return now < DiscLength() ? now : DiscLength();
  }

  std::vector<int> lengths_;
  std::function<uint32_t()> clock_;
  int64_t discMs_ = 0;
  uint32_t startedAt_ = 0;
  bool playing_ = false;
  bool doorOpen_ = false;
};

}  // namespace

bool ParseCdTrackList(const std::string& text, std::vector<int>& trackLengthsMs) {
  trackLengthsMs.clear();
  // A trailing comma must be refused here, because the loop ends at the text's end without seeing
  // an empty last item. Empty text skips the loop and fails below.
  if (!text.empty() && text.back() == ',') return false;
  // Split at the commas by hand: a string stream would bring the C++ stream and locale library into
  // the executables, whose tables the loader relocates at every start.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    char* end = nullptr;
    const double seconds = std::strtod(item.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    // The !(seconds > 0) form also rejects NaN as well as zero and negatives. The upper bound is
    // 99 minutes; "1.5" becomes 1500 ms.
    if (end == item.c_str() || end == nullptr || *end != '\0' || !(seconds > 0) || seconds > 99 * 60)
      return false;
    trackLengthsMs.push_back(static_cast<int>(seconds * 1000));
  }
  // A disc holds at most 99 tracks.
  return !trackLengthsMs.empty() && trackLengthsMs.size() <= 99;
}

std::unique_ptr<CdDevice> OpenSystemCdDevice(const std::function<uint32_t()>& clockMs) {
  const char* script = std::getenv("QUILLMOOR_CD_TRACKS");
  std::vector<int> lengths;
  // An unset or unparsable variable gives the missing drive, without a message.
  if (script != nullptr && ParseCdTrackList(script, lengths)) return MakeFakeCdDevice(lengths, clockMs);
  return std::make_unique<NoCdDevice>();
}

std::unique_ptr<CdDevice> MakeFakeCdDevice(std::vector<int> trackLengthsMs,
                                           std::function<uint32_t()> clockMs) {
  return std::make_unique<FakeCdDevice>(std::move(trackLengthsMs), std::move(clockMs));
}

}  // namespace qm::platform

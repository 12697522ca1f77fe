// The program's musics 1 to 32 (slot 0 exists and stays empty): songs of the module players,
// files played through the media layer (MIDI through the synthesiser, others through FFmpeg) and
// CD-audio tracks, with the per-frame update, the pause and resume on activation, and the deletion
// after every run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qm::audio {
struct SongRecord;
class MusicMedia;
}  // namespace qm::audio

namespace qm {

inline constexpr int kMaxMusicNumber = 32;
inline constexpr int32_t kNoCdTrack = -1;

struct MusicSlot {
  uint8_t loaded = 0;
  uint8_t playing = 0;
  uint8_t paused = 0;
  uint8_t looping = 0;
  uint8_t mci = 0;  // a file of the media layer
  audio::SongRecord* song = nullptr;
  int32_t cdTrack = kNoCdTrack;  // empty slots hold no track, so deleting them never touches the CD
  std::unique_ptr<audio::MusicMedia> media;
  bool mediaLooping = false;
  int32_t volume = 100;  // the last SET MUSIC VOLUME value
  int32_t speed = 100;   // the last SET MUSIC SPEED value
  uint8_t focusMark = 0;
};

MusicSlot& GetMusicSlot(int number);  // 0..32

// What a load did: loaded, failed (3502), or stopped the run (a kind this build cannot play yet).
enum class MusicLoad { kLoaded, kFailed, kNotInThisBuild };

MusicLoad LoadMusic(int number, const std::string& name);
bool LoadCdMusic(int number, int track);
bool PlayMusic(int number);
bool LoopMusic(int number);
bool StopMusic(int number);
bool PauseMusic(int number);
bool ResumeMusic(int number);
bool SetMusicVolume(int number, int value);
// A song's tempo in percent of its own; nothing for file and CD music.
bool SetMusicSpeed(int number, int percent);
bool DeleteMusic(int number);
void DeleteAllMusic();
void PauseAllMusic();
void ResumeAllMusic();
void UpdateMusic();

// The extension LoadMusic goes by: the name's last three characters ("mid" below five), and its
// last two ("mi" below four).
std::string MusicExtension(const std::string& name);
std::string MusicShortExtension(const std::string& name);
// True for the kinds the module players load (rmi, mod, s3m, sgt, xm, it).
bool IsSongName(const std::string& name);

}  // namespace qm

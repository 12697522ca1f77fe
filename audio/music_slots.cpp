// The music table and its layer functions.
#include "audio/music_slots.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "audio/cd_audio.h"
#include "audio/music_media.h"
#include "audio/song_interface.h"
#include "audio/sound_subsystem.h"
#include "runtime/packed_files.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// Slots run from 0 to kMaxMusicNumber inclusive.
constexpr int kSlotCount = kMaxMusicNumber + 1;
constexpr int kFilePollFrames = 11;  // the file music is looked at every 11th frame

// One table for the whole program, created on first use by Table().
struct MusicTable {
  std::array<MusicSlot, kSlotCount> slots;
  // Recorded at load, so SET MUSIC SPEED always scales the song's own tempo. Repeated speed
  // changes do not compound.
  std::array<int32_t, kSlotCount> songTempo{};  // each song's own tempo, for SET MUSIC SPEED
  // Only one file music is watched at a time: the one started last. Stopping or deleting it clears
  // this.
  int currentFileMusic = 0;                     // the file music whose end is watched, 0 for none
  int pollCounter = 0;
};

MusicTable& Table() {
  static MusicTable table;
  return table;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Valid(int number) { return number >= 0 && number < kSlotCount; }

}  // namespace

// An out-of-range number selects slot 0 rather than failing.
MusicSlot& GetMusicSlot(int number) {
  return Table().slots[static_cast<std::size_t>(Valid(number) ? number : 0)];
}

// Takes the last three characters, not the text after a dot. Names shorter than 5 characters give
// "mid". Examples: "song.mp3" gives "mp3"; "a.xm" gives "mid".
std::string MusicExtension(const std::string& name) {
  return name.size() < 5 ? "mid" : name.substr(name.size() - 3);
}

// Takes the last two characters, which catches two-letter endings. Example: "tune.xm" gives "xm"
// where MusicExtension gives ".xm".
std::string MusicShortExtension(const std::string& name) {
  return name.size() < 4 ? "mi" : name.substr(name.size() - 2);
}

// The check is case-insensitive because both endings are lowercased first.
bool IsSongName(const std::string& name) {
  const std::string ending = Lower(MusicExtension(name)), shortEnding = Lower(MusicShortExtension(name));
  return ending == "rmi" || ending == "mod" || ending == "s3m" || ending == "sgt" || shortEnding == "xm" ||
         shortEnding == "it";
}

MusicLoad LoadMusic(int number, const std::string& name) {
  MusicSlot& slot = GetMusicSlot(number);
  const std::string ending = MusicExtension(name);
  // The path is resolved before any earlier content of the slot is deleted.
  const std::string resolved = ResolveMediaPath(name, ending);
  if (slot.loaded) DeleteMusic(number);
  if (IsSongName(name)) {
    if (audio::Songs().loadSong == nullptr) {
      const std::string shortEnding = Lower(MusicShortExtension(name));
      // For xm and it files the two-letter ending names the kind, since the three-letter one
      // includes the dot. Example: "tune.xm" reports XM.
      const std::string kind = shortEnding == "xm" || shortEnding == "it" ? shortEnding : ending;
      EndRunNotInThisBuild("LOAD MUSIC of " + Upper(kind) + " files");
      return MusicLoad::kNotInThisBuild;
    }
    audio::SongRecord* song = audio::Songs().loadSong(resolved.c_str());
    if (song == nullptr) return MusicLoad::kFailed;
    slot.song = song;
    // mci 0 and no CD track mark the slot as a song. Every operation checks mci first, then
    // cdTrack, then song.
    slot.mci = 0;
    slot.cdTrack = kNoCdTrack;
    Table().songTempo[static_cast<std::size_t>(number)] = song->tempo;
    return MusicLoad::kLoaded;
  }
  // This reason is kept when InitialiseSound fails and Open is never called.
  std::string why = "the sound engine could not start";
  if (InitialiseSound()) slot.media = audio::MusicMedia::Open(resolved, &why);
  if (!slot.media) {
    // A file that cannot be opened is reported on stderr and the load fails; the run does not end.
    std::fprintf(stderr, "LOAD MUSIC \"%s\": %s\n", name.c_str(), why.c_str());
    return MusicLoad::kFailed;
  }
  slot.mci = 1;
  return MusicLoad::kLoaded;
}

// The device opens when asked, so the first run's LOAD CDMUSIC finds the disc.
bool LoadCdMusic(int number, int track) {
  MusicSlot& slot = GetMusicSlot(number);
  if (slot.loaded) DeleteMusic(number);
  audio::OpenCdDevice();
  // Any current track above 0 is taken to mean a disc is present. The requested track itself is
  // not checked here.
  if (audio::GetCdCurrentTrack() <= 0) {
    slot.cdTrack = kNoCdTrack;
    return false;
  }
  slot.cdTrack = track;
  return true;
}

namespace {

bool StartMusic(int number, bool loop) {
  MusicSlot& slot = GetMusicSlot(number);
  if (slot.mci) {
    if (!slot.media || !slot.media->Play()) return false;
    // The started file becomes the one UpdateFileMusic watches. Looping is done by that polling,
    // not by the stream.
    Table().currentFileMusic = number;
    slot.mediaLooping = loop;
    return true;
  }
  if (slot.cdTrack != kNoCdTrack) {
    const bool played = audio::PlayCdTrack(slot.cdTrack);
    audio::SetCdPlayMode(loop ? audio::kCdPlayRepeat : audio::kCdPlayStop);
    return played;
  }
  if (slot.song == nullptr || audio::Songs().playSong == nullptr) return false;
  return audio::Songs().playSong(slot.song);
}

}  // namespace

bool PlayMusic(int number) { return StartMusic(number, false); }
bool LoopMusic(int number) { return StartMusic(number, true); }

bool StopMusic(int number) {
  MusicSlot& slot = GetMusicSlot(number);
  if (slot.mci) {
    // Once stopped, it is no longer watched, so UpdateFileMusic cannot restart it.
    if (Table().currentFileMusic == number) Table().currentFileMusic = 0;
    return slot.media && slot.media->Stop();
  }
  if (slot.cdTrack != kNoCdTrack) return audio::StopCd();
  if (slot.song == nullptr || audio::Songs().stopSong == nullptr) return false;
  return audio::Songs().stopSong(slot.song);
}

namespace {

bool SetMusicPaused(int number, bool paused) {
  MusicSlot& slot = GetMusicSlot(number);
  // For file media the result is its Pause or Resume. CD and song slots always report true.
  if (slot.mci) return slot.media && (paused ? slot.media->Pause() : slot.media->Resume());
  if (slot.cdTrack != kNoCdTrack) {
    audio::SetCdPaused(paused);
  } else if (slot.song != nullptr && audio::Songs().setSongPaused != nullptr) {
    audio::Songs().setSongPaused(slot.song, paused);
  }
  return true;
}

}  // namespace

bool PauseMusic(int number) { return SetMusicPaused(number, true); }
bool ResumeMusic(int number) { return SetMusicPaused(number, false); }

bool SetMusicVolume(int number, int value) {
  MusicSlot& slot = GetMusicSlot(number);
  // File media ignores volume and still reports success.
  if (slot.mci) return true;
  if (slot.cdTrack == kNoCdTrack) {
    if (slot.song != nullptr && audio::Songs().setSongMasterVolume != nullptr)
      audio::Songs().setSongMasterVolume(slot.song, value);
  } else {
    audio::SetCdVolume(value);
  }
  return true;
}

bool SetMusicSpeed(int number, int percent) {
  MusicSlot& slot = GetMusicSlot(number);
  if (slot.mci || slot.cdTrack != kNoCdTrack || slot.song == nullptr || audio::Songs().setSongBpm == nullptr)
    return true;
  // Example: tempo 125 at 80 percent gives 100. The 64-bit product keeps tempo * percent from
  // overflowing int.
  const int64_t tempo =
      static_cast<int64_t>(Table().songTempo[static_cast<std::size_t>(number)]) * percent / 100;
  audio::Songs().setSongBpm(slot.song, static_cast<int>(tempo));
  return true;
}

bool DeleteMusic(int number) {
  MusicSlot& slot = GetMusicSlot(number);
  if (slot.mci) {
    slot.mci = 0;
    // Resetting destroys the MusicMedia, whose destructor frees its stream.
    slot.media.reset();
    if (Table().currentFileMusic == number) Table().currentFileMusic = 0;
    return true;
  }
  if (slot.cdTrack != kNoCdTrack) {
    audio::StopCd();
  } else if (slot.song != nullptr && audio::Songs().freeSong != nullptr) {
    audio::Songs().freeSong(slot.song);
  }
  slot.song = nullptr;
  slot.cdTrack = kNoCdTrack;
  return true;
}

void DeleteAllMusic() {
  for (int number = 0; number < kSlotCount; ++number) DeleteMusic(number);
  MusicTable& table = Table();
  // After the per-slot deletes, every slot is reset to its defaults, clearing the flags
  // DeleteMusic leaves alone.
  for (MusicSlot& slot : table.slots) slot = MusicSlot{};
  table.songTempo.fill(0);
  table.currentFileMusic = 0;
  table.pollCounter = 0;
}

void PauseAllMusic() {
  for (int number = 0; number < kSlotCount; ++number) {
    MusicSlot& slot = GetMusicSlot(number);
    // Marks are cleared first so marks left from an earlier pause cannot leak. Only slots this
    // call pauses are marked, so ResumeAllMusic leaves alone those the program paused itself.
    slot.focusMark = 0;
    if (slot.loaded && slot.playing && !slot.paused) {
      PauseMusic(number);
      slot.focusMark = 1;
    }
  }
}

void ResumeAllMusic() {
  for (int number = 0; number < kSlotCount; ++number) {
    MusicSlot& slot = GetMusicSlot(number);
    if (!slot.focusMark) continue;
    slot.focusMark = 0;
    ResumeMusic(number);
  }
}

namespace {

// Every 11th frame: a file music that has played to its end goes back to its start; a looping one
// plays again, another is no longer playing.
void UpdateFileMusic() {
  MusicTable& table = Table();
  const int number = table.currentFileMusic;
  if (number == 0) return;
  // Calls 1 to 10 return early and the 11th goes on to check the music. The counter advances only
  // while a file music is watched.
  if (++table.pollCounter <= kFilePollFrames - 1) return;
  table.pollCounter = 0;
  MusicSlot& slot = GetMusicSlot(number);
  if (!slot.media || !slot.media->Finished()) return;
  // Stop rewinds the file, so a looping music plays again from its start.
  slot.media->Stop();
  if (slot.mediaLooping) {
    slot.media->Play();
    return;
  }
  slot.playing = 0;
  table.currentFileMusic = 0;
}

}  // namespace

void UpdateMusic() {
  for (int number = 0; number < kSlotCount; ++number) {
    MusicSlot& slot = GetMusicSlot(number);
    // Only looping songs that are playing are restarted here. File media is handled by
    // UpdateFileMusic, and CD track ends by PollCdTrackEnd.
    if (!slot.loaded || slot.mci || !slot.playing || !slot.looping || slot.song == nullptr) continue;
    if (audio::Songs().isSongFinished != nullptr && audio::Songs().isSongFinished(slot.song) &&
        audio::Songs().playSong != nullptr)
      audio::Songs().playSong(slot.song);
  }
  UpdateFileMusic();
  audio::PollCdTrackEnd();
}

}  // namespace qm

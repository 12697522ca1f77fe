// What the sound engine and the music commands use of the module players: the song record's
// fields the engine reads and writes, the event rings, the list of playing songs and the song
// operations. The players fill the operations table when they are built in; until then LoadSong
// finds nothing and the others do nothing.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "audio/channel.h"
#include "audio/sample.h"

namespace qm::audio {

struct SongRecord;

// Events the music unit fires when the song time reaches their timestamps.
struct SongEventRing {
  static constexpr int kSize = 256;
  static constexpr int32_t kEmpty = -1;
  void (*callback)(SongRecord& song, uint8_t value) = nullptr;
  std::array<uint8_t, kSize> values{};
  std::array<int32_t, kSize> timestamps = [] {
    std::array<int32_t, kSize> empty{};
    empty.fill(kEmpty);
    return empty;
  }();
  int readIndex = 0;  // 0..255
};

// One entry per output block: where the song was when the block was mixed.
struct SongBlockHistory {
  uint8_t order = 0;
  uint8_t row = 0;
  int32_t songTimeMs = 0;
};

struct SongInstrument {
  std::vector<SampleRecord*> samples;  // FreeSample clears entries that point to a freed sample
};

struct SongRecord {
  // Links in the playing-song list; a song in no list links to itself.
  SongRecord* next = this;
  SongRecord* previous = this;
  ChannelList voices;                  // the mixer channels that play the song
  std::vector<SampleRecord*> samples;  // the song's sample list
  std::vector<SongInstrument> instruments;
  int32_t samplesLeftInTick = 0;
  int32_t tickLengthSamples = 0;
  bool paused = false;
  bool playing = false;
  int32_t tempo = 0;
  int32_t currentRow = 0;
  int32_t currentOrder = 0;
  int32_t songTimeMs = 0;
  int32_t blockHistoryIndex = 0;
  void (*tick)(SongRecord& song) = nullptr;  // advances the song by one tick
  std::vector<SongBlockHistory> blockHistory;
  // In the order kind 2, row, order, kind 3 (fired as row, order, kind 2, kind 3).
  SongEventRing kind2Events, rowEvents, orderEvents, kind3Events;

  SongRecord() = default;
  SongRecord(const SongRecord&) = delete;
  SongRecord& operator=(const SongRecord&) = delete;
};

// The circular list of playing songs, with its head; the caller holds the engine lock.
struct SongList {
  SongRecord head;
};
void LinkSong(SongList& list, SongRecord& song);
void UnlinkSong(SongRecord& song);

// The song operations, all called on the program's thread.
struct SongOperations {
  SongRecord* (*loadSong)(const char* fileName) = nullptr;
  bool (*playSong)(SongRecord* song) = nullptr;
  bool (*stopSong)(SongRecord* song) = nullptr;
  bool (*freeSong)(SongRecord* song) = nullptr;
  bool (*setSongPaused)(SongRecord* song, bool paused) = nullptr;
  bool (*setSongMasterVolume)(SongRecord* song, int volume) = nullptr;
  bool (*isSongFinished)(SongRecord* song) = nullptr;
  void (*setSongBpm)(SongRecord* song, int tempo) = nullptr;
  void (*stopAllSongs)() = nullptr;
  void (*releaseMidiPlayer)() = nullptr;
  ChannelRecord* (*allocateModuleVoice)(SongRecord* song) = nullptr;
};
// The installed operations; every entry is null until the players install theirs.
const SongOperations& Songs();
void InstallSongOperations(const SongOperations& operations);

// The file callbacks of the sound sources: all five stored when none is null, else all cleared.
struct SourceCallbacks {
  void* (*open)(const char* name) = nullptr;
  void (*close)(void* handle) = nullptr;
  int (*read)(void* destination, int bytes, void* handle) = nullptr;
  int (*seek)(void* handle, int offset, int origin) = nullptr;
  int (*tell)(void* handle) = nullptr;
};
void SetSourceCallbacks(const SourceCallbacks& callbacks);
const SourceCallbacks& InstalledSourceCallbacks();

}  // namespace qm::audio

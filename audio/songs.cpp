// The playing-song list, the installed song operations and the source callbacks.
#include "audio/song_interface.h"

namespace qm::audio {
namespace {

SongOperations installedSongs;
SourceCallbacks installedCallbacks;

}  // namespace

// LinkSong unlinks the song first, so a song already in a list moves to the tail instead of being
// linked twice. It needs `previous` and `next` to be valid, for example self-linked as UnlinkSong
// leaves them. The list is a ring around `head`, so `head.previous` is the tail.
void LinkSong(SongList& list, SongRecord& song) {
  UnlinkSong(song);
  SongRecord& head = list.head;
  song.previous = head.previous;
  song.next = &head;
  head.previous->next = &song;
  head.previous = &song;
}

void UnlinkSong(SongRecord& song) {
  song.previous->next = song.next;
  song.next->previous = song.previous;
  // The song is left pointing at itself, so a second UnlinkSong, or LinkSong's first step, only
  // rewrites its own links.
  song.next = song.previous = &song;
}

const SongOperations& Songs() { return installedSongs; }
void InstallSongOperations(const SongOperations& operations) { installedSongs = operations; }

void SetSourceCallbacks(const SourceCallbacks& callbacks) {
  const bool complete =
      callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
  // A set that lacks any of the five callbacks installs an all-empty set instead of a partial one.
  installedCallbacks = complete ? callbacks : SourceCallbacks{};
}

const SourceCallbacks& InstalledSourceCallbacks() { return installedCallbacks; }

}  // namespace qm::audio

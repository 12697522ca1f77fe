// The media layer of the music commands: a music file opened, played, paused, stopped and closed
// by structured calls. MIDI files are rendered by FluidSynth and every other file decoded by
// FFmpeg, each inside the fill of an engine stream, so music goes through the mixer (the file
// sink and the clocked tests hear it). Streams play at the file's own rate; the mixer converts.
#pragma once
#include <memory>
#include <string>

namespace qm::audio {

struct StreamRecord;

class MusicMedia {
 public:
  ~MusicMedia();
  MusicMedia(const MusicMedia&) = delete;
  MusicMedia& operator=(const MusicMedia&) = delete;

  // Opens the host path (any characters, absolute or relative) by its extension: .mid and .midi
  // through the synthesiser with the soundfont of platform/midi_synth.h, others through FFmpeg.
  // Null with the reason in `why`: a missing file, a damaged or unknown one, no soundfont, no
  // engine, no library.
  static std::unique_ptr<MusicMedia> Open(const std::string& hostPath, std::string* why);

  // Plays from where it stands (the start after opening or stopping).
  bool Play();
  // Stops and goes back to the start.
  bool Stop();
  bool Pause();
  bool Resume();
  // True once a started music has played to its end (and stopped by itself).
  bool Finished();
  // Milliseconds played since the last start.
  int PositionMs();

  struct Source;

 private:
  MusicMedia();
  std::unique_ptr<Source> source_;
  StreamRecord* stream_ = nullptr;
  bool started_ = false;
  bool paused_ = false;
};

}  // namespace qm::audio

// Music files through streams: the MIDI synthesiser and FFmpeg's decoder as stream fills.
#include "audio/music_media.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "audio/midi_file.h"
#include "audio/sample.h"
#include "audio/stereo_downmix.h"
#include "audio/streams.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/media_decoder.h"
#include "platform/midi_synth.h"

namespace qm::audio {
namespace {

// The synthesiser renders at this rate, and Open gives the same rate to the stream it creates for
// a MIDI file.
constexpr int kMidiRate = 44100;
// Length in milliseconds of the buffer that Open asks CreateStream for. For a stereo 44100 Hz
// stream: 44100 * 100 / 1000 * 2 * 2 = 17640 bytes.
constexpr int kHalfMs = 100;

// Takes the text after the last dot and lowercases it. The result is empty when there is no dot,
// or when the last dot lies before the last '/', i.e. in a directory name. Examples:
// "music/Theme.MP3" gives "mp3"; "a.dir/tune" gives "".
std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ending = path.substr(dot + 1);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending;
}

// FFmpeg's container reader for a music file's extension; null for one we do not play.
const char* ContainerFor(const std::string& ending) {
  // Several extensions share one FFmpeg container: mp2 and mpa are read as mp3, opus as ogg, wma
  // as asf and m4a as mov. MIDI endings are absent because Open handles them before asking here.
  static constexpr std::pair<const char*, const char*> kContainers[] = {
      {"wav", "wav"}, {"mp3", "mp3"},  {"mp2", "mp3"},   {"mpa", "mp3"},  {"ogg", "ogg"},
      {"oga", "ogg"}, {"opus", "ogg"}, {"flac", "flac"}, {"aif", "aiff"}, {"aiff", "aiff"},
      {"au", "au"},   {"snd", "au"},   {"wma", "asf"},   {"m4a", "mov"},  {"aac", "aac"},
  };
  // Linear search with an exact match, so the ending must already be lowercased.
  for (const auto& [extension, container] : kContainers)
    if (ending == extension) return container;
  return nullptr;
}

// Returns false so callers can write `return Refuse(...)`. Open pairs it with the comma operator
// to return null instead.
bool Refuse(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

// What fills the music's stream: the synthesiser, or an FFmpeg file and the block it is part way through.
struct MusicMedia::Source {
  // Set only for MIDI files. Its presence is what selects the synthesiser path in FillMusic and
  // Rewind.
  std::unique_ptr<platform::MidiSynth> synth;
  std::string hostPath;
  const char* container = nullptr;
  std::unique_ptr<platform::MediaFile> media;
  int rate = 0;
  int channels = 0;  // as the file holds them
  // The decoded block being copied out, and how many of its frames are already used. blockFrame >=
  // block.frames means the block is spent.
  platform::MediaAudioBlock block;
  std::size_t blockFrame = 0;
  std::vector<int16_t> frame;  // one frame mixed down

  // Opens the file from its start. Open calls it first and Rewind calls it again. Assigning
  // `media` replaces any earlier file.
  bool OpenMedia(std::string* why) {
    media = platform::MediaFile::OpenFile(hostPath, container, why);
    if (!media) return false;
    const int index = media->BestStream(platform::MediaKind::Audio);
    if (index < 0) return Refuse(why, "no sound in the file");
    if (!media->OpenAudioDecoder(index)) return Refuse(why, "no decoder for the file's sound");
    const platform::MediaStreamInfo info = media->Stream(index);
    rate = info.sampleRate;
    channels = info.channels;
    // Open sizes and sets up the stream from these two values, so zero or negative ones are
    // refused here.
    if (rate <= 0 || channels <= 0) return Refuse(why, "the file's sound has no rate or no channels");
    // Dropping the old block makes the first fill after a reopen fetch fresh samples instead of
    // leftovers.
    block = {};
    blockFrame = 0;
    return true;
  }

  // Decoded frames into `out` until it is full; false at the end of the file.
  bool FillFromMedia(int16_t* out, std::size_t frames) {
    // The output holds `played` samples per frame, while the block holds `channels`. The two
    // strides differ whenever DownmixFrames reduces the channel count.
    const int played = PlayedChannels(channels);
    std::size_t done = 0;
    while (done < frames) {
      if (blockFrame >= block.frames) {
        platform::MediaFile::Item item = platform::MediaFile::Item::End;
        // Skips video frames. If `media` is null the item stays End, and any item other than an
        // audio block ends the fill.
        while (media && (item = media->Next()) == platform::MediaFile::Item::VideoFrame) {
        }
        if (item != platform::MediaFile::Item::AudioBlock) break;
        block = media->Audio();
        blockFrame = 0;
        // A block of another shape than the file began with cannot join the stream: it is skipped.
        if (block.channels != channels) block.frames = 0;
        continue;
      }
      // Copies as much as both the block and the request allow. Example: 4410 frames wanted, a
      // 1152-frame block with 1000 used, so 152 are copied.
      const std::size_t count = std::min(frames - done, block.frames - blockFrame);
      DownmixFrames(block.samples + blockFrame * static_cast<std::size_t>(channels), channels, count,
                    out + done * static_cast<std::size_t>(played));
      done += count;
      blockFrame += count;
    }
    // A fill that ends exactly at the file's end still returns true; the next fill returns false.
    if (done == frames) return true;
    // The unfilled tail is zeroed so nothing stale is played. Returning false tells the stream the
    // file has ended.
    std::memset(out + done * static_cast<std::size_t>(played), 0,
                (frames - done) * static_cast<std::size_t>(played) * sizeof(int16_t));
    return false;
  }

  // MIDI restarts the synthesiser. A media file is reopened with no reason reported.
  bool Rewind() {
    if (synth) return synth->Restart();
    return OpenMedia(nullptr);
  }
};

namespace {

// The stream's fill callback; `user` is the Source that Open passed to CreateStream. The
// synthesiser always renders stereo. Example: 17640 bytes / (2 * 2) = 4410 frames.
bool FillMusic(StreamRecord*, void* destination, int bytes, void* user) {
  auto& source = *static_cast<MusicMedia::Source*>(user);
  auto* out = static_cast<int16_t*>(destination);
  const int played = source.synth ? 2 : PlayedChannels(source.channels);
  const int frames = bytes / (2 * played);
  if (source.synth) {
    if (source.synth->Render(out, frames)) return true;
    return false;
  }
  return source.FillFromMedia(out, static_cast<std::size_t>(frames));
}

}  // namespace

MusicMedia::MusicMedia() : source_(std::make_unique<Source>()) {}

// Runs before source_ is destroyed, so the stream, which holds a pointer into Source, is freed
// first.
MusicMedia::~MusicMedia() {
  if (stream_ != nullptr) FreeStream(stream_);
}

std::unique_ptr<MusicMedia> MusicMedia::Open(const std::string& hostPath, std::string* why) {
  std::unique_ptr<MusicMedia> music(new MusicMedia);
  Source& source = *music->source_;
  source.hostPath = hostPath;
  const std::string ending = LowerExtension(hostPath);
  if (!platform::FileExists(hostPath)) return Refuse(why, "no such file"), nullptr;
  if (ending == "mid" || ending == "midi") {
    // MIDI files larger than 64 MiB are refused by the read.
    constexpr std::size_t kLargestMidiFile = std::size_t{64} << 20;
    const platform::FileBytes file = platform::ReadWholeFile(hostPath, kLargestMidiFile);
    if (!file.Ok()) return Refuse(why, platform::DescribeReadFailure(file, kLargestMidiFile)), nullptr;
    std::string_view smf;
    // CheckMidiFile writes its own reason into `why` and points `smf` at the data given to the
    // synthesiser.
    if (!CheckMidiFile(file.bytes, smf, why)) return nullptr;
    source.synth = platform::MidiSynth::Open(smf, platform::MidiSoundfontPath(), kMidiRate, why);
    if (!source.synth) return nullptr;
    source.rate = kMidiRate;
    source.channels = 2;
  } else {
    source.container = ContainerFor(ending);
    if (source.container == nullptr) return Refuse(why, "no player for ." + ending + " files"), nullptr;
    if (!source.OpenMedia(why)) return nullptr;
  }
  const int played = PlayedChannels(source.channels);
  const uint32_t mode =
      kSample16Bits | kSampleSigned | (played == 2 ? kSampleStereo : kSampleMono) | kSampleLoopOff;
  // Integer steps: rate * 100 / 1000 is the frame count, and times 2 bytes times played channels
  // gives bytes.
  const int halfBytes = source.rate * kHalfMs / 1000 * 2 * played;
  // &source stays valid for the stream's life because Source lives on the heap, owned by source_.
  music->stream_ = CreateStream(FillMusic, halfBytes, mode, source.rate, &source);
  // If creation fails, stream_ stays null, so the destructor of the discarded object skips
  // FreeStream.
  if (music->stream_ == nullptr) return Refuse(why, "the sound engine cannot play it"), nullptr;
  return music;
}

bool MusicMedia::Play() {
  // A run that has ended is stopped first, which rewinds it, so Play starts again from the
  // beginning.
  if (started_ && Finished()) Stop();
  paused_ = false;
  SetStreamPaused(stream_, false);
  // If the stream is still playing (for example, it was only paused), unpausing is enough. A fresh
  // PlayStream is needed otherwise, and a negative result means it failed.
  if (IsStreamPlaying(stream_)) return true;
  started_ = PlayStream(kAnyChannel, stream_) >= 0;
  return started_;
}

bool MusicMedia::Stop() {
  StopStream(stream_);
  started_ = false;
  paused_ = false;
  SetStreamPaused(stream_, false);
  // Stop's result is whether the source could go back to its start.
  return source_->Rewind();
}

bool MusicMedia::Pause() {
  paused_ = true;
  return SetStreamPaused(stream_, true);
}

bool MusicMedia::Resume() {
  paused_ = false;
  return SetStreamPaused(stream_, false);
}

// False until a Play has succeeded, so an unplayed music never counts as finished.
bool MusicMedia::Finished() { return started_ && !IsStreamPlaying(stream_); }

int MusicMedia::PositionMs() { return GetStreamTimeMs(stream_); }

}  // namespace qm::audio

// Decoding media files through FFmpeg (libavformat, libavcodec, libswscale, libavutil), opened
// through platform/shared_library.h the first time a file is opened: linking them would load them,
// and everything they pull in, at every start of the system, while most programs never need them.
//
// A MediaFile is one open container, from a host path or from bytes in memory, read through the
// one container reader the caller names (a file is never asked to open others). It lists its
// streams; the caller opens a decoder for the video stream and/or the audio stream it wants and
// then reads decoded items in file order with Next(): a video frame (converted on request into
// 32-bit pixels) or a block of audio samples (interleaved signed 16 bits). Damage found while
// reading ends the file as its end would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

enum class MediaKind { Video, Audio, Other };

// One stream of the container, as its headers describe it.
struct MediaStreamInfo {
  MediaKind kind = MediaKind::Other;
  int width = 0, height = 0;   // video
  double framesPerSecond = 0;  // video: the average rate, else the base rate; 0 when none is named
  int sampleRate = 0;          // audio
  int channels = 0;            // audio
};

// Decoded audio: `frames` samples for each of `channels` channels, interleaved.
struct MediaAudioBlock {
  int sampleRate = 0;
  int channels = 0;
  std::size_t frames = 0;
  const int16_t* samples = nullptr;
};

class MediaFile {
 public:
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  // Opens the host path, or bytes the file keeps a view of (they must outlive it), through the
  // container reader `container` (FFmpeg's short name: "avi", "mp3", ...), and reads the stream
  // information. Null, with `why` saying what was wrong: the library's own message when FFmpeg
  // cannot be opened, else "out of memory", "not an <container> file", "damaged <container> file".
  static std::unique_ptr<MediaFile> OpenFile(const std::string& hostPath, const char* container,
                                             std::string* why = nullptr);
  static std::unique_ptr<MediaFile> OpenMemory(std::string_view bytes, const char* container,
                                               std::string* why = nullptr);

  int StreamCount() const;
  MediaStreamInfo Stream(int index) const;
  // The stream of `kind` FFmpeg thinks best (an audio stream `related` to a video stream when
  // given), or -1.
  int BestStream(MediaKind kind, int related = -1) const;

  // Opens a single-threaded decoder for the stream; false when FFmpeg has none for it. Packets of
  // streams without an open decoder are skipped.
  bool OpenVideoDecoder(int index);
  bool OpenAudioDecoder(int index);
  bool HasVideoDecoder() const;
  bool HasAudioDecoder() const;

  enum class Item { VideoFrame, AudioBlock, End };
  // Decodes on to the next video frame or block of audio samples; End at the end of the file or
  // when the rest cannot be decoded. Audio blocks of a shape no output takes (no channels, more
  // than eight, no rate) are skipped.
  Item Next();
  // After VideoFrame: the frame's size.
  int FrameWidth() const;
  int FrameHeight() const;
  // After VideoFrame: writes the frame, scaled to width x height by nearest pixels, as 32-bit
  // pixels with blue at the lowest byte; the fourth byte is unspecified. False when the
  // conversion failed.
  bool ConvertFrame(uint8_t* bits, int pitch, int width, int height);
  // After AudioBlock: the samples (valid until the next call of Next).
  MediaAudioBlock Audio() const;

 private:
  struct State;
  MediaFile();
  bool Open(const std::string& hostPath, std::string_view bytes, bool fromMemory, const char* container,
            std::string* why);

  std::unique_ptr<State> state_;
};

}  // namespace qm::platform

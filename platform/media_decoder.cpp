// Media files through FFmpeg.
#include "platform/media_decoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/media_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace qm::platform {
namespace {

// The size of the buffer that avio fills through MemoryReader::Read. Once it is handed to
// avio_alloc_context, the context holds it, and ~State frees it through io->buffer.
constexpr int kMemoryBlockBytes = 64 * 1024;
// What the stream information step may read before it settles (keeps damaged files cheap).
constexpr int64_t kProbeBytes = 1 << 20;
// TakeAudioFrame drops frames with more channels than this.
constexpr int kMostChannels = 8;

// FFmpeg reports nothing to the terminal: a refused file is reported to the program instead.
void QuietenFfmpegOnce() {
  // A function-local static is initialised exactly once, even across threads. av_log_set_level
  // affects the whole process.
  static const bool quiet = [] {
    Video().av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
}

// Bytes in memory as an input for the container reader.
struct MemoryReader {
  std::string_view bytes;
  std::size_t position = 0;

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto& reader = *static_cast<MemoryReader*>(opaque);
    // Read copies at most `size` bytes from `position`: with 100 bytes held, position 90 and size
    // 32, it copies 10. At the end it returns AVERROR_EOF rather than 0.
    const std::size_t left = reader.bytes.size() - reader.position;
    if (left == 0) return AVERROR_EOF;
    const std::size_t count = std::min(left, static_cast<std::size_t>(size));
    std::memcpy(buffer, reader.bytes.data() + reader.position, count);
    reader.position += count;
    return static_cast<int>(count);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto& reader = *static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<int64_t>(reader.bytes.size());
    // AVSEEK_SIZE asks only for the total size and leaves the position where it is.
    if (whence & AVSEEK_SIZE) return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        base = static_cast<int64_t>(reader.position);
        break;
      case SEEK_END:
        base = size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // Targets outside 0..size are refused. With 100 bytes, SEEK_END with offset -20 lands at 80;
    // SEEK_CUR from 90 with offset 20 would reach 110 and is refused. Landing exactly at size is
    // allowed, and the next Read then returns EOF.
    if (offset > size - base || offset < -base) return AVERROR(EINVAL);
    reader.position = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
};

// One sample of any of FFmpeg's plain sample formats as signed 16 bits.
int16_t SampleAsInt16(const uint8_t* at, AVSampleFormat format) {
  // av_get_packed_sample_fmt maps each planar format to its packed twin, so one switch covers both
  // layouts; the caller has already found the sample's address.
  switch (Video().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned 8-bit is offset by 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      return static_cast<int16_t>((static_cast<int>(*at) - 128) * 256);
    case AV_SAMPLE_FMT_S16: {
      int16_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    case AV_SAMPLE_FMT_S32: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      // Only the high 16 bits are kept: 0x7FFF0000 becomes 32767.
      return static_cast<int16_t>(v >> 16);
    }
    case AV_SAMPLE_FMT_S64: {
      int64_t v;
      std::memcpy(&v, at, sizeof v);
      return static_cast<int16_t>(v >> 48);
    }
    case AV_SAMPLE_FMT_FLT: {
      float v;
      std::memcpy(&v, at, sizeof v);
      // NaN and infinities become silence, and values outside -1..1 are clipped: 0.5 gives
      // lround(16383.5), which is 16384.
      return static_cast<int16_t>(
          std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, -1.0f, 1.0f) * 32767.0f));
    }
    case AV_SAMPLE_FMT_DBL: {
      double v;
      std::memcpy(&v, at, sizeof v);
      return static_cast<int16_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, -1.0, 1.0) * 32767.0));
    }
    default:
      // Any other format reads as silence.
      return 0;
  }
}

// A decoder for a stream of the file, single-threaded (frames are decoded on the caller's thread,
// in order). Null when FFmpeg has none for it.
AVCodecContext* OpenDecoder(const AVStream& stream) {
  const AVCodec* codec = Video().avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = Video().avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  // A single thread keeps decoding on the caller's thread, with each frame returned as soon as its
  // packet goes in.
  context->thread_count = 1;
  // The stream's codec parameters (size, format, extradata) are copied in before opening. On
  // failure the context is freed here, so callers see only null.
  if (Video().avcodec_parameters_to_context(context, stream.codecpar) < 0 ||
      Video().avcodec_open2(context, codec, nullptr) < 0) {
    Video().avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

// Lets each failure path in Open set the reason and return false in one statement; `why` may be
// null.
bool Refuse(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return false;
}

std::string Uppercase(const char* text) {
  std::string upper(text);
  // toupper takes the byte as unsigned char so that negative chars stay defined: "avi" becomes
  // "AVI".
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

// State holds every FFmpeg object of one open file, from the container through decoders and frames
// to the audio block handed out.
struct MediaFile::State {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  MemoryReader memory;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1, audioIndex = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;       // the last video frame
  AVFrame* soundFrame = nullptr;  // the last audio frame
  SwsContext* scaler = nullptr;
  // Set once av_read_frame fails; after that Next reads no more packets.
  bool draining = false;
  bool audioWaiting = false;  // an audio packet went in; its frames may still come out
  std::vector<int16_t> samples;
  MediaAudioBlock block;

  ~State() {
    // FFmpeg's free functions accept null pointers, so a State left half-built by a failed Open is
    // released the same way.
    Video().sws_freeContext(scaler);
    Video().av_frame_free(&frame);
    Video().av_frame_free(&soundFrame);
    Video().av_packet_free(&packet);
    Video().avcodec_free_context(&video);
    Video().avcodec_free_context(&audio);
    Video().avformat_close_input(&format);  // also frees a custom reader's context, not its buffer
    if (io != nullptr) {
      // The buffer is freed through io->buffer because avio may have swapped in a buffer of its
      // own.
      Video().av_freep(&io->buffer);
      Video().avio_context_free(&io);
    }
  }

  // The last audio frame as interleaved 16-bit samples; false for a shape no output takes.
  bool TakeAudioFrame() {
    const AVFrame& f = *soundFrame;
    const int channels = f.ch_layout.nb_channels;
    const auto sampleFormat = static_cast<AVSampleFormat>(f.format);
    const int bytes = Video().av_get_bytes_per_sample(sampleFormat);
    // Returning false makes Next drop this frame and ask the decoder for the next one.
    if (channels <= 0 || channels > kMostChannels || bytes <= 0 || f.nb_samples <= 0 || f.sample_rate <= 0)
      return false;
    const bool planar = Video().av_sample_fmt_is_planar(sampleFormat) != 0;
    samples.resize(static_cast<std::size_t>(f.nb_samples) * static_cast<std::size_t>(channels));
    for (int i = 0; i < f.nb_samples; ++i) {
      for (int c = 0; c < channels; ++c) {
        // A planar frame keeps each channel in its own plane; a packed frame interleaves them in
        // plane 0. For stereo 16-bit packed, sample 3 of channel 1 starts at (3*2+1)*2 = 14 bytes.
        const uint8_t* at =
            planar ? f.extended_data[c] + static_cast<std::ptrdiff_t>(i) * bytes
                   : f.extended_data[0] + (static_cast<std::ptrdiff_t>(i) * channels + c) * bytes;
        samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) +
                static_cast<std::size_t>(c)] = SampleAsInt16(at, sampleFormat);
      }
    }
    // The block points into `samples`, which the next audio frame overwrites; this is why Audio()
    // holds only until the next Next.
    block = {f.sample_rate, channels, static_cast<std::size_t>(f.nb_samples), samples.data()};
    return true;
  }
};

MediaFile::MediaFile() = default;
MediaFile::~MediaFile() = default;

std::unique_ptr<MediaFile> MediaFile::OpenFile(const std::string& hostPath, const char* container,
                                               std::string* why) {
  // The constructor is private, so make_unique cannot reach it, and the object is built with new
  // inside the member.
  std::unique_ptr<MediaFile> file(new MediaFile);
  if (!file->Open(hostPath, {}, false, container, why)) return nullptr;
  return file;
}

std::unique_ptr<MediaFile> MediaFile::OpenMemory(std::string_view bytes, const char* container,
                                                 std::string* why) {
  std::unique_ptr<MediaFile> file(new MediaFile);
  if (!file->Open({}, bytes, true, container, why)) return nullptr;
  return file;
}

bool MediaFile::Open(const std::string& hostPath, std::string_view bytes, bool fromMemory,
                     const char* container, std::string* why) {
  std::string unavailable;
  // The FFmpeg libraries are loaded on the first call. Null means they could not be loaded, with
  // the reason in `unavailable`.
  if (LoadVideoFunctions(&unavailable) == nullptr) return Refuse(why, unavailable);
  QuietenFfmpegOnce();
  // state_ exists before any failure can occur, so whatever was already allocated is freed when
  // the caller drops the MediaFile.
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.format = Video().avformat_alloc_context();
  s.packet = Video().av_packet_alloc();
  s.frame = Video().av_frame_alloc();
  s.soundFrame = Video().av_frame_alloc();
  if (s.format == nullptr || s.packet == nullptr || s.frame == nullptr || s.soundFrame == nullptr)
    return Refuse(why, "out of memory");
  s.format->probesize = kProbeBytes;
  AVDictionary* options = nullptr;
  // The whitelists allow only the file protocol and only the named container, so probing cannot
  // open the data as some other format.
  Video().av_dict_set(&options, "protocol_whitelist", "file", 0);
  Video().av_dict_set(&options, "format_whitelist", container, 0);
  // Bytes in memory are read through a custom AVIOContext built on MemoryReader (write flag 0).
  // AVFMT_FLAG_CUSTOM_IO marks pb as supplied by the caller.
  if (fromMemory) {
    auto* buffer = static_cast<uint8_t*>(Video().av_malloc(kMemoryBlockBytes));
    s.memory = MemoryReader{bytes, 0};
    s.io = buffer != nullptr ? Video().avio_alloc_context(buffer, kMemoryBlockBytes, 0, &s.memory,
                                                          MemoryReader::Read, nullptr, MemoryReader::Seek)
                             : nullptr;
    if (s.io == nullptr) {
      // When av_malloc failed, buffer is null and av_free does nothing. When only the context
      // failed, no context owns the buffer, so it is freed here.
      Video().av_free(buffer);
      Video().av_dict_free(&options);
      return Refuse(why, "out of memory");
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  const AVInputFormat* reader = Video().av_find_input_format(container);
  // The "file:" prefix names the protocol explicitly, so a path containing a colon is not taken
  // for another protocol. Memory input passes an empty URL because the data comes from pb.
  const std::string url = fromMemory ? std::string() : "file:" + hostPath;
  const int opened = Video().avformat_open_input(&s.format, url.c_str(), reader, &options);
  Video().av_dict_free(&options);
  if (opened < 0) {
    // Clearing the pointer keeps ~State from closing the context a second time.
    s.format = nullptr;  // freed by the failed open
    return Refuse(why, "not an " + Uppercase(container) + " file");
  }
  // This may decode a few packets to fill in codec parameters; probesize bounds how far it reads.
  if (Video().avformat_find_stream_info(s.format, nullptr) < 0)
    return Refuse(why, "damaged " + Uppercase(container) + " file");
  return true;
}

int MediaFile::StreamCount() const { return static_cast<int>(state_->format->nb_streams); }

MediaStreamInfo MediaFile::Stream(int index) const {
  MediaStreamInfo info;
  if (index < 0 || index >= StreamCount()) return info;
  const AVStream& stream = *state_->format->streams[index];
  const AVCodecParameters& parameters = *stream.codecpar;
  if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
    info.kind = MediaKind::Video;
    info.width = parameters.width;
    info.height = parameters.height;
    // The average rate is preferred, and a missing or non-positive one falls back to r_frame_rate:
    // 30000/1001 gives 29.97.
    AVRational rate = stream.avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream.r_frame_rate;
    info.framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
    info.kind = MediaKind::Audio;
    info.sampleRate = parameters.sample_rate;
    info.channels = parameters.ch_layout.nb_channels;
  }
  return info;
}

int MediaFile::BestStream(MediaKind kind, int related) const {
  if (kind == MediaKind::Other) return -1;
  const AVMediaType type = kind == MediaKind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  // Every negative result (no such stream, no decoder) becomes -1.
  const int index = Video().av_find_best_stream(state_->format, type, -1, related, nullptr, 0);
  return index >= 0 ? index : -1;
}

bool MediaFile::OpenVideoDecoder(int index) {
  State& s = *state_;
  // A second decoder of the same kind is refused, so a decoder cannot be swapped out in the middle
  // of reading.
  if (index < 0 || index >= StreamCount() || s.video != nullptr) return false;
  s.video = OpenDecoder(*s.format->streams[index]);
  if (s.video == nullptr) return false;
  s.videoIndex = index;
  return true;
}

bool MediaFile::OpenAudioDecoder(int index) {
  State& s = *state_;
  if (index < 0 || index >= StreamCount() || s.audio != nullptr) return false;
  s.audio = OpenDecoder(*s.format->streams[index]);
  if (s.audio == nullptr) return false;
  s.audioIndex = index;
  return true;
}

bool MediaFile::HasVideoDecoder() const { return state_->video != nullptr; }
bool MediaFile::HasAudioDecoder() const { return state_->audio != nullptr; }

// Each loop pass goes through the same steps in order: drain pending audio frames, then take a
// video frame the decoder already holds, then read one more packet and feed it to the decoder its
// stream belongs to.
MediaFile::Item MediaFile::Next() {
  State& s = *state_;
  for (;;) {
    // The frames of an audio packet come out before anything else is read.
    while (s.audioWaiting) {
      // A nonzero result (EAGAIN or EOF) means the packet has given all its frames.
      if (Video().avcodec_receive_frame(s.audio, s.soundFrame) != 0) {
        s.audioWaiting = false;
      } else if (s.TakeAudioFrame()) {
        return Item::AudioBlock;
      }
    }
    if (s.video != nullptr) {
      // The decoder may still hold frames from earlier packets. EAGAIN means it needs more input;
      // any other error, or EAGAIN after draining, ends the file.
      const int received = Video().avcodec_receive_frame(s.video, s.frame);
      if (received == 0) return Item::VideoFrame;
      if (received != AVERROR(EAGAIN) || s.draining) return Item::End;
    } else if (s.draining) {
      return Item::End;
    }
    if (Video().av_read_frame(s.format, s.packet) < 0) {
      // The end of the file (or damage there): what the decoder still holds comes out first.
      if (s.video != nullptr) Video().avcodec_send_packet(s.video, nullptr);
      s.draining = true;
      continue;
    }
    if (s.video != nullptr && s.packet->stream_index == s.videoIndex) {
      Video().avcodec_send_packet(s.video, s.packet);  // a damaged packet is skipped
    } else if (s.audio != nullptr && s.packet->stream_index == s.audioIndex) {
      // audioWaiting is set only when the decoder accepted the packet, so a refused audio packet
      // yields nothing.
      s.audioWaiting = Video().avcodec_send_packet(s.audio, s.packet) == 0;
    }
    // Unreferencing releases the packet's data so the same AVPacket can be reused for the next
    // read.
    Video().av_packet_unref(s.packet);
  }
}

int MediaFile::FrameWidth() const { return state_->frame->width; }
int MediaFile::FrameHeight() const { return state_->frame->height; }

bool MediaFile::ConvertFrame(uint8_t* bits, int pitch, int width, int height) {
  State& s = *state_;
  // The cached scaler is reused while the source size, source format and target stay the same; any
  // change makes FFmpeg build a new one. SWS_POINT picks nearest pixels, and BGR0 writes bytes B,
  // G, R, X.
  s.scaler = Video().sws_getCachedContext(s.scaler, s.frame->width, s.frame->height,
                                          static_cast<AVPixelFormat>(s.frame->format), width, height,
                                          AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) return false;
  // The packed output has a single plane, and `pitch` is its bytes per row.
  uint8_t* planes[4] = {bits, nullptr, nullptr, nullptr};
  int strides[4] = {pitch, 0, 0, 0};
  // sws_scale returns the number of output rows written, so a positive count is taken as success.
  return Video().sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides) >
         0;
}

// The block is returned by value, but its samples pointer still points into State::samples.
MediaAudioBlock MediaFile::Audio() const { return state_->block; }

}  // namespace qm::platform

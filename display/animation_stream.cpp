// AVI animations through the media decoder of the platform layer.
#include "display/animation_stream.h"

#include <cmath>

#include "platform/media_decoder.h"
#include "runtime/animation_sound.h"

namespace qm {
namespace {

// The rate used when the stream reports none, or one that is not finite or lies outside 1 to 1000
// frames a second.
constexpr double kDefaultFramesPerSecond = 25;

}  // namespace

// The decoding state of one pass through the file: Open makes a new one and Rewind discards it, so
// the staging surface and the track flag last only until the next Rewind.
struct AnimationStream::Decoder {
  std::unique_ptr<platform::MediaFile> media;
  platform::Surface* staging = nullptr;  // 32-bit frames for surfaces of other formats
  bool haveFrame = false;
  // Set when the first audio block begins the sound track; the destructor and Rewind end the track
  // only when this is set and there is a sound output.
  bool trackBegun = false;

  ~Decoder() {
    if (staging != nullptr) staging->Release();
  }
};

AnimationStream::AnimationStream() = default;

// The track opened under soundId_ is ended before the decoder goes.
AnimationStream::~AnimationStream() {
  if (decoder_ != nullptr && decoder_->trackBegun && sound_ != nullptr) sound_->EndTrack(soundId_);
}

// decoder_ is only kept once media opened, because Open resets it when the media cannot be opened,
// so media is never null here.
bool AnimationStream::HasSoundTrack() const {
  return decoder_ != nullptr && decoder_->media->HasAudioDecoder();
}

// path_ is left non-empty, which makes Open and every later Rewind open the file; null with `why`
// filled when Open refuses it.
std::unique_ptr<AnimationStream> AnimationStream::OpenFile(const std::string& hostPath,
                                                           AnimationSoundOutput* sound, int soundId,
                                                           std::string* why) {
  std::unique_ptr<AnimationStream> stream(new AnimationStream);
  stream->path_ = hostPath;
  stream->sound_ = sound;
  stream->soundId_ = soundId;
  if (!stream->Open(why)) return nullptr;
  return stream;
}

// path_ stays empty, which makes Open and every later Rewind read the media from bytes_.
std::unique_ptr<AnimationStream> AnimationStream::OpenMemory(std::string_view bytes,
                                                             AnimationSoundOutput* sound, int soundId,
                                                             std::string* why) {
  std::unique_ptr<AnimationStream> stream(new AnimationStream);
  stream->bytes_ = bytes;
  stream->sound_ = sound;
  stream->soundId_ = soundId;
  if (!stream->Open(why)) return nullptr;
  return stream;
}

namespace {

// Lets each check in Open report its reason and fail in one statement; `why` may be null, as it is
// when Rewind reopens.
bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// The product is taken in 64 bits, so the pixel limit is compared even where the int product would
// overflow.
bool AcceptableSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxAnimationSide && height <= kMaxAnimationSide &&
         int64_t{width} * height <= kMaxAnimationPixels;
}

}  // namespace

// Opens media, then the video stream, its size, its decoder, the rate, the audio decoder and
// finally one decoded frame; each step fails the open with its reason.
bool AnimationStream::Open(std::string* why) {
  using platform::MediaKind;
  decoder_ = std::make_unique<Decoder>();
  Decoder& d = *decoder_;
  d.media = path_.empty() ? platform::MediaFile::OpenMemory(bytes_, "avi", why)
                          : platform::MediaFile::OpenFile(path_, "avi", why);
  if (d.media == nullptr) {
    decoder_.reset();
    return false;
  }
  platform::MediaFile& media = *d.media;
  const int videoIndex = media.BestStream(MediaKind::Video);
  if (videoIndex < 0) return Refuse(why, "no video stream");
  const platform::MediaStreamInfo video = media.Stream(videoIndex);
  if (!AcceptableSize(video.width, video.height)) return Refuse(why, "bad frame size");
  width_ = video.width;
  height_ = video.height;
  if (!media.OpenVideoDecoder(videoIndex)) return Refuse(why, "no decoder for the video");
  const double fps = video.framesPerSecond > 0 ? video.framesPerSecond : kDefaultFramesPerSecond;
  // A reported rate of 0 gives 25; 29.97 is kept; 2000 or a NaN gives 25.
  framesPerSecond_ = std::isfinite(fps) && fps >= 1 && fps <= 1000 ? fps : kDefaultFramesPerSecond;

  // A track without a decoder plays silent.
  const int audioIndex = media.BestStream(MediaKind::Audio, videoIndex);
  if (audioIndex >= 0) media.OpenAudioDecoder(audioIndex);

  // A file whose first frame cannot be decoded is no animation; the frame waits for NextFrame.
  if (!NextFrame()) return Refuse(why, "no frame can be decoded");
  // Set only after the probe: NextFrame would otherwise hand back the flag instead of decoding.
  // The next NextFrame returns this frame, so callers see frame 0.
  probedFrameWaiting_ = true;
  return true;
}

// Reads media items in file order: audio blocks go to the sound output as they arrive, between
// frames, until a video frame of an acceptable size or the end. The first block begins the track
// with its rate and channels.
bool AnimationStream::NextFrame() {
  if (probedFrameWaiting_) {
    probedFrameWaiting_ = false;
    return true;
  }
  if (decoder_ == nullptr) return false;
  Decoder& d = *decoder_;
  for (;;) {
    switch (d.media->Next()) {
      case platform::MediaFile::Item::VideoFrame:
        if (AcceptableSize(d.media->FrameWidth(), d.media->FrameHeight())) {
          d.haveFrame = true;
          return true;
        }
        break;  // a frame of an impossible size is skipped
      case platform::MediaFile::Item::AudioBlock:
        if (sound_ != nullptr) {
          const platform::MediaAudioBlock block = d.media->Audio();
          if (!d.trackBegun) {
            sound_->BeginTrack(soundId_, block.sampleRate, block.channels);
            d.trackBegun = true;
          }
          sound_->WriteSamples(soundId_, block.samples, block.frames);
        }
        break;
      case platform::MediaFile::Item::End:
        // Cleared so that ConvertFrameInto refuses once the file has ended.
        d.haveFrame = false;
        return false;
    }
  }
}

// The surface must have the stream's exact size. A 32-bit surface is written directly; another
// format goes through a 32-bit staging surface, made once per decoder, and a Blt converts it.
bool AnimationStream::ConvertFrameInto(platform::Surface& surface) {
  if (decoder_ == nullptr || !decoder_->haveFrame || surface.Width() != width_ || surface.Height() != height_)
    return false;
  Decoder& d = *decoder_;
  // Into 8 bits a channel first, blue at the lowest byte (the layout of a 32-bit surface), so that
  // every display format gets its pixels as the surface conversion truncates them.
  platform::Surface* staging = &surface;
  if (surface.Format() != platform::PixelFormat::X8R8G8B8) {
    if (d.staging == nullptr) {
      d.staging = platform::NewSystemSurface(width_, height_, platform::PixelFormat::X8R8G8B8);
      if (d.staging == nullptr) return false;
    }
    staging = d.staging;
  }
  bool converted = false;
  platform::LockedRect locked;
  // If the lock fails, converted stays false and nothing is copied.
  if (staging->Lock(nullptr, platform::kLockWait, locked) == platform::DisplayResult::Ok) {
    converted = d.media->ConvertFrame(locked.bits, locked.pitch, width_, height_);
    // The unused byte of a 32-bit pixel is 0 in every pixel the system makes (colour keys compare
    // whole values); the conversion may have set it.
    if (converted && staging == &surface) {
      for (int y = 0; y < locked.height; ++y) {
        uint8_t* row = locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch;
        for (int x = 0; x < locked.width; ++x) row[x * 4 + 3] = 0;
      }
    }
    staging->Unlock();
  }
  // A failed Blt makes the call fail even though the staging surface holds the frame.
  if (converted && staging != &surface)
    converted = surface.Blt(nullptr, staging, nullptr, 0) == platform::DisplayResult::Ok;
  return converted;
}

// Ends the sound track, then reopens from the same path or bytes with no reason text; the new Open
// decodes and holds frame 0 again.
bool AnimationStream::Rewind() {
  if (decoder_ != nullptr && decoder_->trackBegun && sound_ != nullptr) sound_->EndTrack(soundId_);
  decoder_.reset();
  probedFrameWaiting_ = false;
  if (Open(nullptr)) return true;
  // Open may keep a decoder after a later refusal; reset here, NextFrame and ConvertFrameInto
  // return false after a failed Rewind.
  decoder_.reset();
  return false;
}

}  // namespace qm

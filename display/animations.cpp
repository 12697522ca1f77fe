// AVI animations: the records, their operations and the frame step.
#include "display/animations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/display_state.h"
#include "display/draw_request_queue.h"
#include "display/frame_present.h"
#include "display/surface_retry.h"
#include "platform/clock.h"
#include "platform/constant_init.h"
#include "runtime/animation_sound.h"
#include "runtime/packed_files.h"

namespace qm {

// The flags of each slot: UpdateAnimations visits only slots whose `exists` is set, and an
// animation that ends without looping clears `playing` here.
std::array<AnimationSlotFlags, kAnimationSlots> AnimationSlots;
// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT std::array<AnimationRecord, kAnimationSlots> AnimationRecords;

namespace {

using platform::DisplayResult;
using platform::Surface;

// LoadAnimation keeps at most this many characters of the name.
constexpr std::size_t kFileNameLimit = 255;

// `n` is used as the index unchecked.
AnimationRecord& Record(int32_t n) { return AnimationRecords[static_cast<std::size_t>(n)]; }

// For example 2147483000 + 1000 gives 2147483647 instead of wrapping.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The clock reading at which frame 0 was due, so that `frames` frames have been due by now.
uint32_t StartForFramesShown(const AnimationRecord& r) {
  const double fps = r.stream != nullptr ? r.stream->FramesPerSecond() : 25.0;
  // For example 50 frames at 25 fps are 2000 ms, so the start is now - 2000 and a resumed
  // animation goes on from frame 50 instead of catching up the paused time. The unsigned
  // subtraction wraps as `now - startMs` does in UpdateAnimationFrame.
  const auto shownMs = static_cast<uint64_t>(static_cast<double>(r.framesDecoded) * 1000.0 / fps);
  return platform::TimeMs() - static_cast<uint32_t>(shownMs);
}

// The destination clipped to the target's surface (the display when the target has none), the
// frame cut in the same proportion. A destination without width or height is left alone: it
// draws nothing.
void ClipAnimationRect(int32_t n) {
  AnimationRecord& r = Record(n);
  // The source starts again from the whole frame, so clipping twice never cuts it twice.
  r.source = r.frame;
  const Surface* target = AnimationTargetSurface(r.targetBitmap);
  const int64_t width = target != nullptr ? target->Width() : TheDisplay.displayWidth;
  const int64_t height = target != nullptr ? target->Height() : TheDisplay.displayHeight;
  AnimationRect& d = r.destination;
  const int64_t destWidth = int64_t{d.right} - d.left, destHeight = int64_t{d.bottom} - d.top;
  if (destWidth <= 0 || destHeight <= 0) return;
  // Frame pixels per destination pixel. A 320-wide frame into left -100, right 540 gives 0.5:
  // source.left becomes 50 and left 0; on a 400-wide target, right cuts 70 to give source.right
  // 250 and right 400.
  const double sx = static_cast<double>(r.source.right - r.source.left) / static_cast<double>(destWidth);
  const double sy = static_cast<double>(r.source.bottom - r.source.top) / static_cast<double>(destHeight);
  auto cut = [](double scale, int64_t pixels) {
    return ClampToInt32(static_cast<int64_t>(scale * static_cast<double>(pixels)));
  };
  if (d.left < 0) {
    r.source.left += cut(sx, -int64_t{d.left});
    d.left = 0;
  }
  if (d.top < 0) {
    r.source.top += cut(sy, -int64_t{d.top});
    d.top = 0;
  }
  if (d.right > width) {
    r.source.right -= cut(sx, d.right - width);
    d.right = static_cast<int32_t>(width);
  }
  if (d.bottom > height) {
    r.source.bottom -= cut(sy, d.bottom - height);
    d.bottom = static_cast<int32_t>(height);
  }
}

// The frame's size, as the stream reports it.
void ReadAnimationFormat(int32_t n) {
  AnimationRecord& r = Record(n);
  // The stream's frame from the origin; right and bottom are its width and height.
  r.frame = {0, 0, r.stream->Width(), r.stream->Height()};
  r.source = r.frame;
}

// The frame surface in the target's format, holding the last decoded frame when there is one.
int32_t CreateAnimationSample(int32_t n) {
  AnimationRecord& r = Record(n);
  Surface* target = AnimationTargetSurface(r.targetBitmap);
  // Without a target surface, or with a compressed one, this gives 0 and PlayAnimation deletes the
  // animation.
  if (target == nullptr || platform::IsCompressed(target->Format())) return 0;
  ClipAnimationRect(n);
  const int width = r.frame.right, height = r.frame.bottom;
  Surface*& frame = r.frameSurface;
  // The frame surface is kept only while it matches the frame size and the target's format;
  // otherwise it is released and made again.
  if (frame != nullptr &&
      (frame->Width() != width || frame->Height() != height || frame->Format() != target->Format())) {
    frame->Release();
    frame = nullptr;
  }
  if (frame == nullptr) {
    frame = platform::NewSystemSurface(width, height, target->Format());
    if (frame == nullptr) return 0;
    // Cleared to zero, so a surface with no frame draws zeros; when frames were already decoded,
    // as on a resume, the stream's current frame is converted in at once.
    frame->Fill(nullptr, 0);
    if (r.framesDecoded > 0) r.stream->ConvertFrameInto(*frame);
  }
  // DrawAnimationFrame draws only when this is 1.
  r.sampleReady = 1;
  return 1;
}

// Decoding stops; the frame surface keeps the last frame.
void ReleaseAnimationPlayback(int32_t n) { Record(n).running = false; }

void StartRunning(int32_t n) {
  AnimationRecord& r = Record(n);
  r.startMs = StartForFramesShown(r);
  r.running = true;
}

// The last decoded frame onto the target, from the source into the destination rectangle.
void DrawAnimationFrame(int32_t n) {
  AnimationRecord& r = Record(n);
  if (r.sampleReady != 1 || r.frameSurface == nullptr) return;
  Surface* target = AnimationTargetSurface(r.targetBitmap);
  if (target == nullptr) return;
  const platform::Rect destination{r.destination.left, r.destination.top, r.destination.right,
                                   r.destination.bottom};
  const platform::Rect source{r.source.left, r.source.top, r.source.right, r.source.bottom};
  // Drawn only when both rectangles are non-empty and wholly inside their surfaces, as after
  // clipping to a target that has not changed size since.
  const bool destinationInside = !destination.Empty() && destination.left >= 0 && destination.top >= 0 &&
                                 destination.right <= target->Width() &&
                                 destination.bottom <= target->Height();
  const bool sourceInside = !source.Empty() && source.left >= 0 && source.top >= 0 &&
                            source.right <= r.frameSurface->Width() &&
                            source.bottom <= r.frameSurface->Height();
  if (!destinationInside || !sourceInside) return;
  RetryWhileBusy([&] { return target->Blt(&destination, r.frameSurface, &source, 0); },
                 [] { return RestoreLostSurfaces() == 0; });
}

// Decodes every frame that is due by now (at least one after a start) and keeps the last in the
// frame surface. At the end of the file a looping animation starts again, another one stops.
void UpdateAnimationFrame(int32_t n) {
  AnimationRecord& r = Record(n);
  const uint32_t now = platform::TimeMs();
  // For example at 25 fps and 1000 ms since the start, due is 25 and the loop runs until 26
  // frames, 0 to 25, are decoded; frames passed over are decoded but only the last is converted.
  const auto due =
      static_cast<int64_t>(static_cast<double>(now - r.startMs) * r.stream->FramesPerSecond() / 1000.0);
  bool decoded = false, ended = false;
  while (r.framesDecoded == 0 || r.framesDecoded <= due) {
    if (!r.stream->NextFrame()) {
      ended = true;
      break;
    }
    ++r.framesDecoded;
    decoded = true;
  }
  if (decoded && r.frameSurface != nullptr) r.stream->ConvertFrameInto(*r.frameSurface);
  if (!ended) return;
  // A looping animation whose Rewind succeeds starts counting again from now; a failed Rewind ends
  // it as if it did not loop.
  if (r.loop == 1 && r.stream->Rewind()) {
    r.framesDecoded = 0;
    r.startMs = now;
    return;
  }
  ReleaseAnimationPlayback(n);
  AnimationSlots[static_cast<std::size_t>(n)].playing = 0;
}

}  // namespace

// 0 is the back buffer; 1 up to kBitmapSlots - 1 gives that bitmap's surface, null when there is
// none; any other number gives null.
Surface* AnimationTargetSurface(int32_t targetBitmap) {
  if (targetBitmap == 0) return BackBufferSurface();
  if (targetBitmap < 0 || targetBitmap >= kBitmapSlots) return nullptr;
  return TheDisplay.bitmapSurfaces[static_cast<std::size_t>(targetBitmap)];
}

// The old stream is dropped before the new one opens; the slot number is the sound id, so each
// slot has its own sound track.
int32_t OpenAnimationStream(int32_t n, const std::string& fileName) {
  AnimationRecord& r = Record(n);
  r.stream.reset();
  r.framesDecoded = 0;
  r.stream = AnimationStream::OpenFile(ResolveMediaPath(fileName, "avi"), &AnimationSound(), n);
  return r.stream != nullptr ? 1 : 0;
}

// The play builds the frame rectangle at 0,0 on target 0 and its frame surface, and the delete
// then drops stream and surface: the record keeps its name, ready for the next play to reopen. The
// play's result is not checked.
int32_t LoadAnimation(int32_t n, const std::string& fileName) {
  if (OpenAnimationStream(n, fileName) == 0) return 0;
  AnimationRecord& r = Record(n);
  r.fileName = fileName.substr(0, kFileNameLimit);
  r.destination = r.placed = AnimationRect{};
  PlayAnimation(n, false, 0, 0, 0, 0, 0, false);
  DeleteAnimation(n);
  return 1;
}

// A target below 0 keeps the previous one (ResumeAnimation passes -1). A running animation
// rewinds; a stopped one with a stream is deleted only when `restart` is set. When x2 and y2 are
// both 0 the destination is frame-sized at x1,y1: a 320 x 240 frame at 10,20 gives 10,20 to
// 330,260.
int32_t PlayAnimation(int32_t n, bool usePosition, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t targetBitmap, bool restart) {
  AnimationRecord& r = Record(n);
  if (targetBitmap >= 0) r.targetBitmap = targetBitmap;
  if (r.running) {
    if (!r.stream->Rewind()) {
      DeleteAnimation(n);
      return 0;
    }
    r.framesDecoded = 0;
  } else if (r.stream != nullptr && restart) {
    DeleteAnimation(n);
  }
  if (usePosition) {
    r.placed = {x1, y1, x2, y2};
  } else {
    x1 = r.placed.left;
    y1 = r.placed.top;
    x2 = r.placed.right;
    y2 = r.placed.bottom;
  }
  if (r.stream == nullptr && OpenAnimationStream(n, r.fileName) == 0) return 0;
  ReadAnimationFormat(n);
  if (x2 != 0 || y2 != 0) {
    r.destination = {x1, y1, x2, y2};
  } else {
    r.destination = {x1, y1, ClampToInt32(int64_t{x1} + r.frame.right),
                     ClampToInt32(int64_t{y1} + r.frame.bottom)};
  }
  if (CreateAnimationSample(n) == 0) {
    DeleteAnimation(n);
    return 0;
  }
  StartRunning(n);
  return 1;
}

// Keeps the name, position, target and loop setting, so a later play reopens the file.
int32_t StopAnimation(int32_t n) {
  if (Record(n).stream == nullptr) return 0;
  DeleteAnimation(n);
  return 1;
}

// The stream and frame surface stay; a resume continues from the frames already decoded.
int32_t PauseAnimation(int32_t n) {
  if (!Record(n).running) return 0;
  ReleaseAnimationPlayback(n);
  return 1;
}

// With the stream kept and no restart, PlayAnimation keeps framesDecoded, so StartRunning
// back-dates the start and playback goes on.
int32_t ResumeAnimation(int32_t n) {
  AnimationRecord& r = Record(n);
  if (r.running || r.stream == nullptr) return 0;
  return PlayAnimation(n, false, 0, 0, 0, 0, -1, false);
}

int32_t SetAnimationLoopOn(int32_t n) {
  Record(n).loop = 1;
  return 1;
}

int32_t SetAnimationLoopOff(int32_t n) {
  Record(n).loop = 0;
  return 1;
}

int32_t PlaceAnimation(int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  AnimationRecord& r = Record(n);
  // Both rectangles are set, then clipped against the target with the source taken from the
  // current frame size.
  r.placed = r.destination = {x1, y1, x2, y2};
  ClipAnimationRect(n);
  return 1;
}

// Reads the clipped destination, so a rectangle partly off the target reports only its visible
// part.
int32_t GetAnimationProperty(int32_t n, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  const AnimationRect& d = Record(n).destination;
  x = d.left;
  y = d.top;
  width = ClampToInt32(int64_t{d.right} - d.left);
  height = ClampToInt32(int64_t{d.bottom} - d.top);
  return 1;
}

// Only playback goes: name, position, target and loop setting stay. Releasing the stream ends its
// sound track.
int32_t DeleteAnimation(int32_t n) {
  AnimationRecord& r = Record(n);
  ReleaseAnimationPlayback(n);
  if (r.frameSurface != nullptr) r.frameSurface->Release();
  r.frameSurface = nullptr;
  r.stream.reset();
  r.framesDecoded = 0;
  return 1;
}

int32_t FreeAllAnimations() {
  for (int32_t n = 0; n < kAnimationSlots; ++n) {
    DeleteAnimation(n);
    // After the delete the record and flags return to their defaults, name and loop setting
    // included.
    Record(n) = AnimationRecord{};
    AnimationSlots[static_cast<std::size_t>(n)] = AnimationSlotFlags{};
  }
  return 1;
}

int32_t UpdateAnimations() {
  // Slots are drawn in index order, so a higher slot draws over a lower one on the same target;
  // paused slots still draw their last frame.
  for (int32_t n = 0; n < kAnimationSlots; ++n) {
    if (AnimationSlots[static_cast<std::size_t>(n)].exists == 0) continue;
    if (Record(n).running) UpdateAnimationFrame(n);
    DrawAnimationFrame(n);
  }
  return 1;
}

}  // namespace qm

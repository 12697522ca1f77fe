// The draw-request queue and the replay of the 2D drawing codes (see draw_request_queue.h). The
// replay writes pixels straight into the target's memory: the target's layout is looked up once
// whenever the target changes, never per request, and records are reused through the table's
// free list, so a frame of tens of thousands of dots allocates nothing.
#include "display/draw_request_queue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "display/bitmaps.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/image_files/image_files.h"
#include "display/images.h"
#include "display/line_points.h"
#include "display/sprite_layer.h"
#include "display/sprites.h"
#include "display/text_state.h"
#include "platform/display/blit_loops.h"
#include "platform/display/surface.h"
#include "runtime/frame_services.h"
#include "runtime/interpreter.h"
#include "runtime/run_loop.h"
#include "runtime/runtime_errors.h"

namespace qm {

QueueBitmap QueueCurrentBitmap;
InkColourSet InkColours;

namespace {

struct ScreenState {
  platform::Surface* backBuffer = nullptr;
  bool flipChain = false;
};
ScreenState gScreen;

constexpr int32_t kWhite = 0xFFFFFF;

int32_t FieldMax(uint32_t mask) {
  while (mask != 0 && (mask & 1) == 0) mask >>= 1;
  return static_cast<int32_t>(mask);
}
int32_t FieldShift(uint32_t mask) {
  int32_t shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int32_t ScaleChannel(int32_t max, int32_t value) {
  return static_cast<int32_t>(static_cast<double>(max) / 255.0 * static_cast<double>(value));
}
int32_t ExpandChannel(int32_t max, uint32_t value) {
  return max == 0 ? 0 : static_cast<int32_t>(255.0 / static_cast<double>(max) * static_cast<double>(value));
}

// ---- Taking requests ----

int8_t RepeatForBitmap(int32_t number) { return static_cast<int8_t>(number == 0 ? ScreenRepeatCount() : 1); }

// A new request stamped with the current bitmap and the queuing command; nullptr when the table
// could not grow (error 101 is then pending).
DrawRequest* TakeRequest(int32_t code, int8_t repeatCount) {
  const int32_t index = NewDrawRequest();
  if (index == kNoRecord) return nullptr;
  DrawRequest& request = DrawRequestQueue[index];
  request.code = code;
  request.repeatCount = repeatCount;
  request.bitmapAtQueue = QueueCurrentBitmap.number;
  request.surfaceAtQueue = QueueCurrentBitmap.surface;
  request.queuedAtWord = Interpreter.command != nullptr ? WordIndexOf(Interpreter.command) : -1;
  request.opaque = 0;
  request.text[0] = '\0';
  return &request;
}

DrawRequest* TakeDrawing(int32_t code) {
  return TakeRequest(code, RepeatForBitmap(QueueCurrentBitmap.number));
}

void StoreText(DrawRequest& request, std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), kDrawRequestTextBytes - 1);
  if (length > 0) std::memcpy(request.text, text.data(), length);  // an empty view may have no data
  request.text[length] = '\0';
}

int32_t FloatBits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
float BitsFloat(int32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// ---- The target of the replay ----

// The pixels of the surface being drawn on, looked up once per change of target.
struct Target {
  platform::Surface* surface = nullptr;
  uint8_t* bits = nullptr;
  int32_t pitch = 0, width = 0, height = 0, bytes = 0;
  platform::PixelFormat format = platform::PixelFormat::R5G6B5;
  PixelPacking packing;

  bool Contains(int32_t x, int32_t y) const {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(width) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(height);
  }
  uint8_t* At(int32_t x, int32_t y) const {
    return bits + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * bytes;
  }
  void Put(int32_t x, int32_t y, uint32_t pixel) const {
    uint8_t* p = At(x, y);
    switch (bytes) {
      case 2: {
        const auto v = static_cast<uint16_t>(pixel);
        std::memcpy(p, &v, 2);
        break;
      }
      case 3:
        p[0] = static_cast<uint8_t>(pixel);
        p[1] = static_cast<uint8_t>(pixel >> 8);
        p[2] = static_cast<uint8_t>(pixel >> 16);
        break;
      case 4:
        std::memcpy(p, &pixel, 4);
        break;
      default:
        break;
    }
  }
  // Rows top..bottom (clamped to the surface) are about to be drawn on or read: a whole-surface
  // fill still waiting in them is written out first, and drawing counts as a write of the surface.
  // Asked per request, not when the target is chosen, so requests that draw nothing (the ink, a
  // box off the surface) leave a waiting fill waiting.
  void PrepareRows(int32_t top, int32_t bottom) const {
    top = std::max(top, 0);
    bottom = std::min(bottom, height - 1);
    if (top <= bottom) surface->Rows(top, bottom + 1);
  }
  void PrepareRowsToRead(int32_t y) const { static_cast<const platform::Surface*>(surface)->Row(y); }
  uint32_t Get(int32_t x, int32_t y) const {
    const uint8_t* p = At(x, y);
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(bytes));
    return v;
  }
  // A filled rectangle, both corners inside; the part on the surface is drawn by the platform's
  // fill, which picks its row loop once for the whole rectangle.
  void FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel) const {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    if (x1 > x2 || y1 > y2) return;
    PrepareRows(y1, y2);
    platform::FillPixels(format, {At(x1, y1), pitch, x2 - x1 + 1, y2 - y1 + 1, pixel});
  }
};

Target gTarget;

// What the replay of a frame's requests starts from: the ink and the text setting. In a flip
// chain a frame's requests replay once into each buffer, in two passes; in the second they come
// first in the queue, before the next frame's, so each pass puts back the state their first
// replay started from, and both buffers receive the same picture.
struct ReplayStart {
  InkColourSet ink;
  TextReplayState text;
};
ReplayStart gLeftRequestsStart;
// Requests at the head of the queue already replayed once, waiting for their second replay.
int32_t gRequestsLeftForNextPass = 0;

// In a flip chain the second replay of a frame's requests can be a copy of the buffer the first
// replay drew, when that gives the same pixels. It does when the requests are solid drawing on the
// screen (what they leave in a buffer depends on no pixel the buffer held before them, or on
// anything outside the queue), nothing drew on that buffer between its replay and the flip nor
// since, and the buffer to receive the copy differs from it only by those requests: because they
// clear the whole screen, or because that buffer was itself copied from the other at the start of
// the pass that drew them and nothing drew on either since. Each surface's change stamp tells:
// every write of its pixels gives it a new one.
// Sprites drawn over the replay are no obstacle when they are a layer that comes off exactly (see
// sprite_layer.h): the copy then takes the front buffer's sprites off, and the back buffer must
// have had its own taken off by the frame's restore, where it matters what it holds.
struct SecondPassCopy {
  bool leftRequestsCopyable = false;         // the requests left for the second pass allow the copy
  bool leftRequestsClear = false;            // and one of them clears the whole screen
  uint64_t backStampAfterReplay = 0;         // the back buffer's stamp as the first pass left it
  uint64_t frontStampAfterCopy = 0;          // the front buffer's, when the pass began with a copy from it
  const platform::Surface* front = nullptr;  // the front buffer after a flip of that picture
  uint64_t frontStampAfterFlip = 0, backStampAfterFlip = 0;
  ReplayStart endOfFirstPass;  // the replay state the second pass would end with
  uint64_t layerOnBack = 0;    // the sprite layer over the replay on the back buffer, at the present
  uint64_t frontLayer = 0;     // that layer, on the front buffer after the flip
  uint64_t layerTakenOff = 0;  // the front buffer's layer taken off the copy at this frame's start
};
bool gSecondPassCopyAllowed = true;
int64_t gSecondPassCopies = 0;
SecondPassCopy gSecondPass;

// Solid drawing and the colours it uses: what such a request leaves in a buffer depends only on
// the requests, never on the buffer's pixels or on anything outside the queue.
bool DrawsTheSameOnAnyBuffer(const DrawRequest& r) {
  switch (r.code) {
    case kDrawInk:
    case kDrawClearColour:
      return true;
    case kDrawClear:
    case kDrawDot:
    case kDrawBox:
    case kDrawLine:
    case kDrawEllipse:
      return r.surfaceAtQueue == gScreen.backBuffer;
    default:
      return false;
  }
}

// Requests replayed once that leave every buffer of the screen as it was.
bool OnlyReadsTheScreen(const DrawRequest& r) {
  return r.code == kDrawPoint || r.code == kDrawGetImage || r.code == kDrawSaveBitmap ||
         r.code == kDrawSaveImage;
}

ReplayStart CurrentReplayStart() { return {InkColours, SaveTextReplayState()}; }
void PutBackReplayStart(const ReplayStart& start) {
  InkColours = start.ink;
  RestoreTextReplayState(start.text);
}

// False when the surface cannot be drawn on (none, lost, locked, compressed).
bool Drawable(const platform::Surface* surface) {
  return surface != nullptr && !surface->IsLost() && !surface->IsLocked() &&
         platform::BytesPerPixel(surface->Format()) != 0;
}

// False when the surface cannot be drawn on. A pending fill stays pending: each request asks for
// the rows it uses (Target::PrepareRows).
bool SelectTarget(platform::Surface* surface) {
  if (surface == gTarget.surface) return gTarget.bits != nullptr;
  gTarget = Target{};
  gTarget.surface = surface;
  if (!Drawable(surface)) return false;
  const platform::PixelFormat format = surface->Format();
  gTarget.bytes = platform::BytesPerPixel(format);
  gTarget.format = format;
  gTarget.bits = surface->UnpreparedRows();
  gTarget.pitch = surface->Pitch();
  gTarget.width = surface->Width();
  gTarget.height = surface->Height();
  gTarget.packing = PackingOf(format);
  return true;
}

// ---- Replay of the drawing codes ----

// A line of floor(length) + 1 points one pixel apart, each truncated toward zero; points off the
// surface are skipped, so a line partly outside draws its visible part. Only the steps that can
// reach the surface are walked: a line with ends millions of pixels away costs what its visible
// part does (see line_points.h).
void DrawLineSegment(double x1, double y1, double x2, double y2, uint32_t pixel) {
  LineSteps steps;
  if (!LineStepsOnSurface(x1, y1, x2, y2, gTarget.width, gTarget.height, steps)) return;
  // The walk adds its steps up, so a point may stray a little past the ends' rows.
  const auto rowOf = [](double v) { return static_cast<int32_t>(std::clamp(v, -2.0, 1e9)); };
  gTarget.PrepareRows(rowOf(std::min(y1, y2)) - 1, rowOf(std::max(y1, y2)) + 1);
  PutLinePoints({gTarget.bits, gTarget.pitch, gTarget.width, gTarget.height, gTarget.bytes}, steps, pixel);
}

void ReplayEllipse(const DrawRequest& r) {
  const double cx = r.x + 0.5, cy = r.y + 0.5;
  const double rx = BitsFloat(r.x2), ry = BitsFloat(r.y2);
  double previousX = cx + rx, previousY = cy;
  for (double a = -0.06; a <= 6.33; a += 0.0628) {
    const double x = cx + std::cos(a) * rx, y = cy + std::sin(a) * ry;
    DrawLineSegment(previousX, previousY, x, y, InkColours.inkPixel);
    previousX = x;
    previousY = y;
  }
}

void ReplayPoint(const DrawRequest& r) {
  if (!gTarget.Contains(r.x, r.y)) return;
  const int32_t cellIndex = RequestWord(r, 0);
  if (Interpreter.cells == nullptr || static_cast<uint32_t>(cellIndex) >= kOperandCells) return;
  gTarget.PrepareRowsToRead(r.y);
  Interpreter.cells[cellIndex].i = ExpandPixelToRgb(gTarget.packing, gTarget.Get(r.x, r.y));
}

void Replay(const DrawRequest& r) {
  if (r.code <= kDrawFadeBitmap) {
    ReplayBitmapRequest(r);
    gTarget = Target{};  // surfaces may have been made, released or rewritten
    return;
  }
  if (r.code >= kDrawGetImage && r.code <= kDrawRotateImage && r.code != kDrawPasteSprite) {
    ReplayImageRequest(r);
    gTarget = Target{};
    return;
  }
  // Requests that draw through no row of the target come first: they need no target.
  switch (r.code) {
    case kDrawClear:
      if (RequestWord(r, 0) != 1) break;  // a clear of the whole target, drawn below
      // Mode 1 clears only the camera's view, in the request's colour, through the 3D engine. A view
      // that covers the whole screen is kept as a pending fill, which later requests write out row
      // by row as they draw (Target::PrepareRows). The target is looked up again after it.
      if (Drawable(r.surfaceAtQueue)) {
        Services().engine3d->ClearViewportColour(static_cast<uint32_t>(RequestWord(r, 1)));
      }
      gTarget = Target{};
      return;
    case kDrawInk:
      if (r.surfaceAtQueue != nullptr) SetInkColours(PackingOf(r.surfaceAtQueue->Format()), r.x2, r.y2);
      return;
    case kDrawClearColour:
      if (r.surfaceAtQueue != nullptr) SetInkColours(PackingOf(r.surfaceAtQueue->Format()), r.x2, -1);
      return;
    default:
      if (r.code >= kDrawTextFont && r.code <= kDrawTextBoldItalic) {
        ReplayTextRequest(r, nullptr);
        return;
      }
      break;
  }
  if (!SelectTarget(r.surfaceAtQueue)) return;
  switch (r.code) {
    case kDrawClear:
      gTarget.FillBox(0, 0, gTarget.width - 1, gTarget.height - 1, InkColours.backgroundPixel);
      break;
    case kDrawDot:
      if (gTarget.Contains(r.x, r.y)) {
        gTarget.PrepareRows(r.y, r.y);
        gTarget.Put(r.x, r.y, InkColours.inkPixel);
      }
      break;
    case kDrawBox:
      gTarget.FillBox(r.x, r.y, r.x2, r.y2, InkColours.inkPixel);
      break;
    case kDrawLine:
      DrawLineSegment(r.x, r.y, r.x2, r.y2, InkColours.inkPixel);
      break;
    case kDrawEllipse:
      ReplayEllipse(r);
      break;
    case kDrawPoint:
      ReplayPoint(r);
      break;
    case kDrawPasteSprite:
      if (DisplayEntityTable.IsTaken(r.number) && DisplayEntityTable[r.number].userNumber == r.x2) {
        BlitSprite(r.surfaceAtQueue, r.bitmapAtQueue, r.number, r.x, r.y);
      }
      break;
    default:
      ReplayTextRequest(r, r.surfaceAtQueue);
      gTarget = Target{};  // text drew through its own context: look the target up again
      break;
  }
}

// Replays one request with the queuing command standing as the running one, so an error it raises
// names that command's line.
// An error already waiting to be shown (raised by a command, or by an earlier request) stands: a
// later replay does not put its own in its place.
void ReplayAsQueuingCommand(const DrawRequest& request) {
  const DecodedWord* running = Interpreter.command;
  if (request.queuedAtWord >= 0 && Interpreter.decoded != nullptr)
    Interpreter.command = DecodedAt(request.queuedAtWord);
  if (PendingErrorCode != 0) {
    const RuntimeErrorState first = RuntimeErrors;
    Replay(request);
    RuntimeErrors = first;
  } else {
    Replay(request);
  }
  Interpreter.command = running;
}

}  // namespace

// ---- Screen surfaces ----

void SetScreenSurfaces(platform::Surface* backBuffer, bool flipChain) {
  gScreen.backBuffer = backBuffer;
  gScreen.flipChain = flipChain;
  gSecondPass = SecondPassCopy{};
  // Loaded pictures come in the screen's format, so a loaded bitmap has the screen's depth.
  if (backBuffer != nullptr) ImageLoaderInit(backBuffer->Format());
  gTarget = Target{};
  if (QueueCurrentBitmap.number == 0) QueueCurrentBitmap.surface = backBuffer;
}
platform::Surface* BackBufferSurface() { return gScreen.backBuffer; }
int32_t ScreenRepeatCount() { return gScreen.flipChain ? 2 : 1; }

// ---- Colours ----

PixelPacking PackingOf(platform::PixelFormat format) {
  const platform::ChannelMasks masks = platform::MasksOf(format);
  PixelPacking packing;
  packing.redMax = FieldMax(masks.red);
  packing.greenMax = FieldMax(masks.green);
  packing.blueMax = FieldMax(masks.blue);
  packing.redShift = FieldShift(masks.red);
  packing.greenShift = FieldShift(masks.green);
  return packing;
}

uint32_t PackColour(const PixelPacking& p, int32_t colour) {
  const auto c = static_cast<uint32_t>(colour);
  const int32_t r = ScaleChannel(p.redMax, static_cast<int32_t>((c >> 16) & 0xFF));
  const int32_t g = ScaleChannel(p.greenMax, static_cast<int32_t>((c >> 8) & 0xFF));
  const int32_t b = ScaleChannel(p.blueMax, static_cast<int32_t>(c & 0xFF));
  return static_cast<uint32_t>(b) + (static_cast<uint32_t>(r) << p.redShift) +
         (static_cast<uint32_t>(g) << p.greenShift);
}

int32_t ExpandPixelToRgb(const PixelPacking& p, uint32_t v) {
  const int32_t blue = ExpandChannel(p.blueMax, v & static_cast<uint32_t>(p.blueMax));
  const int32_t red = ExpandChannel(p.redMax, (v >> p.redShift) & static_cast<uint32_t>(p.redMax));
  const int32_t green = ExpandChannel(p.greenMax, (v >> p.greenShift) & static_cast<uint32_t>(p.greenMax));
  return blue + (red << 16) + (green << 8);
}

void SetInkColours(const PixelPacking& packing, int32_t background, int32_t foreground) {
  const uint32_t back = PackColour(packing, background);
  InkColours.backgroundPixel = back;
  const int32_t backRgb = ExpandPixelToRgb(packing, back);
  InkColours.backgroundRed = static_cast<uint8_t>(backRgb >> 16);
  InkColours.backgroundGreen = static_cast<uint8_t>(backRgb >> 8);
  InkColours.backgroundBlue = static_cast<uint8_t>(backRgb);
  if (foreground == -1) return;
  const uint32_t ink = PackColour(packing, foreground);
  InkColours.inkPixel = ink;
  const int32_t inkRgb = ExpandPixelToRgb(packing, ink);
  InkColours.inkRed = static_cast<uint8_t>(inkRgb >> 16);
  InkColours.inkGreen = static_cast<uint8_t>(inkRgb >> 8);
  InkColours.inkBlue = static_cast<uint8_t>(inkRgb);
}

void RepackInkColours(const PixelPacking& packing) {
  const auto rgb = [](uint8_t red, uint8_t green, uint8_t blue) {
    return (static_cast<int32_t>(red) << 16) + (static_cast<int32_t>(green) << 8) + blue;
  };
  const InkColourSet kept = InkColours;
  SetInkColours(packing, rgb(kept.backgroundRed, kept.backgroundGreen, kept.backgroundBlue),
                rgb(kept.inkRed, kept.inkGreen, kept.inkBlue));
}

// ---- Queue operations ----

void QueueClearScreen() {
  if (DrawRequest* r = TakeDrawing(kDrawClear)) {
    StoreRequestWord(*r, 0, 0);
    StoreRequestWord(*r, 1, 0);
  }
}

void QueueClearCameraView(int32_t colour) {
  // The run's start and a display reset ask for it too: without a queue (no display) there is no
  // view to clear.
  if (!DrawRequestQueue.Exists()) return;
  if (DrawRequest* r = TakeDrawing(kDrawClear)) {
    StoreRequestWord(*r, 0, 1);
    StoreRequestWord(*r, 1, colour);
  }
}

void QueueSetClearColour(int32_t colour) {
  if (DrawRequest* r = TakeDrawing(kDrawClearColour)) r->x2 = colour;
}

void QueueInk(int32_t foreground, int32_t background) {
  if (DrawRequest* r = TakeDrawing(kDrawInk)) {
    r->x2 = background;
    r->y2 = foreground;
  }
}

void QueuePasteSprite(int32_t entity, int32_t number, int32_t x, int32_t y) {
  if (DrawRequest* r = TakeDrawing(kDrawPasteSprite)) {
    r->number = entity;
    r->x2 = number;
    r->x = x;
    r->y = y;
  }
}

void QueueDot(int32_t x, int32_t y) {
  if (DrawRequest* r = TakeDrawing(kDrawDot)) {
    r->x = x;
    r->y = y;
  }
}

namespace {
void QueueCorners(int32_t code, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (DrawRequest* r = TakeDrawing(code)) {
    r->x = x1;
    r->y = y1;
    r->x2 = x2;
    r->y2 = y2;
  }
}
}  // namespace

void QueueBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { QueueCorners(kDrawBox, x1, y1, x2, y2); }
void QueueLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { QueueCorners(kDrawLine, x1, y1, x2, y2); }
void QueueEllipse(int32_t x, int32_t y, float radiusX, float radiusY) {
  QueueCorners(kDrawEllipse, x, y, FloatBits(radiusX), FloatBits(radiusY));
}

// Read once: a second replay from the other flip buffer would write the cell a frame later, when
// the statement after POINT may be using it for something else.
void QueuePoint(int32_t x, int32_t y, int32_t resultCellIndex) {
  if (DrawRequest* r = TakeRequest(kDrawPoint, 1)) {
    r->x = x;
    r->y = y;
    StoreRequestWord(*r, 0, resultCellIndex);
  }
}

void QueueTextRequest(int32_t code, int32_t x, int32_t y, std::string_view text, int8_t opaque) {
  if (DrawRequest* r = TakeDrawing(code)) {
    r->x = x;
    r->y = y;
    r->opaque = opaque;
    StoreText(*r, text);
  }
}

// Text settings replay in both passes of a flip chain, like the INK before the text they set up.
void QueueSetting(int32_t code) { TakeDrawing(code); }

void QueueTextSetting(int32_t code, int32_t x, int32_t word0, std::string_view text) {
  if (DrawRequest* r = TakeDrawing(code)) {
    r->x = x;
    StoreText(*r, text);
    if (text.empty()) StoreRequestWord(*r, 0, word0);
  }
}

// ---- Bitmap and image requests ----

namespace {

int32_t ClampedDifference(int32_t to, int32_t from) {
  const int64_t difference = static_cast<int64_t>(to) - from;
  return static_cast<int32_t>(std::clamp<int64_t>(difference, INT32_MIN, INT32_MAX));
}

DrawRequest* TakeForBitmap(int32_t code, int32_t number) {
  DrawRequest* r = TakeRequest(code, RepeatForBitmap(number));
  if (r != nullptr) r->number = number;
  return r;
}

}  // namespace

void QueueSetCurrentBitmap(int32_t number) {
  TakeRequest(kDrawSetCurrentBitmap, 1);
  QueueCurrentBitmap = QueueBitmap{number, IsBitmapNumber(number) ? BitmapSurface(number) : nullptr};
}

void QueueLoadBitmap(int32_t number, std::string_view fileName) {
  if (DrawRequest* r = TakeForBitmap(kDrawLoadBitmap, number)) StoreText(*r, fileName);
}

void QueueSaveBitmap(int32_t number, std::string_view fileName) {
  if (DrawRequest* r = TakeRequest(kDrawSaveBitmap, 1)) {
    r->number = number;
    StoreText(*r, fileName);
  }
}

void QueueCreateBitmap(int32_t number, int32_t width, int32_t height) {
  if (DrawRequest* r = TakeRequest(kDrawCreateBitmap, 1)) {
    r->number = number;
    r->x2 = width;
    r->y2 = height;
  }
}

void QueueDeleteBitmap(int32_t number) {
  if (DrawRequest* r = TakeRequest(kDrawDeleteBitmap, 1)) r->number = number;
  if (number == QueueCurrentBitmap.number) QueueCurrentBitmap = QueueBitmap{0, gScreen.backBuffer};
}

void QueueCopyBitmap(int32_t source, int32_t destination) {
  if (DrawRequest* r = TakeForBitmap(kDrawCopyBitmap, destination)) {
    r->number = source;
    r->x = 0;
    StoreRequestWord(*r, 4, destination);
  }
}

void QueueCopyBitmapRect(int32_t source, const CopyRect& from, int32_t destination, const CopyRect& to) {
  if (DrawRequest* r = TakeForBitmap(kDrawCopyBitmap, destination)) {
    r->number = source;
    r->x = 1;
    const int32_t words[9] = {from.x1, from.y1, from.x2, from.y2, destination, to.x1, to.y1, to.x2, to.y2};
    for (int word = 0; word < 9; ++word) StoreRequestWord(*r, word, words[word]);
  }
}

void QueueMirrorBitmap(int32_t number) { TakeForBitmap(kDrawMirrorBitmap, number); }
void QueueFlipBitmap(int32_t number) { TakeForBitmap(kDrawFlipBitmap, number); }

void QueueBlurBitmap(int32_t number, int32_t amount) {
  if (DrawRequest* r = TakeForBitmap(kDrawBlurBitmap, number)) StoreRequestWord(*r, 0, amount);
}

void QueueFadeBitmap(int32_t number, int32_t amount) {
  if (DrawRequest* r = TakeForBitmap(kDrawFadeBitmap, number)) StoreRequestWord(*r, 0, amount);
}

void QueueGetImage(int32_t imageIndex, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t textureFlag) {
  if (DrawRequest* r = TakeRequest(kDrawGetImage, 1)) {
    r->number = imageIndex;
    r->x = x1;
    r->y = y1;
    r->x2 = x2;
    r->y2 = y2;
    StoreRequestWord(*r, 0, textureFlag);
  }
  // Corners far apart differ by more than an int holds: the size is worked out in 64 bits and
  // held to the int range (the replay refuses such an area anyway).
  ImageTable[imageIndex].width = ClampedDifference(x2, x1);
  ImageTable[imageIndex].height = ClampedDifference(y2, y1);
}

void QueuePasteImage(int32_t imageIndex, int32_t x, int32_t y, bool transparent) {
  if (DrawRequest* r = TakeDrawing(kDrawPasteImage)) {
    r->number = imageIndex;
    r->x = x;
    r->y = y;
    r->x2 = transparent ? 1 : 0;
  }
}

void QueueSaveImage(int32_t imageIndex, std::string_view fileName) {
  if (DrawRequest* r = TakeRequest(kDrawSaveImage, 1)) {
    r->number = imageIndex;
    StoreText(*r, fileName);
  }
}

void QueueRotateImage(int32_t imageIndex, int32_t angle) {
  if (DrawRequest* r = TakeRequest(kDrawRotateImage, 1)) {
    r->number = imageIndex;
    r->x = angle;
  }
}

void ForgetQueuedSurface(const platform::Surface* surface) {
  if (surface == nullptr) return;
  if (gTarget.surface == surface) gTarget = Target{};
  if (QueueCurrentBitmap.surface == surface) QueueCurrentBitmap.surface = nullptr;
  if (!DrawRequestQueue.Exists()) return;
  DrawRequestQueue.ForEachUsed([surface](int32_t index) {
    DrawRequest& request = DrawRequestQueue[index];
    if (request.surfaceAtQueue == surface) request.surfaceAtQueue = nullptr;
  });
}

// ---- The replay ----

namespace {

// Whether the requests left for the second pass can be replaced by a copy of the front buffer
// into the back buffer (see SecondPassCopy).
// The back buffer holds the picture it showed before the flip, without its sprites: nothing drew on
// it since, or the frame's restore took off exactly the layer the previous copy took off the
// picture it copied from it.
bool BackHoldsItsPicture(const platform::Surface* back) {
  if (gSecondPass.layerTakenOff == 0) return back->ChangeStamp() == gSecondPass.backStampAfterFlip;
  return RestoredSpriteLayer(gSecondPass.layerTakenOff, gSecondPass.backStampAfterFlip, back);
}

bool SecondPassIsACopy() {
  const platform::Surface* back = gScreen.backBuffer;
  const platform::Surface* front = gSecondPass.front;
  return gSecondPassCopyAllowed && gScreen.flipChain && gRequestsLeftForNextPass > 0 &&
         gSecondPass.leftRequestsCopyable && front != nullptr &&
         front->ChangeStamp() == gSecondPass.frontStampAfterFlip &&
         (gSecondPass.frontLayer == 0 || CanTakeOffSpriteLayer(gSecondPass.frontLayer)) &&
         (gSecondPass.leftRequestsClear || BackHoldsItsPicture(back)) && !front->IsLost() &&
         !front->IsLocked() && !back->IsLost() && !back->IsLocked() && front->Width() == back->Width() &&
         front->Height() == back->Height() && front->Format() == back->Format();
}

// The second pass as a copy: the back buffer takes the front buffer's pixels, the requests left
// for it are dropped, and the replay state is where their replay would have left it.
void CopySecondPass() {
  platform::Surface* back = gScreen.backBuffer;
  const platform::Surface* front = gSecondPass.front;
  // A front buffer known to hold one value (a clear nothing was drawn over) is copied as a fill
  // of the whole back buffer, which stays pending as the clear does: the copy would write every
  // pixel of both. A fill that does not cover the whole buffer (a clipper) is copied over.
  uint32_t pixel = 0, filled = 0;
  const bool copiedAsFill = front->HoldsOnly(pixel) &&
                            back->Fill(nullptr, pixel) == platform::DisplayResult::Ok &&
                            back->HoldsOnly(filled) && filled == pixel;
  if (!copiedAsFill) {
    const auto rowBytes = static_cast<std::size_t>(back->Width()) * platform::BytesPerPixel(back->Format());
    for (int y = 0; y < back->Height(); ++y) std::memcpy(back->Row(y), front->Row(y), rowBytes);
  }
  if (gSecondPass.frontLayer != 0) TakeOffSpriteLayer(gSecondPass.frontLayer, back);
  gSecondPass.layerTakenOff = gSecondPass.frontLayer;
  gSecondPass.frontStampAfterCopy = front->ChangeStamp();
  ++gSecondPassCopies;
  int32_t dropped = 0;
  DrawRequestQueue.ForEachUsed([&dropped](int32_t index) {
    if (dropped >= gRequestsLeftForNextPass) return;
    ++dropped;
    DrawRequestQueue.Release(index);
  });
  PutBackReplayStart(gSecondPass.endOfFirstPass);
  gRequestsLeftForNextPass = 0;
}

}  // namespace

// While the application is inactive the queue waits untouched: counting the requests down undrawn
// would lose ink changes, text settings and POINT results the program relies on.
void ProcessDrawRequests() {
  if (gScreen.backBuffer == nullptr || !DrawRequestQueue.Exists() || AppActiveFlag != 1) return;
  gTarget = Target{};
  const bool copied = SecondPassIsACopy();
  if (copied) {
    CopySecondPass();
  } else {
    gSecondPass.layerTakenOff = 0;
  }
  gSecondPass.front = nullptr;
  if (gRequestsLeftForNextPass > 0) PutBackReplayStart(gLeftRequestsStart);
  int32_t replayed = 0;
  bool copyable = true, clearsScreen = false;
  DrawRequestQueue.ForEachUsed([&](int32_t index) {
    // The first request of this frame's own: its second pass starts from here.
    if (replayed++ == gRequestsLeftForNextPass) gLeftRequestsStart = CurrentReplayStart();
    DrawRequest& request = DrawRequestQueue[index];
    --request.repeatCount;
    ReplayAsQueuingCommand(request);
    if (request.repeatCount <= 0) {
      // A request of this frame replayed once could have drawn on the screen only in this pass.
      if (replayed > gRequestsLeftForNextPass) copyable = copyable && OnlyReadsTheScreen(request);
      DrawRequestQueue.Release(index);
    } else {
      copyable = copyable && DrawsTheSameOnAnyBuffer(request);
      clearsScreen = clearsScreen || request.code == kDrawClear;
    }
  });
  gRequestsLeftForNextPass = DrawRequestQueue.UsedCount();
  platform::Surface* back = gScreen.backBuffer;
  gSecondPass.leftRequestsCopyable =
      copyable && (clearsScreen || copied) && !back->IsLost() && !back->IsLocked();
  gSecondPass.leftRequestsClear = clearsScreen;
  gSecondPass.backStampAfterReplay = back->ChangeStamp();
  gSecondPass.endOfFirstPass = CurrentReplayStart();
  gTarget = Target{};
}

bool ScreenHoldsOnlyTheReplay(const platform::Surface* front) {
  const platform::Surface* back = gScreen.backBuffer;
  if (back == nullptr) return false;
  // Sprites saved over the replay count as a layer even when none drew (all hidden or away): the
  // next restore pastes their backgrounds all the same.
  gSecondPass.layerOnBack =
      SpriteLayerOver(TheDisplay.spriteBufferIndex, back, gSecondPass.backStampAfterReplay);
  if (gSecondPass.layerOnBack == 0 && back->ChangeStamp() != gSecondPass.backStampAfterReplay) return false;
  // Copied into the back buffer at the start of the pass, the front buffer must still be what it
  // was then: it takes the copy back in the next pass, in place of those requests.
  return gSecondPass.leftRequestsClear ||
         (front != nullptr && front->ChangeStamp() == gSecondPass.frontStampAfterCopy);
}

void NoteScreenFlipped(const platform::Surface* front, bool heldOnlyTheReplay) {
  gSecondPass.front = heldOnlyTheReplay ? front : nullptr;
  gSecondPass.frontLayer = heldOnlyTheReplay ? gSecondPass.layerOnBack : 0;
  gSecondPass.layerOnBack = 0;
  gSecondPass.frontStampAfterFlip = front != nullptr ? front->ChangeStamp() : 0;
  gSecondPass.backStampAfterFlip = gScreen.backBuffer != nullptr ? gScreen.backBuffer->ChangeStamp() : 0;
}

void ForgetScreenPictures() { gSecondPass = SecondPassCopy{}; }

void AllowSecondPassCopy(bool allowed) { gSecondPassCopyAllowed = allowed; }
int64_t SecondPassCopies() { return gSecondPassCopies; }

void ClearDrawRequests() {
  gRequestsLeftForNextPass = 0;
  gSecondPass = SecondPassCopy{};
  if (!DrawRequestQueue.Exists()) return;
  DrawRequestQueue.ForEachUsed([](int32_t index) { DrawRequestQueue.Release(index); });
}

void ResetDrawQueueForRun() {
  QueueCurrentBitmap = QueueBitmap{0, gScreen.backBuffer};
  InkColours = InkColourSet{};
  const platform::PixelFormat format =
      gScreen.backBuffer != nullptr ? gScreen.backBuffer->Format() : platform::PixelFormat::R5G6B5;
  SetInkColours(PackingOf(format), 0, kWhite);
  gRequestsLeftForNextPass = 0;
  gSecondPass = SecondPassCopy{};
  gTarget = Target{};
}

}  // namespace qm

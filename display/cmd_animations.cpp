// The animation commands: LOAD, DELETE, PLAY, LOOP, STOP, PAUSE, RESUME and PLACE ANIMATION, and
// the animation queries. Each checks the animation number (1-32, else 2001) and then that the
// animation exists (2004) before anything else; a failed check skips the command's operands. No
// animation command ends the slice. 2002, 2007, 2008, 2009 and 2010 are raised as warnings.
#include <cstdint>
#include <string>

#include "display/animations.h"
#include "display/display_commands.h"
#include "display/display_state.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorAnimationNumber = 2001;
constexpr RuntimeErrorCode kErrorAnimationOpen = 2002;
constexpr RuntimeErrorCode kErrorAnimationMissing = 2004;
constexpr RuntimeErrorCode kErrorAnimationPlay = 2007;
constexpr RuntimeErrorCode kErrorAnimationNotPlaying = 2008;
constexpr RuntimeErrorCode kErrorAnimationPaused = 2009;
constexpr RuntimeErrorCode kErrorAnimationNotPaused = 2010;
constexpr RuntimeErrorCode kErrorBitmapNumber = 1001;
constexpr RuntimeErrorCode kErrorBitmapMissing = 1002;
// Animation numbers run 1-32, and the slots are indexed by that number directly. Bitmap numbers
// run 0-31, with 0 being the screen.
constexpr int32_t kLastAnimation = 32, kLastBitmap = 31;

// Slot does no bounds check, so every caller reaches it only after NumberInRange or AnimationReady
// has passed.
AnimationSlotFlags& Slot(int32_t n) { return AnimationSlots[static_cast<std::size_t>(n)]; }

// The error is raised here, so callers only have to return. For example, n = 0 or n = 33 raises
// 2001 and gives false.
bool NumberInRange(int32_t n) {
  if (n >= 1 && n <= kLastAnimation) return true;
  RaiseRuntimeError(kErrorAnimationNumber);
  return false;
}

// The number is in range and the animation exists.
bool AnimationReady(int32_t n) {
  // The range is tested before the slot is read, so Slot never indexes outside the table. For
  // example, n = 40 raises 2001 and never 2004.
  if (!NumberInRange(n)) return false;
  if (Slot(n).exists) return true;
  RaiseRuntimeError(kErrorAnimationMissing);
  return false;
}

// Bitmap 0 is the screen; 1-31 must exist.
bool BitmapReady(int32_t bitmap) {
  if (bitmap < 0 || bitmap > kLastBitmap) {
    RaiseRuntimeError(kErrorBitmapNumber);
    return false;
  }
  // A bitmap number in range whose target surface is null counts as missing and raises 1002.
  if (AnimationTargetSurface(bitmap) != nullptr) return true;
  RaiseRuntimeError(kErrorBitmapMissing);
  return false;
}

// Play and Loop call this only after the player has accepted the animation. It always clears
// paused, so PLAY or LOOP on a paused animation leaves it unpaused in the flags.
void MarkPlaying(int32_t n, bool looping) {
  AnimationSlotFlags& slot = Slot(n);
  slot.playing = 1;
  slot.looping = looping ? 1 : 0;
  slot.paused = 0;
}

Pc CmdLoadAnimation(Pc at) {
  Operands in(at);
  const std::string file = CellText(in.String());
  // Both operands are read before any check, so in.Next() lands after them whichever path returns.
  const int32_t n = in.Int();
  if (!NumberInRange(n)) return in.Next();
  // An animation already in the slot is deleted and its flags cleared first. A failed load
  // therefore leaves the slot empty, not holding the old animation.
  if (Slot(n).exists) {
    DeleteAnimation(n);
    Slot(n) = AnimationSlotFlags{};
  }
  if (LoadAnimation(n, file) == 0) {
    RaiseRuntimeError(kErrorAnimationOpen);
    return in.Next();
  }
  // The first flag is set and the other three are cleared, so a fresh load reports neither
  // playing, paused nor looping.
  Slot(n) = AnimationSlotFlags{1, 0, 0, 0};
  return in.Next();
}

Pc CmdDeleteAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  if (!AnimationReady(n)) return in.Next();
  DeleteAnimation(n);
  // Only exists is cleared. The other flags cannot be queried until a new LOAD resets them,
  // because every query needs AnimationReady.
  Slot(n).exists = 0;
  return in.Next();
}

// PLAY ANIMATION in its four forms: `usePosition` with the rectangle read, `bitmap` -1 for the screen
// form.
void Play(int32_t n, bool usePosition, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bitmap) {
  // The screen form's -1 becomes bitmap 0 for the player. The last argument is true here, while
  // Loop passes false.
  if (PlayAnimation(n, usePosition, x1, y1, x2, y2, bitmap < 0 ? 0 : bitmap, true) == 0) {
    RaiseRuntimeError(kErrorAnimationPlay);
    return;
  }
  // The player's looping is switched off, so an animation that was looping plays once after PLAY.
  SetAnimationLoopOff(n);
  MarkPlaying(n, false);
}

Pc CmdPlayAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  // The screen form passes no rectangle (usePosition false) and bitmap -1.
  if (AnimationReady(n)) Play(n, false, 0, 0, 0, 0, -1);
  return in.Next();
}

Pc CmdPlayAnimationAt(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  const int32_t x = in.Int();
  const int32_t y = in.Int();
  // Only the top-left corner is given; x2 and y2 go to the player as 0.
  if (AnimationReady(n)) Play(n, true, x, y, 0, 0, -1);
  return in.Next();
}

Pc CmdPlayAnimationStretched(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  const int32_t x1 = in.Int();
  const int32_t y1 = in.Int();
  const int32_t x2 = in.Int();
  const int32_t y2 = in.Int();
  if (AnimationReady(n)) Play(n, true, x1, y1, x2, y2, -1);
  return in.Next();
}

Pc CmdPlayAnimationIntoBitmap(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  const int32_t bitmap = in.Int();
  const int32_t x1 = in.Int();
  const int32_t y1 = in.Int();
  const int32_t x2 = in.Int();
  const int32_t y2 = in.Int();
  // The && short-circuits, so the bitmap is checked only for a ready animation and at most one
  // error is raised.
  if (AnimationReady(n) && BitmapReady(bitmap)) Play(n, true, x1, y1, x2, y2, bitmap);
  return in.Next();
}

// LOOP ANIMATION: as PLAY without starting an open animation again, looping. An animation that
// cannot be played raises 2007 as PLAY does, and its flags stay as they were.
void Loop(int32_t n, bool usePosition, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bitmap) {
  // The bitmap is passed unchanged. The screen form (CmdLoopAnimation) already passes 0, so no -1
  // mapping is needed.
  if (PlayAnimation(n, usePosition, x1, y1, x2, y2, bitmap, false) == 0) {
    RaiseRuntimeError(kErrorAnimationPlay);
    return;
  }
  SetAnimationLoopOn(n);
  MarkPlaying(n, true);
}

Pc CmdLoopAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  if (AnimationReady(n)) Loop(n, false, 0, 0, 0, 0, 0);
  return in.Next();
}

Pc CmdLoopAnimationIntoBitmap(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  const int32_t bitmap = in.Int();
  const int32_t x1 = in.Int();
  const int32_t y1 = in.Int();
  const int32_t x2 = in.Int();
  const int32_t y2 = in.Int();
  if (AnimationReady(n) && BitmapReady(bitmap)) Loop(n, true, x1, y1, x2, y2, bitmap);
  return in.Next();
}

Pc CmdStopAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  if (!AnimationReady(n)) return in.Next();
  // The player's answer decides 2008; the playing flag is not consulted. The paused flag is left
  // as it was.
  if (StopAnimation(n) == 0) {
    RaiseRuntimeError(kErrorAnimationNotPlaying);
    return in.Next();
  }
  Slot(n).playing = 0;
  Slot(n).looping = 0;
  return in.Next();
}

Pc CmdPauseAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  if (!AnimationReady(n)) return in.Next();
  // The player's answer is checked first, so 2008 takes precedence over 2009. PauseAnimation is
  // called even when the slot is already marked paused.
  if (PauseAnimation(n) == 0) {
    RaiseRuntimeError(kErrorAnimationNotPlaying);
  } else if (Slot(n).paused) {
    RaiseRuntimeError(kErrorAnimationPaused);
  } else {
    Slot(n).paused = 1;
  }
  return in.Next();
}

Pc CmdResumeAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  if (!AnimationReady(n)) return in.Next();
  // Only the player's answer decides 2010; the slot's paused flag is not read first.
  if (ResumeAnimation(n) == 0) {
    RaiseRuntimeError(kErrorAnimationNotPaused);
    return in.Next();
  }
  Slot(n).paused = 0;
  return in.Next();
}

Pc CmdPlaceAnimation(Pc at) {
  Operands in(at);
  const int32_t n = in.Int();
  const int32_t x1 = in.Int();
  const int32_t y1 = in.Int();
  const int32_t x2 = in.Int();
  const int32_t y2 = in.Int();
  // PlaceAnimation's result is not checked, and no flag changes.
  if (AnimationReady(n)) PlaceAnimation(n, x1, y1, x2, y2);
  return in.Next();
}

// ANIMATION EXIST(n): 1 or 0; only the number is checked.
Pc CmdAnimationExist(Pc at) {
  Operands in(at);
  // The result operand comes before the number. It is left untouched when the number is out of
  // range.
  int32_t& result = in.Int();
  const int32_t n = in.Int();
  // A missing animation in range gives 0 rather than raising 2004.
  if (NumberInRange(n)) result = Slot(n).exists;
  return in.Next();
}

// The other queries: a flag of the slot, or a value of the destination rectangle.
template <int32_t (*kRead)(int32_t n)>
Pc CmdAnimationQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t n = in.Int();
  // On a failed check, result keeps whatever value it held before.
  if (AnimationReady(n)) result = kRead(n);
  return in.Next();
}

int32_t PlayingFlag(int32_t n) { return Slot(n).playing; }
int32_t PausedFlag(int32_t n) { return Slot(n).paused; }
int32_t LoopingFlag(int32_t n) { return Slot(n).looping; }
template <int kWhich>
int32_t Property(int32_t n) {
  // The array is zeroed so any value that GetAnimationProperty does not fill reads as 0. kWhich
  // 0-3 selects x, y, width or height, as the registrations below use them.
  int32_t values[4] = {};
  GetAnimationProperty(n, values[0], values[1], values[2], values[3]);
  return values[kWhich];
}

// Each command id maps to one handler. The template instances give every flag and rectangle query
// its own handler sharing the same checks.
constexpr CommandRegistration kAnimationCommands[] = {
    {kCmdLoadAnimation, CmdLoadAnimation},
    {kCmdDeleteAnimation, CmdDeleteAnimation},
    {kCmdPlayAnimationL, CmdPlayAnimation},
    {kCmdPlayAnimationLLL, CmdPlayAnimationAt},
    {kCmdPlayAnimationLLLLL, CmdPlayAnimationStretched},
    {kCmdPlayAnimationLLLLLL, CmdPlayAnimationIntoBitmap},
    {kCmdStopAnimation, CmdStopAnimation},
    {kCmdPauseAnimation, CmdPauseAnimation},
    {kCmdResumeAnimation, CmdResumeAnimation},
    {kCmdPlaceAnimation, CmdPlaceAnimation},
    {kCmdLoopAnimationL, CmdLoopAnimation},
    {kCmdLoopAnimationLLLLLL, CmdLoopAnimationIntoBitmap},
    {kCmdAnimationExist, CmdAnimationExist},
    {kCmdAnimationPlaying, CmdAnimationQuery<PlayingFlag>},
    {kCmdAnimationPaused, CmdAnimationQuery<PausedFlag>},
    {kCmdAnimationLooping, CmdAnimationQuery<LoopingFlag>},
    {kCmdAnimationPositionX, CmdAnimationQuery<Property<0>>},
    {kCmdAnimationPositionY, CmdAnimationQuery<Property<1>>},
    {kCmdAnimationWidth, CmdAnimationQuery<Property<2>>},
    {kCmdAnimationHeight, CmdAnimationQuery<Property<3>>},
};

}  // namespace

constinit const CommandFamily kAnimationFamily{kAnimationCommands, {}};

}  // namespace qm

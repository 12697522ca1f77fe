// The keyframe animation commands: playing and looping, stopping, the frame, speed and
// interpolation, storing and clearing keys, and their queries. Each checks the object (7006, 7008)
// first; playing, looping, stopping and setting the frame need keys (7601).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_animation.h"
#include "engine3d/object_loading.h"
#include "engine3d/object_numbers.h"
#include "models/object_model.h"
#include "models/x_animation_file.h"
#include "platform/files.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

// The existing object's record, or null after its error.
ObjectRecord* Object(int32_t number, int32_t* index = nullptr) {
  const int32_t found = ExistingObject(number);
  if (index != nullptr) *index = found;
  return found != 0 ? &ObjectTable[found] : nullptr;
}

// The existing object with keys, or null after 7006, 7008 or 7601.
ObjectRecord* AnimatedObject(int32_t number, int32_t& index) {
  ObjectRecord* object = Object(number, &index);
  if (object == nullptr) return nullptr;
  if (ObjectAnimationSet(*object) != nullptr) return object;
  RaiseRuntimeError(kErrorNoAnimation);
  return nullptr;
}

// PLAY and LOOP: the object plays from `start` (or its present frame) to `end` (without one, the
// last frame), once or in a loop, and is in the list.
void Start(int32_t number, bool loop, int32_t start, const int32_t* end, bool fromStart) {
  int32_t index = 0;
  ObjectRecord* object = AnimatedObject(number, index);
  if (object == nullptr) return;
  object->playing = 1;
  object->looping = loop ? 1 : 0;
  object->transitionOn = 0;
  AddPlayingObject(index);
  if (fromStart) object->frame = static_cast<float>(start);
  object->startFrame = static_cast<float>(start);
  object->endFrame = end == nullptr ? object->frameCount : static_cast<float>(*end);
}

Pc CmdPlayObject(Pc at) {
  Operands in(at);
  Start(in.Int(), false, 0, nullptr, true);
  return in.Next();
}

Pc CmdPlayObjectFrom(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t start = in.Int();
  Start(number, false, start, nullptr, true);
  return in.Next();
}

Pc CmdPlayObjectFromTo(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t start = in.Int(), end = in.Int();
  Start(number, false, start, &end, true);
  return in.Next();
}

Pc CmdLoopObject(Pc at) {
  Operands in(at);
  Start(in.Int(), true, 0, nullptr, false);
  return in.Next();
}

Pc CmdLoopObjectFrom(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t start = in.Int();
  Start(number, true, start, nullptr, false);
  return in.Next();
}

Pc CmdLoopObjectFromTo(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t start = in.Int(), end = in.Int();
  Start(number, true, start, &end, false);
  return in.Next();
}

Pc CmdStopObject(Pc at) {
  Operands in(at);
  int32_t index = 0;
  if (ObjectRecord* object = AnimatedObject(in.Int(), index)) StopObjectAnimation(*object);
  return in.Next();
}

// SET OBJECT FRAME: 0 up to the frame count (7602). A looping object jumps there; otherwise the
// pose moves to it by the interpolation.
Pc CmdSetObjectFrame(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float frame = in.Float();
  int32_t index = 0;
  ObjectRecord* object = AnimatedObject(number, index);
  if (object == nullptr) return in.Next();
  if (!(frame >= 0 && frame <= object->frameCount)) {
    RaiseRuntimeError(kErrorFrameRange);
    return in.Next();
  }
  if (object->looping == 1) {
    object->frame = frame;
  } else {
    object->transitionOn = 1;
    object->transitionProgress = 0;
    object->transitionTarget = frame;
  }
  AddPlayingObject(index);
  return in.Next();
}

Pc CmdSetObjectSpeed(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t speed = in.Int();
  ObjectRecord* object = Object(number);
  if (object == nullptr) return in.Next();
  if (speed < -100 || speed > 100) {
    RaiseRuntimeError(kErrorSpeedRange);
    return in.Next();
  }
  object->speed = static_cast<float>(speed) / 25.0f;
  return in.Next();
}

Pc CmdSetObjectInterpolation(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t value = in.Int();
  ObjectRecord* object = Object(number);
  if (object == nullptr) return in.Next();
  if (value < 1 || value > 100) {
    RaiseRuntimeError(kErrorInterpolationRange);
    return in.Next();
  }
  object->interpolation = static_cast<float>(value) / 100.0f;
  return in.Next();
}

Pc CmdClearAllObjectKeyframes(Pc at) {
  Operands in(at);
  ObjectRecord* object = Object(in.Int());
  if (object == nullptr || ObjectAnimationSet(*object) == nullptr) return in.Next();
  StopObjectAnimation(*object);
  RemovePlayingObject(*object);
  FreeAnimationSets(*object->model->animationSets);
  delete object->model->animationSets;
  object->model->animationSets = nullptr;
  object->frame = object->startFrame = object->endFrame = object->frameCount = 0;
  object->transitionOn = 0;
  object->transitionProgress = 0;
  return in.Next();
}

Pc CmdClearObjectKeyframe(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t frame = in.Int();
  ObjectRecord* object = Object(number);
  if (object != nullptr) {
    if (AnimationSetRecord* set = ObjectAnimationSet(*object)) RemoveKeyframe(*set, frame);
  }
  return in.Next();
}

Pc CmdSetObjectKeyframe(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t frame = in.Int();
  ObjectRecord* object = Object(number);
  if (object == nullptr) return in.Next();
  AnimationSetRecord* set = ObjectAnimationSet(*object);
  if (set == nullptr) set = BuildObjectAnimation(*object);
  if (set == nullptr) return in.Next();
  object->frameCount = SetKeyframe(*set, *object, frame);
  object->endFrame = object->frameCount;
  EnsureTransitionBuffers(*object);
  return in.Next();
}

// SAVE OBJECT ANIMATION: the object's keys as a text .x file. A file that cannot be written is
// not reported; any old file stays whole.
Pc CmdSaveObjectAnimation(Pc at) {
  Operands in(at);
  const std::string file = CellText(in.String());
  if (ObjectRecord* object = Object(in.Int()))
    WriteXAnimationFile(platform::ResolvePath(file), ObjectAnimationSet(*object));
  return in.Next();
}

// APPEND OBJECT: the animation of another .x file continues the object's from frame `start`,
// which must lie beyond its present frame count (7606). 7605 when the object has no animation or
// the file gives none to append.
Pc CmdAppendObject(Pc at) {
  Operands in(at);
  const std::string file = CellText(in.String());
  const int32_t number = in.Int();
  const int32_t start = in.Int();
  int32_t index = 0;
  ObjectRecord* object = Object(number, &index);
  if (object == nullptr) return in.Next();
  if (!(static_cast<float>(start) > object->frameCount)) {
    RaiseRuntimeError(kErrorAppendStart);
    return in.Next();
  }
  AnimationSetRecord* set = ObjectAnimationSet(*object);
  if (set == nullptr || !AppendObjectAnimationFile(index, file, start)) {
    RaiseRuntimeError(kErrorAppendFailed);
    return in.Next();
  }
  UpdateObjectAnimationLength(*set, *object);
  return in.Next();
}

// APPEND OBJECT ANIMATION: the animation of the second file, whose frames may be named in the
// first, continues the object's from frame `start`; an object without animation gets one first.
// A file that gives nothing to append changes nothing and is not reported.
Pc CmdAppendObjectAnimation(Pc at) {
  Operands in(at);
  const std::string modelFile = CellText(in.String());
  const std::string animationFile = CellText(in.String());
  const int32_t number = in.Int();
  const int32_t start = in.Int();
  int32_t index = 0;
  ObjectRecord* object = Object(number, &index);
  if (object == nullptr) return in.Next();
  AnimationSetRecord* set = ObjectAnimationSet(*object);
  if (set == nullptr) set = BuildObjectAnimation(*object);
  if (set == nullptr) return in.Next();
  if (AppendObjectAnimationFiles(index, modelFile, animationFile, start))
    UpdateObjectAnimationLength(*set, *object);
  return in.Next();
}

// An integer answer about an existing object.
template <int32_t (*read)(const ObjectRecord&)>
Pc IntQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (ObjectRecord* object = Object(in.Int())) result = read(*object);
  return in.Next();
}

// Truncated toward zero from the stored single-precision value, so SET OBJECT SPEED 1, 3 reads
// back as 2 and SET OBJECT INTERPOLATION 1, 29 as 28.
int32_t Truncated(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

int32_t Playing(const ObjectRecord& o) { return o.playing == 1 ? 1 : 0; }
int32_t Looping(const ObjectRecord& o) { return o.looping == 1 ? 1 : 0; }
int32_t Speed(const ObjectRecord& o) {
  return ObjectAnimationSet(o) != nullptr ? Truncated(static_cast<double>(o.speed) * 25.0) : 0;
}
int32_t Interpolation(const ObjectRecord& o) {
  return Truncated(static_cast<double>(o.interpolation) * 100.0);
}
int32_t TotalFrames(const ObjectRecord& o) { return Truncated(o.frameCount); }

Pc CmdObjectFrame(Pc at) {
  Operands in(at);
  float& result = in.Float();
  if (ObjectRecord* object = Object(in.Int()))
    result = ObjectAnimationSet(*object) != nullptr ? object->frame : 0;
  return in.Next();
}

constexpr CommandRegistration kAnimationCommands[] = {
    {kCmdPlayObjectL, CmdPlayObject},
    {kCmdPlayObjectLL, CmdPlayObjectFrom},
    {kCmdPlayObjectLLL, CmdPlayObjectFromTo},
    {kCmdLoopObjectL, CmdLoopObject},
    {kCmdLoopObjectLL, CmdLoopObjectFrom},
    {kCmdLoopObjectLLL, CmdLoopObjectFromTo},
    {kCmdStopObject, CmdStopObject},
    {kCmdSetObjectFrame, CmdSetObjectFrame},
    {kCmdSetObjectSpeed, CmdSetObjectSpeed},
    {kCmdSetObjectInterpolation, CmdSetObjectInterpolation},
    {kCmdClearAllObjectKeyframes, CmdClearAllObjectKeyframes},
    {kCmdClearObjectKeyframe, CmdClearObjectKeyframe},
    {kCmdSetObjectKeyframe, CmdSetObjectKeyframe},
    {kCmdSaveObjectAnimation, CmdSaveObjectAnimation},
    {kCmdAppendObject, CmdAppendObject},
    {kCmdAppendObjectAnimation, CmdAppendObjectAnimation},
    {kCmdObjectPlaying, IntQuery<Playing>},
    {kCmdObjectLooping, IntQuery<Looping>},
    {kCmdObjectFrame, CmdObjectFrame},
    {kCmdObjectSpeed, IntQuery<Speed>},
    {kCmdObjectInterpolation, IntQuery<Interpolation>},
    {kCmdTotalObjectFrames, IntQuery<TotalFrames>},
};

}  // namespace

constinit const CommandFamily kAnimationCommandFamily{kAnimationCommands};

}  // namespace qm

// The 3D sound commands: LOAD 3DSOUND, POSITION SOUND, POSITION, ROTATE and SCALE LISTENER,
// SET EAX, and the queries of a sound's 3D position and of the listener. Like every sound command
// each starts the engine first and skips all its operands on every path; the listener commands
// act only while the engine is ready and raise nothing.
#include <string>

#include "audio/sound_commands.h"
#include "audio/sound_listener.h"
#include "audio/sound_slots.h"
#include "audio/sound_subsystem.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

// A 3D sound starts centred, at full volume, with no marks.
void Mark3DSoundLoaded(SoundSlot& slot) {
  slot.type3D = 1;
  slot.playing = slot.paused = slot.looping = 0;
  slot.volumePercent = 100;
  slot.panMark = 0;
}

Pc CmdLoad3DSound(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  const bool ready = InitialiseSound();
  if (!ValidSoundNumber(number)) {
    RaiseRuntimeError(kErrorSoundNumber);
    return in.Next();
  }
  // The old sound goes first, so a failed load leaves the number free.
  if (GetSoundSlot(number)->loaded) DeleteSound(number);
  if (Load3DSound(number, name))
    Mark3DSoundLoaded(*GetSoundSlot(number));
  else if (ready)
    RaiseRuntimeError(kErrorSoundLoadFailed);
  return in.Next();
}

// The position is stored whether or not the sound is 3D; only a 3D one moves.
Pc CmdPositionSound(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  SoundSlot* slot = CheckedSoundSlot(number);
  if (slot == nullptr || !slot->loaded) return in.Next();
  slot->position3D[0] = x, slot->position3D[1] = y, slot->position3D[2] = z;
  PositionSound(number);
  return in.Next();
}

template <void (*Act)(float, float, float)>
Pc CmdListener(Pc at) {
  Operands in(at);
  const float x = in.Float(), y = in.Float(), z = in.Float();
  if (InitialiseSound()) Act(x, y, z);
  return in.Next();
}

// SCALE LISTENER takes a percentage: 100 is one unit per metre.
Pc CmdScaleListener(Pc at) {
  Operands in(at);
  const float value = in.Float();
  if (InitialiseSound()) ScaleListener(value / 100.0f);
  return in.Next();
}

// Without EAX the engine notes its own error; the program hears no reverb and goes on.
Pc CmdSetEax(Pc at) {
  Operands in(at);
  const int32_t preset = in.Int();
  InitialiseSound();
  SetEax(preset);
  return in.Next();
}

template <int axis>
Pc CmdSoundPosition(Pc at) {
  Operands in(at);
  float& result = in.Float();
  const int32_t number = in.Int();
  if (const SoundSlot* slot = CheckedSoundSlot(number)) result = slot->position3D[axis];
  return in.Next();
}

template <int axis>
Pc CmdListenerPosition(Pc at) {
  Operands in(at);
  in.Float() = Listener().position[axis];
  return in.Next();
}

template <int axis>
Pc CmdListenerAngle(Pc at) {
  Operands in(at);
  in.Float() = Listener().angles[axis];
  return in.Next();
}

constexpr CommandRegistration kSound3DCommands[] = {
    {kCmdLoad3dsound, CmdLoad3DSound},
    {kCmdPositionSound, CmdPositionSound},
    {kCmdPositionListener, CmdListener<PositionListener>},
    {kCmdRotateListener, CmdListener<RotateListener>},
    {kCmdScaleListener, CmdScaleListener},
    {kCmdSetEax, CmdSetEax},
    {kCmdSoundPositionX, CmdSoundPosition<0>},
    {kCmdSoundPositionY, CmdSoundPosition<1>},
    {kCmdSoundPositionZ, CmdSoundPosition<2>},
    {kCmdListenerPositionX, CmdListenerPosition<0>},
    {kCmdListenerPositionY, CmdListenerPosition<1>},
    {kCmdListenerPositionZ, CmdListenerPosition<2>},
    {kCmdListenerAngleX, CmdListenerAngle<0>},
    {kCmdListenerAngleY, CmdListenerAngle<1>},
    {kCmdListenerAngleZ, CmdListenerAngle<2>},
};

}  // namespace

constinit const CommandFamily kSound3DCommandFamily{kSound3DCommands};

}  // namespace qm

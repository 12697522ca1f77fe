// The sound commands: LOAD, PLAY, LOOP, STOP, PAUSE, RESUME, DELETE and CLONE SOUND, the volume,
// speed and pan settings, the state queries and the speech commands. Every command first starts
// the engine (the run's first use of sound does), checks the sound number (3001), then whether the
// sound exists (3004, raised only while the engine is ready: without a device no sound ever
// loads), then its values, and skips all its operands on every path.
#include <string>

#include "audio/sound_commands.h"
#include "audio/sound_slots.h"
#include "audio/sound_subsystem.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/packed_files.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorSoundInUse = 3003;
constexpr RuntimeErrorCode kErrorSoundVolume = 3005;
constexpr RuntimeErrorCode kErrorSoundSpeed = 3006;
constexpr RuntimeErrorCode kErrorSoundPan = 3007;
constexpr RuntimeErrorCode kErrorCloneFailed = 3021;
constexpr RuntimeErrorCode kErrorCloneSourceMissing = 3022;
constexpr RuntimeErrorCode kErrorCloneOntoItself = 3023;
constexpr RuntimeErrorCode kErrorSpeechUnavailable = 3201;

// The bounds checked by SET SOUND SPEED and SET SOUND PAN are inclusive.
constexpr int kMinSpeed = 100, kMaxSpeed = 100000;
constexpr int kMinPan = -10000, kMaxPan = 10000;

// ---- Loading and deleting ----

Pc LoadCommand(Pc at, bool priorityMark) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  // The third operand is skipped unread. The mark comes from which command form was used, not from
  // its value.
  if (priorityMark) in.Skip(1);  // the third value: any value sets the mark
  // The engine starts after the operands are read; ready is false when there is no device, and
  // then load failures stay silent.
  const bool ready = InitialiseSound();
  if (!ValidSoundNumber(number)) {
    RaiseRuntimeError(kErrorSoundNumber);
    return in.Next();
  }
  // The old sound is deleted first, so a failed load leaves the number empty rather than holding
  // the old sound.
  if (GetSoundSlot(number)->loaded) DeleteSound(number);
  // A successful load resets the slot's settings. A failure raises 3002 only while the engine is
  // ready.
  if (LoadSound(number, ResolveMediaPath(name, "dat"), priorityMark))
    ResetSoundSettings(number);
  else if (ready)
    RaiseRuntimeError(kErrorSoundLoadFailed);
  return in.Next();
}

Pc CmdLoadSound(Pc at) { return LoadCommand(at, false); }
Pc CmdLoadSoundMarked(Pc at) { return LoadCommand(at, true); }

Pc CmdDeleteSound(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // When the engine is not ready, CheckedSoundSlot returns the slot without testing it, so
  // DeleteSound is reached for an unloaded number too.
  if (CheckedSoundSlot(number) != nullptr) DeleteSound(number);
  return in.Next();
}

Pc CmdCloneSound(Pc at) {
  Operands in(at);
  const int32_t target = in.Int();
  const int32_t source = in.Int();
  // Without a ready engine, CLONE SOUND raises nothing at all, not even the number error.
  if (!InitialiseSound()) return in.Next();
  // The checks run in order: a bad number (3001), cloning onto itself (3023), a missing source
  // (3022). Only then is any old target deleted and the clone tried, with failure raising 3021.
  if (!ValidSoundNumber(target) || !ValidSoundNumber(source)) {
    RaiseRuntimeError(kErrorSoundNumber);
  } else if (target == source) {
    RaiseRuntimeError(kErrorCloneOntoItself);
  } else if (!GetSoundSlot(source)->loaded) {
    RaiseRuntimeError(kErrorCloneSourceMissing);
  } else {
    if (GetSoundSlot(target)->loaded) DeleteSound(target);
    if (CloneSound(target, source))
      ResetSoundSettings(target);
    else
      RaiseRuntimeError(kErrorCloneFailed);
  }
  return in.Next();
}

// ---- Playing ----

// PLAY SOUND and LOOP SOUND; values after the number (PLAY's second, LOOP's start, end and
// initial position) have no effect on playback.
template <bool loop, int32_t extraValues>
Pc CmdStart(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  in.Skip(extraValues);
  SoundSlot* slot = CheckedSoundSlot(number);
  // The loaded test is needed because CheckedSoundSlot hands back unloaded slots while the engine
  // is not ready.
  if (slot == nullptr || !slot->loaded) return in.Next();
  if (loop)
    LoopSound(number);
  else
    PlaySoundOnce(number);
  // The marks are set on every path that reaches the call; the paused mark is left as it was.
  slot->playing = 1;
  slot->looping = loop ? 1 : 0;
  return in.Next();
}

Pc CmdStopSound(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  SoundSlot* slot = CheckedSoundSlot(number);
  if (slot == nullptr || !slot->loaded) return in.Next();
  StopSound(number);
  // Stopping clears the playing and looping marks but not the paused mark.
  slot->playing = slot->looping = 0;
  return in.Next();
}

template <bool pause>
Pc CmdPauseOrResume(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  SoundSlot* slot = CheckedSoundSlot(number);
  if (slot == nullptr || !slot->loaded) return in.Next();
  if (pause)
    PauseSound(number);
  else
    ResumeSound(number);
  // The paused mark follows the command whether or not the sound was playing.
  slot->paused = pause ? 1 : 0;
  return in.Next();
}

// ---- Settings ----

struct Setting {
  int32_t low, high;
  RuntimeErrorCode rangeError;
  void (*apply)(int number, int value);
  int32_t SoundSlot::*mark;
};

// Volume is a percentage from 0 to 100; each row's field is the one its GET query returns.
constexpr Setting kVolume{0, 100, kErrorSoundVolume, SetSoundVolume, &SoundSlot::volumePercent};
constexpr Setting kSpeed{kMinSpeed, kMaxSpeed, kErrorSoundSpeed, SetSoundSpeed, &SoundSlot::speed};
constexpr Setting kPan{kMinPan, kMaxPan, kErrorSoundPan, SetSoundPan, &SoundSlot::panMark};

template <const Setting& setting>
Pc CmdSetting(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t value = in.Int();
  SoundSlot* slot = CheckedSoundSlot(number);
  if (slot == nullptr) return in.Next();
  // The range is checked before the loaded test. So with no ready engine, an out-of-range value
  // still raises its error, while an in-range value changes nothing.
  if (value < setting.low || value > setting.high) {
    RaiseRuntimeError(setting.rangeError);
    return in.Next();
  }
  if (!slot->loaded) return in.Next();
  setting.apply(number, value);
  // The value goes through the member pointer; for example, kPan writes panMark.
  slot->*setting.mark = value;
  return in.Next();
}

// ---- Queries: the result cell first ----

Pc CmdSoundExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  const bool ready = InitialiseSound();
  if (!ValidSoundNumber(number)) {
    RaiseRuntimeError(kErrorSoundNumber);
    return in.Next();
  }
  // A sound counts as existing only while the engine is ready; the result is written for every
  // valid number.
  result = GetSoundSlot(number)->loaded && ready ? 1 : 0;
  return in.Next();
}

// A playing mark whose channel has ended is cleared before the answer.
int32_t PlayingAnswer(int number, SoundSlot& slot) {
  // IsSoundPlaying is consulted only while the mark is set, so a finished sound drops its mark on
  // the first query after it ends.
  if (slot.playing && !IsSoundPlaying(number)) slot.playing = 0;
  return slot.playing == 1 ? 1 : 0;
}
int32_t PausedAnswer(int, SoundSlot& slot) { return slot.paused == 1 ? 1 : 0; }
int32_t LoopingAnswer(int, SoundSlot& slot) { return slot.looping == 1 ? 1 : 0; }
int32_t VolumeAnswer(int, SoundSlot& slot) { return slot.volumePercent; }
int32_t SpeedAnswer(int, SoundSlot& slot) { return slot.speed; }
int32_t PanAnswer(int, SoundSlot& slot) { return slot.panMark; }
// type3D is set by LOAD 3DSOUND's marking.
int32_t TypeAnswer(int, SoundSlot& slot) { return slot.type3D == 1 ? 1 : 0; }

template <int32_t (*Answer)(int, SoundSlot&)>
Pc CmdQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  // On an error the result cell keeps its previous value.
  if (SoundSlot* slot = CheckedSoundSlot(number)) result = Answer(number, *slot);
  return in.Next();
}

// ---- Speech: no speech engine exists, so every speech command reports it ----

Pc CmdSay(Pc at) {
  Operands in(at);
  // The text operand is skipped unread.
  in.Skip(1);
  RaiseRuntimeError(kErrorSpeechUnavailable);
  return in.Next();
}

Pc CmdSayToSound(Pc at) {
  Operands in(at);
  in.Skip(1);
  const int32_t number = in.Int();
  const bool ready = InitialiseSound();
  // The checks run in order: a bad number (3001), a loaded target while ready (3003), otherwise
  // the missing speech engine (3201).
  if (!ValidSoundNumber(number))
    RaiseRuntimeError(kErrorSoundNumber);
  else if (GetSoundSlot(number)->loaded && ready)
    RaiseRuntimeError(kErrorSoundInUse);
  else
    RaiseRuntimeError(kErrorSpeechUnavailable);
  return in.Next();
}

Pc CmdSayToFile(Pc at) {
  Operands in(at);
  // Both operands are skipped unread.
  in.Skip(2);
  RaiseRuntimeError(kErrorSpeechUnavailable);
  return in.Next();
}

// SPEECH EXIST[ writes no result.
Pc CmdSpeechExist(Pc at) { return CmdSay(at); }

// The PLAY and LOOP rows differ by how many values follow the number, 0 to 3, all skipped.
constexpr CommandRegistration kSoundCommands[] = {
    {kCmdLoadSoundSL, CmdLoadSound},
    {kCmdLoadSoundSLL, CmdLoadSoundMarked},
    {kCmdDeleteSound, CmdDeleteSound},
    {kCmdPlaySoundL, CmdStart<false, 0>},
    {kCmdPlaySoundLL, CmdStart<false, 1>},
    {kCmdStopSound, CmdStopSound},
    {kCmdPauseSound, CmdPauseOrResume<true>},
    {kCmdResumeSound, CmdPauseOrResume<false>},
    {kCmdLoopSoundL, CmdStart<true, 0>},
    {kCmdLoopSoundLL, CmdStart<true, 1>},
    {kCmdLoopSoundLLL, CmdStart<true, 2>},
    {kCmdLoopSoundLLLL, CmdStart<true, 3>},
    {kCmdSetSoundVolume, CmdSetting<kVolume>},
    {kCmdSetSoundSpeed, CmdSetting<kSpeed>},
    {kCmdSetSoundPan, CmdSetting<kPan>},
    {kCmdCloneSound, CmdCloneSound},
    {kCmdSay, CmdSay},
    {kCmdSayToSound, CmdSayToSound},
    {kCmdSayToFile, CmdSayToFile},
    {kCmdSpeechExist, CmdSpeechExist},
    {kCmdSoundExist, CmdSoundExist},
    {kCmdSoundPlaying, CmdQuery<PlayingAnswer>},
    {kCmdSoundPaused, CmdQuery<PausedAnswer>},
    {kCmdSoundLooping, CmdQuery<LoopingAnswer>},
    {kCmdGetSoundVolume, CmdQuery<VolumeAnswer>},
    {kCmdGetSoundSpeed, CmdQuery<SpeedAnswer>},
    {kCmdGetSoundPan, CmdQuery<PanAnswer>},
    {kCmdSoundType, CmdQuery<TypeAnswer>},
};

}  // namespace

// Both bounds are inclusive; 0 is not a sound number.
bool ValidSoundNumber(int32_t number) { return number >= 1 && number <= kMaxSoundNumber; }

// Starts the engine, then returns null after raising 3001, or 3004 when the engine is ready and
// the slot is empty. Without a ready engine an empty slot is still returned, so callers that act
// on the sound must test loaded themselves.
SoundSlot* CheckedSoundSlot(int32_t number) {
  const bool ready = InitialiseSound();
  if (!ValidSoundNumber(number)) {
    RaiseRuntimeError(kErrorSoundNumber);
    return nullptr;
  }
  SoundSlot* slot = GetSoundSlot(number);
  if (!slot->loaded && ready) {
    RaiseRuntimeError(kErrorSoundNotLoaded);
    return nullptr;
  }
  return slot;
}

constinit const CommandFamily kSoundCommandFamily{kSoundCommands};

}  // namespace qm

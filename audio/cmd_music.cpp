// The music commands: LOAD MUSIC and LOAD CDMUSIC, DELETE, PLAY, LOOP, STOP, PAUSE and RESUME
// MUSIC, the volume and speed settings and the queries. Each checks the music number first (3501),
// then whether it is loaded (3504, or 3502 for the settings), raises its errors whether the sound
// engine started or not, and skips all its operands on every path.
#include <string>

#include "audio/music_slots.h"
#include "audio/sound_commands.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorMusicNumber = 3501;
constexpr RuntimeErrorCode kErrorMusicLoadFailed = 3502;
constexpr RuntimeErrorCode kErrorMusicNotLoaded = 3504;
constexpr RuntimeErrorCode kErrorMusicNotPlaying = 3507;

// Both bounds are inclusive, so 0 and kMaxMusicNumber + 1 raise 3501.
bool ValidNumber(int32_t number) { return number >= 1 && number <= kMaxMusicNumber; }

// The slot of a command's music: null after raising 3501, or `missing` when it holds none.
MusicSlot* CheckedMusic(int32_t number, RuntimeErrorCode missing = kErrorMusicNotLoaded) {
  if (!ValidNumber(number)) {
    RaiseRuntimeError(kErrorMusicNumber);
    return nullptr;
  }
  MusicSlot& slot = GetMusicSlot(number);
  if (!slot.loaded) {
    RaiseRuntimeError(missing);
    return nullptr;
  }
  return &slot;
}

// A fresh load clears the play, pause and loop marks. Volume and speed keep whatever values the
// slot held before.
void MarkLoaded(MusicSlot& slot) {
  slot.loaded = 1;
  slot.playing = slot.paused = slot.looping = 0;
}

Pc CmdLoadMusic(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  if (!ValidNumber(number)) {
    RaiseRuntimeError(kErrorMusicNumber);
    return in.Next();
  }
  // Each LoadMusic outcome leaves the slot in a definite state. kNotInThisBuild clears the slot
  // without raising anything, so only a real failure reports 3502.
  switch (LoadMusic(number, name)) {
    case MusicLoad::kLoaded:
      MarkLoaded(GetMusicSlot(number));
      break;
    case MusicLoad::kFailed:
      // A failed load leaves the slot empty, so later commands on this number raise 3504.
      GetMusicSlot(number).loaded = 0;
      RaiseRuntimeError(kErrorMusicLoadFailed);
      break;
    case MusicLoad::kNotInThisBuild:
      GetMusicSlot(number).loaded = 0;
      break;
  }
  return in.Next();
}

Pc CmdLoadCdMusic(Pc at) {
  Operands in(at);
  const int32_t track = in.Int();
  const int32_t number = in.Int();
  if (!ValidNumber(number)) {
    RaiseRuntimeError(kErrorMusicNumber);
    return in.Next();
  }
  // The music is identified by its track number; any failure is 3502, the same as a file load.
  if (LoadCdMusic(number, track)) {
    MarkLoaded(GetMusicSlot(number));
  } else {
    GetMusicSlot(number).loaded = 0;
    RaiseRuntimeError(kErrorMusicLoadFailed);
  }
  return in.Next();
}

Pc CmdDeleteMusic(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (MusicSlot* slot = CheckedMusic(number)) {
    // Only the loaded flag is cleared. The leftover marks are reset by MarkLoaded on the next
    // load.
    DeleteMusic(number);
    slot->loaded = 0;
  }
  return in.Next();
}

template <bool kLoop>
Pc CmdStartMusic(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // The marks change only when the layer reports success. The loop mark tells LOOP from PLAY, so
  // PLAY clears a loop mark left by LOOP.
  if (MusicSlot* slot = CheckedMusic(number);
      slot != nullptr && (kLoop ? LoopMusic(number) : PlayMusic(number))) {
    slot->playing = 1;
    slot->paused = 0;
    slot->looping = kLoop ? 1 : 0;
  }
  return in.Next();
}

Pc CmdStopMusic(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // Stopping keeps the paused mark, so MUSIC PAUSED can still answer 1 afterwards.
  if (MusicSlot* slot = CheckedMusic(number); slot != nullptr && StopMusic(number)) {
    slot->playing = 0;
    slot->looping = 0;
  }
  return in.Next();
}

Pc CmdPauseMusic(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  MusicSlot* slot = CheckedMusic(number);
  if (slot == nullptr) return in.Next();
  // Music that is not playing raises 3507. Music that is already paused is left alone with no
  // error.
  if (!slot->playing) {
    RaiseRuntimeError(kErrorMusicNotPlaying);
  } else if (!slot->paused && PauseMusic(number)) {
    slot->paused = 1;
  }
  return in.Next();
}

Pc CmdResumeMusic(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // Resume acts only on paused music; otherwise it does nothing and raises nothing.
  if (MusicSlot* slot = CheckedMusic(number); slot != nullptr && slot->paused && ResumeMusic(number))
    slot->paused = 0;
  return in.Next();
}

// The volume goes to the layer as value x 2.55 (100 gives 254); both settings are kept for GET.
Pc CmdSetMusicVolume(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t value = in.Int();
  if (MusicSlot* slot = CheckedMusic(number, kErrorMusicLoadFailed)) {
    // The product is truncated toward zero: 50 gives 127. The value itself is not range-checked
    // here.
    SetMusicVolume(number, static_cast<int>(value * 2.55));
    slot->volume = value;
  }
  return in.Next();
}

Pc CmdSetMusicSpeed(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t value = in.Int();
  if (MusicSlot* slot = CheckedMusic(number, kErrorMusicLoadFailed)) {
    // The speed goes to the layer unchanged.
    SetMusicSpeed(number, value);
    slot->speed = value;
  }
  return in.Next();
}

Pc CmdMusicExist(Pc at) {
  Operands in(at);
  // The result cell is taken first as a reference. It is written only for a valid number and needs
  // no loaded music, so there is no 3504.
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  if (!ValidNumber(number))
    RaiseRuntimeError(kErrorMusicNumber);
  else
    result = GetMusicSlot(number).loaded == 1 ? 1 : 0;
  return in.Next();
}

// Marks are compared with 1, so only a mark of exactly 1 answers true.
int32_t PlayingAnswer(const MusicSlot& slot) { return slot.playing == 1 ? 1 : 0; }
int32_t PausedAnswer(const MusicSlot& slot) { return slot.paused == 1 ? 1 : 0; }
int32_t LoopingAnswer(const MusicSlot& slot) { return slot.looping == 1 ? 1 : 0; }
int32_t VolumeAnswer(const MusicSlot& slot) { return slot.volume; }
int32_t SpeedAnswer(const MusicSlot& slot) { return slot.speed; }

template <int32_t (*Answer)(const MusicSlot&)>
Pc CmdMusicQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  // For an invalid or unloaded number an error is raised and the result cell keeps its previous
  // value.
  if (const MusicSlot* slot = CheckedMusic(number)) result = Answer(*slot);
  return in.Next();
}

// PLAY and LOOP share one template, which differs only in the layer call and the loop mark.
constexpr CommandRegistration kMusicCommands[] = {
    {kCmdLoadMusic, CmdLoadMusic},
    {kCmdDeleteMusic, CmdDeleteMusic},
    {kCmdPlayMusic, CmdStartMusic<false>},
    {kCmdStopMusic, CmdStopMusic},
    {kCmdPauseMusic, CmdPauseMusic},
    {kCmdResumeMusic, CmdResumeMusic},
    {kCmdLoopMusic, CmdStartMusic<true>},
    {kCmdSetMusicVolume, CmdSetMusicVolume},
    {kCmdSetMusicSpeed, CmdSetMusicSpeed},
    {kCmdMusicExist, CmdMusicExist},
    {kCmdMusicPlaying, CmdMusicQuery<PlayingAnswer>},
    {kCmdMusicPaused, CmdMusicQuery<PausedAnswer>},
    {kCmdMusicLooping, CmdMusicQuery<LoopingAnswer>},
    {kCmdGetMusicVolume, CmdMusicQuery<VolumeAnswer>},
    {kCmdGetMusicSpeed, CmdMusicQuery<SpeedAnswer>},
    {kCmdLoadCdmusic, CmdLoadCdMusic},
};

}  // namespace

constinit const CommandFamily kMusicCommandFamily{kMusicCommands};

}  // namespace qm
